/*
 * Carries the kept reference curves from one run to the next. Saving writes the store's traces as
 * numbered csv files beside the settings file, and records for each number the file name, title
 * and origin in the settings; loading goes through the same numbers and hands the traces to the
 * store. The curve points live in the csv files, while the origin lives in the settings alone,
 * since the csv has no place for it. Key and InstrumentNames serve both directions, so a change
 * there affects settings already saved.
 */
#include "diagram/ReferenceSettings.h"

#include "diagram/DiagPriv.h"
#include "diagram/ReferenceFile.h"
#include "platform/Profile.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace {

constexpr const char* Section = "KURVEN";
constexpr std::size_t ValueBuffer = 256;
constexpr std::size_t MaxNameChars = 64;

struct InstrumentName {
    CurveInstrument instrument;
    const char* text;
};
// Read in both directions. An instrument without an entry is saved as "FILE" and comes back as
// File.
constexpr InstrumentName InstrumentNames[] = {
    {CurveInstrument::Analyser, "ANALYSER"}, {CurveInstrument::Sweep, "SWEEP"},
    {CurveInstrument::LogSweep, "LOGSWEEP"}, {CurveInstrument::File, "FILE"},
};

// Keeps the trailing slash so that a file name can be appended directly. Without a slash the
// result is empty and the names are relative to the working directory.
std::string Folder(const std::string& settingsFile)
{
    const std::size_t slash = settingsFile.rfind('/');
    return slash == std::string::npos ? std::string() : settingsFile.substr(0, slash + 1);
}

// Key(2, "NAME") is "REF2NAME"; with an empty what, "REF2" is the entry that holds the file name.
std::string Key(int number, const char* what)
{
    return "REF" + std::to_string(number) + what;
}

CurveOrigin OriginFrom(const ProfileDocument& profile, int number)
{
    CurveOrigin origin;
    origin.instrument = CurveInstrument::File;
    const std::string from = profile.Get(Section, Key(number, "FROM"), "FILE", ValueBuffer);
    // A text that matches no entry leaves the File set above.
    for (const InstrumentName& name : InstrumentNames)
        if (from == name.text)
            origin.instrument = name.instrument;
    if (origin.instrument != CurveInstrument::Analyser)
        return origin;
    // The analyser's bins: a window, size or factor that cannot be the
    // analyser's leaves the points uninterpolated.
    const auto window = ParseDecimal32(profile.Get(Section, Key(number, "WINDOW"), "", ValueBuffer));
    const auto points = ParseDecimal32(profile.Get(Section, Key(number, "POINTS"), "", ValueBuffer));
    const std::string factorText = profile.Get(Section, Key(number, "FACTOR"), "", ValueBuffer);
    double factor = 0.0;
    const auto [end, ec] = std::from_chars(factorText.data(), factorText.data() + factorText.size(), factor);
    // The number must use up the whole text, so "1.5x" is refused.
    const bool factorRead = ec == std::errc() && end == factorText.data() + factorText.size();
    // The bit test accepts powers of two: 1024 & 1023 is 0, 1000 & 999 is 992. A NaN factor fails
    // the comparisons, and the optionals are read only after they are known to hold a value.
    if (window && *window >= 0 && *window < WindowTypeCount && points && *points >= 4 && *points <= MaxFFTPoints &&
        (*points & (*points - 1)) == 0 && factorRead && factor > 0.0 && factor < 1e6) {
        origin.windowType = *window;
        origin.fftPoints = *points;
        origin.levelUnitsPerNeper = factor;
    } else {
        origin.instrument = CurveInstrument::File;
    }
    return origin;
}

const char* InstrumentText(CurveInstrument instrument)
{
    for (const InstrumentName& name : InstrumentNames)
        if (name.instrument == instrument)
            return name.text;
    return "FILE";
}

std::string FactorText(double factor)
{
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, factor);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

} // namespace

std::string ReferenceFileName(int number)
{
    return "kalvox-ref" + std::to_string(number) + ".csv";
}

// The name comes from the settings file and is appended to its folder. Without slashes,
// backslashes, colons or a leading dot it cannot lead to another folder: "../a.csv" and "a/b.csv"
// are refused.
bool IsPlainReferenceName(const std::string& name)
{
    if (name.empty() || name.size() > MaxNameChars || name.front() == '.')
        return false;
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

void LoadReferenceSettings(const std::string& settingsFile, ReferenceStore& store)
{
    const ProfileDocument profile(settingsFile);
    const std::string folder = Folder(settingsFile);
    // Saving numbered the traces oldest first, so going up by number hands them to Keep in that
    // order. A missing or unreadable file skips its number and the others still load.
    for (int number = 1; number <= ReferenceStore::Capacity; ++number) {
        const std::string name = profile.Get(Section, Key(number, ""), "", ValueBuffer);
        if (!IsPlainReferenceName(name))
            continue;
        ReferenceReadResult read = ReadReferenceFile(folder + name);
        auto* trace = std::get_if<ReferenceTrace>(&read);
        if (trace == nullptr)
            continue;
        // Replaces the File origin and the file's own name that ReadReferenceFile set.
        trace->origin = OriginFrom(profile, number);
        trace->name = profile.Get(Section, Key(number, "NAME"), name, ValueBuffer);
        store.Keep(std::move(*trace));
    }
}

bool SaveReferenceSettings(const std::string& settingsFile, const ReferenceStore& store)
{
    // Starts from the settings as they stand, then changes the reference entries in them.
    ProfileDocument profile(settingsFile);
    const std::string folder = Folder(settingsFile);
    bool ok = true;
    const std::vector<int> order = store.SlotsOldestFirst();
    for (int number = 1; number <= ReferenceStore::Capacity; ++number) {
        const std::string name = ReferenceFileName(number);
        // Numbers follow age, not slots: number 1 is the oldest trace, and numbers past the end of
        // order have none.
        const ReferenceTrace* trace =
            number <= static_cast<int>(order.size()) ? store.At(order[static_cast<std::size_t>(number - 1)]) : nullptr;
        if (trace == nullptr) {
            // A file without references gets no section of them.
            if (!profile.Get(Section, Key(number, ""), "", ValueBuffer).empty()) {
                std::remove((folder + name).c_str());
                // Set stands before && ok so that it still runs after an earlier failure; the same
                // holds for the calls below. Emptying the file name is enough, because loading
                // skips a number without one.
                ok = profile.Set(Section, Key(number, ""), "") && ok;
            }
            continue;
        }
        const bool written = WriteReferenceFile(folder + name, *trace);
        ok = written && ok;
        // If the csv could not be written, the name is left empty and the next load passes this
        // number over.
        ok = profile.Set(Section, Key(number, ""), written ? name : "") && ok;
        ok = profile.Set(Section, Key(number, "FROM"), InstrumentText(trace->origin.instrument)) && ok;
        ok = profile.Set(Section, Key(number, "WINDOW"), std::to_string(trace->origin.windowType)) && ok;
        ok = profile.Set(Section, Key(number, "POINTS"), std::to_string(trace->origin.fftPoints)) && ok;
        ok = profile.Set(Section, Key(number, "FACTOR"), FactorText(trace->origin.levelUnitsPerNeper)) && ok;
        // One line of the settings file: a title's control characters blanked.
        std::string title = trace->name.substr(0, ValueBuffer - 1);
        for (char& c : title)
            if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F')
                c = ' ';
        ok = profile.Set(Section, Key(number, "NAME"), title) && ok;
    }
    // Save comes first in the condition, so the settings are written even when a single reference
    // failed; the result is then still false.
    return profile.Save(settingsFile) && ok;
}
