/*
 * Turns a log sweep's response into the points and the second axis that the diagram draws.
 * LogSweepCurves makes one point per response row, so its three vectors have equal length and
 * share their index. The phase and THD axes are given, while the group delay's is found by
 * FitDelayAxis from the values gathered during the same pass.
 */
#include "sweep/LogSweepCurves.h"

#include "sweep/SweepParams.h"

#include <algorithm>
#include <cmath>

void FitDelayAxis(double lowest, double highest, float& axisMin, float& axisMax)
{
    // No usable range, such as the NaN passed in when there are no steady values, gives -1 ... 1.
    if (!std::isfinite(lowest) || !std::isfinite(highest) || highest < lowest) {
        axisMin = -1.0F;
        axisMax = 1.0F;
        return;
    }
    // The lower limit keeps the logarithm finite and the step above zero when all values are
    // equal.
    const double span = std::max(highest - lowest, 1e-3);
    const double rough = span / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // The smallest step of at least a fifth of the span. For 1.2 ... 8.7 the fifth is 1.5, the
    // power 1 and the step 2, so the axis runs from 0 to 10. A fifth of 7 exceeds 5 and keeps this
    // start value, 10.
    double step = 10.0 * power;
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    double low = std::floor(lowest / step) * step;
    double high = std::ceil(highest / step) * step;
    // Equal values lying on a multiple of the step, such as 0 and 0, round to the same end twice;
    // one step is added.
    if (high - low < step)
        high = low + step;
    axisMin = static_cast<float>(low);
    axisMax = static_cast<float>(high);
}

LogSweepCurvePoints LogSweepCurves(const LogSweepResponse& response, double fromHz, double toHz,
                                   LogSweepCurve2 curve2, float phaseMinDeg, float phaseMaxDeg)
{
    const std::vector<LogSweepRow> rows = ResponseRows(response, fromHz, toHz, DiagramPointsPerOctave);
    LogSweepCurvePoints points;
    points.frequencyHz.reserve(rows.size());
    points.level.reserve(rows.size());
    points.curve2.reserve(rows.size());
    std::vector<double> steady; // group delays where the response is steady
    for (const LogSweepRow& row : rows) {
        points.frequencyHz.push_back(static_cast<float>(row.frequencyHz));
        points.level.push_back(static_cast<float>(row.levelDb));
        switch (curve2) {
        case LogSweepCurve2::Phase:
            points.curve2.push_back(static_cast<float>(row.phaseDeg));
            break;
        case LogSweepCurve2::GroupDelay:
            points.curve2.push_back(static_cast<float>(row.groupDelayMs));
            // Limits only what shapes the axis; the point itself has been added above, whatever
            // its value.
            if (row.frequencyHz >= 2.0 * fromHz && row.frequencyHz <= 0.9 * toHz &&
                std::isfinite(row.groupDelayMs))
                steady.push_back(row.groupDelayMs);
            break;
        case LogSweepCurve2::Thd:
            // A NaN is caught first, since clamp would pass it on; it is drawn at the axis's foot.
            points.curve2.push_back(std::isfinite(row.thdDb)
                                        ? std::clamp(static_cast<float>(row.thdDb), ThdAxisMinDb, ThdAxisMaxDb)
                                        : ThdAxisMinDb);
            break;
        }
    }
    switch (curve2) {
    case LogSweepCurve2::Phase:
        points.curve2Min = phaseMinDeg;
        points.curve2Max = phaseMaxDeg;
        break;
    case LogSweepCurve2::GroupDelay: {
        // The 5th and 95th percentile: a few points in the noise at a deep
        // notch or the band's end must not squeeze the curve flat.
        std::sort(steady.begin(), steady.end());
        const auto at = [&steady](double fraction) {
            // The index is cut to a whole number: of 10 sorted values, 0.05 takes index 0 and 0.95
            // index 8.
            return steady.empty() ? std::nan("")
                                  : steady[static_cast<std::size_t>(fraction * static_cast<double>(steady.size() - 1))];
        };
        FitDelayAxis(at(0.05), at(0.95), points.curve2Min, points.curve2Max);
        break;
    }
    case LogSweepCurve2::Thd:
        points.curve2Min = ThdAxisMinDb;
        points.curve2Max = ThdAxisMaxDb;
        break;
    }
    return points;
}
