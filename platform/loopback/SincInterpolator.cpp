#include "platform/loopback/SincInterpolator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace {

constexpr double PassbandEdge = 0.45; // of the lower rate
constexpr double StopbandEdge = 0.50;
// 90 dB: 10 dB beyond what the card promises (80 dB), so the table's own
// error and the tails cannot eat the margin.
constexpr double StopbandDb = 90.0;
// Linear interpolation between kernel points 1/256 sample apart leaves its
// error images below -100 dB.
constexpr int PhasesPerSample = 256;
// Up to 8 MB of weights computed ahead, enough for every pair of the usual
// rates; other pairs compute each point's weights as it comes.
constexpr std::size_t MaxRowWeights = 1 << 20;

double KaiserBeta(double attenuationDb)
{
    return 0.1102 * (attenuationDb - 8.7);
}

double Sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

} // namespace

SincInterpolator::SincInterpolator(std::uint32_t sourceRateHz, std::uint32_t targetRateHz)
    : sourceRate_(sourceRateHz), targetRate_(targetRateHz)
{
    const double lower = std::min(sourceRateHz, targetRateHz);
    // Cutoff and transition width in cycles per source sample.
    const double cutoff = 0.5 * (PassbandEdge + StopbandEdge) * lower / sourceRateHz;
    const double transition = (StopbandEdge - PassbandEdge) * lower / sourceRateHz;
    // Kaiser's estimate of the length for this attenuation and transition.
    const double length = (StopbandDb - 7.95) / (14.36 * transition);
    halfTaps_ = std::max(2, static_cast<int>(std::ceil(0.5 * length)));

    const double beta = KaiserBeta(StopbandDb);
    const double norm = std::cyl_bessel_i(0.0, beta);
    const int points = 2 * halfTaps_ * PhasesPerSample + 1;
    table_.resize(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) {
        const double tau = static_cast<double>(i) / PhasesPerSample - halfTaps_;
        const double r = tau / halfTaps_;
        const double window = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / norm;
        table_[static_cast<std::size_t>(i)] = 2.0 * cutoff * Sinc(2.0 * cutoff * tau) * window;
    }

    const std::size_t taps = 2 * static_cast<std::size_t>(halfTaps_);
    scratch_.resize(taps);
    // Points at frame * source / target fall on target / gcd fractions.
    step_ = std::gcd<std::int64_t>(sourceRateHz, targetRateHz);
    const auto fractions = static_cast<std::size_t>(targetRateHz / step_);
    if (fractions * taps <= MaxRowWeights) {
        rows_.resize(fractions * taps);
        for (std::size_t i = 0; i < fractions; ++i)
            fill(static_cast<double>(i * step_) / targetRateHz, rows_.data() + i * taps);
    }
}

const double* SincInterpolator::weights(std::int64_t numerator)
{
    const std::size_t taps = scratch_.size();
    if (!rows_.empty() && numerator % step_ == 0)
        return rows_.data() + static_cast<std::size_t>(numerator / step_) * taps;
    fill(static_cast<double>(numerator) / targetRate_, scratch_.data());
    return scratch_.data();
}

void SincInterpolator::fill(double fraction, double* out) const
{
    const int taps = 2 * halfTaps_;
    double sum = 0.0;
    for (int i = 0; i < taps; ++i) {
        // Tap i is sample q + 1 - halfTaps + i, at distance fraction - (1 - halfTaps + i)
        // from the point; the table runs from -halfTaps.
        const double tau = fraction - static_cast<double>(1 - halfTaps_ + i);
        const double at = (tau + halfTaps_) * PhasesPerSample;
        const auto index = static_cast<std::size_t>(at);
        const double f = at - static_cast<double>(index);
        out[i] = table_[index] + f * (table_[index + 1] - table_[index]);
        sum += out[i];
    }
    // Exact unity gain at DC for every fraction.
    const double scale = 1.0 / sum;
    for (int i = 0; i < taps; ++i)
        out[i] *= scale;
}
