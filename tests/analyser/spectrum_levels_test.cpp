// The analyser's arithmetic: levels from magnitudes, bin frequencies, the
// run's frequency range and the radio-group tables.
#include "analyser/SpectrumLevels.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Pins four independent sets of pure functions to hand-worked numbers, with no shared state, so
// the tests may run in any order. Levels are compared within tolerances, while floors, range
// bounds and table items must match exactly.
TEST(MagnitudeToLevel, FollowsNaturalLogWithFactorAndOffset)
{
    struct Case {
        float magnitude;
        float expectedDb;
    };
    // ln(0.25) * 8.722 = -12.0913, plus 9.1 gives -2.9913; at magnitude 1 the logarithm is 0 and
    // only the offset remains.
    for (const Case c : {Case{1.0f, 9.1f}, Case{0.25f, -2.9913f}, Case{std::exp(1.0f), 17.822f},
                         Case{0.0625f, -15.0826f}, Case{1e-6f, -111.399f}}) {
        // 0.001 dB: the expected values are given to four or five places.
        EXPECT_NEAR(MagnitudeToLevel(c.magnitude, 8.722f, 9.1f), c.expectedDb, 0.001)
            << c.magnitude;
    }
}

TEST(MagnitudeToLevel, GivesFloor_ForZeroAndForWhatAFaultLeaves)
{
    EXPECT_EQ(MagnitudeToLevel(0.0f, 8.722f, 9.1f), -192.0f);
    EXPECT_EQ(MagnitudeToLevel(-0.0f, 8.722f, 9.1f), -192.0f);
    // NaN compares false with everything, so a plain "<= 0" test would let it through to the
    // logarithm.
    EXPECT_EQ(MagnitudeToLevel(std::numeric_limits<float>::quiet_NaN(), 8.722f, 9.1f), -192.0f);
    EXPECT_EQ(MagnitudeToLevel(-1.0f, 8.722f, 9.1f), -192.0f);
}

TEST(MagnitudeToLevel, UsesTheCalibrationGiven)
{
    // A factor of 20 / ln(10) turns the natural logarithm into the usual 20 log10.
    EXPECT_NEAR(MagnitudeToLevel(10.0f, 20.0f / std::log(10.0f), 0.0f), 20.0f, 1e-4);
    EXPECT_NEAR(MagnitudeToLevel(1.0f, 8.722f, -7.22f), -7.22f, 1e-6);
}

TEST(BinFrequency, HalfRateIsAnIntegerDivision)
{
    EXPECT_FLOAT_EQ(BinFrequency(511, 44100, 1024), 22050.0f * 511 / 512);
    EXPECT_FLOAT_EQ(BinFrequency(1, 44100, 1024), 22050.0f / 512);
    EXPECT_FLOAT_EQ(BinFrequency(0, 44100, 1024), 0.0f);
    // 11025 / 2 drops to 5512 before scaling; 5512.5 would fail here.
    EXPECT_FLOAT_EQ(BinFrequency(255, 11025, 512), 5512.0f * 255 / 256);
    EXPECT_FLOAT_EQ(BinFrequency(2047, 48000, 4096), 24000.0f * 2047 / 2048);
    // One point halves to 0 bins, which must yield 0 Hz, not a division by zero.
    EXPECT_FLOAT_EQ(BinFrequency(3, 8000, 1), 0.0f);
}

TEST(RunFrequencyRange, IsTwiceTheBinWidthDividedDown_AtLeastOne)
{
    struct Case {
        std::int32_t rate;
        std::int32_t points;
        std::int32_t lower;
        std::int32_t upper;
    };
    // The lower bounds fit truncation at each step: 44100 / 1024 = 43, 43 / 4 = 10, doubled 20.
    // For 8000 / 4096 that gives 0, raised to 1.
    for (const Case c : {Case{44100, 1024, 20, 22050}, Case{8000, 4096, 1, 4000},
                         Case{48000, 512, 46, 24000}, Case{11025, 512, 10, 5512},
                         Case{32000, 2048, 6, 16000}, Case{22050, 4096, 2, 11025}}) {
        const FrequencyRange range = RunFrequencyRange(c.rate, c.points);
        EXPECT_EQ(range.lowerHz, c.lower) << c.rate << "/" << c.points;
        EXPECT_EQ(range.upperHz, c.upper) << c.rate << "/" << c.points;
    }
}

TEST(GroupTables, MapRatesAndSizesToItems)
{
    EXPECT_EQ(SampleRateItem(8000), 0);
    EXPECT_EQ(SampleRateItem(44100), 4);
    EXPECT_EQ(SampleRateItem(48000), 5);
    // An unlisted rate selects no item, whereas an unlisted size falls back to item 1, 1024
    // points.
    EXPECT_EQ(SampleRateItem(96000), -1);
    EXPECT_EQ(FFTPointsItem(512), 0);
    EXPECT_EQ(FFTPointsItem(4096), 3);
    EXPECT_EQ(FFTPointsItem(3000), 1);
    EXPECT_EQ(FFTPointsItem(8192), 4);
    EXPECT_EQ(FFTPointsItem(65536), 7);
    EXPECT_EQ(FFTPointsItem(131072), 1);
    EXPECT_EQ(FFTPointsItem(6144), 1);
    EXPECT_EQ(ItemFFTPoints(2), 2048);
    EXPECT_EQ(ItemFFTPoints(-1), 1024);
    EXPECT_EQ(ItemFFTPoints(4), 8192);
    EXPECT_EQ(ItemFFTPoints(7), 65536);
    // Items 0 to 7 stand for 512 doubled item times; an item outside them gives 1024.
    EXPECT_EQ(ItemFFTPoints(8), 1024);
}

} // namespace
