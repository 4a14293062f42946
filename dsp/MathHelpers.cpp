/*
 * Two stateless base-10 conversions, each undoing the other within rounding.
 */
#include "dsp/MathHelpers.h"

#include <cmath>
#include <numbers>

double Log10(double x)
{
    return std::log(x) / std::numbers::ln10;
}

double Power10(double x)
{
    // Overflows to infinity for x above about 308.25.
    return std::exp(x * std::numbers::ln10);
}
