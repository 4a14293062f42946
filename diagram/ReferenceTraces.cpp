/*
 * Turns the diagram's shown curves into reference traces, keeps a few of them and converts their
 * points to pixels. TraceFromDiagram may return a trace without curves, which Keep refuses, so its
 * result can be passed on unchecked. The slot Keep returns is the key to both the trace (At) and
 * its look (ReferenceLookOf). Age is held in a running stamp per slot, not in the slot's index,
 * because a replaced slot holds the newest trace.
 */
#include "diagram/ReferenceTraces.h"

#include "diagram/FloatGuard.h"

#include <algorithm>
#include <cmath>

ReferenceTrace TraceFromDiagram(const CurveData& curves, bool show1, bool show2, bool axis2, Curve2Unit unit,
                                const CurveOrigin& origin, const std::string& name)
{
    // A coherence has no reference axis of its own: only curve 1 is kept.
    show2 = show2 && !(axis2 && unit == Curve2Unit::Ratio);
    ReferenceTrace trace;
    trace.origin = origin;
    trace.name = name;
    // A negative PointCount becomes 0 before the cast, which would otherwise make it a huge size.
    // The shortest array sets the limit, even when its curve is not shown.
    const std::size_t count = std::min({static_cast<std::size_t>(std::max<int>(curves.PointCount, 0)),
                                        curves.XValues.size(), curves.Curve1.size(), curves.Curve2.size()});
    if (!show1 && !show2)
        return trace;
    ReferenceCurve first{ReferenceAxis::Level, {}};
    ReferenceCurve second{ReferenceAxis::Level, {}};
    // Ratio has cleared show2 above, so a second curve labelled Delay by this fallback is never a
    // coherence.
    if (axis2)
        second.axis = unit == Curve2Unit::Degrees   ? ReferenceAxis::Phase
                      : unit == Curve2Unit::Decibels ? ReferenceAxis::SecondDb
                                                     : ReferenceAxis::Delay;
    for (std::size_t i = 0; i < count; ++i) {
        const float f = curves.XValues[i];
        // A gap is skipped for the frequency and both curves together, so index i keeps meaning
        // the same point in all of them.
        if (!(f > 0.0F) || !std::isfinite(f))
            continue;
        trace.frequencies.push_back(f);
        if (show1)
            first.values.push_back(curves.Curve1[i]);
        if (show2)
            second.values.push_back(curves.Curve2[i]);
    }
    if (trace.frequencies.empty())
        return trace;
    if (show1)
        trace.curves.push_back(std::move(first));
    if (show2)
        trace.curves.push_back(std::move(second));
    return trace;
}

bool ReferenceAxisShown(ReferenceAxis axis, bool axis1, bool axis2, Curve2Unit unit)
{
    // Ratio matches no case: while a coherence is on curve 2's own scale, only Level references
    // can be shown.
    switch (axis) {
    case ReferenceAxis::Level: return axis1;
    case ReferenceAxis::Phase: return axis2 && unit == Curve2Unit::Degrees;
    case ReferenceAxis::SecondDb: return axis2 && unit == Curve2Unit::Decibels;
    case ReferenceAxis::Delay: return axis2 && unit == Curve2Unit::Milliseconds;
    }
    return false;
}

int ReferenceStore::Keep(ReferenceTrace trace)
{
    if (trace.frequencies.empty() || trace.curves.empty())
        return -1;
    int slot = 0;
    // The first free slot wins at once; otherwise the scan ends on the smallest stamp. With stamps
    // 5, 2, 3, 4 slot 1 is replaced and gets stamp 6.
    for (int i = 0; i < Capacity; ++i) {
        const auto s = static_cast<std::size_t>(i);
        if (!kept[s]) {
            slot = i;
            break;
        }
        if (keptAt[s] < keptAt[static_cast<std::size_t>(slot)])
            slot = i;
    }
    kept[static_cast<std::size_t>(slot)] = std::move(trace);
    keptAt[static_cast<std::size_t>(slot)] = ++keeps;
    ++generation;
    return slot;
}

void ReferenceStore::Forget()
{
    // The stamps stay behind, which does no harm: they are compared for a result only among filled
    // slots, and keeps goes on counting, so later stamps are higher still.
    for (auto& slot : kept)
        slot.reset();
    ++generation;
}

const ReferenceTrace* ReferenceStore::At(int slot) const
{
    if (slot < 0 || slot >= Capacity || !kept[static_cast<std::size_t>(slot)])
        return nullptr;
    // Points into the store: a later Keep may replace the trace behind it, and Forget destroys it.
    return &*kept[static_cast<std::size_t>(slot)];
}

int ReferenceStore::Count() const
{
    return static_cast<int>(std::count_if(kept.begin(), kept.end(), [](const auto& s) { return s.has_value(); }));
}

std::vector<int> ReferenceStore::SlotsOldestFirst() const
{
    std::vector<int> order;
    for (int i = 0; i < Capacity; ++i)
        if (kept[static_cast<std::size_t>(i)])
            order.push_back(i);
    std::sort(order.begin(), order.end(), [this](int a, int b) {
        return keptAt[static_cast<std::size_t>(a)] < keptAt[static_cast<std::size_t>(b)];
    });
    return order;
}

float ReferenceValueAt(const std::vector<float>& frequencies, const std::vector<float>& values, float frequencyHz)
{
    const std::size_t count = std::min(frequencies.size(), values.size());
    if (count == 0)
        return 0.0F;
    const auto end = frequencies.begin() + static_cast<std::ptrdiff_t>(count);
    // The binary search needs ascending frequencies. It finds the first point at or above
    // frequencyHz, so an exact hit gives t = 1 below and returns that point's own value.
    const auto above = std::lower_bound(frequencies.begin(), end, frequencyHz);
    if (above == frequencies.begin())
        return values.front();
    if (above == end)
        return values[count - 1];
    const auto i = static_cast<std::size_t>(above - frequencies.begin());
    const double f0 = frequencies[i - 1];
    const double f1 = frequencies[i];
    // Keeps the logarithms defined and the divisor log(f1 / f0) above zero.
    if (!(f0 > 0.0) || !(f1 > f0) || !(frequencyHz > 0.0F))
        return values[i];
    // Halfway on a logarithmic axis is the geometric mean: between 100 Hz and 1000 Hz, 316.2 Hz
    // gives t = 0.5.
    const double t = std::log(frequencyHz / f0) / std::log(f1 / f0);
    return static_cast<float>(values[i - 1] + t * (static_cast<double>(values[i]) - values[i - 1]));
}

ReferenceLook ReferenceLookOf(int slot)
{
    // Apart from the curves' red and blue and the plot's aqua and yellow;
    // on a black-and-white print the dashes tell them apart.
    static constexpr ReferenceLook Looks[ReferenceStore::Capacity] = {
        {0x00008000, 0x00000000, ReferenceDash::Dash},       // green
        {0x00800080, 0x00000000, ReferenceDash::Dot},        // purple
        {0x000060C0, 0x00000000, ReferenceDash::DashDot},    // orange-brown
        {0x00404040, 0x00000000, ReferenceDash::DashDotDot}, // dark grey
    };
    // A slot out of range takes the nearest look: -1 that of slot 0, 7 that of slot 3.
    return Looks[static_cast<std::size_t>(std::clamp(slot, 0, ReferenceStore::Capacity - 1))];
}

bool ReferencePolyline(const DiagramLayout& layout, const CurveData& ranges, bool xLog,
                       const std::vector<float>& frequencies, const std::vector<float>& values, float yMin,
                       float yScale, std::vector<PixelPoint>& points)
{
    points.clear();
    const PixelRect& plot = layout.PlotRect;
    const double left = plot.left;
    const double right = plot.right - 1;
    const std::size_t count = std::min(frequencies.size(), values.size());
    if (count == 0 || right < left || ranges.FreqMin <= 0)
        return true;
    // Rows off the plot are replaced before rounding, so a far-off value cannot overflow the pixel
    // conversion.
    const auto clipY = [&](double row) {
        if (row > plot.bottom)
            return plot.bottom + 3;
        if (row < plot.top)
            return plot.top - 3;
        return CheckedRound(row);
    };
    try {
        const auto columnOf = [&](float f) {
            if (xLog)
                return left + CheckedLn(CheckedDiv(f, ranges.FreqMin)) * layout.LogXScale;
            return left + (static_cast<double>(f) - ranges.FreqMin) * layout.LinXScale;
        };
        const auto rowOf = [&](float v) {
            return static_cast<double>(plot.bottom) - Checked((static_cast<double>(v) - yMin) * yScale);
        };
        // Points falling on the same pixel as the last one are dropped; this also merges the end
        // of one segment with the start of the next.
        const auto add = [&](double x, double y) {
            const PixelPoint p{CheckedRound(x), clipY(y)};
            if (points.empty() || points.back().x != p.x || points.back().y != p.y)
                points.push_back(p);
        };
        double x0 = columnOf(frequencies[0]);
        double y0 = rowOf(values[0]);
        // A single point has no segment, so the loop below would never add it.
        if (count == 1 && x0 >= left && x0 <= right)
            add(x0, y0);
        for (std::size_t i = 1; i < count; ++i) {
            const double x1 = columnOf(frequencies[i]);
            const double y1 = rowOf(values[i]);
            // The part of the segment over the plot's columns.
            const double lo = std::min(x0, x1);
            const double hi = std::max(x0, x1);
            if (hi >= left && lo <= right) {
                // Cuts the segment at the plot's edge by a straight line in pixels: from (40, 100)
                // to (60, 200) with left = 50 it starts at row 150. Equal columns would divide by
                // zero and take y1.
                const auto at = [&](double x) { return x1 == x0 ? y1 : y0 + (y1 - y0) * (x - x0) / (x1 - x0); };
                const double from = std::clamp(x0, left, right);
                const double to = std::clamp(x1, left, right);
                add(from, at(from));
                add(to, at(to));
            }
            x0 = x1;
            y0 = y1;
        }
    } catch (const FloatFault&) {
        return false;
    }
    return true;
}
