#pragma once
// The group delay of a measurement's whole linear response, read through
// windows that shorten with frequency: per octave band a window of
// DelayWindowCycles periods of the band's lowest frequency after the
// response's peak (at least DelayWindowShortestMs, at most the linear
// response), an eighth of that before it. The group delay weights each lag
// by its distance from time zero, so over the whole response (about 240 ms)
// the noise far out outweighs the response at high frequencies; a window
// of some periods holds all of a response that a gate would keep there.
// Neighbouring bands are blended across each octave. Pure; one thread per
// cache.
#include "dsp/logsweep/RealFft.h"
#include "dsp/logsweep/SweepDeconvolution.h"

#include <vector>

inline constexpr double DelayWindowCycles = 20.0;
inline constexpr double DelayWindowShortestMs = 1.0;

// Group delay in ms at bins 0 ... bins - 1 (bin k at k * binHz).
std::vector<double> WindowedGroupDelayMs(const LogSweepMeasurement& measurement, std::size_t bins, double binHz,
                                         RealFftCache& transforms);
