#include "sweep/SweepLevels.h"

#include "dsp/BandPass.h"
#include "dsp/MathHelpers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

// Far below what a phase display resolves, far above the rounding of a sum.
constexpr double HalfTurnToleranceDeg = 1e-3;

struct ToneComponents {
    std::complex<double> left;
    std::complex<double> right;
};

// Both channels' components at frequencyHz over span frames from first:
// a sine of peak a and phase p gives a span / 2 at angle p - 90 degrees.
ToneComponents ComponentsAt(const SamplePair* pairs, std::int32_t first, std::int32_t span,
                            std::int32_t frequencyHz, std::uint32_t inRateHz)
{
    const double omega = 2.0 * std::numbers::pi * frequencyHz / inRateHz;
    ToneComponents sums;
    for (std::int32_t n = 0; n < span; ++n) {
        const std::complex<double> turn = std::polar(1.0, -omega * n);
        sums.left += static_cast<double>(pairs[first + n].Left) * turn;
        sums.right += static_cast<double>(pairs[first + n].Right) * turn;
    }
    return sums;
}

// The whole half periods of frequencyHz that fit in rest frames, rounded
// to a frame, or all of rest when none fits.
std::int32_t WholeHalfPeriods(std::int32_t rest, std::int32_t frequencyHz, std::uint32_t inRateHz)
{
    if (rest <= 0)
        return 0;
    if (frequencyHz <= 0 || inRateHz == 0)
        return rest;
    const double halfPeriod = static_cast<double>(inRateHz) / (2.0 * frequencyHz);
    const double halves = std::floor(rest / halfPeriod);
    if (halves < 1.0)
        return rest;
    const auto span = static_cast<std::int32_t>(std::lround(halves * halfPeriod));
    return span > rest ? rest : span;
}

} // namespace

std::int32_t LevelWindowFrames(std::int32_t frames, std::int32_t frequencyHz, std::uint32_t inRateHz)
{
    return WholeHalfPeriods(frames - frames / 5, frequencyHz, inRateHz);
}

ToneExtent FindToneExtent(const SamplePair* pairs, std::int32_t frames, std::int32_t frequencyHz,
                          std::uint32_t inRateHz)
{
    ToneExtent extent;
    if (pairs == nullptr || frames <= 0)
        return extent;
    float peaks[2] = {0.0F, 0.0F};
    for (std::int32_t k = frames / 2; k < frames; ++k) {
        peaks[0] = std::max(peaks[0], std::fabs(pairs[k].Left));
        peaks[1] = std::max(peaks[1], std::fabs(pairs[k].Right));
    }
    const bool left = peaks[0] >= peaks[1];
    const float half = (left ? peaks[0] : peaks[1]) / 2.0F;
    if (half <= 0.0F)
        return extent;
    const auto loud = [&](std::int32_t k) { return std::fabs(left ? pairs[k].Left : pairs[k].Right) >= half; };
    // A steady tone is loud at least once a period, and near half the rate
    // once the samples' slow beat comes round (their phase creeps by
    // pi - omega a sample, a third of pi of it quiet); noise as loud as half
    // its own peak comes far more often than every ToneGapMs.
    double quietFrames = ToneGapMs * inRateHz / 1000.0;
    if (frequencyHz > 0 && inRateHz > 0) {
        const double omega = 2.0 * std::numbers::pi * frequencyHz / inRateHz;
        quietFrames = std::max(quietFrames, 2.0 * std::numbers::pi / omega);
        if (omega > std::numbers::pi / 2 && omega < std::numbers::pi)
            quietFrames = std::max(quietFrames, std::numbers::pi / 3 / (std::numbers::pi - omega) + 2.0);
    }
    const auto gap = static_cast<std::int32_t>(std::ceil(std::min(quietFrames, static_cast<double>(frames))));
    std::int32_t lastLoud = -1;
    for (std::int32_t k = frames - 1; k >= 0; --k) {
        if (!loud(k))
            continue;
        if (lastLoud < 0)
            extent.end = k + 1;
        else if (lastLoud - k > gap)
            break;
        lastLoud = k;
    }
    extent.arrival = lastLoud;
    return extent;
}

bool HoldsOtherTone(const SamplePair* pairs, std::int32_t frames, std::int32_t frequencyHz, std::int32_t otherHz,
                    std::uint32_t inRateHz)
{
    if (pairs == nullptr || frames < 2 || frequencyHz <= 0 || otherHz <= 0 || inRateHz == 0)
        return false;
    const std::int32_t first = frames / 2;
    const std::int32_t span = frames - first;
    float peaks[2] = {0.0F, 0.0F};
    for (std::int32_t k = first; k < frames; ++k) {
        peaks[0] = std::max(peaks[0], std::fabs(pairs[k].Left));
        peaks[1] = std::max(peaks[1], std::fabs(pairs[k].Right));
    }
    const bool left = peaks[0] >= peaks[1];
    const ToneComponents own = ComponentsAt(pairs, first, span, frequencyHz, inRateHz);
    const ToneComponents other = ComponentsAt(pairs, first, span, otherHz, inRateHz);
    const double ownPeak = 2.0 * std::abs(left ? own.left : own.right) / span;
    const double otherPeak = 2.0 * std::abs(left ? other.left : other.right) / span;
    return otherPeak > 2.0 * ownPeak && otherPeak >= 0.5 * (left ? peaks[0] : peaks[1]);
}

float CorrelationPhase(const SamplePair* pairs, std::int32_t frames, std::int32_t first, std::int32_t frequencyHz,
                       std::uint32_t inRateHz)
{
    const std::int32_t span = WholeHalfPeriods(frames - 3 - first, frequencyHz, inRateHz); // to frames - 4
    if (span <= 0 || frequencyHz <= 0 || inRateHz == 0)
        return 0.0F;
    const ToneComponents c = ComponentsAt(pairs, first, span, frequencyHz, inRateHz);
    if (std::abs(c.left) == 0.0 || std::abs(c.right) == 0.0)
        return 0.0F;
    const double degrees = std::arg(c.right * std::conj(c.left)) * 180.0 / std::numbers::pi;
    // std::arg gives (-180, 180], and which end an inverted channel lands on
    // depends on the last bit of the sum. The half turn reads -180 (the
    // measured channel lags), and so does what lies within rounding of it.
    if (degrees >= 180.0 - HalfTurnToleranceDeg)
        return -180.0F;
    return static_cast<float>(degrees);
}

SweepValues MeasureSweepBlock(SamplePair* pairs, std::int32_t frames, std::int32_t frequencyHz,
                              std::uint32_t inRateHz, bool leftReference, std::int32_t steadyFrom)
{
    SweepValues values;
    const std::int32_t first = std::max(frames / 5, steadyFrom);
    const std::int32_t window = WholeHalfPeriods(frames - first, frequencyHz, inRateHz);
    if (pairs == nullptr || window <= 0 || frequencyHz <= 0 || inRateHz == 0)
        return values;
    const ToneComponents c = ComponentsAt(pairs, first, window, frequencyHz, inRateHz);
    const double peakRight = 2.0 * std::abs(c.right) / window;
    const double peakLeft = 2.0 * std::abs(c.left) / window;
    if (peakRight == 0.0 || peakLeft == 0.0)
        return values;

    if (!leftReference) {
        values.V1 = static_cast<float>(20.0 * Log10(peakRight));
        values.V2 = static_cast<float>(20.0 * Log10(peakLeft));
        return values;
    }
    values.V1 = static_cast<float>(20.0 * Log10(peakRight / peakLeft));
    SetFilterRate(inRateHz);
    BiquadCoefs coefs{};
    // A frequency the design refuses leaves pass-through coefficients: the
    // phase is then that of the unfiltered signals.
    DesignBandPass(static_cast<std::int16_t>(frequencyHz), PhaseFilterQ, coefs);
    FilterStereo(coefs, frames, pairs);
    values.V2 = CorrelationPhase(pairs, frames, std::max(frames / 8, steadyFrom), frequencyHz, inRateHz);
    return values;
}
