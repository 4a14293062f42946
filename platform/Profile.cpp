#include "platform/Profile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

// The file's bytes; "" for a file that does not exist, nullopt for one that
// exists but cannot be read (a write must not replace what it never saw).
std::optional<std::string> ReadBytes(const std::string& file)
{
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

// A name beside target that nothing else uses yet, opened for writing.
int CreateBeside(const std::string& target, std::string& name)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.%08x", static_cast<long>(::getpid()), counter++,
                      QRandomGenerator::global()->generate());
        name = target + suffix;
        // 0666 as for any new file: the umask decides.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool WriteAll(int fd, const std::string& content)
{
    const char* p = content.data();
    std::size_t left = content.size();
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

struct Removals {
    bool deferred = false;
    std::vector<std::string> pending;
};

Removals& TheRemovals()
{
    static Removals removals;
    return removals;
}

// Freeing a file's blocks can wait on a busy disk's journal for a quarter
// of a second; while the program closes, that is left to the end.
void RemoveReplaced(const std::string& file)
{
    Removals& removals = TheRemovals();
    if (removals.deferred)
        removals.pending.push_back(file);
    else
        ::unlink(file.c_str());
}

// Writes a temporary file beside the target and swaps it with the old one,
// so a failure at any point leaves the old file and a reader always finds
// a whole one (a symbolic link is followed, so the file it names is
// replaced, not the link). Nothing waits for the disk: the settings are
// written as the program closes, and a sync, or a rename over a file with
// data, can take seconds on a busy disk.
bool ReplaceFile(const std::string& file, const std::string& content)
{
    std::string target = file;
    struct stat old{};
    const bool exists = ::stat(file.c_str(), &old) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode))
            return false;
        const QString resolved = QFileInfo(QFile::decodeName(file.c_str())).canonicalFilePath();
        if (!resolved.isEmpty())
            target = QFile::encodeName(resolved).toStdString();
    }

    std::string temporary;
    const int fd = CreateBeside(target, temporary);
    if (fd < 0)
        return false;
    bool ok = !exists || ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, content);
    if (ok)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); // starts the write-back only
    ok = ::close(fd) == 0 && ok;
    if (ok && exists &&
        ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        RemoveReplaced(temporary); // it holds the old contents now
        return true;
    }
    // A new file, or a file system that cannot swap.
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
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

void DeferReplacedFileRemoval()
{
    TheRemovals().deferred = true;
}

void RemoveReplacedFilesDetached()
{
    Removals& removals = TheRemovals();
    removals.deferred = false;
    if (removals.pending.empty())
        return;
    std::vector<const char*> names;
    for (const std::string& name : removals.pending)
        names.push_back(name.c_str());
    // A grandchild, so nobody waits for it and it leaves no zombie; between
    // fork and exit it makes only calls that are safe there.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::fork() == 0) {
            ::close_range(0, ~0u, 0); // holds no window-system or sound connection open
            for (const char* name : names)
                ::unlink(name);
        }
        ::_exit(0);
    }
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        for (const char* name : names)
            ::unlink(name);
    }
    removals.pending.clear();
}
