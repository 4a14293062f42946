#include "dsp/SampleBlocks.h"

#include <cstddef>

namespace {

// Widths are read byte by byte, so neither the host's byte order nor the
// alignment of Raw matters.
std::int32_t ReadInt16(const unsigned char* p)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

std::int32_t ReadInt32(const unsigned char* p)
{
    const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
                            | (static_cast<std::uint32_t>(p[2]) << 16)
                            | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(u);
}

int BytesPerSample(std::uint16_t bitsPerSample)
{
    switch (bitsPerSample) {
    case 8:
        return 1;
    case 16:
        return 2;
    case 24: // 24-bit samples arrive in 4-byte containers
    case 32:
        return 4;
    default:
        return 0;
    }
}

} // namespace

float* ConvertSamples(const void* Raw, std::int32_t ByteCount, std::uint16_t BitsPerSample,
                      bool SwapChannels, float* Dest, std::int32_t& SampleCount,
                      std::int32_t& Overloads)
{
    SampleCount = 0;
    Overloads = 0;
    const int bytesPerSample = BytesPerSample(BitsPerSample);
    // An unknown width or a negative count converts nothing rather than
    // guessing at a layout.
    if (bytesPerSample == 0 || ByteCount <= 0)
        return Dest;
    SampleCount = ByteCount / bytesPerSample;

    const auto* bytes = static_cast<const unsigned char*>(Raw);
    // Without a swap the xor puts the device's left sample into slot 1
    // (Left) and its right sample into slot 0 (Right).
    const std::int32_t slotXor = SwapChannels ? 0 : 1;
    std::int32_t overloads = 0;

    switch (bytesPerSample) {
    case 1:
        for (std::int32_t i = 0; i < SampleCount; ++i) {
            const std::int32_t value = static_cast<std::int32_t>(bytes[i]) - 128;
            if (value == -128 || value == 127)
                ++overloads;
            // Exact in single precision: a power-of-two divisor.
            Dest[i ^ slotXor] = static_cast<float>(value) / 128.0f;
        }
        break;
    case 2:
        for (std::int32_t i = 0; i < SampleCount; ++i) {
            const std::int32_t value = ReadInt16(bytes + static_cast<std::size_t>(i) * 2);
            if (value == -32768 || value == 32767)
                ++overloads;
            Dest[i ^ slotXor] = static_cast<float>(value) / 32768.0f;
        }
        break;
    default:
        for (std::int32_t i = 0; i < SampleCount; ++i) {
            const std::int32_t value = ReadInt32(bytes + static_cast<std::size_t>(i) * 4);
            // Two negative codes count: -2^31 and -(2^31 - 1) both sit at
            // full scale once divided by 2^31 - 1.
            if (value <= -2147483647 || value == 2147483647)
                ++overloads;
            // Divided in extended precision and rounded once to single, so
            // 2^31 - 1 gives exactly 1.0.
            Dest[i ^ slotXor] = static_cast<float>(static_cast<long double>(value) / 2147483647.0L);
        }
        break;
    }
    Overloads = overloads;
    return Dest;
}
