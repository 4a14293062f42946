// The transfer function estimator: a known filter read back through
// periodic noise exactly, a delay's phase, the coherence against added
// independent noise as theory gives it, the averaging's weights, and the
// edges (silence, non-finite samples, sizes refused).
#include <gtest/gtest.h>

#include "dsp/noise/NoiseSynthesis.h"
#include "dsp/transfer/TransferFunction.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace {

constexpr double Rate = 48000.0;

// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2], circular over the period, and
// its response at f.
struct Fir {
    double b0, b1, b2;
    std::vector<double> Apply(const std::vector<double>& x) const
    {
        const std::size_t n = x.size();
        std::vector<double> y(n);
        for (std::size_t i = 0; i < n; ++i)
            y[i] = b0 * x[i] + b1 * x[(i + n - 1) % n] + b2 * x[(i + n - 2) % n];
        return y;
    }
    std::complex<double> Response(double hz) const
    {
        const double w = 2.0 * std::numbers::pi * hz / Rate;
        return b0 + b1 * std::polar(1.0, -w) + b2 * std::polar(1.0, -2.0 * w);
    }
};

// A block holding whole periods of the excitation, unwindowed: every line
// on a bin, so the reading is the filter's response to rounding.
TEST(TransferEstimator_PeriodicNoise, ReadsTheFiltersResponse_InEveryBin)
{
    constexpr int Points = 4096;
    const Fir filter{0.5, 0.3, -0.15};
    for (const NoiseColour colour : {NoiseColour::White, NoiseColour::Pink}) {
        const std::vector<double> x = NoisePeriod(colour, Rate, NoiseSeedLeft, Points);
        const std::vector<double> y = filter.Apply(x);
        TransferEstimator estimator(Points, TransferWindow::Rectangular);
        estimator.AddBlock(x.data(), y.data());
        estimator.AddBlock(x.data(), y.data());
        EXPECT_EQ(estimator.Blocks(), 2);
        for (int k = 1; k < Points / 2; ++k) {
            const TransferPoint p = estimator.At(k, Rate);
            const std::complex<double> h = filter.Response(p.FrequencyHz);
            ASSERT_NEAR(p.FrequencyHz, k * Rate / Points, 1e-9);
            ASSERT_NEAR(p.LevelDb, 20.0 * std::log10(std::abs(h)), 1e-9) << k;
            ASSERT_NEAR(p.PhaseDeg, std::arg(h) * 180.0 / std::numbers::pi, 1e-7) << k;
            ASSERT_NEAR(p.Coherence, 1.0, 1e-9) << k;
        }
    }
}

// A measured input that lags by d samples reads -360 f d / rate degrees
// (wrapped), with its level at 0 dB; Hann blocks of stationary noise.
TEST(TransferEstimator_Delay, LagsByItsSamples_InPhase)
{
    constexpr int Points = 1024;
    constexpr int Delay = 3;
    const std::vector<double> x = NoisePeriod(NoiseColour::White, Rate, 7, 1 << 16);
    TransferEstimator estimator(Points);
    for (int b = 0; b + 1 < (1 << 16) / Points; ++b) {
        const double* block = x.data() + Delay + b * Points;
        estimator.AddBlock(block, block - Delay);
    }
    for (int k = 8; k < 400; k += 13) {
        const TransferPoint p = estimator.At(k, Rate);
        const double expected = std::remainder(-360.0 * k * Delay / Points, 360.0);
        EXPECT_NEAR(p.PhaseDeg, expected, 0.2) << k;
        EXPECT_NEAR(p.LevelDb, 0.0, 0.05) << k;
    }
}

// y = x + c n with n independent of x and of the same spectrum: the
// coherence is S / (S + N) = 1 / (1 + c^2) in every bin. The estimate of n
// blocks is biased up by about (1 - g^2)^2 / n; 256 Hann blocks, read as
// the mean over the bins (each bin alone scatters by about 0.03).
TEST(TransferEstimator_Coherence, FallsAsTheoryGives_WithIndependentNoise)
{
    constexpr int Points = 1024;
    constexpr int Blocks = 256;
    const std::vector<double> x = NoisePeriod(NoiseColour::Pink, Rate, NoiseSeedLeft, Points * Blocks);
    const std::vector<double> n = NoisePeriod(NoiseColour::Pink, Rate, NoiseSeedRight, Points * Blocks);
    for (const double c : {0.0, 0.5, 1.0, 2.0}) {
        std::vector<double> y(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            y[i] = x[i] + c * n[i];
        TransferEstimator estimator(Points);
        for (int b = 0; b < Blocks; ++b)
            estimator.AddBlock(x.data() + b * Points, y.data() + b * Points);
        const double theory = 1.0 / (1.0 + c * c);
        const double expected = theory + (1.0 - theory) * (1.0 - theory) / Blocks;
        double sum = 0;
        double gain = 0;
        int bins = 0;
        for (int k = 4; k < Points / 2 - 4; ++k) {
            sum += estimator.At(k, Rate).Coherence;
            gain += estimator.At(k, Rate).LevelDb;
            ++bins;
        }
        EXPECT_NEAR(sum / bins, expected, 0.005) << "c = " << c;
        // H1 stays unbiased: the added noise only scatters the level.
        EXPECT_NEAR(gain / bins, 0.0, 0.05) << "c = " << c;
    }
}

// Blocks of y = g x with the same x: H reads the weighted mean of the
// gains the averaging gives (equal weights up to the depth, then 1/depth).
TEST(TransferEstimator_Averaging, WeighsBlocksByItsDepth)
{
    constexpr int Points = 256;
    const std::vector<double> x = NoisePeriod(NoiseColour::White, Rate, 3, Points);
    struct Case {
        int depth;
        std::vector<double> gains;
        double expected;
    };
    const Case cases[] = {
        {0, {1, 2, 3, 6}, 3.0},        // all blocks alike
        {2, {1, 1, 3}, 2.0},           // 1, then 1 + (3 - 1) / 2
        {2, {2, 2, 4, 4}, 3.5},        // 2, 2, 3, 3.5
        {4, {1, 2, 3}, 2.0},           // not yet at its depth: the mean
        {1, {5, 7, 2}, 2.0},           // depth 1: the last block alone
    };
    for (const Case& c : cases) {
        TransferEstimator estimator(Points, TransferWindow::Rectangular, c.depth);
        EXPECT_EQ(estimator.Depth(), c.depth);
        for (const double g : c.gains) {
            std::vector<double> y(x);
            for (double& v : y)
                v *= g;
            estimator.AddBlock(x.data(), y.data());
        }
        EXPECT_NEAR(estimator.At(10, Rate).LevelDb, 20.0 * std::log10(c.expected), 1e-9) << "depth " << c.depth;
        estimator.Restart();
        EXPECT_EQ(estimator.Blocks(), 0);
        EXPECT_EQ(estimator.At(10, Rate).LevelDb, TransferFloorDb);
    }
    TransferEstimator negative(Points, TransferWindow::Rectangular, -5);
    EXPECT_EQ(negative.Depth(), 0);
    negative.SetDepth(64);
    EXPECT_EQ(negative.Depth(), 64);
}

// Sample pairs: Left is the reference, Right the measured input.
TEST(TransferEstimator_Pairs, TakeLeftAsReference)
{
    constexpr int Points = 512;
    const std::vector<double> x = NoisePeriod(NoiseColour::White, Rate, 11, Points);
    std::vector<SamplePair> pairs(Points);
    for (int i = 0; i < Points; ++i)
        pairs[static_cast<std::size_t>(i)] = {static_cast<float>(0.25 * x[static_cast<std::size_t>(i)]),
                                              static_cast<float>(x[static_cast<std::size_t>(i)])};
    TransferEstimator estimator(Points, TransferWindow::Rectangular);
    estimator.AddBlock(pairs);
    EXPECT_NEAR(estimator.At(20, Rate).LevelDb, 20.0 * std::log10(0.25), 1e-5);
    // A short block is not taken.
    estimator.AddBlock(std::span<const SamplePair>(pairs).first(Points - 1));
    EXPECT_EQ(estimator.Blocks(), 1);
}

// Silence reads the floor with coherence 0; a non-finite sample counts as
// 0 and leaves every bin finite; sizes outside the range are refused.
TEST(TransferEstimator_Edges, ReadFloorOrRefuse_WhenThereIsNothingToRead)
{
    constexpr int Points = 256;
    const std::vector<float> zeros(Points, 0.0f);
    TransferEstimator estimator(Points);
    estimator.AddBlock(zeros.data(), zeros.data());
    std::vector<TransferPoint> points(static_cast<std::size_t>(estimator.Bins()));
    estimator.Read(points, Rate);
    for (const TransferPoint& p : points) {
        EXPECT_EQ(p.LevelDb, TransferFloorDb);
        EXPECT_EQ(p.Coherence, 0.0);
    }
    EXPECT_EQ(points.back().FrequencyHz, Rate / 2);

    std::vector<float> x(Points);
    for (int i = 0; i < Points; ++i)
        x[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(0.3 * i) + 0.5 * std::sin(1.1 * i));
    std::vector<float> y(x);
    y[7] = std::nanf("");
    y[9] = INFINITY;
    estimator.Restart();
    estimator.AddBlock(x.data(), y.data());
    estimator.Read(points, Rate);
    for (const TransferPoint& p : points) {
        EXPECT_TRUE(std::isfinite(p.LevelDb));
        EXPECT_TRUE(std::isfinite(p.PhaseDeg));
    }

    EXPECT_THROW(TransferEstimator(TransferMinPoints - 2), std::invalid_argument);
    EXPECT_THROW(TransferEstimator(TransferMaxPoints + 2), std::invalid_argument);
    EXPECT_THROW(TransferEstimator(1001), std::invalid_argument);
    EXPECT_EQ(TransferEstimator(TransferMaxPoints).Bins(), TransferMaxPoints / 2 + 1);
}

} // namespace
