#include "platform/Profile.h"

#include <QRandomGenerator>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace {

// Writes kept back while the program closes: the path as given, its contents.
struct DeferredWrites {
    bool on = false;
    std::vector<std::pair<std::string, std::string>> files;
};

DeferredWrites& Deferred()
{
    static DeferredWrites deferred;
    return deferred;
}

const std::string* DeferredContents(const std::string& file)
{
    for (const auto& [path, contents] : Deferred().files)
        if (path == file)
            return &contents;
    return nullptr;
}

// Where file really lies: a symbolic link is followed to the file it names.
// A file that does not exist stays as given.
std::string Resolved(const std::string& file)
{
    char* real = ::realpath(file.c_str(), nullptr);
    if (real == nullptr)
        return file;
    std::string path(real);
    std::free(real);
    return path;
}

std::filesystem::path FolderOf(const std::string& file)
{
    std::filesystem::path folder = std::filesystem::path(file).parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// One line on stderr, said once per file and note in this process.
void SayOnce(const std::string& file, const char* note)
{
    static std::mutex mutex;
    static std::set<std::pair<std::string, const char*>> said;
    const std::lock_guard<std::mutex> guard(mutex);
    if (!said.emplace(file, note).second)
        return;
    std::string name = file;
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?'; // the note stays one line
    std::fprintf(stderr, "%s: %s %s\n", program_invocation_short_name, name.c_str(), note);
    std::fflush(stderr);
}

constexpr const char* NotAFileNote =
    "ist keine gewöhnliche Datei: es gelten die Voreinstellungen, gespeichert wird dort nichts";
constexpr const char* DanglingLinkNote =
    "verweist auf keine Datei: die Einstellungen können dort nicht gespeichert werden";

// The folder a file lies in (the folder of the file a link names), locked:
// exclusively by a detached writer for as long as it writes, shared by a
// read, so a read waits for the writer; neither waits longer than
// WriterWait (then it goes ahead unlocked).
constexpr auto WriterWait = std::chrono::seconds(2);

class FolderLock final {
public:
    FolderLock(const std::string& file, int operation)
    {
        fd = ::open(FolderOf(Resolved(file)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        const auto until = std::chrono::steady_clock::now() + WriterWait;
        while (::flock(fd, operation | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        held = true;
    }
    ~FolderLock()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    int descriptor() const { return fd; }
    bool Held() const { return held; }

private:
    int fd = -1;
    bool held = false;
};

// The pid in a temporary name's suffix "<pid>.<count>.<8 hex digits>"
// (TemporaryName below), else nothing.
std::optional<pid_t> TemporaryOwner(std::string_view suffix)
{
    const auto digits = [](std::string_view part, bool hex) {
        return !part.empty() && part.find_first_not_of(hex ? "0123456789abcdef" : "0123456789") == std::string_view::npos;
    };
    const auto first = suffix.find('.');
    const auto second = first == std::string_view::npos ? first : suffix.find('.', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    const std::string_view pid = suffix.substr(0, first);
    const std::string_view count = suffix.substr(first + 1, second - first - 1);
    const std::string_view random = suffix.substr(second + 1);
    if (!digits(pid, false) || pid.size() > 9 || !digits(count, false) || random.size() != 8 || !digits(random, true))
        return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(pid)));
}

// A writer killed between making its temporary file and the rename leaves
// that file behind: removed at the first read here, once per file, of
// writers whose process is gone. Called with the folder locked, so no
// detached writer (whose file bears its parent's pid) is at work.
void RemoveStaleTemporaries(const std::string& target)
{
    static std::set<std::string> done;
    if (!done.insert(target).second)
        return;
    const std::string prefix = std::filesystem::path(target).filename().string() + ".";
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(FolderOf(target), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::optional<pid_t> owner = TemporaryOwner(std::string_view(name).substr(prefix.size()));
        if (!owner || *owner == ::getpid() || ::kill(*owner, 0) == 0 || errno != ESRCH)
            continue;
        std::error_code ignored;
        if (it->symlink_status(ignored).type() == std::filesystem::file_type::regular)
            ::unlink(it->path().c_str());
    }
}

// What reading a file found. Absent: nothing there (or a link to nothing).
// Unreadable: something that cannot be read, or is no regular file (a FIFO
// would block the open, a device would never end): a write must not replace
// what it never saw, nor write into such a thing.
enum class FileState { Absent, Read, Unreadable };

struct FileBytes {
    FileState state = FileState::Absent;
    std::string bytes;
};

FileBytes ReadRegularFile(const std::string& file)
{
    struct stat info{};
    if (::stat(file.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
            return {};
        return {FileState::Unreadable, {}};
    }
    if (!S_ISREG(info.st_mode)) {
        SayOnce(file, NotAFileNote);
        return {FileState::Unreadable, {}};
    }
    // Non-blocking, and checked again once open: the file may have been
    // swapped for a FIFO in between.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {errno == ENOENT ? FileState::Absent : FileState::Unreadable, {}};
    FileBytes result{FileState::Unreadable, {}};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (!S_ISREG(info.st_mode))
            SayOnce(file, NotAFileNote);
        ::close(fd);
        return result;
    }
    // Straight into the string: a copy of a large file would double the
    // memory. One byte beyond what can be indexed tells a file too long.
    constexpr std::size_t Limit = ProfileText::MaxSize + 1;
    std::string& bytes = result.bytes;
    std::size_t filled = 0;
    bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)), Limit - 1) + 1);
    for (;;) {
        if (filled == bytes.size()) {
            if (filled == Limit)
                break;
            bytes.resize(std::min(bytes.size() * 2, Limit));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return {FileState::Unreadable, {}};
        }
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(filled);
    result.state = FileState::Read;
    return result;
}

// Files read from elsewhere until they exist (SetProfileFallback).
std::mutex& FallbackMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, std::string>& Fallbacks()
{
    static std::map<std::string, std::string> fallbacks;
    return fallbacks;
}

std::optional<std::string> FallbackOf(const std::string& file)
{
    const std::lock_guard<std::mutex> guard(FallbackMutex());
    const auto found = Fallbacks().find(file);
    if (found == Fallbacks().end())
        return std::nullopt;
    return found->second;
}

FileBytes ReadBytes(const std::string& file)
{
    if (const std::string* kept = DeferredContents(file))
        return {FileState::Read, *kept};
    const FolderLock writerDone(file, LOCK_SH);
    if (writerDone.Held())
        RemoveStaleTemporaries(Resolved(file));
    FileBytes read = ReadRegularFile(file);
    if (read.state == FileState::Absent)
        if (const std::optional<std::string> source = FallbackOf(file))
            if (FileBytes other = ReadRegularFile(*source); other.state == FileState::Read)
                return other;
    return read;
}

// A fresh name beside target for its replacement.
std::string TemporaryName(const std::string& target)
{
    static std::atomic<unsigned> counter{0};
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.%08x", static_cast<long>(::getpid()), counter++,
                  QRandomGenerator::global()->generate());
    return target + suffix;
}

int OpenNew(const char* name)
{
    // 0666 as for any new file: the umask decides.
    return ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

// One file's replacement, ready to be written: everything made beforehand,
// so that writing it takes plain system calls only (as a forked process
// may make).
struct Replacement {
    std::string target;
    std::string temporary;
    const std::string* contents = nullptr;
    bool exists = false;
    mode_t mode = 0;
};

// Where file's replacement goes: a symbolic link is followed, so the file it
// names is replaced, not the link; nullopt for a target that is no file.
std::optional<Replacement> PlanReplacement(const std::string& file, const std::string& contents)
{
    Replacement plan;
    plan.target = file;
    plan.contents = &contents;
    struct stat old{};
    plan.exists = ::stat(file.c_str(), &old) == 0;
    if (plan.exists) {
        if (!S_ISREG(old.st_mode))
            return std::nullopt;
        plan.mode = old.st_mode & 07777;
        plan.target = Resolved(file);
    } else if (::lstat(file.c_str(), &old) == 0) {
        // A link to nothing: a new file in its place would lose where it
        // points (a stick not plugged in, say), and its target's folder may
        // be missing as well.
        SayOnce(file, DanglingLinkNote);
        return std::nullopt;
    }
    plan.temporary = TemporaryName(plan.target);
    return plan;
}

bool WriteAll(int fd, const char* p, std::size_t left)
{
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // a full disk, or a file grown past its limit
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the temporary file fd opened and swaps it with the target, so a
// failure at any point leaves the old file and a reader always finds a
// whole one. Nothing waits for the disk: a sync, or a rename over a file
// with data, can take seconds on a busy disk.
bool Write(const Replacement& plan, int fd)
{
    bool ok = !plan.exists || ::fchmod(fd, plan.mode) == 0;
    ok = ok && WriteAll(fd, plan.contents->data(), plan.contents->size());
    if (ok)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); // starts the write-back only
    ok = ::close(fd) == 0 && ok;
    const char* temporary = plan.temporary.c_str();
    if (ok && plan.exists &&
        ::renameat2(AT_FDCWD, temporary, AT_FDCWD, plan.target.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlink(temporary); // it holds the old contents now
        return true;
    }
    // A new file, or a file system that cannot swap.
    ok = ok && ::rename(temporary, plan.target.c_str()) == 0;
    if (!ok)
        ::unlink(temporary);
    return ok;
}

bool ReplaceFile(const std::string& file, std::string content)
{
    DeferredWrites& deferred = Deferred();
    if (deferred.on) {
        if (!PlanReplacement(file, content))
            return false;
        for (auto& [path, contents] : deferred.files) {
            if (path == file) {
                contents = std::move(content);
                return true;
            }
        }
        deferred.files.emplace_back(file, std::move(content));
        return true;
    }

    std::optional<Replacement> plan = PlanReplacement(file, content);
    if (!plan)
        return false;
    int fd = OpenNew(plan->temporary.c_str());
    for (int attempt = 0; fd < 0 && errno == EEXIST && attempt < 100; ++attempt) {
        plan->temporary = TemporaryName(plan->target);
        fd = OpenNew(plan->temporary.c_str());
    }
    return fd >= 0 && Write(*plan, fd);
}
} // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& missingDefault, std::size_t bufferSize,
                                    const std::string& file)
{
    return ProfileDocument(file).Get(section, key, missingDefault, bufferSize);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file)
{
    ProfileDocument document(file);
    return document.Set(section, key, value) && document.Save(file);
}

namespace {

// The last text indexed or saved per file, with the edits saved on it: what
// the file holds as long as its bytes are Text() of these.
struct IndexedFile {
    std::shared_ptr<const ProfileText> text;
    ProfileEdits edits;
};

std::map<std::string, IndexedFile>& IndexedFiles()
{
    static std::map<std::string, IndexedFile> files;
    return files;
}

} // namespace

ProfileDocument::ProfileDocument(const std::string& file)
{
    std::optional<std::string> bytes;
    const std::string* current = DeferredContents(file);
    if (current == nullptr) {
        FileBytes read = ReadBytes(file);
        if (read.state == FileState::Unreadable)
            return;
        found = read.state == FileState::Read;
        bytes = std::move(read.bytes);
        current = &*bytes;
    } else {
        found = true;
    }
    IndexedFile& indexed = IndexedFiles()[file];
    if (!indexed.text || !indexed.edits.Yields(*indexed.text, *current)) {
        indexed.text = std::make_shared<const ProfileText>(bytes ? std::move(*bytes) : *current);
        indexed.edits = ProfileEdits();
    }
    // Beyond what can be indexed: as a file that cannot be read.
    readable = indexed.text->Indexed();
    text = indexed.text;
    edits = indexed.edits;
    saved = indexed.edits;
}

std::string ProfileDocument::Get(const std::string& section, const std::string& key,
                                 const std::string& missingDefault, std::size_t bufferSize) const
{
    if (bufferSize == 0)
        return {};
    std::string result = missingDefault;
    if (std::optional<std::string> set = edits.Get(section, key))
        result = std::move(*set);
    else if (text)
        if (const auto value = text->Value(section, key))
            result = std::string(*value);
    if (result.size() > bufferSize - 1)
        result.resize(bufferSize - 1);
    return result;
}

bool ProfileDocument::Set(const std::string& section, const std::string& key, const std::string& value)
{
    return readable && edits.Set(*text, section, key, value);
}

bool ProfileDocument::Save(const std::string& file)
{
    if (!readable)
        return false;
    std::string bytes = edits.Text(*text);
    if (saved.Yields(*text, bytes))
        return true;
    if (!ReplaceFile(file, std::move(bytes)))
        return false;
    saved = edits;
    IndexedFiles()[file] = {text, edits};
    return true;
}

void SetProfileFallback(const std::string& file, const std::string& source)
{
    const std::lock_guard<std::mutex> guard(FallbackMutex());
    if (source.empty())
        Fallbacks().erase(file);
    else
        Fallbacks()[file] = source;
}

void DeferProfileWrites()
{
    Deferred().on = true;
}

void FinishDeferredWrites()
{
    DeferredWrites& deferred = Deferred();
    deferred.on = false;
    std::vector<std::pair<std::string, std::string>> files;
    files.swap(deferred.files);
    std::vector<Replacement> plans;
    for (const auto& [path, contents] : files)
        if (std::optional<Replacement> plan = PlanReplacement(path, contents))
            plans.push_back(std::move(*plan));
    if (plans.empty())
        return;

    // Held from here until the writer is done, so no read comes between.
    const FolderLock writing(plans.front().target, LOCK_EX);
    const int keep = writing.descriptor();
    // A grandchild, so nobody waits for it and it leaves no zombie.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::fork() == 0) {
            // Holds no window-system or sound connection open, only the lock.
            if (keep > 0)
                ::close_range(0, static_cast<unsigned>(keep) - 1, 0);
            ::close_range(static_cast<unsigned>(keep) + 1, ~0u, 0);
            for (const Replacement& plan : plans) {
                const int fd = OpenNew(plan.temporary.c_str());
                if (fd >= 0)
                    Write(plan, fd);
            }
        }
        ::_exit(0);
    }
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return;
    }
    for (const Replacement& plan : plans) { // no process to spare: here, then
        const int fd = OpenNew(plan.temporary.c_str());
        if (fd >= 0)
            Write(plan, fd);
    }
}
