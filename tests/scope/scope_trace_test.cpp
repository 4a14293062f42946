// The traces of a block in screen divisions, and the page controls' scale
// and zero-line rules.
#include "scope/ScopeTables.h"
#include "scope/ScopeTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double RateHz = 44100.0;

// frames of a sine of peak `right` and `left` (full scale 1) at
// frequencyHz, the left a quarter period later.
std::vector<SamplePair> SineBlock(double right, double left, double frequencyHz, std::int32_t frames = 1024)
{
    std::vector<SamplePair> pairs(static_cast<std::size_t>(frames));
    const double w = 2.0 * std::numbers::pi * frequencyHz / RateHz;
    for (std::int32_t n = 0; n < frames; ++n)
        pairs[static_cast<std::size_t>(n)] = {static_cast<float>(right * std::sin(w * n)),
                                              static_cast<float>(left * std::cos(w * n))};
    return pairs;
}

std::int32_t SampleCount(const std::vector<SamplePair>& pairs)
{
    return static_cast<std::int32_t>(pairs.size() * 2);
}

struct Swing {
    float low;
    float high;
};
template <typename Get>
Swing SwingOf(const std::vector<ScopePoint>& points, Get get)
{
    const auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                                 [&](const ScopePoint& a, const ScopePoint& b) { return get(a) < get(b); });
    return {get(*low), get(*high)};
}

TEST(ScopeTrace, Controls_GiveTheZeroLinesTriggerLevelAndVoltScale)
{
    struct Position {
        std::int32_t position;
        float zeroLine;
    };
    for (const Position p : {Position{-80, 12.0F}, Position{80, -4.0F}, Position{0, 4.0F},
                             Position{StartPositionCh1, 5.0F}, Position{StartPositionCh2, 3.0F}}) {
        SCOPED_TRACE(p.position);
        EXPECT_FLOAT_EQ(ZeroLineFor(p.position), p.zeroLine);
    }
    struct Trigger {
        std::int32_t position;
        float level;
    };
    for (const Trigger t : {Trigger{-200, 2.0F}, Trigger{200, -2.0F}, Trigger{0, 0.0F}, Trigger{-50, 0.5F}}) {
        SCOPED_TRACE(t.position);
        EXPECT_FLOAT_EQ(TriggerLevelFor(t.position), t.level);
    }
    EXPECT_FLOAT_EQ(VoltScaleFor(DefaultVoltCalibration), 0.402F);
    const ScopeView view;
    EXPECT_FLOAT_EQ(view.voltScale, VoltScaleFor(DefaultVoltCalibration));
    EXPECT_EQ(view.yOffset1, ZeroLineFor(StartPositionCh1));
    EXPECT_EQ(view.yOffset2, ZeroLineFor(StartPositionCh2));
}

// A tone of known peak voltage, recorded through a card whose full scale is
// VoltScaleFor(calibration) volts, swings its volts / (volts per division)
// divisions either side of its zero line.
TEST(ScopeTrace, Tone_SwingsItsPeakVoltageInDivisionsAroundItsZeroLine)
{
    struct Case {
        double peak1Volts;
        double peak2Volts;
        float calibrationMv;
        std::int16_t voltsDiv1;
        std::int16_t voltsDiv2;
    };
    const Case cases[] = {
        {0.2, 0.05, 268.0F, 10, 8},     // 2 and 2.5 divisions
        {1.5, 0.9, 1000.0F, 13, 12},    // 1.5 and 1.8
        {0.0003, 0.003, 268.0F, 1, 5},  // 3 and 1.5 at the finest steps
        {0.3, 3.0, 2500.0F, 11, 14},    // 1.5 and 1.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.peak1Volts << " V / " << c.peak2Volts << " V at " << c.calibrationMv
                                        << " mV");
        ScopeView view;
        view.voltScale = VoltScaleFor(c.calibrationMv);
        view.yOffset1 = 6.5F;
        view.yOffset2 = 1.5F;
        ScopeSettings settings;
        settings.VoltsDiv1 = c.voltsDiv1;
        settings.VoltsDiv2 = c.voltsDiv2;
        // 1 kHz: 44.1 samples a period, 11 periods drawn; the peaks fall
        // within 0.3 % of the sine's own.
        const auto pairs = SineBlock(c.peak1Volts / view.voltScale, c.peak2Volts / view.voltScale, 1000.0);
        std::vector<ScopePoint> points;
        ScaleTraces(pairs.data(), SampleCount(pairs), 0, settings, view, points);
        const double div1 = c.peak1Volts / VoltsPerDiv(c.voltsDiv1).volts;
        const double div2 = c.peak2Volts / VoltsPerDiv(c.voltsDiv2).volts;
        const Swing s1 = SwingOf(points, [](const ScopePoint& p) { return p.trace1; });
        const Swing s2 = SwingOf(points, [](const ScopePoint& p) { return p.trace2; });
        EXPECT_NEAR((s1.high - s1.low) / 2.0, div1, 0.01 * div1);
        EXPECT_NEAR((s2.high - s2.low) / 2.0, div2, 0.01 * div2);
        EXPECT_NEAR((s1.high + s1.low) / 2.0, view.yOffset1, 0.01 * div1);
        EXPECT_NEAR((s2.high + s2.low) / 2.0, view.yOffset2, 0.01 * div2);
    }
}

// Ground draws the channel's zero line, whatever it carries; the other
// channel is drawn as usual.
TEST(ScopeTrace, Ground_DrawsTheZeroLine)
{
    const auto pairs = SineBlock(0.8, 0.6, 700.0);
    ScopeView view;
    view.yOffset1 = 7.25F;
    view.yOffset2 = -1.5F;
    struct Case {
        bool ground1;
        bool ground2;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << c.ground1 << c.ground2);
        ScopeSettings settings;
        settings.Ground1 = c.ground1;
        settings.Ground2 = c.ground2;
        std::vector<ScopePoint> points;
        ScaleTraces(pairs.data(), SampleCount(pairs), 0, settings, view, points);
        const Swing s1 = SwingOf(points, [](const ScopePoint& p) { return p.trace1; });
        const Swing s2 = SwingOf(points, [](const ScopePoint& p) { return p.trace2; });
        if (c.ground1) {
            EXPECT_EQ(s1.low, view.yOffset1);
            EXPECT_EQ(s1.high, view.yOffset1);
        } else {
            EXPECT_GT(s1.high - s1.low, 1.0F);
        }
        if (c.ground2) {
            EXPECT_EQ(s2.low, view.yOffset2);
            EXPECT_EQ(s2.high, view.yOffset2);
        } else {
            EXPECT_GT(s2.high - s2.low, 1.0F);
        }
    }
}

// Point i shows frame start + i at time i * sample period, half the block's
// frames in all.
TEST(ScopeTrace, Points_TakeHalfTheFramesFromTheStartFrame)
{
    constexpr std::int32_t frames = 1300;
    std::vector<SamplePair> pairs(frames);
    for (std::int32_t n = 0; n < frames; ++n)
        pairs[static_cast<std::size_t>(n)] = {static_cast<float>(n) / 2048.0F, -static_cast<float>(n) / 2048.0F};
    ScopeView view;
    view.voltScale = 1.0F;
    view.yOffset1 = 0.0F;
    view.yOffset2 = 0.0F;
    view.samplePeriodS = 1.0F / 11025.0F;
    ScopeSettings settings;
    settings.VoltsDiv1 = 13; // 1 V: a division per unit of full scale
    settings.VoltsDiv2 = 13;
    std::vector<ScopePoint> points(3); // what a previous block left
    for (const std::int32_t start : {0, 37, frames / 2 - 1}) {
        SCOPED_TRACE(start);
        ScaleTraces(pairs.data(), frames * 2, start, settings, view, points);
        ASSERT_EQ(points.size(), static_cast<std::size_t>(frames / 2));
        for (std::size_t i = 0; i < points.size(); i += 97) {
            EXPECT_EQ(points[i].trace1 * 2048.0F, static_cast<float>(start + static_cast<std::int32_t>(i)));
            EXPECT_EQ(points[i].trace2, -points[i].trace1);
            EXPECT_FLOAT_EQ(points[i].timeS, static_cast<float>(i) / 11025.0F);
        }
    }
    EXPECT_EQ(TracePointCount(2448 * 2), 1224);
    EXPECT_EQ(TracePointCount(0), 0);
}

// The trigger looks at the signal against its own zero line, so moving the
// trace leaves the start where it was; the first drawn point is just past
// the level above that line.
TEST(ScopeTrace, Block_StartsAtTheTriggerRelativeToTheChannelsZeroLine)
{
    // 2.01 divisions at 100mV and the default calibration.
    const auto pairs = SineBlock(0.5, 0.5, 440.0);
    struct Case {
        bool onCh1;
        bool rising;
        float level;
        float yOffset;
    };
    const Case cases[] = {
        {true, true, 0.5F, 5.0F}, {true, true, 0.5F, 9.0F},   {true, false, -1.0F, 2.0F},
        {false, true, 0.0F, 3.0F}, {false, false, 1.5F, -2.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.onCh1 << c.rising << " level " << c.level << " at " << c.yOffset);
        ScopeSettings settings;
        settings.TriggerOnCh1 = c.onCh1;
        settings.TriggerRising = c.rising;
        ScopeView view;
        view.triggerLevel = c.level;
        (c.onCh1 ? view.yOffset1 : view.yOffset2) = c.yOffset;
        std::vector<ScopePoint> points;
        const TriggerResult result = TraceScopeBlock(pairs.data(), SampleCount(pairs), settings, view, points);
        ASSERT_TRUE(result.triggered);
        ASSERT_GE(points.size(), 2u);
        const auto value = [&](std::size_t i) { return (c.onCh1 ? points[i].trace1 : points[i].trace2) - c.yOffset; };
        // 440 Hz at 2 divisions moves at most 0.126 divisions per sample.
        const float beyond = c.rising ? value(0) - c.level : c.level - value(0);
        EXPECT_GT(beyond, 0.0F);
        EXPECT_LT(beyond, 0.13F);
        EXPECT_TRUE(c.rising ? value(1) > value(0) : value(1) < value(0));
    }
}

} // namespace
