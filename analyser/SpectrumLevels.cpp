/*
 * Converts between the analyser's raw numbers and what its page shows: magnitudes to dB, bins to
 * Hz, and rates and sizes to radio group items.
 */
#include "analyser/SpectrumLevels.h"

#include <algorithm>
#include <cmath>

float MagnitudeToLevel(float magnitude, float pegFactor, float pegOffset)
{
    // Written as a negation so that NaN, which fails every comparison, also ends at the floor and
    // not in the logarithm.
    if (!(magnitude > 0.0f))
        return FloorLevelDb;
    return static_cast<float>(std::log(static_cast<double>(magnitude)) * pegFactor + pegOffset);
}

float BinFrequency(int i, std::int32_t sampleRateHz, std::int32_t fftPoints)
{
    const std::int32_t halfPoints = fftPoints / 2;
    if (halfPoints <= 0)
        return 0.0f;
    const double halfRate = sampleRateHz / 2;
    // Bin 100 at 44100 Hz and 1024 points: 22050 * 100 / 512 = 4306.6 Hz.
    return static_cast<float>(halfRate * i / halfPoints);
}

FrequencyRange RunFrequencyRange(std::int32_t sampleRateHz, std::int32_t fftPoints)
{
    FrequencyRange range;
    range.upperHz = sampleRateHz / 2;
    // Integer steps give an even number: 44100 Hz and 512 points give 43, then 21, then 42 Hz. At
    // 8000 Hz and 4096 points the result is 0, which the next step lifts to 1.
    if (fftPoints > 0)
        range.lowerHz = 2 * ((sampleRateHz / 2) / fftPoints / 2);
    range.lowerHz = std::max<std::int32_t>(range.lowerHz, 1);
    return range;
}

int SampleRateItem(std::int32_t sampleRateHz)
{
    const auto found = std::find(AnalyserRates.begin(), AnalyserRates.end(), sampleRateHz);
    return found == AnalyserRates.end() ? -1 : static_cast<int>(found - AnalyserRates.begin());
}

int FFTPointsItem(std::int32_t fftPoints)
{
    const auto found = std::find(AnalyserFFTSizes.begin(), AnalyserFFTSizes.end(), fftPoints);
    return found == AnalyserFFTSizes.end() ? 1 : static_cast<int>(found - AnalyserFFTSizes.begin());
}

std::int32_t ItemFFTPoints(int item)
{
    if (item < 0 || item >= static_cast<int>(AnalyserFFTSizes.size()))
        return 1024;
    return AnalyserFFTSizes[static_cast<std::size_t>(item)];
}
