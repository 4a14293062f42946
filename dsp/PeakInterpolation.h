#pragma once
// Where a steady sine lies between the bins of the analyser's spectrum, and
// its level, from the levels of its highest bin and the two beside it. Each
// window has its own main lobe, so the estimate solves the exact response of
// the window (a sum of shifted Dirichlet kernels of the FFT's size) for the
// offset at which the two highest bins' level ratio is the one read, and
// adds the window's loss at that offset to the level. Exact for one complex
// tone; a real sine's mirror image at minus its frequency leaks into the
// bins, so where that leakage counts (the rectangle, tones near 0 Hz or half
// the rate) frequency and complex amplitude are fitted to the six bins
// around it. Pure; any thread.

// The tone against bin k: offsetBins from k (-0.5 ... 0.5 towards the
// higher neighbour; up to a bin where the mirror's leakage lifts the
// farther bin of the two the tone lies between) and the level of a sine of its amplitude exactly on a
// bin, in the units of the levels given.
struct SpectrumPeak {
    double offsetBins = 0.0;
    double level = 0.0;
};

// |W(offsetBins)| / |W(0)|: how much of a tone offsetBins bins away the
// window windowType (0 ... 8, see WindowCaptions) lets into a bin of a
// transform of points points. 0 for points below 2.
double WindowBinResponse(int windowType, int points, double offsetBins);

// levels: the spectrum's levels by bin (count of them, bin 0 first), peak:
// the bin of a local maximum (not below either neighbour); unitsPerNeper:
// the levels' units per natural-log unit of magnitude (20 / ln 10 for dB;
// the analyser's level factor). The three bins on either side of the tone
// are read. A peak at either end, a neighbour above it or a level that
// is not finite gives the bin itself (offset 0, its level).
SpectrumPeak InterpolateSpectrumPeak(int windowType, int points, double unitsPerNeper, const float* levels, int count,
                                     int peak);
