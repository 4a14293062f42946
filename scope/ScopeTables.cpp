/*
 * Looks up volts-per-division and time-base entries by the 1-based index the settings hold, and
 * derives a capture rate and block length from seconds per division. Both lookups clamp the index
 * before they subtract 1, so a caller may pass a setting that ClampScopeSettings has not touched.
 * The tables are constant, so a returned reference stays valid for the whole run.
 */
#include "scope/ScopeTables.h"

#include <algorithm>
#include <array>

namespace {

// The array takes its size from VoltsPerDivCount: with a row too few, the last entry would have a
// null text and 0 volts, by which the trace scales divide.
constexpr std::array<VoltsPerDivEntry, VoltsPerDivCount> VoltsTable{{
    {"100µV", 0.0001F},
    {"200µV", 0.0002F},
    {"500µV", 0.0005F},
    {"1mV", 0.001F},
    {"2mV", 0.002F},
    {"5mV", 0.005F},
    {"10mV", 0.01F},
    {"20mV", 0.02F},
    {"50mV", 0.05F},
    {"100mV", 0.1F},
    {"200mV", 0.2F},
    {"500mV", 0.5F},
    {"1V", 1.0F},
    {"2V", 2.0F},
}};

// Rate and frames repeat the results of CaptureFormatFor, so a changed threshold there needs the
// same change here.
constexpr std::array<TimeBaseEntry, TimeBaseCount> TimeBaseTable{{
    {"50µs", 0.00005F, 44100, 1024, 512},
    {"100µs", 0.0001F, 44100, 1024, 512},
    {"200µs", 0.0002F, 44100, 1024, 512},
    {"500µs", 0.0005F, 44100, 1024, 512},
    {"1ms", 0.001F, 44100, 1024, 512},
    {"2ms", 0.002F, 22050, 1024, 512},
    {"5ms", 0.005F, 11025, 1300, 650},
    {"10ms", 0.01F, 11025, 2448, 1224},
    {"20ms", 0.02F, 5512, 2448, 1224},
    {"50ms", 0.05F, 5512, 2448, 1224},
    {"100ms", 0.1F, 5512, 2448, 1224},
    {"200ms", 0.2F, 5512, 2448, 1224},
    {"500ms", 0.5F, 5512, 2448, 1224},
    {"1s", 1.0F, 5512, 2448, 1224},
    {"2s", 2.0F, 5512, 2448, 1224},
    {"5s", 5.0F, 5512, 2448, 1224},
}};

} // namespace

std::int16_t ClampVoltsDivIndex(std::int16_t index)
{
    return std::clamp<std::int16_t>(index, 1, VoltsPerDivCount);
}

std::int16_t ClampTimeBaseIndex(std::int16_t index)
{
    return std::clamp<std::int16_t>(index, 1, TimeBaseCount);
}

void ClampScopeSettings(ScopeSettings& settings)
{
    settings.VoltsDiv1 = ClampVoltsDivIndex(settings.VoltsDiv1);
    settings.VoltsDiv2 = ClampVoltsDivIndex(settings.VoltsDiv2);
    settings.TimeBase = ClampTimeBaseIndex(settings.TimeBase);
}

const VoltsPerDivEntry& VoltsPerDiv(std::int16_t index)
{
    return VoltsTable[static_cast<std::size_t>(ClampVoltsDivIndex(index) - 1)];
}

const TimeBaseEntry& TimeBaseSeconds(std::int16_t index)
{
    return TimeBaseTable[static_cast<std::size_t>(ClampTimeBaseIndex(index) - 1)];
}

ScopeCaptureFormat CaptureFormatFor(float secondsPerDiv)
{
    // Each threshold sits just below a step, so a step's own value, however
    // it rounds, never lands on an edge.
    ScopeCaptureFormat format{5512, 2448};
    // The tests run from slow to fast and a later match overwrites an earlier one, so their order
    // matters. For example, 0.002 s passes the first three, fails the last and ends at 22050 Hz
    // with 1024 frames.
    if (0.0198F > secondsPerDiv)
        format = {11025, 2448};
    if (0.0098F > secondsPerDiv)
        format = {11025, 1300};
    if (0.0048F > secondsPerDiv)
        format = {22050, 1024};
    if (0.00198F > secondsPerDiv)
        format = {44100, 1024};
    return format;
}
