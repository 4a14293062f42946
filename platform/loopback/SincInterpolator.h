#pragma once
// Band-limited interpolation between two sample rates, for the loopback
// card's output heard at the input's sample instants when their rates
// differ: a Kaiser-windowed sinc low-pass at 0.475 of the lower rate, flat
// within 0.001 dB up to 0.45 of it and at least 90 dB down from 0.5 of it,
// so images and aliases stay below the card's -100 dBFS noise. Linear
// phase: it adds no delay. GUI thread.
#include <cstdint>
#include <vector>

class SincInterpolator final {
public:
    SincInterpolator(std::uint32_t sourceRateHz, std::uint32_t targetRateHz);

    std::uint32_t sourceRateHz() const { return sourceRate_; }
    std::uint32_t targetRateHz() const { return targetRate_; }
    // Source samples each side of the point: the value between samples q
    // and q + 1 takes samples q + 1 - halfTaps() ... q + halfTaps().
    int halfTaps() const { return halfTaps_; }
    // The 2 * halfTaps() weights, adding up to 1, for the point
    // numerator / targetRateHz past sample q (0 <= numerator < target rate),
    // first for sample q + 1 - halfTaps(). Valid until the next call.
    const double* weights(std::int64_t numerator);

private:
    void fill(double fraction, double* out) const;

    std::uint32_t sourceRate_;
    std::uint32_t targetRate_;
    int halfTaps_ = 0;
    // The kernel at PhasesPerSample points per source sample over
    // -halfTaps ... +halfTaps, read by linear interpolation.
    std::vector<double> table_;
    // Where the points fall on few fractions (the usual rate pairs), the
    // weights of each, numerator / step, computed once.
    std::int64_t step_ = 1;
    std::vector<double> rows_;
    std::vector<double> scratch_;
};
