#pragma once
// Sine and square tones for the wave output: a pure function of its
// arguments, below the sound layer (which keeps a four-argument wrapper that
// passes its own buffer and output width). GUI thread.
#include <cstdint>

#pragma pack(push, 1)
struct ToneSettings {
    std::int32_t ToneFrequency = 0; // Hz, 10 ... 24000 in the generator
    std::int16_t LevelLeft = 0;     // dB, 0 ... -100; -100 is silence
    std::int16_t LevelRight = 0;
    std::int16_t PhaseLeft = 0;     // degrees
    std::int16_t PhaseRight = 0;
    std::int16_t Mode = 0;          // 0 sine, 1 square, 2 white, 3 pink noise (dsp/noise), others sine
};
#pragma pack(pop)
static_assert(sizeof(ToneSettings) == 14);

inline constexpr std::int32_t ToneBufferBytes = 65520;

struct ToneFill {
    std::int32_t lengthBytes = 0; // bytes to play
    std::int16_t loopError = 0;   // remainder of the loop fit (endless tones only)
    bool loopFitted = false;      // durationMs was -1, loopError is meaningful
};

// Fills dest (at least ToneBufferBytes bytes) with interleaved frames, left
// first, bytesPerSample 1, 2 or 4 bytes little-endian. durationMs -1 is an
// endless loop sized to a whole number of periods. frequencyHz 0 writes
// nothing and returns 0 bytes.
// dither adds triangular dither of 2 LSB peak to peak to every sample before
// it is rounded (each channel its own, from a fixed seed, so a fill repeats),
// which turns the rounding error of a tone whose period is a few whole
// samples from harmonics into noise; off, the samples are as without it.
ToneFill SynthesizeTone(std::int32_t frequencyHz, std::int32_t durationMs, std::int32_t rateHz,
                        const ToneSettings& settings, int bytesPerSample, unsigned char* dest,
                        bool dither = false);

// The same tone, frames stereo frames long without a loop (so without its
// remainder: one unbroken sine at frequencyHz), into dest of at least
// frames * 2 * bytesPerSample bytes.
void SynthesizeToneFrames(std::int32_t frequencyHz, std::int32_t rateHz, const ToneSettings& settings,
                          int bytesPerSample, unsigned char* dest, std::int64_t frames, bool dither = false);
