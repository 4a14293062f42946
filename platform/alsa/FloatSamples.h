#pragma once
// The program's PCM samples (U8, S16_LE, S32_LE, interleaved) to and from
// the 32-bit float samples a sound server is handed, with a gain per
// channel (channel 0 the left, every further channel the right) applied in
// float, so a gain below one costs no resolution on the way out and is
// applied before the samples are quantised on the way in. Full scale is
// 2^(bits - 1) both ways, so a sample that comes back at gain 1 is the one
// played. Any thread.
#include <array>
#include <cstddef>

using ChannelGains = std::array<float, 2>;

// frames of program samples at data into channels * frames floats at out.
void ToFloatSamples(const char* data, std::size_t frames, unsigned channels, unsigned bits,
                    const ChannelGains& gains, float* out);

// channels * frames floats at in into program samples at data, rounded to
// the nearest code and held to the format's full-scale codes.
void FromFloatSamples(const float* in, std::size_t frames, unsigned channels, unsigned bits,
                      const ChannelGains& gains, char* data);
