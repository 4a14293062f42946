// Periodic white and pink noise: spectrum shape, crest factor, level,
// independence of the channels' seeds, repeatability and refused arguments.
#include <gtest/gtest.h>

#include "dsp/noise/NoiseSynthesis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

// Power of each line of one period (bins 0 ... n/2).
std::vector<double> LinePowers(const std::vector<double>& period)
{
    const int n = static_cast<int>(period.size());
    std::vector<double> in(period);
    std::vector<std::complex<double>> out(static_cast<std::size_t>(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> power(out.size());
    for (std::size_t k = 0; k < out.size(); ++k)
        power[k] = std::norm(out[k]);
    return power;
}

// Mean line power in the third-octave band around centreHz, in dB.
double BandLevelDb(const std::vector<double>& power, double rateHz, int n, double centreHz)
{
    const double low = centreHz / std::pow(2.0, 1.0 / 6.0);
    const double high = centreHz * std::pow(2.0, 1.0 / 6.0);
    double sum = 0;
    int lines = 0;
    for (std::size_t k = 1; k < power.size(); ++k) {
        const double hz = static_cast<double>(k) * rateHz / n;
        if (hz >= low && hz < high) {
            sum += power[k];
            ++lines;
        }
    }
    return 10.0 * std::log10(sum / lines);
}

// The third-octave centres from 20 Hz to 20 kHz.
std::vector<double> ThirdOctaveCentres()
{
    std::vector<double> centres;
    for (int i = -17; i <= 13; ++i)
        centres.push_back(1000.0 * std::pow(2.0, i / 3.0));
    return centres;
}

struct Case {
    NoiseColour colour;
    double rateHz;
    double slopeDbPerOctave;
};

class NoiseShape : public testing::TestWithParam<Case> {};

// The averaged spectrum (line powers over third-octave bands) follows the
// colour's slope within 0.5 dB from 20 Hz to 20 kHz, both channels' seeds.
TEST_P(NoiseShape, BandLevels_FollowTheColoursSlope_From20HzTo20kHz)
{
    const Case c = GetParam();
    for (const std::uint64_t seed : {NoiseSeedLeft, NoiseSeedRight}) {
        const std::vector<double> period = NoisePeriod(c.colour, c.rateHz, seed);
        const std::vector<double> power = LinePowers(period);
        const double at1k = BandLevelDb(power, c.rateHz, NoisePeriodFrames, 1000.0);
        double worst = 0;
        for (const double centre : ThirdOctaveCentres()) {
            const double expected = at1k + c.slopeDbPerOctave * std::log2(centre / 1000.0);
            worst = std::max(worst, std::abs(BandLevelDb(power, c.rateHz, NoisePeriodFrames, centre) - expected));
        }
        EXPECT_LT(worst, 0.5) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Colours, NoiseShape,
                         testing::Values(Case{NoiseColour::Pink, 44100.0, -10.0 * std::log10(2.0)},
                                         Case{NoiseColour::Pink, 48000.0, -10.0 * std::log10(2.0)},
                                         Case{NoiseColour::Pink, 96000.0, -10.0 * std::log10(2.0)},
                                         Case{NoiseColour::White, 44100.0, 0.0},
                                         Case{NoiseColour::White, 48000.0, 0.0}));

// Every line keeps the colour's magnitude exactly through the crest
// factor's passes, DC and the half-rate line stay empty, and the RMS is 1.
TEST(NoisePeriod_Lines, KeepTheDesignedMagnitudes_WithRmsOne)
{
    for (const NoiseColour colour : {NoiseColour::White, NoiseColour::Pink}) {
        const std::vector<double> period = NoisePeriod(colour, 44100.0, NoiseSeedLeft);
        ASSERT_EQ(period.size(), static_cast<std::size_t>(NoisePeriodFrames));
        const std::vector<double> power = LinePowers(period);
        EXPECT_LT(power.front(), 1e-18);
        EXPECT_LT(power.back(), 1e-18);
        // The ratio of each line to its design is one constant.
        const double reference = power[1000] / std::pow(NoiseBinMagnitude(colour, 44100.0, NoisePeriodFrames, 1000), 2);
        double worstDb = 0;
        for (int k = 1; k < NoisePeriodFrames / 2; ++k) {
            const double design = std::pow(NoiseBinMagnitude(colour, 44100.0, NoisePeriodFrames, k), 2) * reference;
            worstDb = std::max(worstDb, std::abs(10.0 * std::log10(power[static_cast<std::size_t>(k)] / design)));
        }
        EXPECT_LT(worstDb, 1e-6);
        const double meanSquare =
            std::inner_product(period.begin(), period.end(), period.begin(), 0.0) / NoisePeriodFrames;
        EXPECT_NEAR(meanSquare, 1.0, 1e-12);
    }
}

// Pink's bins below PinkFlatBelowHz keep its level there; above, power
// halves per octave.
TEST(NoiseBinMagnitude_Pink, IsFlatBelowTenHertz_AndOneOverRootFAbove)
{
    const double rate = 65536.0; // one hertz a bin
    EXPECT_DOUBLE_EQ(NoiseBinMagnitude(NoiseColour::Pink, rate, 65536, 3), 1.0);
    EXPECT_DOUBLE_EQ(NoiseBinMagnitude(NoiseColour::Pink, rate, 65536, 10), 1.0);
    EXPECT_NEAR(NoiseBinMagnitude(NoiseColour::Pink, rate, 65536, 40), 0.5, 1e-15);
    EXPECT_EQ(NoiseBinMagnitude(NoiseColour::Pink, rate, 65536, 0), 0.0);
    EXPECT_EQ(NoiseBinMagnitude(NoiseColour::White, rate, 65536, 32768), 0.0);
    EXPECT_EQ(NoiseBinMagnitude(NoiseColour::White, rate, 65536, -1), 0.0);
}

// No period peaks above 4.5 times its RMS, whatever colour, rate or seed;
// the passes bring it below the target.
TEST(NoisePeriod_Crest, StaysBelowTheTarget_ForColoursRatesAndSeeds)
{
    for (const NoiseColour colour : {NoiseColour::White, NoiseColour::Pink}) {
        for (const double rate : {8000.0, 44100.0, 48000.0, 96000.0}) {
            for (std::uint64_t seed = 1; seed <= 4; ++seed) {
                const std::vector<double> period = NoisePeriod(colour, rate, seed);
                const double crest = CrestFactor(period);
                EXPECT_LE(crest, NoiseCrestTarget) << rate << " Hz, seed " << seed;
                // Noise, not a square wave: the passes leave it far above sqrt(2).
                EXPECT_GT(crest, 2.5) << rate << " Hz, seed " << seed;
            }
        }
    }
}

// The two channels' noises are independent: their correlation over a
// period stays within four of chance's standard deviations. Two
// random-phase line sets of powers P_k correlate by sum 2 P_k cos(d_k) over
// sum 2 P_k, whose deviation is sqrt(sum P_k^2 / 2) / sum P_k: 0.003 for
// white, ten times that for pink, whose power lies in few low lines.
TEST(NoisePeriod_Seeds, GiveUncorrelatedChannels_AndTheSameSamplesAgain)
{
    for (const NoiseColour colour : {NoiseColour::White, NoiseColour::Pink}) {
        const std::vector<double> left = NoisePeriod(colour, 48000.0, NoiseSeedLeft);
        const std::vector<double> right = NoisePeriod(colour, 48000.0, NoiseSeedRight);
        const double correlation =
            std::inner_product(left.begin(), left.end(), right.begin(), 0.0) / NoisePeriodFrames;
        double sum = 0;
        double squares = 0;
        for (int k = 1; k < NoisePeriodFrames / 2; ++k) {
            const double power = std::pow(NoiseBinMagnitude(colour, 48000.0, NoisePeriodFrames, k), 2);
            sum += power;
            squares += power * power;
        }
        const double deviation = std::sqrt(squares / 2.0) / sum;
        EXPECT_LT(std::abs(correlation), 4.0 * deviation);
        EXPECT_EQ(NoisePeriod(colour, 48000.0, NoiseSeedLeft), left);
        EXPECT_NE(NoisePeriod(colour, 48000.0, NoiseSeedLeft + 1), left);
    }
}

TEST(NoisePeriod_Arguments, AreRefused_WhenOutsideTheirRanges)
{
    EXPECT_THROW(NoisePeriod(NoiseColour::White, 44100.0, 1, 8), std::invalid_argument);
    EXPECT_THROW(NoisePeriod(NoiseColour::White, 44100.0, 1, 1001), std::invalid_argument);
    EXPECT_THROW(NoisePeriod(NoiseColour::White, 44100.0, 1, (1 << 22) + 2), std::invalid_argument);
    EXPECT_THROW(NoisePeriod(NoiseColour::Pink, 0.0, 1), std::invalid_argument);
    EXPECT_THROW(NoisePeriod(NoiseColour::Pink, std::nan(""), 1), std::invalid_argument);
    EXPECT_EQ(NoisePeriod(NoiseColour::Pink, 44100.0, 1, 16).size(), 16u);
    EXPECT_EQ(CrestFactor(std::vector<double>(8, 0.0)), 0.0);
    EXPECT_EQ(CrestFactor(std::vector<double>{}), 0.0);
}

} // namespace
