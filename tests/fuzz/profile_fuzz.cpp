// Settings files as found on disk: read a key, write it, read it back.
// Input: section, key, value, a second section and key (each up to a NUL),
// a buffer size byte, then the file's bytes.
#include "platform/Profile.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "FuzzInput.h"

namespace {

constexpr std::string_view Blanks = " \t\v\f\r";
constexpr std::size_t WholeValue = 1 << 20;

std::string Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(Blanks) - first + 1));
}

bool SameName(std::string_view a, std::string_view b)
{
    const std::string x = Trim(a);
    const std::string y = Trim(b);
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(x[i]) != lower(y[i]))
            return false;
    }
    return true;
}

// A name or value any settings file may hold: nothing that starts a
// comment or a section, ends a line or splits a key from its value.
bool Plain(std::string_view text, bool name)
{
    const std::string trimmed = Trim(text);
    if (name && trimmed.empty())
        return false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F)
            return false;
        if (name && (c == '[' || c == ']' || c == '=' || c == ';' || c == '#'))
            return false;
    }
    return true;
}

const std::string& SettingsFile()
{
    static const std::string file = FuzzFolderFile("kalvox-profile-fuzz", "kalvox1.cfg");
    return file;
}

std::string Quoted(const std::string& section, const std::string& key, const std::string& value)
{
    return "[" + section + "] " + key + " = '" + value + "'";
}

// What a read gives at every buffer size is the whole value, cut.
void CheckCut(const ProfileDocument& document, const std::string& section, const std::string& key,
              std::size_t bufferSize)
{
    const std::string whole = document.Get(section, key, "default", WholeValue);
    const std::string cut = document.Get(section, key, "default", bufferSize);
    FUZZ_CHECK(bufferSize > 0 || cut.empty(), Quoted(section, key, cut));
    FUZZ_CHECK(bufferSize == 0 || cut.size() <= bufferSize - 1, Quoted(section, key, cut));
    FUZZ_CHECK(bufferSize == 0 || cut == whole.substr(0, bufferSize - 1), Quoted(section, key, cut));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::string section = input.Text();
    const std::string key = input.Text();
    const std::string value = input.Text();
    const std::string otherSection = input.Text();
    const std::string otherKey = input.Text();
    const std::size_t bufferSize = input.Byte();
    const std::string_view bytes = input.Rest();

    const std::string& file = SettingsFile();
    ReplaceFuzzFile(file, bytes.data(), bytes.size());

    ProfileDocument document(file);
    CheckCut(document, section, key, bufferSize);
    CheckCut(document, otherSection, otherKey, bufferSize);
    const std::string otherBefore = document.Get(otherSection, otherKey, "default", WholeValue);
    const std::string before = document.Get(section, key, "default", WholeValue);
    FUZZ_CHECK(before == GetPrivateProfileString(section, key, "default", WholeValue, file),
               Quoted(section, key, before));

    const bool plain = Plain(section, true) && Plain(key, true) && Plain(value, false);
    const bool set = document.Set(section, key, value);
    FUZZ_CHECK(set || !plain, Quoted(section, key, value));
    const std::string after = document.Get(section, key, "default", WholeValue);
    FUZZ_CHECK(set ? after == Trim(value) : after == before, Quoted(section, key, after));
    CheckCut(document, section, key, bufferSize);
    const bool sameKey = SameName(section, otherSection) && SameName(key, otherKey);
    if (!sameKey)
        FUZZ_CHECK(document.Get(otherSection, otherKey, "default", WholeValue) == otherBefore,
                   Quoted(otherSection, otherKey, otherBefore));

    // What was saved reads back the same from the file.
    FUZZ_CHECK(document.Save(file), file);
    const ProfileDocument reread(file);
    FUZZ_CHECK(reread.Get(section, key, "default", WholeValue) == after, Quoted(section, key, after));
    FUZZ_CHECK(reread.Get(otherSection, otherKey, "default", WholeValue)
                   == document.Get(otherSection, otherKey, "default", WholeValue),
               Quoted(otherSection, otherKey, otherBefore));
    return 0;
}
