#pragma once
// Bin magnitudes of one channel for FFT sizes beyond MaxFFTPoints (16384 ...
// 2^20), on FFTW's real transform in double precision: the same nine
// windows as BuildWindow and the same scale as ComputeSpectrum (a sine of
// amplitude A on bin k gives A * window average / 2), so the levels of the
// large sizes line up with the small ones. Plans and memory are taken by
// the constructor and SetWindow; Compute allocates nothing. Movable, not
// copyable. GUI thread only (FFTW's planner is not reentrant).
#include <memory>

inline constexpr int LargeSpectrumMaxPoints = 1 << 20;

class LargeSpectrum {
public:
    // points: a power of two, 2 ... LargeSpectrumMaxPoints (anything else
    // makes an empty transform: Compute answers SpectrumBadSize). Window 2
    // ("van Hann") until SetWindow. Throws std::bad_alloc.
    explicit LargeSpectrum(int points);
    ~LargeSpectrum();
    LargeSpectrum(LargeSpectrum&&) noexcept;
    LargeSpectrum& operator=(LargeSpectrum&&) noexcept;

    int Points() const;
    int WindowType() const;
    // Window 0 ... 8; any other type keeps the one there is.
    void SetWindow(int windowType);

    // Windows data[0 ... Points - 1], transforms it and puts the magnitude
    // of bin k into data[k] for k = 0 ... Points/2 - 1. SpectrumOk,
    // SpectrumBadSize (no transform or no data), or SpectrumFault when a
    // magnitude is not finite (data then holds what was computed).
    int Compute(float* data) const noexcept;

private:
    struct Tables;
    std::unique_ptr<Tables> tables;
};
