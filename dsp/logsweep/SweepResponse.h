#pragma once
// What a log-sweep measurement reads as a response: the linear impulse
// response gated (a span before and after time zero with tapered edges),
// its level, phase and group delay at every bin, the harmonics 2 ... 5 and
// THD against the fundamental at the fundamental's frequency, 1/N octave
// smoothing of all of them, and the rows every 1/48 octave that the files
// hold. Recomputed from a kept measurement whenever only the gate or the
// smoothing changes. Pure functions on a caller's transform of the
// measurement's period length; one thread per transform.
#include "dsp/logsweep/RealFft.h"
#include "dsp/logsweep/SweepDeconvolution.h"
#include "dsp/logsweep/SweepHarmonics.h"

#include <array>
#include <cstdint>
#include <vector>

// Without `on` the whole linear response counts (from half way to the 2nd
// harmonic's response up to the tail's end). With it the response is
// weighted by 1 from -beforeMs to +afterMs around time zero, the outer
// quarter of each side falling to 0 with a half-Hann taper; nothing
// outside. Both spans are cut to the linear response's.
struct LogSweepGate {
    bool on = false;
    double beforeMs = 1.0;
    double afterMs = 10.0;
};

struct LogSweepResponse {
    double binHz = 0;        // bin k is at k * binHz
    std::size_t firstBin = 0; // the first and last bin within from ... to
    std::size_t lastBin = 0;
    double harmonicTopHz = 0; // a harmonic above this (`to`, half the rate) does not fit
    // Per bin 0 ... length / 2, smoothed where asked.
    std::vector<double> levelDb;
    std::vector<double> phaseDeg;          // wrapped to (-180, 180]
    std::vector<double> unwrappedPhaseDeg; // continuous over the bins
    std::vector<double> groupDelayMs;
    std::array<std::vector<double>, LogSweepHarmonicCount> harmonicDb; // NaN: does not fit
    std::vector<double> thdDb; // the harmonics that fit; NaN where none does
};

// smoothing: 0 or one of OctaveFractionAllowed's fractions. Without a gate
// the group delay is read through windows that shorten with frequency
// (GroupDelayWindows.h); with one, through the gate.
LogSweepResponse ComputeResponse(const LogSweepMeasurement& measurement, const LogSweepHarmonics& harmonics,
                                 const LogSweepGate& gate, int smoothing, RealFftCache& transforms);

struct LogSweepRow {
    double frequencyHz = 0;
    double levelDb = 0;
    double phaseDeg = 0; // (-180, 180]
    double groupDelayMs = 0;
    std::array<double, LogSweepHarmonicCount> harmonicDb{}; // NaN: does not fit
    double thdDb = 0;                                        // NaN: no harmonic fits
};

// One row every 1/perOctave octave from fromHz (fromHz * 2^(k / perOctave)
// up to toHz), each read between the two bins around it.
std::vector<LogSweepRow> ResponseRows(const LogSweepResponse& response, double fromHz, double toHz,
                                      int perOctave = 48);

// Phase in degrees wrapped to (-180, 180].
double WrapDegrees(double degrees);
