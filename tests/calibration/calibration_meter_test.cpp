// The calibration meter's arithmetic and text, without the dialog.
#include "calibration/CalibrationMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

TEST(MeterText, ShowsTheLevel_OrTheClippedSamples)
{
    EXPECT_EQ(MeterText(95.3, 0), QStringLiteral("95.3%"));
    EXPECT_EQ(MeterText(5.04, 0), QStringLiteral(" 5.0%"));
    EXPECT_EQ(MeterText(101.86, 0), QStringLiteral("101.9%"));
    EXPECT_EQ(MeterText(95.3, 7), QStringLiteral("over 7"));
    EXPECT_EQ(MeterText(0.0, 1), QStringLiteral("over 1"));
}

TEST(MeterLevel, SumsBothChannelsOverFifty)
{
    // A full-scale sine on the left over whole periods, silence on the right.
    constexpr int Frames = 8000;
    constexpr int Period = 80;
    std::vector<SamplePair> pairs(Frames);
    double expected = 0.0;
    for (int i = 0; i < Frames; ++i) {
        pairs[static_cast<std::size_t>(i)] = {0.0F, static_cast<float>(std::sin(2.0 * std::numbers::pi * i / Period))};
        expected += std::fabs(pairs[static_cast<std::size_t>(i)].Left);
    }
    EXPECT_NEAR(MeterLevel(pairs.data(), 2 * Frames), expected / 50.0, 1e-6);
    // About 101.9: the mean of |sin| is 2 / pi, here within the 0.06 % an
    // 80-point sampling of the period takes off.
    EXPECT_NEAR(MeterLevel(pairs.data(), 2 * Frames), Frames * 2.0 / std::numbers::pi / 50.0, 0.07);

    // Both channels count, with their magnitudes.
    std::vector<SamplePair> constant(100, SamplePair{-0.5F, 0.25F});
    EXPECT_NEAR(MeterLevel(constant.data(), 200), 100 * 0.75 / 50.0, 1e-9);
}

} // namespace
