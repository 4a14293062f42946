/*
 * Moves the diagram's colours and axis mode between the settings record and a profile file.
 * Loading and saving walk the same ColourKeys table, which pairs a key with a field offset, so a
 * colour added there is handled in both directions.
 */
#include "diagram/DiagPriv.h"

#include "platform/Profile.h"

#include <charconv>
#include <cstddef>

namespace {

constexpr const char* Section = "DIAGPRIV";
constexpr std::size_t ValueBuffer = 200;

struct ColourKey {
    const char* key;
    std::size_t field; // see ColourAt
};

// Read and written in this order.
constexpr ColourKey ColourKeys[] = {
    {"COLCUR", offsetof(DiagramSettings, ColCur)},     {"COLDIA", offsetof(DiagramSettings, ColDia)},
    {"COLGRID", offsetof(DiagramSettings, ColGrid)},   {"COLLINE1", offsetof(DiagramSettings, ColLine1)},
    {"COLLINE2", offsetof(DiagramSettings, ColLine2)}, {"COLMARGIN", offsetof(DiagramSettings, ColMargin)},
    {"COLTEXT", offsetof(DiagramSettings, ColText)},
};

} // namespace

std::optional<std::int32_t> ParseDecimal32(std::string_view text)
{
    // from_chars accepts a leading minus but no plus, so the plus is removed by hand. "+-5" has to
    // be refused here, or it would pass as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    // Fails on overflow and on leftovers: "12a" stops at the a, before end.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

void LoadDiagPrivSettings(const std::string& file, DiagramSettings& settings)
{
    const ProfileDocument profile(file);
    const DiagramSettings fresh;
    for (const ColourKey& colour : ColourKeys) {
        // A missing key reads as "0" and so takes the same way to the default as a stored 0.
        const std::optional<std::int32_t> value =
            ParseDecimal32(profile.Get(Section, colour.key, "0", ValueBuffer));
        SetColourAt(settings, colour.field,
                    value && *value != 0 ? static_cast<std::uint32_t>(*value) : ColourAt(fresh, colour.field));
    }
    settings.XLog = profile.Get(Section, "XLOG", "TRUE", ValueBuffer) != "FALSE";
}

bool SaveDiagPrivSettings(const std::string& file, const DiagramSettings& settings)
{
    ProfileDocument profile(file);
    bool ok = true;
    // Set stands before "&& ok", so the remaining keys are still set after one has failed. Colours
    // go out as signed numbers: 0xFF000000 is written as -16777216, and the cast in
    // LoadDiagPrivSettings restores it.
    for (const ColourKey& colour : ColourKeys)
        ok = profile.Set(Section, colour.key,
                         std::to_string(static_cast<std::int32_t>(ColourAt(settings, colour.field)))) && ok;
    ok = profile.Set(Section, "XLOG", settings.XLog ? "TRUE" : "FALSE") && ok;
    return profile.Save(file) && ok;
}
