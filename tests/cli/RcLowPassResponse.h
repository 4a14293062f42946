#pragma once
// The loopback card's right path: an RC low-pass with its 1 kHz corner
// through the bilinear transform prewarped at rateHz, whose response is
// known exactly. Header-only.
#include <cmath>
#include <numbers>

inline double WarpedRatio(double frequencyHz, double rateHz)
{
    return std::tan(std::numbers::pi * frequencyHz / rateHz) / std::tan(std::numbers::pi * 1000.0 / rateHz);
}

// Gain in dB.
inline double LowPassGainDb(double frequencyHz, double rateHz)
{
    const double ratio = WarpedRatio(frequencyHz, rateHz);
    return -10.0 * std::log10(1.0 + ratio * ratio);
}

// Phase in degrees (negative: it lags).
inline double LowPassPhaseDeg(double frequencyHz, double rateHz)
{
    return -std::atan(WarpedRatio(frequencyHz, rateHz)) * 180.0 / std::numbers::pi;
}
