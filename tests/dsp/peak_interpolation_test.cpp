#include "dsp/PeakInterpolation.h"
#include "dsp/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

const double DbPerNeper = 20.0 / std::numbers::ln10;

// The analyser's levels of a sine through the window and transform it uses.
std::vector<float> SineLevels(int window, int points, double bins, double phase, double amplitude = 0.5)
{
    BuildWindow(window, points);
    std::vector<float> data(static_cast<std::size_t>(points));
    for (int n = 0; n < points; ++n)
        data[static_cast<std::size_t>(n)] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * bins * n / points + phase));
    EXPECT_EQ(ComputeSpectrum(data.data(), points), SpectrumOk);
    std::vector<float> levels(static_cast<std::size_t>(points / 2));
    for (std::size_t k = 0; k < levels.size(); ++k)
        levels[k] = static_cast<float>(DbPerNeper * std::log(std::max(data[k], 1e-30F)));
    return levels;
}

int HighestBin(const std::vector<float>& levels)
{
    return static_cast<int>(std::max_element(levels.begin(), levels.end()) - levels.begin());
}

// Tones between bins across the band, from near 0 Hz to near half the
// rate, at several phases (the mirror image's leakage depends on it), and
// the 1 kHz of a 44.1 kHz block.
struct ToneCase {
    int points;
    double bins;
};
const ToneCase Tones[] = {
    {512, 8.5},   {512, 11.61},  {512, 37.25}, {512, 100.93}, {512, 247.7},
    {4096, 8.01}, {4096, 92.88}, {4096, 92.5}, {4096, 511.2}, {4096, 2039.6},
};
const double Phases[] = {0.0, 0.9, 2.3, 4.0};

class PeakInterpolationWindow : public testing::TestWithParam<int> {};

// 0.01 bin and 0.05 dB are what the marker promises; the level is the one
// the same sine shows exactly on a bin.
TEST_P(PeakInterpolationWindow, ReadsSineBetweenBinsWithinHundredthBinAndTwentiethDb_UnderEveryWindow)
{
    const int window = GetParam();
    double worstBins = 0.0;
    double worstDb = 0.0;
    for (const ToneCase& tone : Tones) {
        const double onBinLevel =
            SineLevels(window, tone.points, 64.0, 0.4)[64];
        for (const double phase : Phases) {
            const std::vector<float> levels = SineLevels(window, tone.points, tone.bins, phase);
            const int peak = HighestBin(levels);
            const SpectrumPeak read = InterpolateSpectrumPeak(window, tone.points, DbPerNeper, levels.data(),
                                                              static_cast<int>(levels.size()), peak);
            const double binsOff = std::abs(peak + read.offsetBins - tone.bins);
            const double dbOff = std::abs(read.level - onBinLevel);
            EXPECT_LT(binsOff, 0.01) << WindowCaptions[static_cast<std::size_t>(window)] << " at " << tone.bins
                                     << " of " << tone.points << ", phase " << phase;
            EXPECT_LT(dbOff, 0.05) << WindowCaptions[static_cast<std::size_t>(window)] << " at " << tone.bins
                                   << " of " << tone.points << ", phase " << phase;
            worstBins = std::max(worstBins, binsOff);
            worstDb = std::max(worstDb, dbOff);
        }
    }
    RecordProperty("worst_bins", std::to_string(worstBins));
    RecordProperty("worst_db", std::to_string(worstDb));
}

INSTANTIATE_TEST_SUITE_P(AllWindows, PeakInterpolationWindow, testing::Range(0, WindowTypeCount),
                         [](const testing::TestParamInfo<int>& info) { return "Window" + std::to_string(info.param); });

// The known scalloping losses at half a bin: 3.92 dB under the rectangle,
// 1.42 dB under van Hann, 1.75 dB under Hamming.
TEST(WindowBinResponse, GivesKnownLossAtHalfBin_ForRectangleHannAndHamming)
{
    const struct {
        int window;
        double lossDb;
    } cases[] = {{0, 3.92}, {2, 1.42}, {1, 1.75}};
    for (const auto& c : cases)
        EXPECT_NEAR(-20.0 * std::log10(WindowBinResponse(c.window, 4096, 0.5)), c.lossDb, 0.01) << c.window;
    EXPECT_DOUBLE_EQ(WindowBinResponse(2, 4096, 0.0), 1.0);
    EXPECT_NEAR(WindowBinResponse(0, 4096, 1.0), 0.0, 1e-12);
    EXPECT_EQ(WindowBinResponse(2, 1, 0.5), 0.0);
}

TEST(InterpolateSpectrumPeak, ScalesWithLevelUnits_WhenLevelsAreNotDb)
{
    // The analyser's level factor may be calibrated: the levels then count
    // in other units, and the correction scales with them.
    const std::vector<float> db = SineLevels(2, 1024, 40.3, 1.0);
    std::vector<float> scaled(db.size());
    for (std::size_t k = 0; k < db.size(); ++k)
        scaled[k] = db[k] * 0.5F + 3.0F;
    const int peak = HighestBin(db);
    const SpectrumPeak inDb = InterpolateSpectrumPeak(2, 1024, DbPerNeper, db.data(), static_cast<int>(db.size()), peak);
    const SpectrumPeak inHalves =
        InterpolateSpectrumPeak(2, 1024, DbPerNeper * 0.5, scaled.data(), static_cast<int>(scaled.size()), peak);
    EXPECT_NEAR(inHalves.offsetBins, inDb.offsetBins, 1e-6);
    EXPECT_NEAR(inHalves.level, inDb.level * 0.5 + 3.0, 1e-4);
}

TEST(InterpolateSpectrumPeak, GivesTheBinItself_WhenNoPeakCanBeInterpolated)
{
    const std::vector<float> levels = {-40.0F, -20.0F, -30.0F, -10.0F, -50.0F};
    const struct {
        int peak;
        const char* why;
    } cases[] = {{0, "first bin"}, {4, "last bin"}, {2, "a neighbour higher"}};
    for (const auto& c : cases) {
        const SpectrumPeak read = InterpolateSpectrumPeak(2, 1024, DbPerNeper, levels.data(), 5, c.peak);
        EXPECT_EQ(read.offsetBins, 0.0) << c.why;
        EXPECT_EQ(read.level, levels[static_cast<std::size_t>(c.peak)]) << c.why;
    }
    const std::vector<float> notFinite = {-40.0F, std::nanf(""), -20.0F, -30.0F, -50.0F};
    EXPECT_EQ(InterpolateSpectrumPeak(2, 1024, DbPerNeper, notFinite.data(), 5, 2).offsetBins, 0.0);
    EXPECT_EQ(InterpolateSpectrumPeak(2, 1024, DbPerNeper, levels.data(), 5, 7).level, 0.0);
}

} // namespace
