#pragma once
// Raw PCM blocks to floating-point sample pairs. No allocation; touches only
// Raw (read) and Dest (written). Any thread, one call at a time per Dest.
#include <cstdint>

// One stereo frame, right channel first; digital full scale is about -1 ... +1.
struct SamplePair {
    float Right;
    float Left;
};
static_assert(sizeof(SamplePair) == 8);

// Converts ByteCount bytes of interleaved PCM (left sample first) of
// BitsPerSample 8, 16, 24 (in 4-byte containers) or 32 into singles in Dest,
// slot i xor 1 (SwapChannels false) or i (true). A trailing partial sample is
// ignored. SampleCount counts both channels; Overloads counts samples at a
// full-scale code. Returns Dest.
float* ConvertSamples(const void* Raw, std::int32_t ByteCount, std::uint16_t BitsPerSample,
                      bool SwapChannels, float* Dest, std::int32_t& SampleCount,
                      std::int32_t& Overloads);
