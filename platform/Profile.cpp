#include "platform/Profile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>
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

// The folder a file lies in, locked: exclusively by a detached writer for
// as long as it writes, shared by a read, so a read waits for the writer;
// neither waits longer than WriterWait (then it goes ahead unlocked).
constexpr auto WriterWait = std::chrono::seconds(2);

class FolderLock final {
public:
    FolderLock(const std::string& file, int operation)
    {
        std::filesystem::path folder = std::filesystem::path(file).parent_path();
        if (folder.empty())
            folder = ".";
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        const auto until = std::chrono::steady_clock::now() + WriterWait;
        while (::flock(fd, operation | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~FolderLock()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    int descriptor() const { return fd; }

private:
    int fd = -1;
};

// The file's bytes; "" for a file that does not exist, nullopt for one that
// exists but cannot be read (a write must not replace what it never saw).
std::optional<std::string> ReadBytes(const std::string& file)
{
    if (const std::string* kept = DeferredContents(file))
        return *kept;
    const FolderLock writerDone(file, LOCK_SH);
    QFile in(QFile::decodeName(file.c_str()));
    if (!in.exists())
        return std::string();
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Straight into the string: a copy of a large file would double the memory.
    std::string bytes;
    std::size_t filled = 0;
    bytes.resize(static_cast<std::size_t>(std::max<qint64>(in.size(), 0)) + 1);
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2);
        const qint64 n = in.read(bytes.data() + filled, static_cast<qint64>(bytes.size() - filled));
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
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
        const QString resolved = QFileInfo(QFile::decodeName(file.c_str())).canonicalFilePath();
        if (!resolved.isEmpty())
            plan.target = QFile::encodeName(resolved).toStdString();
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
        bytes = ReadBytes(file);
        if (!bytes)
            return;
        current = &*bytes;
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
