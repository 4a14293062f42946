/*
 * Loads a two-point correction file as input correction and checks what SpectrumCorrection takes
 * off the level of each bin. Update combines the loaded corrections with a sample rate and an FFT
 * size, so the tests call it again after changing one of these and before reading Corrected,
 * LeftApplies or RightApplies.
 */
#include "analyser/SpectrumCorrection.h"
#include "analyser/SpectrumLevels.h"
#include "tests/correction/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

class SpectrumCorrectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        // 0 dB at 100 Hz rising to 20 dB at 10 kHz.
        std::ofstream(dir / "in.txt") << "100 0\n10000 20\n";
        // The unnamed stream above is closed at the end of its statement, so the text is in the
        // file before Load reads it.
        corrections.Load(CorrectionSide::Input, (dir / "in.txt").string());
    }
    TempDir temp;
    const std::filesystem::path dir = temp.path;
    Corrections corrections;
};

TEST_F(SpectrumCorrectionTest, TakesTheFilesValueAtEachBinsFrequency_OffTheChannelsItAppliesTo)
{
    SpectrumCorrection correction;
    correction.Update(corrections, 44100, 1024);
    EXPECT_TRUE(correction.RightApplies());
    EXPECT_FALSE(correction.LeftApplies());
    for (const int bin : {0, 1, 2, 23, 100, 232, 400, 511}) {
        const double f = BinFrequency(bin, 44100, 1024);
        // Linear over the logarithm of frequency, 10 dB per decade, and constant beyond both end
        // points. Bin 23 lies at about 990.5 Hz, where the value is 9.96 dB, so -50 becomes
        // -59.96.
        const double value = f <= 100 ? 0.0 : f >= 10000 ? 20.0 : 10.0 * std::log10(f / 100.0);
        EXPECT_NEAR(correction.Corrected(-50.0F, bin), -50.0 - value, 1e-4) << f << " Hz";
    }
    // A level at the floor stays there, although this bin's correction is about 16.3 dB.
    EXPECT_EQ(correction.Corrected(FloorLevelDb, 100), FloorLevelDb);

    corrections.SetInputChannels(CorrectionChannels::Both);
    correction.Update(corrections, 44100, 1024);
    EXPECT_TRUE(correction.LeftApplies());
}

TEST_F(SpectrumCorrectionTest, FollowsRateSizeAndSwitch)
{
    SpectrumCorrection correction;
    correction.Update(corrections, 44100, 1024);
    const float at44 = correction.Corrected(0.0F, 100);
    correction.Update(corrections, 8000, 1024);
    EXPECT_NE(correction.Corrected(0.0F, 100), at44);
    correction.Update(corrections, 8000, 512);
    EXPECT_EQ(correction.Corrected(0.0F, 300), 0.0F); // beyond the 256 bins: untouched
    corrections.SetActive(CorrectionSide::Input, false);
    correction.Update(corrections, 8000, 512);
    EXPECT_FALSE(correction.RightApplies());
    EXPECT_FALSE(correction.LeftApplies());
}

} // namespace
