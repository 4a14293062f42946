/*
 * Looks up a curve's level or phase at a frequency through one shared interpolation, handed a
 * small function that picks the value.
 */
#include "correction/CorrectionCurve.h"

#include <algorithm>
#include <cmath>

namespace {

template <typename Value>
double Interpolate(const std::vector<CorrectionPoint>& points, double frequencyHz, Value value)
{
    if (points.empty())
        return 0.0;
    // Negated so that NaN ends here too; 0 or less never reaches the logarithm.
    if (!(frequencyHz > points.front().frequencyHz))
        return value(points.front());
    if (frequencyHz >= points.back().frequencyHz)
        return value(points.back());
    // The end checks above guarantee a point on both sides.
    const auto upper = std::upper_bound(points.begin(), points.end(), frequencyHz,
                                        [](double f, const CorrectionPoint& p) { return f < p.frequencyHz; });
    const CorrectionPoint& hi = *upper;
    const CorrectionPoint& lo = *(upper - 1);
    // Between 100 Hz at 0 dB and 1000 Hz at 6 dB, 316.2 Hz gives t = 0.5, so 3 dB.
    const double t = std::log(frequencyHz / lo.frequencyHz) / std::log(hi.frequencyHz / lo.frequencyHz);
    return value(lo) + t * (value(hi) - value(lo));
}

} // namespace

double CorrectionLevelAt(const CorrectionCurve& curve, double frequencyHz)
{
    return Interpolate(curve.points, frequencyHz, [](const CorrectionPoint& p) { return p.levelDb; });
}

double CorrectionPhaseAt(const CorrectionCurve& curve, double frequencyHz)
{
    if (!curve.hasPhase)
        return 0.0;
    return Interpolate(curve.points, frequencyHz, [](const CorrectionPoint& p) { return p.phaseDeg; });
}
