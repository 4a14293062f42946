#pragma once
// The analyser's arithmetic, free of windows: the level of a bin magnitude,
// the frequency of a bin, the frequency range of a run and the tables behind
// the page's radio groups. Pure functions; any thread.
#include <array>
#include <cstdint>

// Level of a channel without a spectrum or of a bin with magnitude 0, in dB.
inline constexpr float FloorLevelDb = -192.0f;

// ln(magnitude) * pegFactor + pegOffset in dB; FloorLevelDb when the
// magnitude is 0 (or not a positive number at all, which a faulted spectrum
// may leave behind).
float MagnitudeToLevel(float magnitude, float pegFactor, float pegOffset);

// Frequency of bin i in Hz: (sampleRateHz div 2) * i / (fftPoints div 2).
// Half the rate is an integer division, so at 11025 Hz the scale ends near
// 5512 Hz. fftPoints below 2 gives 0.
float BinFrequency(int i, std::int32_t sampleRateHz, std::int32_t fftPoints);

struct FrequencyRange {
    std::int32_t lowerHz = 1;
    std::int32_t upperHz = 1;
};

// The diagram's frequency axis for one run: sampleRateHz div 2 at the top,
// 2 * ((sampleRateHz div 2) div fftPoints div 2) at the bottom, at least 1.
// 44100 Hz and 1024 points give 20 ... 22050 Hz.
FrequencyRange RunFrequencyRange(std::int32_t sampleRateHz, std::int32_t fftPoints);

// The six capture rates of the "Sample Frequenz" group, items 0 ... 5.
inline constexpr std::array<std::int32_t, 6> AnalyserRates = {8000, 11025, 22050,
                                                              32000, 44100, 48000};
// The FFT sizes of the "FFT Punkte" group, items 0 ... 7. Up to 4096 a
// block is one capture; from 8192 on (more than a capture buffer holds) the
// blocks come from a gapless span.
inline constexpr std::array<std::int32_t, 8> AnalyserFFTSizes = {512,  1024,  2048,  4096,
                                                                 8192, 16384, 32768, 65536};
inline constexpr std::int32_t LargestCapturedBlock = 4096;

// Item of a rate in AnalyserRates, or -1 when it is none of them.
int SampleRateItem(std::int32_t sampleRateHz);
// Item of an FFT size; any size other than the eight gives item 1 (1024).
int FFTPointsItem(std::int32_t fftPoints);
// FFT size of an item; any other item gives 1024.
std::int32_t ItemFFTPoints(int item);
