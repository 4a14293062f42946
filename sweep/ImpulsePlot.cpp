/*
 * Does the geometry of an impulse plot: where the plot area lies, how times and levels map to
 * pixels, where the axis ticks go and which gate edge is near a position. LayOutImpulsePlot comes
 * first, because it replaces unusable ranges with defaults and the mapping functions divide by its
 * values without checking them. Levels are clamped to the plot area, times are not.
 */
#include "sweep/ImpulsePlot.h"

#include <algorithm>
#include <cmath>

ImpulsePlotLayout LayOutImpulsePlot(int width, int height, int labelWidth, int labelHeight, double firstMs,
                                    double lastMs, double amplitude, double floorDb)
{
    ImpulsePlotLayout layout;
    const int left = labelWidth + 8;
    const int right = labelWidth + 8;
    const int top = 2 * labelHeight + 4;
    const int bottom = 2 * labelHeight + 8;
    // At least one pixel each way, even in a tiny window, so XToTime never divides by zero.
    layout.plot = QRect(left, top, std::max(1, width - left - right), std::max(1, height - top - bottom));
    layout.firstMs = firstMs;
    layout.lastMs = lastMs > firstMs ? lastMs : firstMs + 1.0;
    layout.amplitude = amplitude > 0.0 && std::isfinite(amplitude) ? amplitude : 1.0;
    // Only a negative floor is accepted; zero, positive values and NaN fall back to -100, which
    // keeps the division in DbToY valid.
    layout.floorDb = floorDb < 0.0 ? floorDb : -100.0;
    return layout;
}

double TimeToX(const ImpulsePlotLayout& layout, double ms)
{
    const double span = layout.lastMs - layout.firstMs;
    return layout.plot.left() + (ms - layout.firstMs) / span * layout.plot.width();
}

double XToTime(const ImpulsePlotLayout& layout, double x)
{
    const double span = layout.lastMs - layout.firstMs;
    return layout.firstMs + (x - layout.plot.left()) / layout.plot.width() * span;
}

double AmplitudeToY(const ImpulsePlotLayout& layout, double value)
{
    const double half = layout.plot.height() / 2.0;
    // Zero lies at mid-height and +amplitude at the top, as y grows downwards.
    return layout.plot.top() + half - std::clamp(value / layout.amplitude, -1.0, 1.0) * half;
}

double DbToY(const ImpulsePlotLayout& layout, double db)
{
    // 0 dB is the top edge and the floor the bottom: with a floor of -100, -25 dB lies a quarter
    // of the way down.
    const double fraction = std::clamp(db / layout.floorDb, 0.0, 1.0);
    return layout.plot.top() + fraction * layout.plot.height();
}

std::vector<PlotTick> LinearTicks(double first, double last, int divisions)
{
    std::vector<PlotTick> ticks;
    if (!std::isfinite(first) || !std::isfinite(last) || last <= first || divisions < 1)
        return ticks;
    const double rough = (last - first) / divisions;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Used when 1, 2 and 5 are all too small: a rough step of 7 gives 10. For 0 to 7 in 5
    // divisions the rough step is 1.4, so the step is 2 and the ticks are 0, 2, 4 and 6.
    double step = 10.0 * power;
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    // A step of 0.2 gets one decimal, 2 gets none. The small tolerances here and below keep
    // rounding errors from adding a decimal or dropping a tick at either end.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    const long long firstIndex = static_cast<long long>(std::ceil(first / step - 1e-9));
    const long long lastIndex = static_cast<long long>(std::floor(last / step + 1e-9));
    for (long long i = firstIndex; i <= lastIndex && ticks.size() < 200; ++i) {
        // Multiplied from the index rather than summed, so errors do not build up along the axis.
        const double value = static_cast<double>(i) * step;
        ticks.push_back({value, QString::number(value == 0.0 ? 0.0 : value, 'f', decimals)});
    }
    return ticks;
}

GateEdge GateEdgeAt(const ImpulsePlotLayout& layout, double x, double beforeMs, double afterMs, double tolerance)
{
    const double before = std::fabs(x - TimeToX(layout, -beforeMs));
    const double after = std::fabs(x - TimeToX(layout, afterMs));
    if (before > tolerance && after > tolerance)
        return GateEdge::None;
    // When both edges are equally near, the one before wins.
    return before <= after ? GateEdge::Before : GateEdge::After;
}
