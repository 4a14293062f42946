// The analyser's block run alone, without a page or a sound device: blocks
// of known tones go in, levels, peaks and readings come out. This program
// replaces the global allocator to count.
#include "analyser/SpectrumRun.h"
#include "CountingAllocator.h"

#include "analyser/SpectrumLevels.h"
#include "correction/Corrections.h"
#include "dsp/Spectrum.h"
#include "tests/correction/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

constexpr std::int32_t Points = 1024;
constexpr std::int32_t RateHz = 44100;
constexpr int ToneBin = 32; // 32 * 44100 / 1024 = 1378 Hz, centred on its bin
// A full-scale sine centred on a bin: magnitude 0.25 (van Hann), so
// ln(0.25) * 8.722 + 9.1 dB.
const float FullScaleOnBinDb = MagnitudeToLevel(0.25f, 8.722f, 9.1f);

// frames pairs: a sine of leftAmplitude on the left and rightAmplitude on
// the right, both centred on ToneBin at Points, plus a second harmonic of
// harmonicRatio times the fundamental's amplitude.
std::vector<SamplePair> Tone(double leftAmplitude, double rightAmplitude, std::int32_t frames = Points,
                             double harmonicRatio = 0.0)
{
    std::vector<SamplePair> pairs(static_cast<std::size_t>(frames));
    for (std::size_t n = 0; n < pairs.size(); ++n) {
        const double phase = 2.0 * std::numbers::pi * ToneBin * static_cast<double>(n) / Points;
        const double wave = std::sin(phase) + harmonicRatio * std::sin(2.0 * phase);
        pairs[n].Left = static_cast<float>(leftAmplitude * wave);
        pairs[n].Right = static_cast<float>(rightAmplitude * wave);
    }
    return pairs;
}

class SpectrumRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        settings.FFTPoints = Points;
        settings.SampleRate = RateHz;
        BuildWindow(settings.WindowType, Points);
        run.Restart(settings);
    }
    // The run's level of bin on channel c.
    float Level(int c, int bin) const { return run.Levels(c)[static_cast<std::size_t>(bin)]; }

    AnalyserSettings settings;
    SpectrumRun run;
};

TEST_F(SpectrumRunTest, EachChannelShowsItsOwnInput_AndSilenceIsTheFloor)
{
    ASSERT_TRUE(run.AddBlock(Tone(1.0, 0.0), settings));
    EXPECT_EQ(run.Bins(), Points / 2);
    ASSERT_EQ(run.Levels(0).size(), static_cast<std::size_t>(Points / 2));
    EXPECT_NEAR(Level(0, ToneBin), FullScaleOnBinDb, 0.01);
    EXPECT_LT(Level(0, ToneBin + 8), FullScaleOnBinDb - 60) << "van Hann leaks no further";
    const auto& right = run.Levels(1);
    EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](float l) { return l == FloorLevelDb; }));
}

TEST_F(SpectrumRunTest, AChannelNotMeasuredIsTheFloorThroughout_AndHasNoReading)
{
    settings.LeftOn = false;
    settings.ThdShow = true;
    run.Restart(settings);
    ASSERT_TRUE(run.AddBlock(Tone(1.0, 0.5), settings));
    EXPECT_FALSE(run.Measured(0));
    EXPECT_TRUE(run.Measured(1));
    const auto& left = run.Levels(0);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float l) { return l == FloorLevelDb; }));
    EXPECT_FALSE(run.Distortion(0).has_value());
    ASSERT_TRUE(run.Distortion(1).has_value());
    EXPECT_TRUE(run.Distortion(1)->Found);
}

TEST_F(SpectrumRunTest, ABlockCutShort_ChangesNothing)
{
    settings.Average = 1; // 4 blocks
    run.Restart(settings);
    ASSERT_TRUE(run.AddBlock(Tone(1.0, 1.0), settings));
    const std::vector<float> before = run.Levels(0);
    EXPECT_FALSE(run.AddBlock(Tone(0.01, 0.01, Points - 1), settings));
    EXPECT_FALSE(run.AddBlock({}, settings));
    EXPECT_EQ(run.Levels(0), before);
    EXPECT_EQ(run.Averaging().BlocksIn(), 1);
}

TEST_F(SpectrumRunTest, ASizeOtherThanTheRestartsRestartsTheAveraging_AndReadsOnlyItsPoints)
{
    settings.Average = 2; // 16 blocks
    settings.PeakHold = true;
    run.Restart(settings);
    ASSERT_TRUE(run.AddBlock(Tone(1.0, 1.0), settings));
    ASSERT_TRUE(run.AddBlock(Tone(1.0, 1.0), settings));

    settings.FFTPoints = Points / 2;
    BuildWindow(settings.WindowType, settings.FFTPoints);
    // A longer block than the size: the first FFTPoints pairs count.
    ASSERT_TRUE(run.AddBlock(Tone(1.0, 1.0, Points), settings));
    EXPECT_EQ(run.Bins(), Points / 4);
    EXPECT_EQ(run.Averaging().Bins(), Points / 4);
    EXPECT_EQ(run.Averaging().BlocksIn(), 1);
    EXPECT_EQ(run.Levels(1).size(), static_cast<std::size_t>(Points / 4));
    EXPECT_EQ(run.PeakLevels(1).size(), static_cast<std::size_t>(Points / 4));
    // The tone's bin at half the size.
    EXPECT_NEAR(Level(1, ToneBin / 2), FullScaleOnBinDb, 0.01);
}

// The levels are of the averaged power; the peaks of what was shown.
struct AveragingCase {
    const char* name;
    int average;
    double secondBlockDb; // expected level of the tone's bin after a loud and a silent block
};

TEST_F(SpectrumRunTest, LevelsFollowTheAverage_AndPeaksKeepTheLoudestShown)
{
    const AveragingCase cases[] = {
        // Off: the silent block alone, magnitude 0.
        {"off", AverageOff, FloorLevelDb},
        // Mean power of 0.25^2 and 0: half the power, 10 log 2 dB down on
        // the level scale of 8.722 per natural-log unit.
        {"4", 1, FullScaleOnBinDb - 8.722 * std::log(std::sqrt(2.0))},
        {"exp.", AverageExponential, FullScaleOnBinDb - 8.722 * std::log(1.0 / std::sqrt(1.0 - ExponentialWeight))},
    };
    for (const AveragingCase& c : cases) {
        SCOPED_TRACE(c.name);
        settings.Average = c.average;
        settings.PeakHold = true;
        run.Restart(settings);
        ASSERT_TRUE(run.AddBlock(Tone(1.0, 1.0), settings));
        ASSERT_TRUE(run.AddBlock(Tone(0.0, 0.0), settings));
        EXPECT_NEAR(Level(0, ToneBin), c.secondBlockDb, 0.01);
        EXPECT_NEAR(run.PeakLevels(0)[ToneBin], FullScaleOnBinDb, 0.01);
        EXPECT_NEAR(run.PeakLevels(1)[ToneBin], FullScaleOnBinDb, 0.01);
    }
    settings.PeakHold = false;
    run.Restart(settings);
    ASSERT_TRUE(run.AddBlock(Tone(1.0, 1.0), settings));
    EXPECT_TRUE(run.PeakLevels(0).empty());
}

TEST_F(SpectrumRunTest, DistortionReadsTheBlockAlone_OrEveryBlockSinceTheRestartWithAveraging)
{
    settings.ThdShow = true;
    run.Restart(settings);
    ASSERT_TRUE(run.AddBlock(Tone(0.5, 0.5, Points, 0.01), settings));
    ASSERT_TRUE(run.Distortion(0).has_value());
    EXPECT_TRUE(run.Distortion(0)->Found);
    EXPECT_NEAR(RatioPercent(ThdRatio(*run.Distortion(0))), 1.0, 0.05);
    ASSERT_TRUE(run.AddBlock(Tone(0.0, 0.0), settings));
    EXPECT_FALSE(run.Distortion(0)->Found) << "the silent block alone has no fundamental";

    settings.Average = 2;
    run.Restart(settings);
    ASSERT_TRUE(run.AddBlock(Tone(0.5, 0.5, Points, 0.01), settings));
    ASSERT_TRUE(run.AddBlock(Tone(0.0, 0.0), settings));
    ASSERT_TRUE(run.Distortion(1).has_value());
    EXPECT_TRUE(run.Distortion(1)->Found);
    EXPECT_EQ(run.Distortion(1)->Blocks, 2);

    settings.ThdShow = false;
    run.PrepareDistortion(settings);
    ASSERT_TRUE(run.AddBlock(Tone(0.5, 0.5), settings));
    EXPECT_FALSE(run.Distortion(0).has_value());
}

TEST_F(SpectrumRunTest, TheInputCorrectionComesOffTheChannelsItAppliesTo_TheFloorStays)
{
    TempDir temp;
    const auto file = temp.path / "in.txt";
    std::ofstream(file) << "10 6\n30000 6\n"; // 6 dB everywhere
    Corrections corrections;
    corrections.Load(CorrectionSide::Input, file.string());
    ASSERT_TRUE(corrections.Applies(CorrectionSide::Input));
    run.SetCorrections(&corrections);

    ASSERT_TRUE(run.AddBlock(Tone(1.0, 1.0), settings));
    EXPECT_NEAR(Level(1, ToneBin), FullScaleOnBinDb - 6.0, 0.01);
    EXPECT_NEAR(Level(0, ToneBin), FullScaleOnBinDb, 0.01) << "the right input's correction alone";

    corrections.SetInputChannels(CorrectionChannels::Both);
    settings.RightOn = false;
    ASSERT_TRUE(run.AddBlock(Tone(1.0, 1.0), settings));
    EXPECT_NEAR(Level(0, ToneBin), FullScaleOnBinDb - 6.0, 0.01);
    EXPECT_EQ(Level(1, ToneBin), FloorLevelDb);
}

TEST_F(SpectrumRunTest, ABlockAllocatesNothing_OnceTheSizeIsSet)
{
    settings.Average = 3;
    settings.PeakHold = true;
    settings.ThdShow = true;
    run.Restart(settings);
    const std::vector<SamplePair> block = Tone(0.5, 0.25, Points, 0.01);
    ASSERT_TRUE(run.AddBlock(block, settings));
    AllocationCounter counter;
    counter.Resume();
    for (int i = 0; i < 8; ++i)
        run.AddBlock(block, settings);
    run.Restart(settings);
    run.AddBlock(block, settings);
    counter.Pause();
    EXPECT_EQ(counter.Count(), 0);
}

} // namespace
