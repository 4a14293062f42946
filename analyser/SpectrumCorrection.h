#pragma once
// The input correction on the analyser's curves, as one value per bin,
// computed when the corrections, the rate or the FFT size change and not
// per block. GUI thread.
#include "correction/Corrections.h"

#include <cstdint>
#include <vector>

class SpectrumCorrection {
public:
    // Computes the bins' values anew when corrections, sampleRateHz or
    // fftPoints differ from the last call; otherwise does nothing (no
    // allocation).
    void Update(const Corrections& corrections, std::int32_t sampleRateHz, std::int32_t fftPoints);

    // The input correction applies to the right curve / the left curve.
    bool RightApplies() const { return right; }
    bool LeftApplies() const { return left; }
    // Level of a corrected channel's bin i, which must lie below
    // fftPoints div 2: levelDb minus the correction at the bin's
    // frequency; a floor level (no spectrum, magnitude 0) stays as it is.
    float Corrected(float levelDb, int bin) const;

private:
    std::vector<float> binDb;
    std::uint64_t revision = 0;
    std::int32_t rateHz = 0;
    std::int32_t points = 0;
    bool right = false;
    bool left = false;
};
