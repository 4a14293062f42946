#pragma once
// Window tables, FFT and bin magnitudes for the spectrum analyser.
// Single-threaded: the tables are shared module state, so call from one
// thread only (the GUI thread in the program).
#include <array>

// Largest FFT size the tables hold. The analyser uses 512 ... 4096; files
// analysed by kalvox-cli may use 8192.
inline constexpr int MaxFFTPoints = 8192;
// Room of the imaginary-part scratch table (one capture buffer of singles).
inline constexpr int ImagBufferSize = 16380;
inline constexpr int WindowTypeCount = 9;

// Captions of the window types 0 ... 8, in the order of the analyser's
// window radio group.
inline constexpr std::array<const char*, WindowTypeCount> WindowCaptions = {
    "None", "Hamming", "van Hann", "Blackman", "Bla/Harris",
    "Flat-Top", "Rife-Vinc1", "Rife-Vinc2", "Rife-Vinc3"};

// ComputeSpectrum results.
inline constexpr int SpectrumOk = 0;
// Points not a power of two up to MaxFFTPoints, no Data, or no window built
// yet; Data is left untouched.
inline constexpr int SpectrumBadSize = 1;
// The computation failed (a table could not be allocated, or the input
// produced a magnitude that is not finite); Data holds what was computed.
inline constexpr int SpectrumFault = 2;

// The window last built (MaxFFTPoints singles, entries 0 ... Points - 1 in
// use), or nullptr before the first BuildWindow.
const float* WindowTable() noexcept;

// The FFT's imaginary parts (ImagBufferSize singles), or nullptr before the
// first ComputeSpectrum. Scratch: cleared on every use.
const float* ImagBuffer() noexcept;

// The cosine terms a0 ... a4 of window WindowType, its shape without the
// level correction: w[i] = sum of a_m cos(m * 2 pi i / Points). "None" and
// a type outside 0 ... 8 give the constant {1, 0, 0, 0, 0}.
std::array<double, 5> WindowCosineTerms(int WindowType) noexcept;

// Fills table[0 ... Points - 1] with window WindowType as BuildWindow
// does, for a transform of any size; a type outside 0 ... 8, Points below 1
// or no table writes nothing.
void FillWindow(int WindowType, int Points, float* table) noexcept;

// Fills WindowTable entries 0 ... Points - 1 with window WindowType (0 ... 8,
// see WindowCaptions), level-corrected so every window averages about 0.5.
// Allocates the table on first use (may throw std::bad_alloc then). A type
// outside 0 ... 8 or Points outside 1 ... MaxFFTPoints leaves the table as
// it was.
void BuildWindow(int WindowType, int Points);

// Windows Data[0 ... Points - 1] with WindowTable, transforms it and puts the
// magnitude of bin k into Data[k] for k = 0 ... Points/2 - 1; later entries
// hold leftovers. WindowTable must have been built for the same Points (not
// checked). A sine of amplitude A on bin k gives A * (window average) / 2.
// Never throws; returns SpectrumOk, SpectrumBadSize or SpectrumFault.
int ComputeSpectrum(float* Data, int Points) noexcept;

// In-place radix-2 transform X[k] = 1/Points * sum x[n] e^(+2 pi i n k / Points)
// of Re and Im, each Points singles. Points must be a power of two; any other
// value leaves both arrays unchanged.
void FFT(float* Re, float* Im, int Points);
