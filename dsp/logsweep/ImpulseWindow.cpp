/*
 * Gives the weights that fade a span of lags at its ends, and copies lags of the circular impulse
 * response into a plain array, negative lags being read from the array's end.
 */
#include "dsp/logsweep/ImpulseWindow.h"

#include <cmath>
#include <numbers>

double TaperedWeight(double lag, double low, double centre, double high, double taper)
{
    if (lag < low || lag > high)
        return 0.0;
    // Rises as sin squared from 0 at the edge through 0.5 halfway; a side without width has no
    // taper, which avoids dividing by zero.
    const auto edge = [](double into, double width) {
        if (width <= 0.0 || into >= width)
            return 1.0;
        const double s = std::sin(0.5 * std::numbers::pi * into / width);
        return s * s;
    };
    return lag < centre ? edge(lag - low, taper * (centre - low)) : edge(high - lag, taper * (high - centre));
}

double GateWeight(double lag, double beforeFrames, double afterFrames)
{
    // With 8 frames before and 40 after, the tapers take 2 and 10 frames.
    return TaperedWeight(lag, -beforeFrames, 0.0, afterFrames, 0.25);
}

std::vector<double> LinearImpulse(const LogSweepMeasurement& m, std::int64_t first, std::int64_t count)
{
    std::vector<double> out(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), 0.0);
    const auto length = static_cast<std::int64_t>(m.impulse.size());
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t lag = first + i;
        if (lag < -m.linearBefore || lag >= m.linearAfter || length == 0)
            continue;
        out[static_cast<std::size_t>(i)] = m.impulse[static_cast<std::size_t>(((lag % length) + length) % length)];
    }
    return out;
}
