// The transfer view's block run without a page: blocks of sample pairs of a
// known filter read back as level, phase and coherence per bin at the
// spectrum's bins, "Mittelung" as the average's depth, the page's window as
// the estimator's, restarts on a new size, and short blocks refused.
#include "analyser/SpectrumAveraging.h"
#include "analyser/TransferRun.h"
#include "dsp/noise/NoiseSynthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

// Left: noise; right: half of it plus a quarter of the frame before
// (circular over the noise's period), whose response is known.
std::vector<SamplePair> FilteredNoise(int frames, int period, std::uint64_t seed)
{
    const std::vector<double> x = NoisePeriod(NoiseColour::White, 48000.0, seed, period);
    std::vector<SamplePair> pairs(static_cast<std::size_t>(frames));
    const auto n = x.size();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const double now = 0.1 * x[i % n];
        const double before = 0.1 * x[(i + n - 1) % n];
        pairs[i] = {static_cast<float>(0.5 * now + 0.25 * before), static_cast<float>(now)};
    }
    return pairs;
}

std::complex<double> Response(double hz)
{
    return 0.5 + 0.25 * std::polar(1.0, -2.0 * std::numbers::pi * hz / 48000.0);
}

AnalyserSettings Settings(int points, int average, int window)
{
    AnalyserSettings s;
    s.FFTPoints = points;
    s.SampleRate = 48000;
    s.Average = average;
    s.WindowType = window;
    return s;
}

TEST(TransferDepth, FollowsMittelung_WithAusKeepingEveryBlock)
{
    EXPECT_EQ(TransferDepth(AverageOff), 0);
    EXPECT_EQ(TransferDepth(1), 4);
    EXPECT_EQ(TransferDepth(2), 16);
    EXPECT_EQ(TransferDepth(3), 64);
    EXPECT_EQ(TransferDepth(AverageExponential), 16);
    EXPECT_EQ(TransferDepth(-1), 0);
    EXPECT_EQ(TransferDepth(AverageModeCount), 0);
    EXPECT_EQ(TransferWindowFor(0), TransferWindow::Rectangular);
    EXPECT_EQ(TransferWindowFor(2), TransferWindow::Hann);
    EXPECT_EQ(TransferWindowFor(8), TransferWindow::Hann);
}

// Window "None" and a block of whole periods: every bin reads the filter
// to rounding (the pairs are floats), coherence 1; the bins are the
// spectrum's, FFTPoints / 2 of them.
TEST(TransferRun_Blocks, ReadTheFilter_InEveryBin)
{
    constexpr int Points = 4096;
    const std::vector<SamplePair> pairs = FilteredNoise(Points, Points, 5);
    const AnalyserSettings settings = Settings(Points, AverageOff, 0);
    TransferRun run;
    ASSERT_TRUE(run.AddBlock(pairs, settings));
    ASSERT_TRUE(run.AddBlock(pairs, settings));
    EXPECT_EQ(run.BlocksIn(), 2);
    ASSERT_EQ(run.Bins(), Points / 2);
    for (int k = 1; k < Points / 2; ++k) {
        const std::complex<double> h = Response(k * 48000.0 / Points);
        ASSERT_NEAR(run.Levels()[static_cast<std::size_t>(k)], 20 * std::log10(std::abs(h)), 1e-4) << k;
        ASSERT_NEAR(run.Phases()[static_cast<std::size_t>(k)], std::arg(h) * 180 / std::numbers::pi, 1e-3) << k;
        ASSERT_NEAR(run.Coherences()[static_cast<std::size_t>(k)], 1.0, 1e-5) << k;
    }
}

// Hann blocks of a long noise: the same response, and a depth taken from
// "Mittelung"; a new size starts afresh, a short block changes nothing.
TEST(TransferRun_Blocks, RestartOnANewSize_AndRefuseShortBlocks)
{
    const std::vector<SamplePair> pairs = FilteredNoise(1 << 16, 1 << 16, 9);
    AnalyserSettings settings = Settings(1024, 1, 2);
    TransferRun run;
    for (int b = 0; b < 8; ++b)
        ASSERT_TRUE(run.AddBlock(std::span<const SamplePair>(pairs).subspan(static_cast<std::size_t>(b) * 1024), settings));
    EXPECT_EQ(run.BlocksIn(), 8);
    const std::complex<double> h = Response(100 * 48000.0 / 1024);
    EXPECT_NEAR(run.Levels()[100], 20 * std::log10(std::abs(h)), 0.05);
    EXPECT_NEAR(run.Phases()[100], std::arg(h) * 180 / std::numbers::pi, 0.3);

    EXPECT_FALSE(run.AddBlock(std::span<const SamplePair>(pairs).first(1023), settings));
    EXPECT_EQ(run.BlocksIn(), 8);

    settings.FFTPoints = 2048;
    ASSERT_TRUE(run.AddBlock(pairs, settings));
    EXPECT_EQ(run.BlocksIn(), 1);
    EXPECT_EQ(run.Bins(), 1024);
    // A single block says nothing about coherence: 1 everywhere.
    EXPECT_NEAR(run.Coherences()[300], 1.0, 1e-6);

    run.Restart(settings);
    EXPECT_EQ(run.BlocksIn(), 0);
    EXPECT_EQ(run.Levels()[300], static_cast<float>(TransferFloorDb));
    EXPECT_EQ(run.Coherences()[300], 0.0f);
}

// With depth 4 ("Mittelung 4") the old blocks fade: after blocks of another
// device (the right input halved), the reading moves to it; "aus" keeps
// the mean of all.
TEST(TransferRun_Average, FollowsANewDevice_ByItsDepth)
{
    constexpr int Points = 512;
    const std::vector<SamplePair> pairs = FilteredNoise(Points, Points, 3);
    std::vector<SamplePair> halved(pairs);
    for (SamplePair& p : halved)
        p.Right *= 0.5f;
    const double level = 20 * std::log10(std::abs(Response(50 * 48000.0 / Points)));
    struct Case {
        int average;
        double expectedDb; // after 4 blocks of pairs, then 40 of halved
    };
    for (const Case c : {Case{1, level - 6.0206}, Case{AverageOff, level + 20 * std::log10((4 + 40 * 0.5) / 44.0)}}) {
        SCOPED_TRACE(c.average);
        const AnalyserSettings settings = Settings(Points, c.average, 0);
        TransferRun run;
        for (int b = 0; b < 4; ++b)
            run.AddBlock(pairs, settings);
        for (int b = 0; b < 40; ++b)
            run.AddBlock(halved, settings);
        EXPECT_NEAR(run.Levels()[50], c.expectedDb, 0.01);
    }
}

} // namespace
