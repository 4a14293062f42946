// What the diagram and the window "Impulsantwort" are drawn from, without a
// window: the group delay's axis, the response's points with curve 2 as
// chosen, the time axis's ticks and the gate edge under the mouse.
#include "sweep/ImpulsePlot.h"
#include "sweep/LogSweepCurves.h"
#include "sweep/SweepParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A response of bins every binHz whose level, phase, group delay and THD
// are functions of the frequency, so a point read between bins is known.
LogSweepResponse Response(double binHz, std::size_t bins)
{
    LogSweepResponse r;
    r.binHz = binHz;
    r.firstBin = 1;
    r.lastBin = bins - 1;
    r.harmonicTopHz = 10000.0;
    for (std::size_t k = 0; k < bins; ++k) {
        const double f = static_cast<double>(k) * binHz;
        r.levelDb.push_back(-f / 1000.0);
        r.phaseDeg.push_back(-f / 200.0);
        r.unwrappedPhaseDeg.push_back(-f / 200.0);
        r.groupDelayMs.push_back(0.1 + f / 100000.0);
        for (auto& h : r.harmonicDb)
            h.push_back(f > 5000.0 ? std::numeric_limits<double>::quiet_NaN() : -60.0);
        r.thdDb.push_back(f > 5000.0 ? std::numeric_limits<double>::quiet_NaN() : -54.0);
    }
    return r;
}

} // namespace

TEST(FitDelayAxis, WholeStepsOfOneTwoOrFive_AroundTheValues)
{
    struct Case {
        double lowest;
        double highest;
        float min;
        float max;
    };
    const Case cases[] = {
        {0.02, 0.16, 0.0F, 0.2F},   // step 0.05
        {0.153, 0.153, 0.153F, 0.1532F}, // a flat delay: a step of 0.2 us
        {-1.2, 3.7, -2.0F, 4.0F},   // step 1
        {12.0, 95.0, 0.0F, 100.0F}, // step 20
        {std::nan(""), 1.0, -1.0F, 1.0F},
        {2.0, 1.0, -1.0F, 1.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lowest) + " " + std::to_string(c.highest));
        float min = 0.0F;
        float max = 0.0F;
        FitDelayAxis(c.lowest, c.highest, min, max);
        EXPECT_NEAR(min, c.min, 1e-6);
        EXPECT_NEAR(max, c.max, 1e-6);
        EXPECT_LT(min, max);
    }
}

TEST(LogSweepCurves, PointsEvery96thOctave_WithCurve2AsChosen)
{
    const LogSweepResponse response = Response(2.0, 12001);
    struct Case {
        LogSweepCurve2 curve2;
        double (*expected)(double frequencyHz);
        float axisMin;
        float axisMax;
    };
    const Case cases[] = {
        {LogSweepCurve2::Phase, [](double f) { return -f / 200.0; }, -45.0F, 30.0F},
        // 0.1 ... 0.28 ms, the 5th ... 95th percentile in steps of 0.05.
        {LogSweepCurve2::GroupDelay, [](double f) { return 0.1 + f / 100000.0; }, 0.1F, 0.25F},
        {LogSweepCurve2::Thd, [](double f) { return f > 5000.0 ? double(ThdAxisMinDb) : -54.0; }, ThdAxisMinDb,
         ThdAxisMaxDb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.curve2));
        const LogSweepCurvePoints points = LogSweepCurves(response, 20.0, 20000.0, c.curve2, -45.0F, 30.0F);
        // 20 Hz * 2^(k / 96) up to 20 kHz.
        ASSERT_EQ(points.frequencyHz.size(), 957U);
        EXPECT_FLOAT_EQ(points.frequencyHz.front(), 20.0F);
        EXPECT_NEAR(points.frequencyHz[96], 40.0F, 1e-3F);
        for (std::size_t i = 0; i < points.frequencyHz.size(); i += 37) {
            const double f = points.frequencyHz[i];
            EXPECT_NEAR(points.level[i], -f / 1000.0, 1e-3) << f;
            // Read between two bins: linear functions come out exact.
            EXPECT_NEAR(points.curve2[i], c.expected(f), 1e-3) << f;
        }
        EXPECT_FLOAT_EQ(points.curve2Min, c.axisMin);
        EXPECT_FLOAT_EQ(points.curve2Max, c.axisMax);
    }
}

TEST(LinearTicks, OneTwoFiveSteps_LabelledWithTheirDecimals)
{
    struct Case {
        double first;
        double last;
        int divisions;
        std::vector<const char*> labels;
    };
    const Case cases[] = {
        {-5.0, 50.0, 5, {"0", "20", "40"}},
        {-0.13, 0.13, 4, {"-0.1", "0.0", "0.1"}},
        {-0.13, 0.13, 6, {"-0.10", "-0.05", "0.00", "0.05", "0.10"}},
        {-100.0, 0.0, 5, {"-100", "-80", "-60", "-40", "-20", "0"}},
        {1.0, 1.0, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.last));
        const std::vector<PlotTick> ticks = LinearTicks(c.first, c.last, c.divisions);
        std::vector<std::string> labels;
        for (const PlotTick& tick : ticks) {
            labels.push_back(tick.label.toStdString());
            EXPECT_GE(tick.value, c.first - 1e-9);
            EXPECT_LE(tick.value, c.last + 1e-9);
        }
        EXPECT_EQ(labels, std::vector<std::string>(c.labels.begin(), c.labels.end()));
    }
}

TEST(GateEdgeAt, TheNearerEdgeWithinFourPixels)
{
    const ImpulsePlotLayout layout = LayOutImpulsePlot(600, 300, 40, 12, -10.0, 50.0, 1.0, -100.0);
    const double before = TimeToX(layout, -2.0);
    const double after = TimeToX(layout, 10.0);
    EXPECT_EQ(GateEdgeAt(layout, before + 3.0, 2.0, 10.0), GateEdge::Before);
    EXPECT_EQ(GateEdgeAt(layout, after - 4.0, 2.0, 10.0), GateEdge::After);
    EXPECT_EQ(GateEdgeAt(layout, (before + after) / 2.0, 2.0, 10.0), GateEdge::None);
    EXPECT_EQ(GateEdgeAt(layout, after + 5.0, 2.0, 10.0), GateEdge::None);
    // Edges a pixel apart: the nearer one.
    const double close = TimeToX(layout, 0.05);
    EXPECT_EQ(GateEdgeAt(layout, close + 1.0, 0.05, 0.1), GateEdge::After);
    EXPECT_NEAR(XToTime(layout, TimeToX(layout, 7.25)), 7.25, 1e-9);
}
