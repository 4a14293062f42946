#include "dsp/BandPass.h"

#include <cmath>

namespace {

constexpr long double Pi = 3.141592653589793238462643383279502884L;

std::uint32_t filterRate = 0;
double period = 0.0;        // T = 1 / Fs
double periodSquared = 0.0; // T^2

constexpr BiquadCoefs PassThrough = {1.0, 0.0, 0.0, 0.0, 0.0};

// Analog frequency whose bilinear image is f.
double Prewarp(double f)
{
    const long double x = Pi * f / filterRate;
    return static_cast<double>(std::sin(x) / std::cos(x) * filterRate / Pi);
}

// Poles of z^2 - F1 z - F2 strictly inside the unit circle.
bool IsStable(const BiquadCoefs& c)
{
    return std::isfinite(c.B0) && std::isfinite(c.B1) && std::isfinite(c.B2)
           && std::isfinite(c.F1) && std::isfinite(c.F2) && std::fabs(c.F2) < 1.0
           && std::fabs(c.F1) < 1.0 - c.F2;
}

// Running state of one channel, from rest.
struct ChannelState {
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;

    float Step(const BiquadCoefs& c, float sample)
    {
        const double x = sample;
        double y = c.B0 * x + c.B1 * x1 + c.B2 * x2 + c.F1 * y1 + c.F2 * y2;
        // Only the upper limit, and the limited value is what feeds back.
        if (y > 1.0)
            y = 1.0;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return static_cast<float>(y);
    }
};

} // namespace

void SetFilterRate(std::uint32_t Rate)
{
    filterRate = Rate;
    period = 1.0 / Rate;
    periodSquared = period * period;
}

bool DesignBandPass(std::int16_t Freq, double Q, BiquadCoefs& Coefs)
{
    Coefs = PassThrough;
    if (Freq <= 0 || 2 * static_cast<std::int64_t>(Freq) >= filterRate || !(Q > 0.0) || !std::isfinite(Q))
        return false;

    const double freq = Freq;
    const double w = 2.0 * static_cast<double>(Pi) * Prewarp(freq);

    // Lower band edge, geometrically centred: fl * (fl + Freq / Q) = Freq^2.
    const double d = freq / (2.0 * Q);
    const double e = std::sqrt(d * d + freq * freq);
    const double fl = e - freq / (2.0 * Q);
    const double g = Prewarp(freq);
    const double h = Prewarp(fl);
    const double invQ = (g * g / h - h) / g;

    // H(s) = b1 s / (s^2 + a1 s + a0), unity gain at the centre.
    const double b0 = 0.0;
    const double b1 = w * invQ;
    const double b2 = 0.0;
    const double a0 = w * w;
    const double a1 = w * invQ;
    const double a2 = 1.0;

    const double t = period;
    const double t2 = periodSquared;
    const double p0 = b0 * t2 + 2.0 * b1 * t + 4.0 * b2;
    const double p1 = 2.0 * b0 * t2 - 8.0 * b2;
    const double p2 = b0 * t2 - 2.0 * b1 * t + 4.0 * b2;
    const double q0 = a0 * t2 + 2.0 * a1 * t + 4.0 * a2;
    const double q1 = 2.0 * a0 * t2 - 8.0 * a2;
    const double q2 = a0 * t2 - 2.0 * a1 * t + 4.0 * a2;

    const BiquadCoefs designed = {p0 / q0, p1 / q0, p2 / q0, -q1 / q0, -q2 / q0};
    if (!IsStable(designed))
        return false;
    Coefs = designed;
    return true;
}

void FilterStereo(const BiquadCoefs& Coefs, std::int32_t Pairs, SamplePair* Data)
{
    // The channels never meet, so both run in one pass: two independent
    // recursions overlap in the pipeline, the results are the same as one
    // channel after the other.
    ChannelState right;
    ChannelState left;
    for (std::int32_t i = 0; i < Pairs; ++i) {
        Data[i].Right = right.Step(Coefs, Data[i].Right);
        Data[i].Left = left.Step(Coefs, Data[i].Left);
    }
}
