/*
 * Converts interleaved integer samples to floats and back, one sample at a time. Both directions
 * go through double, which holds every 32-bit code exactly, and share the same full scale, so they
 * mirror each other.
 */
#include "platform/alsa/FloatSamples.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// 128 for 8 bits, 32768 for 16.
double FullScale(unsigned bits)
{
    return std::ldexp(1.0, static_cast<int>(bits) - 1);
}

double Read(const char* at, unsigned bits)
{
    // Unsigned 8-bit samples are centred first: 192 becomes 64, which is 0.5 of full scale. Any
    // width other than 8 or 16 is read as 4 bytes.
    switch (bits) {
    case 8:
        return static_cast<int>(static_cast<unsigned char>(*at)) - 128;
    case 16: {
        std::int16_t s;
        std::memcpy(&s, at, 2);
        return s;
    }
    default: {
        std::int32_t s;
        std::memcpy(&s, at, 4);
        return s;
    }
    }
}

void Write(char* at, unsigned bits, double code)
{
    const double top = FullScale(bits) - 1.0;
    // A server may hand on what a broken client sent it.
    if (std::isnan(code))
        code = 0.0;
    // The clamp must come before the casts, as converting an out-of-range double to an integer is
    // undefined. The range is uneven: at 16 bits, 1.0 gives 32768 and is held to 32767, while -1.0
    // gives -32768 and stays.
    const double held = std::clamp(std::nearbyint(code), -top - 1.0, top);
    switch (bits) {
    case 8:
        *at = static_cast<char>(static_cast<unsigned char>(static_cast<int>(held) + 128));
        break;
    case 16: {
        const auto s = static_cast<std::int16_t>(held);
        std::memcpy(at, &s, 2);
        break;
    }
    default: {
        const auto s = static_cast<std::int32_t>(held);
        std::memcpy(at, &s, 4);
        break;
    }
    }
}

} // namespace

void ToFloatSamples(const char* data, std::size_t frames, unsigned channels, unsigned bits,
                    const ChannelGains& gains, float* out)
{
    const unsigned bytes = bits / 8;
    const double scale = 1.0 / FullScale(bits);
    for (std::size_t f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < channels; ++c) {
            const std::size_t i = f * channels + c;
            out[i] = static_cast<float>(Read(data + i * bytes, bits) * scale * gains[c == 0 ? 0 : 1]);
        }
    }
}

void FromFloatSamples(const float* in, std::size_t frames, unsigned channels, unsigned bits,
                      const ChannelGains& gains, char* data)
{
    const unsigned bytes = bits / 8;
    const double scale = FullScale(bits);
    for (std::size_t f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < channels; ++c) {
            const std::size_t i = f * channels + c;
            Write(data + i * bytes, bits, static_cast<double>(in[i]) * gains[c == 0 ? 0 : 1] * scale);
        }
    }
}
