#pragma once
// The harmonics 2 ... 5 of a log-sweep measurement: each harmonic's
// response cut from ahead of the linear one (half way to its neighbours,
// edges tapered) and read against the linear response at the
// fundamental's frequency. Pure; one thread per transform.
#include "dsp/logsweep/RealFft.h"
#include "dsp/logsweep/SweepDeconvolution.h"

#include <array>
#include <vector>

inline constexpr int LogSweepHarmonicCount = LogSweepLastHarmonic - 1; // orders 2 ... 5

// Harmonic k (ratio[k - 2]) over the bins: |H_k(k f)|^2 / |H_1(f)|^2 at
// bin f, a power ratio; NaN where k f lies above `to` or half the rate, or
// f outside from ... to. H_1 is the whole linear response, ungated: the
// harmonics' own cuts are not gated either.
struct LogSweepHarmonics {
    std::array<std::vector<double>, LogSweepHarmonicCount> ratio;
};

// transform: of the measurement's period length.
LogSweepHarmonics ReadHarmonics(const LogSweepMeasurement& measurement, RealFft& transform);
