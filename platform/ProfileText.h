#pragma once
// A profile file's text indexed in one pass, and edits to it kept beside it
// and written out in one more: so a file of any size costs time linear in
// its size however many keys are read and written. No file access here.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ProfileText final {
public:
    // Offsets are 32 bits: a longer text is not indexed (Indexed() false).
    static constexpr std::size_t MaxSize = 0xFFFFFFFFu;

    explicit ProfileText(std::string content);

    bool Indexed() const { return indexed; }

    const std::string& Content() const { return content; }

    // The trimmed value of section/key (names trimmed here), if the key is there.
    std::optional<std::string_view> Value(std::string_view section, std::string_view key) const;
    // Where the first key line named key of a section named section starts
    // (the first of duplicate keys, across duplicate sections).
    std::optional<std::size_t> FindKey(std::string_view section, std::string_view key) const;
    // Where a new key of section goes: the end of the last key line of the
    // first section of that name, or of its header line without keys.
    std::optional<std::size_t> InsertPoint(std::string_view section) const;
    // The line starting at offset, without its LF (and, first in the file,
    // without a UTF-8 byte order mark).
    std::string_view LineAt(std::size_t offset) const;
    // The end of the line starting at offset, after its LF.
    std::size_t LineEnd(std::size_t offset) const;
    // The file's last line is blank (or there is none).
    bool EndsBlank() const { return lastLineBlank; }

private:
    // Eight bytes a line: the index of a large file stays below its size.
    struct Entry {
        std::uint32_t hash;
        std::uint32_t offset; // of a key line; an index into sections below
        bool operator<(const Entry& other) const
        {
            return hash != other.hash ? hash < other.hash : offset < other.offset;
        }
    };
    struct Section {
        std::size_t offset;      // of its header line
        std::size_t insertPoint; // end of its last key line, or of the header
    };
    std::size_t SectionOf(std::size_t keyOffset) const;

    std::string content;
    std::vector<Section> sections;      // in file order
    std::vector<Entry> keys;            // by hash of section and key names
    std::vector<Entry> sectionsByName;  // by hash of the name; offset = index into sections
    bool lastLineBlank = true;
    bool indexed = false;
};

// Sets made on a ProfileText, as the one-key-at-a-time writes would make
// them: a key's first line gets the value (its stored spelling kept), a new
// key goes after the last key of the first section of its name, a new
// section to the end of the file after a blank line.
class ProfileEdits final {
public:
    // The value set for section/key, if one was.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // False (nothing changed) for a name or value that would not read back
    // as written or would add lines of its own.
    bool Set(const ProfileText& text, std::string_view section, std::string_view key,
             std::string_view value);
    bool Empty() const { return where.empty(); }

    // The file's bytes with the edits, in pieces, in order.
    void Write(const ProfileText& text, const std::function<void(std::string_view)>& out) const;
    std::string Text(const ProfileText& text) const;
    // Whether Text(text) would be exactly bytes (computed without building it).
    bool Yields(const ProfileText& text, std::string_view bytes) const;

private:
    enum class Place { Replaced, Inserted, Appended };
    struct Location {
        Place place;
        std::size_t at;    // line offset, insert point, or index of the new section
        std::size_t index; // line among those inserted there or in the new section
        std::string name;  // the key as written
        std::string value;
    };
    struct NewSection {
        std::string name;
        std::vector<std::string> lines;
    };
    static std::string Line(const Location& location);

    std::map<std::size_t, std::string> replaced;               // key line offset -> line
    std::map<std::size_t, std::vector<std::string>> inserted;  // insert point -> lines
    std::vector<NewSection> appended;
    std::unordered_map<std::string, Location> where;           // "section=key", lower case
};
