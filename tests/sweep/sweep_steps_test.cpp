// The sweep's step plan without a window: step frequencies, step timing at
// the device rates, the capture tag.
#include "sweep/SweepSteps.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The length of expected, not steps, sets how many indices are asked for, so the row with steps 0
// asks for index 0 alone.
struct FrequencyCase {
    const char* name;
    bool linear;
    std::int32_t fromHz;
    std::int32_t toHz;
    std::int32_t steps;
    std::vector<std::int32_t> expected; // step 0 ... steps
};

TEST(SweepStepsTest, StepFrequencies_FollowTheTable)
{
    // A linear step adds an equal share of the span: 10 + 19990 / 2 = 10005. A log step multiplies
    // by a constant ratio: 20 to 20000 in 3 steps is a factor of 10 each. With no steps or a start
    // of 0 there is no such ratio, and the result is 333.
    const FrequencyCase cases[] = {
        {"linear 10 .. 20000, 2 steps", true, 10, 20000, 2, {10, 10005, 20000}},
        {"log 20 .. 20000, 3 steps", false, 20, 20000, 3, {20, 200, 2000, 20000}},
        // 2.5 and 7.5 round to even.
        {"linear halves to even", true, 0, 10, 4, {0, 2, 5, 8, 10}},
        {"log 100 .. 400, 2 steps", false, 100, 400, 2, {100, 200, 400}},
        {"log without steps", false, 20, 20000, 0, {333}},
        {"log from 0", false, 0, 20000, 2, {333, 333, 333}},
        {"linear downwards", true, 1000, 100, 3, {1000, 700, 400, 100}},
    };
    for (const FrequencyCase& c : cases) {
        std::vector<std::int32_t> got;
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(c.expected.size()); ++i)
            got.push_back(SweepStepFrequency(c.linear, c.fromHz, c.toHz, c.steps, i));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(SweepStepsTest, LogSweep_StartsAndEndsOnItsLimits_ForEveryStepCount)
{
    // Equality is exact: rounding must not move either limit by even 1 Hz at any of these step
    // counts.
    for (std::int32_t steps = 1; steps <= 400; ++steps) {
        EXPECT_EQ(StepFrequency(10, 22000, steps, 0), 10) << steps;
        EXPECT_EQ(StepFrequency(10, 22000, steps, steps), 22000) << steps;
        EXPECT_EQ(LinearStepFrequency(10, 22000, steps, steps), 22000) << steps;
    }
}

TEST(SweepStepsTest, StepTiming_FitsOneBufferAtEveryRateAndWidth)
{
    struct Case {
        std::uint32_t rateHz;
        std::uint16_t inBits;
        std::uint16_t outBits;
        std::int32_t durationMs;
        std::int32_t blockFrames;
    };
    // The rows agree with a ceiling of 65520 / 8 = 8190 frames: at 44100 Hz that is 185.7 ms, cut
    // to 185, and 185 ms is 8158.5 frames, cut to 8158. A rate of 0 gives 0 for both.
    const Case cases[] = {
        {44100, 16, 16, 185, 8158}, {48000, 16, 16, 170, 8160}, {8000, 16, 16, 1023, 8184},
        {44100, 8, 8, 185, 8158},   {44100, 32, 16, 185, 8158}, {96000, 32, 32, 85, 8160},
        {22050, 16, 8, 371, 8180},  {0, 16, 16, 0, 0},           {44100, 0, 0, 185, 8158},
    };
    for (const Case& c : cases) {
        const StepTiming timing = SweepStepTiming(c.rateHz, c.inBits, c.outBits);
        EXPECT_EQ(timing.durationMs, c.durationMs) << c.rateHz << " Hz, " << c.inBits << "/" << c.outBits;
        EXPECT_EQ(timing.blockFrames, c.blockFrames) << c.rateHz << " Hz";
        // One raw buffer at the wider width and one pair buffer.
        const int bytes = std::max(c.inBits, c.outBits) / 8;
        EXPECT_LE(timing.blockFrames * 2 * bytes, 65520);
        // At 8 bytes a frame this bound is at least as tight as the raw one: 8184 frames take
        // 65472 bytes.
        EXPECT_LE(timing.blockFrames * 8, 65520);
    }
}

TEST(SweepStepsTest, UserTag_CarriesIndexHighAndFrequencyLow)
{
    const std::int32_t tag = SweepUserTag(50, 20000);
    EXPECT_EQ(tag, (50 << 16) + 20000);
    EXPECT_EQ(TagIndex(tag), 50);
    EXPECT_EQ(TagFrequency(tag), 20000);
    // Both halves at their largest: 22000 stays below 65536, so it never carries into the index.
    const std::int32_t last = SweepUserTag(8180, 22000);
    EXPECT_EQ(TagIndex(last), 8180);
    EXPECT_EQ(TagFrequency(last), 22000);
}

TEST(SweepStepsTest, MaxSteps_LeavesTheLastIndexInsideTheDiagram)
{
    // SetupDiagram gets Steps + 1 as its last index: Steps + 2 points of 8182.
    EXPECT_EQ(MaxSweepSteps(), 8180);
}

} // namespace
