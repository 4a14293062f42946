#pragma once
// What the log-sweep tests make their recordings from: the loopback card's
// right path (the RC low-pass with its 1 kHz corner, bilinear with the
// corner prewarped) with its exact response and group delay, delays, and
// the card's white noise.
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

struct CardRc {
    double b0 = 0;
    double a1 = 0;
    double rateHz = 0;
    explicit CardRc(double rate) : rateHz(rate)
    {
        const double k = std::tan(std::numbers::pi * 1000.0 / rate);
        b0 = k / (1.0 + k);
        a1 = (k - 1.0) / (k + 1.0);
    }
    // H(f) = b0 (1 + z^-1) / (1 + a1 z^-1).
    std::complex<double> At(double f) const
    {
        const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * f / rateHz);
        return b0 * (1.0 + z1) / (1.0 + a1 * z1);
    }
    double LevelDb(double f) const { return 20 * std::log10(std::abs(At(f))); }
    double PhaseDeg(double f) const { return std::arg(At(f)) * 180 / std::numbers::pi; }
    // Group delay in ms: the zero at z = -1 delays by half a frame, the pole
    // at z = -a1 by (p^2 - p cos w) / (1 - 2 p cos w + p^2) frames less.
    double DelayMs(double f) const
    {
        const double w = 2 * std::numbers::pi * f / rateHz;
        const double p = -a1;
        const double pole = (p * p - p * std::cos(w)) / (1 - 2 * p * std::cos(w) + p * p);
        return 1000.0 * (0.5 - pole) / rateHz;
    }
    std::vector<double> Filter(const std::vector<double>& x) const
    {
        std::vector<double> y(x.size());
        double x1 = 0, y1 = 0;
        for (std::size_t n = 0; n < x.size(); ++n) {
            y[n] = b0 * (x[n] + x1) - a1 * y1;
            x1 = x[n];
            y1 = y[n];
        }
        return y;
    }
};

// x later by frames (the first frames silent), times gain; same length.
inline std::vector<double> DelayedBy(const std::vector<double>& x, std::size_t frames, double gain = 1.0)
{
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t n = frames; n < x.size(); ++n)
        y[n] = gain * x[n - frames];
    return y;
}

// The loopback card's noise: uniform, white, rms (1e-5: -100 dBFS).
inline void AddCardNoise(std::vector<double>& x, std::mt19937_64& random, double rms = 1e-5)
{
    std::uniform_real_distribution<double> uniform(-rms * std::sqrt(3.0), rms * std::sqrt(3.0));
    for (double& v : x)
        v += uniform(random);
}

// The master's start state on the loopback card: 16384 of 65535.
inline const double CardMasterGain = 16384.0 / 65535.0;
