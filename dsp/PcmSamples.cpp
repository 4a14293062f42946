/*
 * Converts a scaled sample to its integer code and then to bytes; the same bytesPerSample must go
 * to PcmFormatOf and StorePcm.
 */
#include "dsp/PcmSamples.h"

#include <cmath>
#include <limits>

PcmSampleFormat PcmFormatOf(int bytesPerSample)
{
    switch (bytesPerSample) {
    case 1:
        return {127.0, -128, 127};
    case 2:
        return {32767.0, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()};
    default:
        return {2147483392.0, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    }
}

std::int64_t QuantisePcm(double value, const PcmSampleFormat& format)
{
    const double rounded = std::nearbyint(value);
    // Clipping comes before the cast, which is undefined for values outside the integer's range.
    if (rounded <= static_cast<double>(format.lowest))
        return format.lowest;
    if (rounded >= static_cast<double>(format.highest))
        return format.highest;
    return static_cast<std::int64_t>(rounded);
}

void StorePcm(std::int64_t code, int bytesPerSample, unsigned char* dest)
{
    // Modulo 256 this equals code + 128: -128 gives 0, 0 gives 128, 127 gives 255.
    if (bytesPerSample == 1) {
        // The low byte of code - 128.
        dest[0] = static_cast<unsigned char>((code - 128) & 0xFF);
        return;
    }
    // Unsigned bits keep the two's complement pattern: -2 in two bytes is FE FF.
    const auto bits = static_cast<std::uint32_t>(code);
    for (int i = 0; i < bytesPerSample; ++i)
        dest[i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFF);
}
