#include "dsp/distortion/DistortionReadout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

struct ToneCase {
    int points;
    double rateHz;
    double fractionOfBin; // where between two bins the fundamental lies
};

struct Harmonic {
    int order;
    double dBc;
};

// Harmonics 2, 3 and 5 at -40, -80 and -100 dBc.
const Harmonic TestHarmonics[] = {{2, -40.0}, {3, -80.0}, {5, -100.0}};
constexpr double FundamentalAmplitude = 0.5;
// Noise per bin far enough below the -40 dBc harmonic that its cross term
// moves that harmonic by much less than 0.1 dB even at 512 points; and a
// level where the noise is a tenth of THD+N.
constexpr double QuietNoiseDbc = -70.0;
constexpr double LoudNoiseDbc = -50.0;

struct TestBlock {
    std::vector<float> samples;
    double fundamentalBin = 0;
    // Of what was actually added: the noise, and harmonics and noise together
    // (with their cross terms, which at a poor signal-to-noise ratio move a
    // harmonic's reading).
    double noiseMeanSquare = 0;
    double restMeanSquare = 0;
};

double Power(double dB)
{
    return std::pow(10.0, dB / 10.0);
}

TestBlock MakeBlock(const ToneCase& c, double noiseDbc, unsigned seed)
{
    TestBlock block;
    // About 4.3 % of the rate, off the bin grid by the case's fraction.
    block.fundamentalBin = std::floor(0.043 * c.points) + c.fractionOfBin;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    const double fundamentalMeanSquare = FundamentalAmplitude * FundamentalAmplitude / 2;
    std::normal_distribution<double> noise(0.0, std::sqrt(fundamentalMeanSquare * Power(noiseDbc)));
    std::vector<double> phases = {phase(random)};
    for (std::size_t i = 0; i < std::size(TestHarmonics); ++i)
        phases.push_back(phase(random));
    block.samples.resize(static_cast<std::size_t>(c.points));
    double noiseSum = 0;
    double restSum = 0;
    for (int n = 0; n < c.points; ++n) {
        const double w = 2.0 * std::numbers::pi * block.fundamentalBin * n / c.points;
        double rest = noise(random);
        noiseSum += rest * rest;
        for (std::size_t i = 0; i < std::size(TestHarmonics); ++i)
            rest += FundamentalAmplitude * std::pow(10.0, TestHarmonics[i].dBc / 20.0)
                    * std::cos(TestHarmonics[i].order * w + phases[i + 1]);
        restSum += rest * rest;
        block.samples[static_cast<std::size_t>(n)] =
            static_cast<float>(FundamentalAmplitude * std::cos(w + phases[0]) + rest);
    }
    block.noiseMeanSquare = noiseSum / c.points;
    block.restMeanSquare = restSum / c.points;
    return block;
}

constexpr double FundamentalMeanSquare = FundamentalAmplitude * FundamentalAmplitude / 2;

// What THD+N must read: harmonics and noise as added, less the noise's share
// outside the band (white, so its share of the half spectrum).
double ThdnPutIn(const ToneCase& c, const TestBlock& block)
{
    const double top = std::min(NoiseBandHighHz, c.rateHz / 2);
    const double outside = 1.0 - (top - NoiseBandLowHz) / (c.rateHz / 2);
    return (block.restMeanSquare - block.noiseMeanSquare * outside) / FundamentalMeanSquare;
}

// The frequency to 0.01 bin and THD+N to 0.2 dB of what was put in,
// wherever the tone falls.
void ExpectFrequencyAndThdn(const ToneCase& c, const TestBlock& block, const DistortionReading& r)
{
    ASSERT_TRUE(r.Found);
    EXPECT_NEAR(r.FundamentalHz / (c.rateHz / c.points), block.fundamentalBin, 0.01);
    EXPECT_NEAR(FundamentalLevelDbfs(r), 20.0 * std::log10(FundamentalAmplitude), 0.05);
    EXPECT_NEAR(RatioDb(ThdnRatio(r)), 10.0 * std::log10(ThdnPutIn(c, block)), 0.2);
}

class ReadoutAccuracy : public ::testing::TestWithParam<ToneCase> {};

// THD to 0.1 dB of the harmonics put in.
TEST_P(ReadoutAccuracy, ReadsTheHarmonicsPutIn)
{
    const ToneCase c = GetParam();
    const TestBlock block = MakeBlock(c, QuietNoiseDbc, 16u + static_cast<unsigned>(c.points));
    const DistortionReading r = ReadDistortion(block.samples, c.rateHz);
    ExpectFrequencyAndThdn(c, block, r);

    double harmonicRatio = 0;
    for (const Harmonic& h : TestHarmonics)
        harmonicRatio += Power(h.dBc);
    EXPECT_NEAR(RatioDb(ThdRatio(r)), 10.0 * std::log10(harmonicRatio), 0.1);
    EXPECT_NEAR(RatioPercent(ThdRatio(r)), 100.0 * std::sqrt(harmonicRatio), 0.01);

    // Harmonics 2 ... 9 all lie below half the rate at 4.3 % of it.
    ASSERT_EQ(r.HarmonicCount, HarmonicSlots);
    const double binHz = c.rateHz / c.points;
    for (int i = 0; i < HarmonicSlots; ++i) {
        const HarmonicReading& reading = r.Harmonics[static_cast<std::size_t>(i)];
        EXPECT_EQ(reading.Order, FirstHarmonic + i);
        EXPECT_NEAR(reading.FrequencyHz / binHz, reading.Order * block.fundamentalBin, 0.1);
    }
    EXPECT_NEAR(10.0 * std::log10(r.Harmonics[0].MeanSquare / r.FundamentalMeanSquare), -40.0, 0.1);
}

// With the noise a tenth of THD+N, THD+N and SNR count it.
TEST_P(ReadoutAccuracy, ReadsTheNoisePutIn)
{
    const ToneCase c = GetParam();
    const TestBlock block = MakeBlock(c, LoudNoiseDbc, 32u + static_cast<unsigned>(c.points));
    const DistortionReading r = ReadDistortion(block.samples, c.rateHz);
    ExpectFrequencyAndThdn(c, block, r);
    EXPECT_GT(RatioDb(ThdnRatio(r)) - RatioDb(ThdRatio(r)), 0.2);
}

std::vector<ToneCase> AccuracyCases()
{
    std::vector<ToneCase> cases;
    for (int points : {512, 4096, 65536})
        for (double rate : {8000.0, 48000.0})
            for (double fraction : {0.0, 0.25, 0.5, 0.73})
                cases.push_back({points, rate, fraction});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Blocks, ReadoutAccuracy, ::testing::ValuesIn(AccuracyCases()),
                         [](const ::testing::TestParamInfo<ToneCase>& info) {
                             return std::to_string(info.param.points) + "_at_"
                                    + std::to_string(static_cast<int>(info.param.rateHz)) + "_plus_"
                                    + std::to_string(static_cast<int>(info.param.fractionOfBin * 100));
                         });

TEST(DistortionReadout, SilenceAndNoiseAloneHaveNoFundamental)
{
    const std::vector<float> silence(4096, 0.0f);
    EXPECT_FALSE(ReadDistortion(silence, 48000).Found);

    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 1e-5f);
    std::vector<float> hiss(4096);
    for (float& x : hiss)
        x = noise(random);
    const DistortionReading r = ReadDistortion(hiss, 48000);
    EXPECT_FALSE(r.Found);
    EXPECT_EQ(ThdRatio(r), 0.0);
    EXPECT_EQ(RatioDb(ThdRatio(r)), -std::numeric_limits<double>::infinity());
}

TEST(DistortionReadout, HarmonicsAtOrAboveHalfTheRateAreLeftOut)
{
    // 7 kHz at 48 kHz: harmonics 2 and 3 below 24 kHz, 4 above.
    const ToneCase c{4096, 48000, 0.4};
    std::vector<float> x(4096);
    for (int n = 0; n < 4096; ++n)
        x[static_cast<std::size_t>(n)] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 7000.0 * n / c.rateHz));
    const DistortionReading r = ReadDistortion(x, c.rateHz);
    ASSERT_TRUE(r.Found);
    EXPECT_EQ(r.HarmonicCount, 2);
    EXPECT_EQ(r.Harmonics[1].Order, 3);
    EXPECT_NEAR(r.FundamentalHz, 7000.0, 0.01 * c.rateHz / 4096);
}

// The THD+N band starts at 20 Hz: a strong component at 13 Hz (hum's
// subharmonic, a door slammed) is left out, the same at 30 Hz is counted.
// 65536 points at 48 kHz: 0.73 Hz per bin, so the window's main lobe
// (7 bins either side) of a 13 Hz component ends below 18.2 Hz and one at
// 30 Hz starts above 24.8 Hz.
TEST(DistortionReadout, ThdnBand_LeavesOutAComponentBelow20Hz_AndCountsOneAbove)
{
    constexpr int Points = 65536;
    constexpr double Rate = 48000;
    struct Case {
        double componentHz;
        bool counted;
    };
    for (const Case c : {Case{13.0, false}, Case{14.5, false}, Case{30.0, true}}) {
        std::vector<float> x(Points);
        for (int n = 0; n < Points; ++n) {
            const double t = n / Rate;
            // 1 kHz at -6 dBFS, the component 40 dB below it.
            x[static_cast<std::size_t>(n)] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * t) +
                                                                 0.005 * std::sin(2 * std::numbers::pi * c.componentHz * t));
        }
        const DistortionReading r = ReadDistortion(x, Rate);
        ASSERT_TRUE(r.Found) << c.componentHz;
        EXPECT_NEAR(r.FundamentalHz, 1000.0, 0.01) << c.componentHz;
        if (c.counted) {
            EXPECT_NEAR(RatioDb(ThdnRatio(r)), -40.0, 0.2) << c.componentHz << " Hz lies in the band";
        } else {
            // Only the float samples' rounding is left, far below the component.
            EXPECT_LT(RatioDb(ThdnRatio(r)), -100.0) << c.componentHz << " Hz lies below the band";
        }
    }
}

// The meter's window is periodic (DFT-even): its seven cosines are whole
// periods of the block, so a tone on a bin lies in 13 bins, all inside its
// band, and nothing of it is read as noise, also at the smallest sizes. A
// symmetric window (one period over N - 1 samples) leaks some -160 dB into
// the THD+N band there. Double samples: floats alone would leave -150 dB.
TEST(DistortionReadout, SmallBlocks_KeepABinCentredToneInItsBand_WithThePeriodicWindow)
{
    for (const int points : {64, 256}) {
        const double bin = points == 64 ? 16.0 : 40.0;
        std::vector<double> x(static_cast<std::size_t>(points));
        for (int n = 0; n < points; ++n)
            x[static_cast<std::size_t>(n)] = 0.5 * std::cos(2 * std::numbers::pi * bin * n / points + 0.3);
        DistortionMeter meter(points);
        meter.AddBlock(x.data());
        const DistortionReading r = meter.Read(48000);
        ASSERT_TRUE(r.Found) << points << " points";
        EXPECT_NEAR(FundamentalLevelDbfs(r), 20.0 * std::log10(0.5), 1e-6) << points << " points";
        EXPECT_NEAR(r.FundamentalHz * points / 48000, bin, 1e-9) << points << " points";
        EXPECT_LT(RatioDb(ThdnRatio(r)), -250.0) << points << " points: the tone leaked out of its band";
    }
}

TEST(DistortionReadout, AveragedBlocksAndOneChannelOfPairs)
{
    const ToneCase c{4096, 44100, 0.3};
    const TestBlock a = MakeBlock(c, LoudNoiseDbc, 1);
    const TestBlock b = MakeBlock(c, LoudNoiseDbc, 2);
    // Interleaved pairs, the wanted channel second, a loud other one first.
    std::vector<float> pairs(2 * 4096);
    for (std::size_t i = 0; i < 4096; ++i) {
        pairs[2 * i] = 0.9f;
        pairs[2 * i + 1] = a.samples[i];
    }
    DistortionMeter meter(4096);
    meter.AddBlock(pairs.data() + 1, 2);
    const DistortionReading one = meter.Read(c.rateHz);
    const DistortionReading direct = ReadDistortion(a.samples, c.rateHz);
    ASSERT_TRUE(one.Found);
    EXPECT_DOUBLE_EQ(one.FundamentalHz, direct.FundamentalHz);
    EXPECT_DOUBLE_EQ(one.ThdnMeanSquare, direct.ThdnMeanSquare);

    meter.AddBlock(b.samples.data());
    const DistortionReading two = meter.Read(c.rateHz);
    EXPECT_EQ(two.Blocks, 2);
    const double expectedNoise = (a.noiseMeanSquare + b.noiseMeanSquare) / 2;
    EXPECT_NEAR(RatioDb(NoiseRatio(two)),
                10.0 * std::log10(expectedNoise * (20000.0 - 20.0) / 22050.0 / FundamentalMeanSquare), 0.2);

    meter.Reset();
    EXPECT_FALSE(meter.Read(c.rateHz).Found);
    EXPECT_EQ(meter.Read(c.rateHz).Blocks, 0);
}

TEST(DistortionReadout, NonFiniteSamplesCountAsZeroAndSizesAreChecked)
{
    std::vector<float> x(4096);
    for (int n = 0; n < 4096; ++n)
        x[static_cast<std::size_t>(n)] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * n / 48000));
    x[100] = std::numeric_limits<float>::quiet_NaN();
    x[200] = std::numeric_limits<float>::infinity();
    const DistortionReading r = ReadDistortion(x, 48000);
    ASSERT_TRUE(r.Found);
    EXPECT_TRUE(std::isfinite(r.ThdnMeanSquare));
    EXPECT_THROW(DistortionMeter(10), std::invalid_argument);
    EXPECT_THROW(DistortionMeter(-4096), std::invalid_argument);
    EXPECT_FALSE(DistortionMeter(4096).Read(48000).Found);
    DistortionMeter meter(4096);
    meter.AddBlock(x.data());
    EXPECT_FALSE(meter.Read(0).Found);
    EXPECT_FALSE(meter.Read(std::numeric_limits<double>::quiet_NaN()).Found);
}

} // namespace
