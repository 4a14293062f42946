#pragma once
// Windows on a measurement's circular impulse response: the tapered span
// a gate or a harmonic's cut keeps, the spectrum of what it keeps, and the
// linear response as a plain run of samples. Pure functions; one thread
// per transform.
#include "dsp/logsweep/RealFft.h"
#include "dsp/logsweep/SweepDeconvolution.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Weight at lag of the span [low, high] (frames, low < 0 < high allowed or
// not): 1 inside, the outer taper fraction of each side (from the span's
// centre, given as centre) falling to 0 with a half-Hann; 0 outside.
double TaperedWeight(double lag, double low, double centre, double high, double taper);

// The gate: [-beforeFrames, afterFrames] around time zero, the outer
// quarter of each side tapered.
double GateWeight(double lag, double beforeFrames, double afterFrames);

// The spectrum (in transform.spectrum(), bins()) of the measurement's
// impulse response over lags first ... last, each weighted by weight(lag);
// with lagWeighted the samples are lag * weight * h (for the group delay).
// A transform shorter than the response's period takes the lags modulo its
// own length: last - first must stay below it.
template <typename Weight>
void WeightedSpectrum(const LogSweepMeasurement& m, RealFft& transform, std::int64_t first, std::int64_t last,
                      Weight weight, bool lagWeighted = false)
{
    const auto length = static_cast<std::int64_t>(transform.length());
    const auto period = static_cast<std::int64_t>(m.impulse.size());
    double* x = transform.samples();
    std::fill(x, x + length, 0.0);
    for (std::int64_t lag = first; lag <= last; ++lag) {
        const double h = m.impulse[static_cast<std::size_t>(((lag % period) + period) % period)];
        const double w = weight(static_cast<double>(lag));
        x[((lag % length) + length) % length] = w * h * (lagWeighted ? static_cast<double>(lag) : 1.0);
    }
    transform.forward();
}

// The linear impulse response from lag first (frames, negative: before
// time zero) for count frames; 0 outside the linear response's lags.
std::vector<double> LinearImpulse(const LogSweepMeasurement& measurement, std::int64_t first, std::int64_t count);
