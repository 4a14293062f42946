#include "platform/loopback/RcLowPass.h"

#include <cmath>
#include <numbers>

void RcLowPass::setRate(double rate)
{
    if (rate == rate_)
        return;
    rate_ = rate;
    // Bilinear transform with the corner pre-warped, so the gain at
    // exactly 1000 Hz is -3.01 dB at every rate.
    const double k = std::tan(std::numbers::pi * CornerHz / rate);
    b0_ = k / (1.0 + k);
    a1_ = (k - 1.0) / (k + 1.0);
}

double RcLowPass::step(double x)
{
    const double y = b0_ * (x + x1_) - a1_ * y1_;
    x1_ = x;
    y1_ = y;
    return y;
}
