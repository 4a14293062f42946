#include "platform/Profile.h"

#include <QFile>
#include <QSaveFile>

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

bool ReplaceFile(const std::string& file, const std::string& content)
{
    // QSaveFile writes a temporary file beside the target and renames it over
    // the old one on commit, so a failure at any point leaves the old file.
    // Unbuffered: a buffered short write (disk full) is lost in the flush of
    // commit, which then renames a truncated file over the good one.
    QSaveFile out(QFile::decodeName(file.c_str()));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const auto size = static_cast<qint64>(content.size());
    if (out.write(content.data(), size) != size) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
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
