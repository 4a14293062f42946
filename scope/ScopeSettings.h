#pragma once
// The oscilloscope's stored settings (section "OSZI" of the settings file).
// The main window owns one record for the whole run; the oscilloscope page
// works on it by reference. The volts-per-division and time-base values are
// indexes into the page's tables (1 ... 14 and 1 ... 16) as stored: a value
// read from the file is not corrected, so the page brings it into its table
// before it indexes. Plain data; GUI thread.
#include <cstdint>

struct ScopeSettings {
    std::int16_t VoltsDiv1 = 10; // channel 1 volts per division, table index
    std::int16_t VoltsDiv2 = 10; // channel 2
    std::int16_t TimeBase = 5;   // seconds per division, table index
    bool TriggerRising = true;   // trigger on the rising slope, else falling
    bool TriggerOnCh1 = true;    // trigger source channel 1, else channel 2
    bool Ground1 = false;        // channel 1 switched to ground
    bool Ground2 = false;        // channel 2 switched to ground
};
