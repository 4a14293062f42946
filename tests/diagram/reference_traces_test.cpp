// Reference traces without a window: keeping, forgetting, their scales,
// looks and polylines.
#include "diagram/ReferenceTraces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Two frequencies and one flat Level curve are the least a trace needs for Keep to accept it. The
// origin stays at its default, so traces built here differ by name, which is how the tests tell
// which one sits in a slot.
ReferenceTrace Trace(const std::string& name, float level = -20.0F)
{
    return {{100.0F, 1000.0F}, {{ReferenceAxis::Level, {level, level}}}, {}, name};
}

TEST(ReferenceStore, KeepsFour_AndAFifthReplacesTheOldest_TakingItsSlot)
{
    ReferenceStore store;
    for (int i = 0; i < ReferenceStore::Capacity; ++i)
        EXPECT_EQ(store.Keep(Trace("r" + std::to_string(i))), i);
    EXPECT_EQ(store.Count(), 4);
    // Replacing a trace leaves Count at 4, so the count alone can't show that the contents
    // changed; the generation has to.
    const std::uint64_t before = store.Generation();
    EXPECT_EQ(store.Keep(Trace("fifth")), 0);
    EXPECT_NE(store.Generation(), before);
    EXPECT_EQ(store.Count(), 4);
    EXPECT_EQ(store.At(0)->name, "fifth");
    EXPECT_EQ(store.At(1)->name, "r1");
    // Slot 0 now holds the newest trace, so the order by age starts at slot 1 and wraps round. The
    // other traces keep their slots, as r1 still at 1 shows.
    EXPECT_EQ(store.SlotsOldestFirst(), (std::vector<int>{1, 2, 3, 0}));
    // The sixth replaces the oldest now, the second kept.
    EXPECT_EQ(store.Keep(Trace("sixth")), 1);
    EXPECT_EQ(store.SlotsOldestFirst(), (std::vector<int>{2, 3, 0, 1}));
}

TEST(ReferenceStore, ForgetDropsAll_AndAnEmptyTraceIsNotKept)
{
    ReferenceStore store;
    store.Keep(Trace("a"));
    store.Keep(Trace("b"));
    store.Forget();
    EXPECT_EQ(store.Count(), 0);
    // Slot 0 exists but is empty; -1 and 4 lie just outside the slots 0 ... 3. All three must give
    // null.
    EXPECT_EQ(store.At(0), nullptr);
    EXPECT_EQ(store.At(-1), nullptr);
    EXPECT_EQ(store.At(4), nullptr);
    // A trace with a frequency but no curve is refused like a wholly empty one, and neither may
    // raise the count.
    EXPECT_EQ(store.Keep(ReferenceTrace{}), -1);
    EXPECT_EQ(store.Keep(ReferenceTrace{{100.0F}, {}, {}, "no curve"}), -1);
    EXPECT_EQ(store.Count(), 0);
    // After a forget the first slot is free again.
    EXPECT_EQ(store.Keep(Trace("c")), 0);
}

// Indices 0 and 3 are gaps, marked by frequency 0, and index 5 lies beyond PointCount, which
// leaves 100, 200 and 400 Hz. The first gap carries -90 and -80, so a gap must be told by its
// frequency and not by zero values.
CurveData Diagram()
{
    CurveData c;
    c.XValues = {0.0F, 100.0F, 200.0F, 0.0F, 400.0F, 500.0F};
    c.Curve1 = {-90.0F, -10.0F, -11.0F, 0.0F, -13.0F, -14.0F};
    c.Curve2 = {-80.0F, 45.0F, 40.0F, 0.0F, 30.0F, 20.0F};
    c.PointCount = 5; // the sixth point is no longer part of the curve
    return c;
}

TEST(TraceFromDiagram, TakesTheShownCurvesWithTheirScales_LeavingOutGapPoints)
{
    const CurveOrigin sweep{CurveInstrument::Sweep};
    // The same indices must drop out of the frequencies and of both curves, or a value would end
    // up at another point's frequency.
    const ReferenceTrace both = TraceFromDiagram(Diagram(), true, true, true, Curve2Unit::Degrees, sweep, "t");
    EXPECT_EQ(both.frequencies, (std::vector<float>{100.0F, 200.0F, 400.0F}));
    ASSERT_EQ(both.curves.size(), 2u);
    EXPECT_EQ(both.curves[0], (ReferenceCurve{ReferenceAxis::Level, {-10.0F, -11.0F, -13.0F}}));
    EXPECT_EQ(both.curves[1], (ReferenceCurve{ReferenceAxis::Phase, {45.0F, 40.0F, 30.0F}}));
    EXPECT_EQ(both.origin, sweep);
    EXPECT_EQ(both.name, "t");

    // Without a second scale, curve 2 is read on the Level scale whatever the unit. With one, the
    // unit picks the axis. With neither curve shown the trace has no curves, and the store refuses
    // such a trace.
    const struct {
        bool show1, show2, axis2;
        Curve2Unit unit;
        std::vector<ReferenceAxis> axes;
    } cases[] = {
        {true, false, false, Curve2Unit::Degrees, {ReferenceAxis::Level}},
        {false, true, false, Curve2Unit::Degrees, {ReferenceAxis::Level}}, // the analyser's right channel
        {true, true, true, Curve2Unit::Decibels, {ReferenceAxis::Level, ReferenceAxis::SecondDb}},
        {true, true, true, Curve2Unit::Milliseconds, {ReferenceAxis::Level, ReferenceAxis::Delay}},
        {false, false, true, Curve2Unit::Degrees, {}},
    };
    for (const auto& c : cases) {
        const ReferenceTrace t = TraceFromDiagram(Diagram(), c.show1, c.show2, c.axis2, c.unit, {}, "");
        std::vector<ReferenceAxis> axes;
        for (const ReferenceCurve& curve : t.curves)
            axes.push_back(curve.axis);
        EXPECT_EQ(axes, c.axes) << c.show1 << c.show2 << c.axis2;
    }
}

TEST(ReferenceAxisShown, DrawsAReferenceOnlyOnItsOwnScale)
{
    // Level asks only for the first scale. The other three need the second scale and its matching
    // unit: Degrees for Phase, Decibels for SecondDb, Milliseconds for Delay.
    const struct {
        ReferenceAxis axis;
        bool axis1, axis2;
        Curve2Unit unit;
        bool shown;
    } cases[] = {
        {ReferenceAxis::Level, true, false, Curve2Unit::Degrees, true},
        {ReferenceAxis::Level, true, true, Curve2Unit::Degrees, true},
        {ReferenceAxis::Level, false, true, Curve2Unit::Degrees, false},
        {ReferenceAxis::Phase, true, false, Curve2Unit::Degrees, false}, // no phase scale
        {ReferenceAxis::Phase, true, true, Curve2Unit::Degrees, true},
        {ReferenceAxis::Phase, true, true, Curve2Unit::Decibels, false}, // curve 2's scale counts dB
        {ReferenceAxis::SecondDb, true, true, Curve2Unit::Decibels, true},
        {ReferenceAxis::SecondDb, true, true, Curve2Unit::Degrees, false},
        {ReferenceAxis::SecondDb, true, true, Curve2Unit::Milliseconds, false},
        {ReferenceAxis::Delay, true, true, Curve2Unit::Milliseconds, true},
        {ReferenceAxis::Delay, true, true, Curve2Unit::Decibels, false},
        {ReferenceAxis::Delay, true, false, Curve2Unit::Milliseconds, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReferenceAxisShown(c.axis, c.axis1, c.axis2, c.unit), c.shown)
            << static_cast<int>(c.axis) << c.axis1 << c.axis2;
}

TEST(ReferenceLook, EverySlotHasItsOwnColourAndDash)
{
    // A set drops duplicates, so four entries after four slots mean that no two slots share a
    // colour or a dash. The 4 below is the capacity written out and has to change with it.
    std::set<std::uint32_t> colours;
    std::set<ReferenceDash> dashes;
    for (int slot = 0; slot < ReferenceStore::Capacity; ++slot) {
        colours.insert(ReferenceLookOf(slot).colour);
        dashes.insert(ReferenceLookOf(slot).dash);
    }
    EXPECT_EQ(colours.size(), 4u);
    EXPECT_EQ(dashes.size(), 4u);
    // Not the curves' own colours (red, blue) nor the plot's (aqua, yellow).
    for (const std::uint32_t c : colours)
        EXPECT_TRUE(c != 255 && c != 16711680 && c != 16776960 && c != 65535) << c;
}

// The arguments come as left, right, top, bottom, while PlotRect is filled as left, top, right,
// bottom. The caller still has to set the x scale its axis uses.
DiagramLayout Plot(int left, int right, int top, int bottom)
{
    DiagramLayout layout;
    layout.PlotRect = {left, top, right, bottom};
    return layout;
}

TEST(ReferencePolyline, CutsTheCurveAtThePlotsEdges_WhereTheRangeIsZoomedIn)
{
    // Linear axis 1000 ... 2000 Hz over columns 100 ... 199.
    DiagramLayout layout = Plot(100, 200, 10, 110);
    CurveData ranges;
    ranges.FreqMin = 1000;
    ranges.FreqMax = 2000;
    // Pixels per Hz: 100 columns over 1000 Hz give 0.1, so 1500 Hz lands on column 100 + 500 * 0.1
    // = 150.
    layout.LinXScale = 100.0F / 1000.0F;
    const std::vector<float> f = {500.0F, 1500.0F, 2500.0F, 3000.0F};
    const std::vector<float> v = {0.0F, 50.0F, 100.0F, 100.0F};
    std::vector<PixelPoint> points;
    // With 0 and 1 as the last two numbers, a value v lands on row 110 - v.
    ASSERT_TRUE(ReferencePolyline(layout, ranges, false, f, v, 0.0F, 1.0F, points));
    // 500 -> 1500 Hz crosses the left edge at 1000 Hz (value 25), 1500 ->
    // 2500 Hz the right one at 1990 Hz (value 74.5): no point piles up at an
    // edge, and the last segment, wholly right of the plot, is left out.
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].x, 100);
    EXPECT_EQ(points[0].y, 110 - 25);
    EXPECT_EQ(points[1].x, 150);
    EXPECT_EQ(points[1].y, 110 - 50);
    // PlotRect's right edge, 200, is one past the last column. Column 199 stands for 1000 + 99 /
    // 0.1 = 1990 Hz.
    EXPECT_EQ(points[2].x, 199);
    EXPECT_EQ(points[2].y, 36); // row 35.5, rounded away from zero
}

TEST(ReferencePolyline, HoldsValuesBeyondTheRangeThreePixelsOutside_AsTheCurvesAre)
{
    DiagramLayout layout = Plot(0, 100, 10, 110);
    // The range 100 ... 1000 Hz is one decade, so its natural logarithm, ln 10, is spread over the
    // 100 columns.
    layout.LogXScale = 100.0F / std::log(10.0F);
    CurveData ranges;
    ranges.FreqMin = 100;
    ranges.FreqMax = 1000;
    std::vector<PixelPoint> points;
    ASSERT_TRUE(ReferencePolyline(layout, ranges, true, {100.0F, 1000.0F}, {500.0F, -500.0F}, 0.0F, 1.0F, points));
    ASSERT_EQ(points.size(), 2u);
    // Unheld, 500 and -500 would land on rows -390 and 610.
    EXPECT_EQ(points[0].y, 10 - 3);
    EXPECT_EQ(points[1].y, 110 + 3);
    // 1000 Hz works out at column 100, one past the last, so the line ends at 99. Its row is still
    // 113: holding the rows before cutting would give 7 + 0.99 * 106, about 112.
    EXPECT_EQ(points[1].x, 99);
}

} // namespace
