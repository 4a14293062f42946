// The spin buttons' and scroll bars' steps on the ranges, without a window.
#include "diagram/DiagramRangeSteps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// Sets just the two ends that the scroll functions move, so a case states its whole starting state
// in two numbers.
CurveData Frequencies(std::int32_t freqMin, std::int32_t freqMax)
{
    CurveData curves;
    curves.FreqMin = freqMin;
    curves.FreqMax = freqMax;
    return curves;
}

// Gives both curves the same range. Curve two therefore still shows the starting values when a
// step moves curve one alone.
CurveData Levels(float yMin, float yMax, float yStep)
{
    CurveData curves;
    curves.YMin1 = curves.YMin2 = yMin;
    curves.YMax1 = curves.YMax2 = yMax;
    curves.YStep = yStep;
    return curves;
}

} // namespace

TEST(RangeSteps, ScrollEnds_StepRoundAndKeepTheirOrder)
{
    struct Case {
        const char* what;
        bool low;
        std::int32_t freqMin, freqMax;
        int direction;
        std::int32_t expected;
    };
    // With both ends at 1000 Hz a step would make them cross, so the moved end is put beside the
    // fixed one: the low end at 990, 10 Hz below, the high end at 1100, 100 Hz above. The lowest
    // int must not wrap round when stepped left; it ends at 1 Hz. Direction 0 only rounds, 15 to
    // 10.
    const Case cases[] = {
        {"1 Hz, right", true, 1, 24000, 1, 10},
        {"10 Hz, left", true, 10, 24000, -1, 1},
        {"15 Hz, tidied", true, 15, 24000, 0, 10},
        {"low end over the high end", true, 1000, 1000, 1, 990},
        {"low end at the lowest int", true, std::numeric_limits<std::int32_t>::min(), 24000, -1, 1},
        {"24000 Hz, right", false, 20, 24000, 1, 24000},
        {"high end under the low end", false, 1000, 1000, -1, 1100},
        {"high end, left", false, 20, 20000, -1, 19900},
    };
    for (const Case& c : cases) {
        // Fresh data for each case, as the step changes it in place. The end that was not scrolled
        // must keep its value.
        CurveData curves = Frequencies(c.freqMin, c.freqMax);
        if (c.low) {
            ScrollLowFrequency(curves, c.direction);
            EXPECT_EQ(curves.FreqMin, c.expected) << c.what;
            EXPECT_EQ(curves.FreqMax, c.freqMax) << c.what;
        } else {
            ScrollHighFrequency(curves, c.direction);
            EXPECT_EQ(curves.FreqMax, c.expected) << c.what;
            EXPECT_EQ(curves.FreqMin, c.freqMin) << c.what;
        }
    }
}

TEST(RangeSteps, LevelSteps_KeepTheTopAboveTheBottom_AndCurveTwoFollowsWhenAsked)
{
    struct Case {
        const char* what;
        // The four step functions share this signature, so one table and one loop serve them all.
        void (*step)(CurveData&, bool);
        float yMin, yMax, yStep;
        float expectedMin, expectedMax;
    };
    // A step that would make top and bottom equal is refused whole: from -5 down by 5 gives -10,
    // which is the bottom, so the top stays at -5. A step of 0 changes nothing.
    const Case cases[] = {
        {"top up", RaiseLevelTop, -100.0F, 0.0F, 5.0F, -100.0F, 5.0F},
        {"top down", LowerLevelTop, -100.0F, 0.0F, 5.0F, -100.0F, -5.0F},
        {"top down onto the bottom", LowerLevelTop, -10.0F, -5.0F, 5.0F, -10.0F, -5.0F},
        {"bottom up", RaiseLevelBottom, -100.0F, 0.0F, 5.0F, -95.0F, 0.0F},
        {"bottom up onto the top", RaiseLevelBottom, -10.0F, -5.0F, 5.0F, -10.0F, -5.0F},
        {"bottom down", LowerLevelBottom, -100.0F, 0.0F, 5.0F, -105.0F, 0.0F},
        {"no step (creation set-up)", RaiseLevelTop, -100.0F, 0.0F, 0.0F, -100.0F, 0.0F},
    };
    for (const Case& c : cases) {
        // Each case runs twice. Without follow, curve two must keep the range it started with;
        // with it, both curves must end alike.
        for (const bool follow : {false, true}) {
            CurveData curves = Levels(c.yMin, c.yMax, c.yStep);
            c.step(curves, follow);
            EXPECT_EQ(curves.YMin1, c.expectedMin) << c.what;
            EXPECT_EQ(curves.YMax1, c.expectedMax) << c.what;
            EXPECT_EQ(curves.YMin2, follow ? c.expectedMin : c.yMin) << c.what << ", follow " << follow;
            EXPECT_EQ(curves.YMax2, follow ? c.expectedMax : c.yMax) << c.what << ", follow " << follow;
        }
    }
}
