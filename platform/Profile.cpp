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

#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view Blanks = " \t\v\f\r";

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(Blanks);
    return text.substr(first, last - first + 1);
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names are ASCII in practice; bytes above 127 compare as they are, so UTF-8
// names still match themselves.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

enum class LineKind { Blank, Comment, Section, Key, Other };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // key value, trimmed
};

// text is one line without its LF; a CR before the LF is trimmed with the blanks.
ParsedLine ParseLine(std::string_view text)
{
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty())
        return {LineKind::Blank, {}, {}};
    if (trimmed.front() == ';' || trimmed.front() == '#')
        return {LineKind::Comment, {}, {}};
    if (trimmed.front() == '[') {
        const auto close = trimmed.find(']');
        const auto inner = trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos
                                                                             : close - 1);
        return {LineKind::Section, Trim(inner), {}};
    }
    const auto equals = trimmed.find('=');
    if (equals == std::string_view::npos)
        return {LineKind::Other, {}, {}};
    return {LineKind::Key, Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1))};
}

// Lines with their terminators, so unchanged lines are written back byte for byte.
std::vector<std::string_view> SplitLines(std::string_view content)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const auto end = content.find('\n', start);
        const auto next = (end == std::string_view::npos) ? content.size() : end + 1;
        lines.push_back(content.substr(start, next - start));
        start = next;
    }
    return lines;
}

std::string_view WithoutLf(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    return line;
}

// What line `index` says: without its LF and, on the first line, without the
// UTF-8 byte order mark some editors put in front (it stays in the file).
ParsedLine ParseLineAt(const std::vector<std::string_view>& lines, std::size_t index)
{
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    std::string_view text = WithoutLf(lines[index]);
    if (index == 0 && text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        text.remove_prefix(ByteOrderMark.size());
    return ParseLine(text);
}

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
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return std::nullopt;
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}


// The value of section/key in content, or missingDefault, cut to bufferSize - 1.
std::string Lookup(const std::string& content, const std::string& section, const std::string& key,
                   const std::string& missingDefault, std::size_t bufferSize)
{
    if (bufferSize == 0)
        return {};
    std::string result = missingDefault;
    const std::string_view wantedSection = Trim(section);
    const std::string_view wantedKey = Trim(key);
    bool inSection = false;
    const std::vector<std::string_view> lines = SplitLines(content);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = ParseLineAt(lines, i);
        if (parsed.kind == LineKind::Section) {
            inSection = SameName(parsed.name, wantedSection);
        } else if (parsed.kind == LineKind::Key && inSection && SameName(parsed.name, wantedKey)) {
            result = std::string(parsed.value);
            break;
        }
    }
    if (result.size() > bufferSize - 1)
        result.resize(bufferSize - 1);
    return result;
}

// Sets section/key to value in content; false (content unchanged) for what
// could not be read back as written or would add lines of its own.
bool Edit(std::string& content, const std::string& section, const std::string& key,
          const std::string& value)
{
    const std::string_view sectionName = Trim(section);
    const std::string_view keyName = Trim(key);
    if (sectionName.empty() || HasLineBreak(sectionName) || sectionName.find(']') != std::string_view::npos)
        return false;
    if (keyName.empty() || HasLineBreak(keyName) || keyName.find('=') != std::string_view::npos
        || keyName.front() == ';' || keyName.front() == '#' || keyName.front() == '[')
        return false;
    if (HasLineBreak(value))
        return false;

    const std::vector<std::string_view> lines = SplitLines(content);

    // Duplicate sections read as one; the first holds new keys.
    std::optional<std::size_t> firstHeader;
    std::optional<std::size_t> lastKeyOfFirst;
    std::optional<std::size_t> keyLine;
    std::string_view storedKey;
    bool inSection = false;
    bool inFirst = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = ParseLineAt(lines, i);
        if (parsed.kind == LineKind::Section) {
            inSection = SameName(parsed.name, sectionName);
            inFirst = inSection && !firstHeader;
            if (inFirst)
                firstHeader = i;
        } else if (parsed.kind == LineKind::Key && inSection) {
            if (inFirst)
                lastKeyOfFirst = i;
            if (!keyLine && SameName(parsed.name, keyName)) {
                keyLine = i;
                storedKey = parsed.name;
            }
        }
    }

    std::string updated;
    updated.reserve(content.size() + sectionName.size() + keyName.size() + value.size() + 8);
    auto appendLine = [&updated](std::string_view line) {
        updated.append(line);
        if (line.empty() || line.back() != '\n')
            updated.push_back('\n');
    };
    if (keyLine) {
        // The stored spelling of the key stays; only its value changes.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i == *keyLine)
                appendLine(std::string(storedKey) + "=" + value);
            else
                updated.append(lines[i]);
        }
    } else if (firstHeader) {
        const std::size_t after = lastKeyOfFirst ? *lastKeyOfFirst : *firstHeader;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i == after) {
                appendLine(lines[i]);
                appendLine(std::string(keyName) + "=" + value);
            } else {
                updated.append(lines[i]);
            }
        }
    } else {
        updated = content;
        if (!updated.empty()) {
            if (updated.back() != '\n')
                updated.push_back('\n');
            if (ParseLineAt(lines, lines.size() - 1).kind != LineKind::Blank)
                updated.push_back('\n');
        }
        appendLine("[" + std::string(sectionName) + "]");
        appendLine(std::string(keyName) + "=" + value);
    }
    content = std::move(updated);
    return true;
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

bool ReplaceFile(const std::string& file, const std::string& content)
{
    DeferredWrites& deferred = Deferred();
    if (deferred.on) {
        if (!PlanReplacement(file, content))
            return false;
        for (auto& [path, contents] : deferred.files) {
            if (path == file) {
                contents = content;
                return true;
            }
        }
        deferred.files.emplace_back(file, content);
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

ProfileDocument::ProfileDocument(const std::string& file)
{
    if (std::optional<std::string> bytes = ReadBytes(file)) {
        content = std::move(*bytes);
        saved = content;
        readable = true;
    }
}

std::string ProfileDocument::Get(const std::string& section, const std::string& key,
                                 const std::string& missingDefault, std::size_t bufferSize) const
{
    return Lookup(content, section, key, missingDefault, bufferSize);
}

bool ProfileDocument::Set(const std::string& section, const std::string& key, const std::string& value)
{
    return readable && Edit(content, section, key, value);
}

bool ProfileDocument::Save(const std::string& file)
{
    if (!readable)
        return false;
    if (content == saved)
        return true;
    if (!ReplaceFile(file, content))
        return false;
    saved = content;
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
