#pragma once
// 1/N octave smoothing of values given per FFT bin: each bin becomes the
// mean of the bins within half a 1/N octave either side of it (never fewer
// than itself). NaN marks a bin without a value: it stays NaN and is left
// out of its neighbours' means. Pure, any thread.
#include <vector>

// The fractions offered: 1, 3, 6, 12, 24 and 48 (0: none).
bool OctaveFractionAllowed(int fraction);

// values[k] belongs to frequency k * binHz; fraction one of the allowed
// ones (0 gives values back).
std::vector<double> SmoothOctave(const std::vector<double>& values, double binHz, int fraction);
