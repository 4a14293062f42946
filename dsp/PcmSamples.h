#pragma once
// The sample layouts the synthesised output is written in: 1 byte unsigned
// (128 is zero), 2 or 4 bytes signed little-endian, each scaled to its full
// scale, rounded half to even and clipped at its codes. Pure; any thread.
#include <cstdint>

struct PcmSampleFormat {
    double scale;         // full scale +-1 times this is the code
    std::int64_t lowest;  // codes clip here
    std::int64_t highest;
};

// bytesPerSample 1, 2 or 4 (anything else as 4): scale 127, 32767 or
// 2147483392 (not 2^31 - 1: the largest float-exact value below it).
PcmSampleFormat PcmFormatOf(int bytesPerSample);

// value (already scaled) to its code: half to even under the default
// rounding mode, clipped at the format's codes instead of wrapping.
std::int64_t QuantisePcm(double value, const PcmSampleFormat& format);

// Writes code as bytesPerSample bytes at dest.
void StorePcm(std::int64_t code, int bytesPerSample, unsigned char* dest);
