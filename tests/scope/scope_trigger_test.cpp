// The trigger search on blocks of known signals.
#include "scope/ScopeTables.h"
#include "scope/ScopeTrigger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr std::int32_t Frames = 1024;

// A block whose trigger channel (right or left) follows value(frame); the
// other channel holds a constant, so a search on the wrong channel runs free.
std::vector<SamplePair> Block(const std::function<double(std::int32_t)>& value, bool onCh1,
                              std::int32_t frames = Frames)
{
    std::vector<SamplePair> pairs(static_cast<std::size_t>(frames));
    for (std::int32_t n = 0; n < frames; ++n) {
        const float v = static_cast<float>(value(n));
        const float other = 0.9F;
        pairs[static_cast<std::size_t>(n)] = onCh1 ? SamplePair{v, other} : SamplePair{other, v};
    }
    return pairs;
}

std::int32_t SampleCount(const std::vector<SamplePair>& pairs)
{
    return static_cast<std::int32_t>(pairs.size() * 2);
}

float TriggerSample(const std::vector<SamplePair>& pairs, const TriggerSetup& trigger, std::int32_t frame)
{
    const SamplePair& pair = pairs[static_cast<std::size_t>(frame)];
    return (trigger.onCh1 ? pair.Right : pair.Left) * trigger.scale;
}

// The trace starts where the signal has just passed the level in the slope's
// direction: the first drawn sample lies beyond the level, the one before
// it at or short of it (within one sample's movement). A block that opens
// inside the window, moving the slope's way, starts at once.
void ExpectStartsAtTheCrossing(const std::vector<SamplePair>& pairs, const TriggerSetup& trigger,
                               const TriggerResult& result)
{
    ASSERT_TRUE(result.triggered);
    const float first = TriggerSample(pairs, trigger, result.startFrame);
    if (result.startFrame == 0) {
        const float next = TriggerSample(pairs, trigger, 1);
        const float beyond = trigger.rising ? first - trigger.level : trigger.level - first;
        EXPECT_GT(beyond, 0.0F);
        EXPECT_LT(beyond, TriggerWindowDiv);
        EXPECT_TRUE(trigger.rising ? next > first : next < first);
        return;
    }
    const float before = TriggerSample(pairs, trigger, result.startFrame - 1);
    if (trigger.rising) {
        EXPECT_GT(first, trigger.level);
        EXPECT_LE(before, trigger.level);
    } else {
        EXPECT_LT(first, trigger.level);
        EXPECT_GE(before, trigger.level);
    }
}

struct SineCase {
    double frequencyHz;
    double rateHz;
    double amplitudeDiv;
    double phaseRad; // of the sine at frame 0
    float levelDiv;
    bool rising;
    bool onCh1;
};

// The frame at or after which the sine first passes the level in the slope's
// direction, as a fractional frame.
double FirstCrossingFrame(const SineCase& c)
{
    const double w = 2.0 * std::numbers::pi * c.frequencyHz / c.rateHz;
    const double base = std::asin(c.levelDiv / c.amplitudeDiv);
    // Rising through the level at phase base, falling at pi - base.
    const double target = c.rising ? base : std::numbers::pi - base;
    double phase = std::fmod(target - c.phaseRad, 2.0 * std::numbers::pi);
    if (phase < 0)
        phase += 2.0 * std::numbers::pi;
    return phase / w;
}

TEST(ScopeTrigger, Sine_StartsAtTheFirstCrossingOfTheLevelInTheSlopesDirection)
{
    const SineCase cases[] = {
        {100.0, 44100.0, 1.0, 0.3, 0.0F, true, true},     // slow: in-window samples
        {100.0, 44100.0, 1.0, 0.3, 0.0F, false, true},
        {1000.0, 44100.0, 1.0, 2.0, 0.5F, true, false},   // 0.14 div per sample
        {1000.0, 44100.0, 1.0, 2.0, -0.5F, false, false},
        {5000.0, 44100.0, 3.0, 1.0, 1.2F, true, true},    // steep: jumps the window
        {5000.0, 44100.0, 3.0, 1.0, -0.3F, false, true},
        {440.0, 11025.0, 2.0, 4.0, 0.0F, true, false},
        {1234.0, 5512.0, 1.5, 5.5, 1.2F, false, true},
    };
    for (const SineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequencyHz << " Hz at " << c.rateHz << ", level "
                                        << c.levelDiv << (c.rising ? " rising" : " falling"));
        const double w = 2.0 * std::numbers::pi * c.frequencyHz / c.rateHz;
        const auto pairs =
            Block([&](std::int32_t n) { return c.amplitudeDiv * std::sin(w * n + c.phaseRad); }, c.onCh1);
        const TriggerSetup trigger{c.onCh1, c.rising, 1.0F, c.levelDiv};
        const TriggerResult result = FindTriggerFrame(pairs.data(), SampleCount(pairs), trigger);
        ExpectStartsAtTheCrossing(pairs, trigger, result);
        // Not a later crossing: the first one after frame 0.
        const double crossing = FirstCrossingFrame(c);
        EXPECT_GT(result.startFrame, crossing - 1e-3);
        EXPECT_LT(result.startFrame - 1, crossing + 1e-3);
    }
}

// 5 kHz at 44.1 kHz moves up to 2.1 divisions per sample at 3 divisions
// amplitude, so a window 0.1 division high catches only some blocks. Every
// start offset of the sine's 441-frame pattern must trigger.
TEST(ScopeTrigger, SteepSine_TriggersOnEveryBlockStartOffset)
{
    const double w = 2.0 * std::numbers::pi * 5000.0 / 44100.0;
    for (const bool rising : {true, false}) {
        for (const float level : {0.0F, 0.7F, -1.5F}) {
            for (std::int32_t offset = 0; offset < 441; ++offset) {
                SCOPED_TRACE(testing::Message() << (rising ? "rising" : "falling") << ", level " << level
                                                << ", offset " << offset);
                const auto pairs = Block([&](std::int32_t n) { return 3.0 * std::sin(w * (n + offset)); }, true);
                const TriggerSetup trigger{true, rising, 1.0F, level};
                const TriggerResult result = FindTriggerFrame(pairs.data(), SampleCount(pairs), trigger);
                ExpectStartsAtTheCrossing(pairs, trigger, result);
                // Within the sine's first period (8.82 frames) and one frame.
                EXPECT_LE(result.startFrame, 10);
                if (testing::Test::HasFailure())
                    return;
            }
        }
    }
}

// A value that is no number (a faulty block) never compares, so it runs
// free like a constant.
TEST(ScopeTrigger, ConstantInput_NeverTriggers_AndRunsFreeFromTheMiddle)
{
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    for (const float value : {0.0F, 0.5F, -0.5F, 1.0F, -1.0F, 0.05F, Infinity, -Infinity,
                              std::numeric_limits<float>::quiet_NaN()}) {
        for (const bool rising : {true, false}) {
            for (const float level : {0.0F, 0.5F, 0.05F, -0.5F}) {
                SCOPED_TRACE(testing::Message() << value << " at level " << level << (rising ? " rising" : " falling"));
                const auto pairs = Block([&](std::int32_t) { return value; }, true);
                const TriggerResult result =
                    FindTriggerFrame(pairs.data(), SampleCount(pairs), {true, rising, 1.0F, level});
                EXPECT_FALSE(result.triggered);
                EXPECT_EQ(result.startFrame, Frames / 2 - 2);
            }
        }
    }
}

TEST(ScopeTrigger, FreeRunFrame_IsTwoFramesBeforeTheMiddle_NeverNegative)
{
    struct Row {
        std::int32_t sampleCount;
        std::int32_t frame;
    };
    for (const Row row : {Row{2048, 510}, Row{2600, 648}, Row{4896, 1222}, Row{8, 0}, Row{4, 0}, Row{0, 0}}) {
        SCOPED_TRACE(row.sampleCount);
        EXPECT_EQ(FreeRunFrame(row.sampleCount), row.frame);
    }
}

// Hand-made rising blocks (level 0); each runs falling too, mirrored.
TEST(ScopeTrigger, InWindowSample_StillTriggersWhereItDid_AndTheEarlierOfTheTwoWins)
{
    struct Case {
        const char* what;
        std::vector<float> values; // the block's start, then 0.9 to its end
        std::int32_t startFrame;
    };
    const Case cases[] = {
        // Never at or below the level, so no crossing: only the window sees it.
        {"window only, from above", {0.5F, 0.3F, 0.05F, 0.2F}, 2},
        {"window before a crossing", {0.5F, 0.05F, 0.06F, -0.5F, 0.5F}, 1},
        {"crossing before a window", {-0.5F, 0.5F, 0.05F, 0.06F}, 1},
        // A slow edge: the first sample above the level is in the window,
        // and the crossing before it names the same frame.
        {"slow edge", {-0.09F, -0.06F, -0.03F, 0.0F, 0.03F, 0.06F}, 4},
        {"at the level, then above", {-0.2F, 0.0F, 0.0F, 0.5F}, 3},
        {"window top is outside", {0.5F, 0.1F, 0.2F, 0.095F, 0.2F}, 3},
        {"in the window but not rising", {0.5F, 0.05F, 0.04F, 0.03F, 0.08F}, 3},
    };
    for (const Case& c : cases) {
        for (const bool rising : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (rising ? ", rising" : ", falling"));
            const float sign = rising ? 1.0F : -1.0F;
            const auto pairs = Block(
                [&](std::int32_t n) {
                    const auto at = static_cast<std::size_t>(n);
                    return sign * (at < c.values.size() ? c.values[at] : 0.9F);
                },
                true, 64);
            const TriggerResult result =
                FindTriggerFrame(pairs.data(), SampleCount(pairs), {true, rising, 1.0F, 0.0F});
            EXPECT_TRUE(result.triggered);
            EXPECT_EQ(result.startFrame, c.startFrame);
        }
    }
}

// The search covers the first half of the frames: the last pair it reads is
// frames / 2 - 2 and frames / 2 - 1.
TEST(ScopeTrigger, Search_EndsWithTheFirstHalfOfTheBlock)
{
    constexpr std::int32_t frames = 64;
    struct Case {
        std::int32_t stepFrame; // the first frame above the level
        bool triggered;
        std::int32_t startFrame;
    };
    for (const Case c : {Case{frames / 2 - 1, true, frames / 2 - 1}, Case{frames / 2, false, frames / 2 - 2}}) {
        SCOPED_TRACE(c.stepFrame);
        const auto pairs = Block([&](std::int32_t n) { return n < c.stepFrame ? -1.0 : 1.0; }, true, frames);
        const TriggerResult result = FindTriggerFrame(pairs.data(), frames * 2, {true, true, 1.0F, 0.0F});
        EXPECT_EQ(result.triggered, c.triggered);
        EXPECT_EQ(result.startFrame, c.startFrame);
        // Half the frames drawn from there stay inside the block.
        EXPECT_LE(result.startFrame + frames / 2, frames);
    }
}

// The level is in divisions: a sample's value times the channel's scale.
TEST(ScopeTrigger, Level_IsComparedInDivisionsOfTheTriggerChannel)
{
    const auto pairs = Block([](std::int32_t n) { return n < 20 ? 0.0 : (n < 40 ? 0.1 : 0.3); }, false, 128);
    struct Case {
        float scale;
        float level;
        std::int32_t startFrame;
    };
    // 0.1 and 0.3 of full scale are 1 and 3 divisions at scale 10.
    for (const Case c : {Case{10.0F, 0.5F, 20}, Case{10.0F, 2.0F, 40}, Case{1.0F, 0.2F, 40}}) {
        SCOPED_TRACE(testing::Message() << c.scale << " / " << c.level);
        const TriggerResult result = FindTriggerFrame(pairs.data(), SampleCount(pairs), {false, true, c.scale, c.level});
        EXPECT_TRUE(result.triggered);
        EXPECT_EQ(result.startFrame, c.startFrame);
    }
    // The right channel, constant, is not searched.
    const TriggerResult onCh1 = FindTriggerFrame(pairs.data(), SampleCount(pairs), {true, true, 10.0F, 5.0F});
    EXPECT_FALSE(onCh1.triggered);
}

TEST(ScopeTrigger, Setup_TakesSourceSlopeAndTheSourcesVoltsPerDivision)
{
    struct Case {
        bool onCh1;
        bool rising;
        std::int16_t voltsDiv1;
        std::int16_t voltsDiv2;
        float voltsPerDiv; // of the source
    };
    const Case cases[] = {
        {true, true, 10, 13, 0.1F},
        {false, false, 10, 13, 1.0F},
        {true, false, -32768, 1, 0.0001F},
        {false, true, 1, 32767, 2.0F},
    };
    const float voltScale = 0.402F;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.voltsDiv1 << " / " << c.voltsDiv2);
        ScopeSettings settings;
        settings.TriggerOnCh1 = c.onCh1;
        settings.TriggerRising = c.rising;
        settings.VoltsDiv1 = c.voltsDiv1;
        settings.VoltsDiv2 = c.voltsDiv2;
        const TriggerSetup setup = MakeTriggerSetup(settings, voltScale, -0.25F);
        EXPECT_EQ(setup.onCh1, c.onCh1);
        EXPECT_EQ(setup.rising, c.rising);
        EXPECT_FLOAT_EQ(setup.scale, voltScale / c.voltsPerDiv);
        EXPECT_EQ(setup.level, -0.25F);
    }
}

} // namespace
