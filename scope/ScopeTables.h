#pragma once
// The oscilloscope's two tables, volts per division and time base, and the
// rule that brings a stored index into them. Pure functions over constant
// data; any thread.
//
// Indexes are 1-based as the settings file stores them. The stored values
// are outside input (a hand-edited "kalvox1.cfg" may hold anything a 16-bit
// integer holds), so every lookup clamps its index to the nearest entry:
// below 1 gives 1, above the last gives the last. No index ever reaches
// outside a table.
#include "scope/ScopeSettings.h"

#include <cstdint>

struct VoltsPerDivEntry {
    const char* text; // the channel panel's text, UTF-8 ("100µV")
    float volts;      // volts per division
};

struct TimeBaseEntry {
    const char* text;       // the time base panel's text, UTF-8 ("50µs")
    float secondsPerDiv;    // seconds per division
    std::int32_t rateHz;    // capture rate
    std::int16_t frames;    // frames captured per block
    std::int16_t points;    // points drawn per block: frames div 2
};

inline constexpr std::int16_t VoltsPerDivCount = 14;
inline constexpr std::int16_t TimeBaseCount = 16;
// The time base spin button stops here; 9 ... 16 come only from the file.
inline constexpr std::int16_t TimeBaseSpinMax = 8;

// index clamped into 1 ... VoltsPerDivCount.
std::int16_t ClampVoltsDivIndex(std::int16_t index);
// index clamped into 1 ... TimeBaseCount.
std::int16_t ClampTimeBaseIndex(std::int16_t index);
// VoltsDiv1, VoltsDiv2 and TimeBase each clamped as above; the rest stays.
void ClampScopeSettings(ScopeSettings& settings);

// The entry of an index, clamped first.
const VoltsPerDivEntry& VoltsPerDiv(std::int16_t index);
const TimeBaseEntry& TimeBaseSeconds(std::int16_t index);

struct ScopeCaptureFormat {
    std::int32_t rateHz = 0;
    std::int16_t frames = 0;
};
// The capture a time base of secondsPerDiv asks for: 5512 Hz / 2448 frames,
// overridden in turn below 0.0198 s (11025 / 2448), 0.0098 s (11025 / 1300),
// 0.0048 s (22050 / 1024) and 0.00198 s (44100 / 1024). The table's rates
// and frames are this rule applied to its seconds.
ScopeCaptureFormat CaptureFormatFor(float secondsPerDiv);
