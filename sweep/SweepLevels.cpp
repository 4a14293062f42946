#include "sweep/SweepLevels.h"

#include "dsp/BandPass.h"
#include "dsp/MathHelpers.h"

#include <cmath>
#include <cstdlib>

std::int32_t LevelWindowFrames(std::int32_t frames, std::int32_t frequencyHz, std::uint32_t inRateHz)
{
    const std::int32_t rest = frames - frames / 5;
    if (rest <= 0)
        return 0;
    if (frequencyHz <= 0 || inRateHz == 0)
        return rest;
    const double halfPeriod = static_cast<double>(inRateHz) / (2.0 * frequencyHz);
    const double halves = std::floor(rest / halfPeriod);
    if (halves < 1.0)
        return rest;
    const auto window = static_cast<std::int32_t>(std::lround(halves * halfPeriod));
    return window > rest ? rest : window;
}

float SignPhase(const SamplePair* pairs, std::int32_t frames)
{
    std::int64_t examined = 0;
    std::int64_t sameSign = 0;
    std::int64_t direction = 0;
    for (std::int32_t k = frames / 8; k <= frames - 4; ++k) {
        const SamplePair& pair = pairs[k];
        ++examined;
        if ((pair.Right > 0.0F && pair.Left > 0.0F) || (pair.Right <= 0.0F && pair.Left <= 0.0F))
            ++sameSign;
        if (pair.Right < 0.0F && pairs[k + 1].Right >= 0.0F)
            direction += pair.Left >= 0.0F ? 1 : -1;
    }
    if (examined == 0)
        return 0.0F;
    const double share = static_cast<double>(sameSign) / static_cast<double>(examined);
    return static_cast<float>(direction <= 0 ? 180.0 - 180.0 * share : 180.0 * share - 180.0);
}

SweepValues MeasureSweepBlock(SamplePair* pairs, std::int32_t frames, std::int32_t frequencyHz,
                              std::uint32_t inRateHz, bool leftReference)
{
    SweepValues values;
    const std::int32_t window = LevelWindowFrames(frames, frequencyHz, inRateHz);
    if (pairs == nullptr || window <= 0)
        return values;
    double sumRight = 0.0;
    double sumLeft = 0.0;
    const std::int32_t first = frames / 5;
    for (std::int32_t k = first; k < first + window; ++k) {
        sumRight += std::fabs(pairs[k].Right);
        sumLeft += std::fabs(pairs[k].Left);
    }
    const double meanRight = sumRight / window;
    const double meanLeft = sumLeft / window;
    if (meanRight == 0.0 || meanLeft == 0.0)
        return values;

    if (!leftReference) {
        values.V1 = static_cast<float>(20.0 * Log10(SineMeanFactor * meanRight));
        values.V2 = static_cast<float>(20.0 * Log10(SineMeanFactor * meanLeft));
        return values;
    }
    values.V1 = static_cast<float>(20.0 * Log10(meanRight / meanLeft));
    SetFilterRate(inRateHz);
    BiquadCoefs coefs{};
    // A frequency the design refuses leaves pass-through coefficients: the
    // phase is then that of the unfiltered signals.
    DesignBandPass(static_cast<std::int16_t>(frequencyHz), PhaseFilterQ, coefs);
    FilterStereo(coefs, frames, pairs);
    values.V2 = SignPhase(pairs, frames);
    return values;
}
