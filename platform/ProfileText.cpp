/*
 * Keeps a text as it came and indexes it once as sorted pairs of name hash and line offset; names
 * and values are parsed from their lines again when needed. A lookup hashes the names, walks the
 * run of equal hashes and compares spellings. Edits leave the text alone: Set records a replaced
 * line, a line inserted at an offset or a new section, and Write merges these with the untouched
 * stretches. The recorded offsets belong to the text given to Set, so Write needs that same text.
 */
#include "platform/ProfileText.h"

#include <algorithm>
#include <cstring>

namespace {

// LF is absent because lines are already cut at it; one inside a name survives Trim and is refused
// by Set.
constexpr std::string_view Blanks = " \t\v\f\r";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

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
    // Maps A to Z only and so ignores the locale, which keeps the hashes and SameName in
    // agreement.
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

std::string Lower(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower)
        c = LowerAscii(c);
    return lower;
}

// FNV-1a over the lower-case bytes, so names that match hash alike; names
// that only share a hash are told apart by their text.

constexpr std::uint32_t HashStart = 2166136261u;

// Takes the running hash so calls can be chained: hashing "ab" and then "c" gives the same result
// as hashing "abc".
std::uint32_t Hash(std::uint32_t hash, std::string_view name)
{
    for (const char c : name) {
        // The cast stops a byte above 127 from being sign-extended where char is signed, which
        // would flip the upper bits.
        hash ^= static_cast<unsigned char>(LowerAscii(c));
        hash *= 16777619u;
    }
    return hash;
}

// A key's hash continues its section's: section, '=', key (a key never holds '=').
std::uint32_t SectionSeed(std::string_view section)
{
    return Hash(Hash(HashStart, section), "=");
}

enum class LineKind { Blank, Comment, Section, Key, Other };

// The views point into the line that was parsed, so they last only as long as that text.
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
        // Without a ']' the rest of the line is the name, and text after the first ']' is ignored:
        // "[ Main ] x" and "[Main" both give "Main".
        const auto inner = trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos
                                                                             : close - 1);
        return {LineKind::Section, Trim(inner), {}};
    }
    // The first '=' divides, so "a = b = c" has the name "a" and the value "b = c".
    const auto equals = trimmed.find('=');
    if (equals == std::string_view::npos)
        return {LineKind::Other, {}, {}};
    return {LineKind::Key, Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1))};
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

// --- ProfileText -------------------------------------------------------------

ProfileText::ProfileText(std::string text) : content(std::move(text))
{
    // The text is kept but nothing is indexed, so lookups find nothing; only Indexed() tells this
    // from a text without keys.
    if (content.size() > MaxSize)
        return;
    indexed = true;
    const char* data = content.data();
    const std::size_t size = content.size();
    // One entry per line is the upper bound, the extra one for a last line without LF, so keys
    // never reallocates in the loop.
    keys.reserve(static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) + 1);
    std::uint32_t seed = 0;
    bool inSection = false;
    for (std::size_t pos = 0; pos < size;) {
        const void* lf = std::memchr(data + pos, '\n', size - pos);
        const std::size_t end = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : size;
        const std::size_t next = lf != nullptr ? end + 1 : size;
        // LineAt drops a byte order mark at offset 0, so a header on the first line is still
        // recognised.
        const ParsedLine parsed = ParseLine(LineAt(pos));
        // The last line visited decides. No line follows a final LF, so "a=1\n" does not end blank
        // and "a=1\n\n" does.
        lastLineBlank = parsed.kind == LineKind::Blank;
        if (parsed.kind == LineKind::Section) {
            // Must come before the push into sections: the size at this point is the index the new
            // section will get.
            sectionsByName.push_back({Hash(HashStart, parsed.name), static_cast<std::uint32_t>(sections.size())});
            // The insert point starts after the header and moves with each key line. In
            // "[A]\nx=1\n\n[B]\n" it goes from 4 to 8, so a new key lands before the blank line.
            sections.push_back({pos, next});
            seed = SectionSeed(parsed.name);
            inSection = true;
        } else if (parsed.kind == LineKind::Key && inSection) {
            // Keys before the first section belong to none.
            keys.push_back({Hash(seed, parsed.name), static_cast<std::uint32_t>(pos)});
            sections.back().insertPoint = next;
        }
        pos = next;
    }
    // Equal hashes are ordered by offset, which is how the lookups meet the first duplicate first.
    std::sort(keys.begin(), keys.end());
    std::sort(sectionsByName.begin(), sectionsByName.end());
}

std::string_view ProfileText::LineAt(std::size_t offset) const
{
    std::string_view line(content);
    // The clamp makes an offset past the end give an empty line; remove_prefix beyond the size is
    // undefined.
    line.remove_prefix(std::min(offset, line.size()));
    line = line.substr(0, line.find('\n'));
    if (offset == 0 && line.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        line.remove_prefix(ByteOrderMark.size());
    return line;
}

std::size_t ProfileText::LineEnd(std::size_t offset) const
{
    const auto lf = content.find('\n', offset);
    return lf == std::string::npos ? content.size() : lf + 1;
}

std::size_t ProfileText::SectionOf(std::size_t keyOffset) const
{
    // Finds the first section starting after the key and steps back one: with headers at 0 and 9,
    // a key at 4 belongs to section 0.
    const auto after = std::upper_bound(sections.begin(), sections.end(), keyOffset,
                                        [](std::size_t at, const Section& s) { return at < s.offset; });
    return static_cast<std::size_t>(after - sections.begin()) - 1; // a key line has one before it
}

std::optional<std::size_t> ProfileText::FindKey(std::string_view section, std::string_view key) const
{
    // Both names must already be trimmed, as the index hashes trimmed names. Offset 0 in the
    // search entry sorts before any key line of this hash.
    const std::uint32_t hash = Hash(SectionSeed(section), key);
    // Candidates in file order; a hash may be shared by other names.
    for (auto it = std::lower_bound(keys.begin(), keys.end(), Entry{hash, 0});
         it != keys.end() && it->hash == hash; ++it) {
        if (!SameName(ParseLine(LineAt(it->offset)).name, key))
            continue;
        const Section& owner = sections[SectionOf(it->offset)];
        if (SameName(ParseLine(LineAt(owner.offset)).name, section))
            return it->offset;
    }
    return std::nullopt;
}

std::optional<std::string_view> ProfileText::Value(std::string_view section, std::string_view key) const
{
    const auto line = FindKey(Trim(section), Trim(key));
    if (!line)
        return std::nullopt;
    // The view points into content, so it must not outlive this ProfileText.
    return ParseLine(LineAt(*line)).value;
}

std::optional<std::size_t> ProfileText::InsertPoint(std::string_view section) const
{
    const std::uint32_t hash = Hash(HashStart, section);
    for (auto it = std::lower_bound(sectionsByName.begin(), sectionsByName.end(), Entry{hash, 0});
         it != sectionsByName.end() && it->hash == hash; ++it) {
        const Section& candidate = sections[it->offset];
        if (SameName(ParseLine(LineAt(candidate.offset)).name, section))
            return candidate.insertPoint;
    }
    return std::nullopt;
}

// --- ProfileEdits ------------------------------------------------------------

std::optional<std::string> ProfileEdits::Get(std::string_view section, std::string_view key) const
{
    // Only a key without '=' keeps "section=key" unambiguous: [a=b] c is no [a] b=c.
    if (key.find('=') != std::string_view::npos)
        return std::nullopt;
    const auto found = where.find(Lower(Trim(section)) + "=" + Lower(Trim(key)));
    if (found == where.end())
        return std::nullopt;
    return std::string(Trim(found->second.value)); // as a read of the line gives it
}

std::string ProfileEdits::Line(const Location& location)
{
    return location.name + "=" + location.value;
}

bool ProfileEdits::Set(const ProfileText& text, std::string_view section, std::string_view key,
                       std::string_view value)
{
    // Trimming comes before the checks, so a trailing CR on a name is dropped rather than refused.
    section = Trim(section);
    key = Trim(key);
    // A ']' would end the name early: "a]b" would read back as "a".
    if (section.empty() || HasLineBreak(section) || section.find(']') != std::string_view::npos)
        return false;
    // With these a line would read back differently: key "a=b" set to 1 gives key "a" with value
    // "b=1", and a leading ';', '#' or '[' makes a comment or a header.
    if (key.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos || key.front() == ';' ||
        key.front() == '#' || key.front() == '[')
        return false;
    if (HasLineBreak(value))
        return false;

    const std::string id = Lower(section) + "=" + Lower(key);
    // A repeated Set rewrites its recorded line. The text itself never changes, so searching it
    // again would miss a newly added key and add it twice.
    if (const auto found = where.find(id); found != where.end()) {
        Location& location = found->second;
        location.value = std::string(value);
        switch (location.place) {
        case Place::Replaced: replaced[location.at] = Line(location); break;
        case Place::Inserted: inserted[location.at][location.index] = Line(location); break;
        case Place::Appended: appended[location.at].lines[location.index] = Line(location); break;
        }
        return true;
    }

    Location location;
    location.value = std::string(value);
    if (const auto line = text.FindKey(section, key)) {
        // The stored spelling of the key stays; only its value changes.
        location.place = Place::Replaced;
        location.at = *line;
        location.name = std::string(ParseLine(text.LineAt(*line)).name);
        replaced[*line] = Line(location);
    } else if (const auto point = text.InsertPoint(section)) {
        location.place = Place::Inserted;
        location.at = *point;
        location.name = std::string(key);
        std::vector<std::string>& lines = inserted[*point];
        location.index = lines.size();
        lines.push_back(Line(location));
    } else {
        location.place = Place::Appended;
        location.name = std::string(key);
        // New sections match without case, so "New" and "new" share one header, spelled as in the
        // first Set.
        auto same = std::find_if(appended.begin(), appended.end(),
                                 [&](const NewSection& s) { return SameName(s.name, section); });
        if (same == appended.end())
            same = appended.insert(appended.end(), NewSection{std::string(section), {}});
        location.at = static_cast<std::size_t>(same - appended.begin());
        location.index = same->lines.size();
        same->lines.push_back(Line(location));
    }
    where.emplace(id, std::move(location));
    return true;
}

void ProfileEdits::Write(const ProfileText& text, const std::function<void(std::string_view)>& out) const
{
    const std::string_view content = text.Content();
    bool any = false;
    char last = '\n';
    const auto put = [&](std::string_view piece) {
        // Skipping empty pieces keeps any and last true to what was written, and back() needs at
        // least one character.
        if (piece.empty())
            return;
        // A piece may be a temporary, such as a new section's header, so out must copy what it
        // wants to keep.
        out(piece);
        any = true;
        last = piece.back();
    };
    std::size_t pos = 0;
    auto change = replaced.begin();
    auto insertion = inserted.begin();
    // Merges two maps ordered by offset. pos is the first byte of content not yet dealt with and
    // never moves back, since insert points lie at line ends.
    while (change != replaced.end() || insertion != inserted.end()) {
        // At one offset the lines after the previous line come before the next line.
        if (insertion != inserted.end() && (change == replaced.end() || insertion->first <= change->first)) {
            put(content.substr(pos, insertion->first - pos));
            pos = insertion->first;
            // A last line may lack its LF: adding y=2 to "[A]\nx=1" would otherwise give "x=1y=2".
            if (any && last != '\n')
                put("\n");
            for (const std::string& line : insertion->second) {
                put(line);
                put("\n");
            }
            ++insertion;
        } else {
            put(content.substr(pos, change->first - pos));
            put(change->second);
            put("\n");
            // Skips the old line with its ending, so a replaced CR LF line comes out with LF.
            pos = text.LineEnd(change->first);
            ++change;
        }
    }
    put(content.substr(pos));
    bool blankBefore = text.EndsBlank();
    for (const NewSection& section : appended) {
        // An empty file gets its header at the first byte. Otherwise "[A]\nx=1" first gets the
        // missing LF and then a blank line before the new header.
        if (any) {
            if (last != '\n')
                put("\n");
            if (!blankBefore)
                put("\n");
        }
        put("[" + section.name + "]\n");
        for (const std::string& line : section.lines) {
            put(line);
            put("\n");
        }
        blankBefore = false;
    }
}

std::string ProfileEdits::Text(const ProfileText& text) const
{
    std::string bytes;
    bytes.reserve(text.Content().size() + 64 * where.size());
    Write(text, [&bytes](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

bool ProfileEdits::Yields(const ProfileText& text, std::string_view bytes) const
{
    std::size_t at = 0;
    bool same = true;
    Write(text, [&](std::string_view piece) {
        // Write cannot be stopped midway, so after a mismatch the remaining pieces are ignored.
        if (!same)
            return;
        if (bytes.size() - at < piece.size() || bytes.compare(at, piece.size(), piece) != 0)
            same = false;
        else
            at += piece.size();
    });
    // Bytes that merely begin with the edited text are not equal, so all of them must have been
    // used up.
    return same && at == bytes.size();
}
