/*
 * Scales interleaved samples in place with integer arithmetic, one gain for channel 0 and the
 * other for the rest, and fills buffers with silence.
 */
#include "platform/alsa/SoftwareVolume.h"

#include <cstdint>
#include <cstring>

void ScaleAlsaSamples(char* data, std::size_t frames, const AlsaFormat& format, Volume volume)
{
    const std::uint32_t gains[2] = {volume & 0xFFFF, volume >> 16};
    // Unity on both sides leaves the samples untouched, so the loop is skipped.
    if (gains[0] == 0xFFFF && gains[1] == 0xFFFF)
        return;
    const unsigned channels = format.channels;
    for (std::size_t f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < channels; ++c) {
            // 64 bits wide, because a 32-bit sample times 65535 does not fit in 32.
            const std::int64_t gain = gains[c == 0 ? 0 : 1];
            const std::size_t i = f * channels + c;
            switch (format.bits) {
            case 8: {
                // Unsigned samples are scaled around their midpoint of 128: 228 at gain 32768
                // becomes 128 + 50 = 178.
                auto* p = reinterpret_cast<std::uint8_t*>(data) + i;
                *p = static_cast<std::uint8_t>(128 + (static_cast<int>(*p) - 128) * gain / 65535);
                break;
            }
            case 16: {
                std::int16_t s;
                // Copied through memcpy, so data needs no alignment.
                std::memcpy(&s, data + 2 * i, 2);
                s = static_cast<std::int16_t>(s * gain / 65535);
                std::memcpy(data + 2 * i, &s, 2);
                break;
            }
            default: {
                std::int32_t s;
                std::memcpy(&s, data + 4 * i, 4);
                s = static_cast<std::int32_t>(s * gain / 65535);
                std::memcpy(data + 4 * i, &s, 4);
                break;
            }
            }
        }
    }
}

void SilenceAlsaSamples(char* data, std::size_t bytes, unsigned bits)
{
    std::memset(data, bits == 8 ? 0x80 : 0, bytes);
}
