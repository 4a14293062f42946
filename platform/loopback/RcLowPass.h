#pragma once
// The first-order RC low-pass of the loopback cable's right path, by the
// bilinear transform at the output's rate. GUI thread.

constexpr double CornerHz = 1000.0;

// The right path's RC low-pass at the output's rate, corner CornerHz.
class RcLowPass {
public:
    void setRate(double rate);
    double step(double x);

private:
    double rate_ = 0.0;
    double b0_ = 0.0;
    double a1_ = 0.0;
    double x1_ = 0.0;
    double y1_ = 0.0;
};
