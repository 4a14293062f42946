// A span's latency estimate from its readings, without a server: which kind
// of reading it trusts, and that it takes their median.
#include "platform/alsa/LatencyReadings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct EstimateCase {
    std::string name;
    std::vector<double> positions;
    std::vector<double> delays;
    unsigned long playbackPeriodFrames;
    std::int64_t expected;
};

class LatencyEstimate : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(LatencyEstimate, Estimate_TakesTheTrustedReadingsMedian)
{
    const EstimateCase& c = GetParam();
    LatencyReadings readings;
    for (std::size_t i = 0; i < c.positions.size(); ++i)
        readings.add(c.positions[i], c.delays[i]);
    EXPECT_EQ(readings.estimate(c.playbackPeriodFrames), c.expected);
}

// Positions within two periods (960 frames at 480) of each other moved with
// the frames; a spread wider than that means a playback position that stood
// still while the server took the output ahead.
INSTANTIATE_TEST_SUITE_P(
    Readings, LatencyEstimate,
    ::testing::Values(
        EstimateCase{"Positions_WhenTheyHoldStill", {240, 250, 245, 260, 230}, {900, 100, 500, 700, 300}, 480, 245},
        EstimateCase{"Positions_WhenTheirSpreadIsTwoPeriodsExactly", {0, 960, 500}, {7, 8, 9}, 480, 500},
        EstimateCase{"Delays_WhenThePositionsWander", {0, 961, 500}, {470, 440, 455}, 480, 455},
        EstimateCase{"Delays_RoundedToTheNearestFrame", {0, 5000, 2000}, {100.4, 99.6, 99.7}, 480, 100},
        EstimateCase{"Positions_FromOneReading", {123.5}, {0}, 480, 124}),
    [](const auto& info) { return info.param.name; });

TEST(LatencyReadings, Add_KeepsTheFirstReadings_WhenFull)
{
    LatencyReadings readings;
    for (std::size_t i = 0; i < LatencyReadings::Readings; ++i) {
        EXPECT_FALSE(readings.full());
        readings.add(100.0, 0.0);
    }
    EXPECT_TRUE(readings.full());
    // Readings past the room would have moved the median to 5000.
    for (std::size_t i = 0; i < LatencyReadings::Readings; ++i)
        readings.add(5000.0, 0.0);
    EXPECT_EQ(readings.count(), LatencyReadings::Readings);
    EXPECT_EQ(readings.estimate(480), 100);
}

} // namespace
