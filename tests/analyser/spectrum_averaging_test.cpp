/*
 * Feeds noise and steps of known power through SpectrumAveraging and checks the running,
 * exponential and deep means, the peak hold and the mapping between page items and modes.
 * Configure sets mode, bin count and peak hold. After that AddBlock takes magnitudes for two
 * channels, either of which may be null, and writes the averaged magnitudes back into the caller's
 * buffer. Averaging is done on power, so the expected values are means of squares, with a root
 * taken where magnitudes are compared. The random generators have fixed seeds.
 */
#include "analyser/SpectrumAveraging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int Bins = 2048;

// Magnitudes of white noise's bins: Rayleigh, as |complex Gaussian|.
std::vector<float> NoiseBlock(std::mt19937& random)
{
    // Two independent unit Gaussians give a power with mean 2 and standard deviation 2, hence the
    // relative spread of 1 for a single block.
    std::normal_distribution<float> g(0.0f, 1.0f);
    std::vector<float> m(Bins);
    for (float& x : m)
        x = std::hypot(g(random), g(random));
    return m;
}

// Relative spread of the bins' power: for one block's Rayleigh magnitudes
// it is 1, for a mean of N blocks 1 / sqrt(N).
double PowerSpread(const std::vector<float>& magnitudes)
{
    std::vector<double> p;
    for (float m : magnitudes)
        p.push_back(double(m) * m);
    // Dividing by the mean makes the result independent of level; the mean power must not be zero.
    const double mean = std::accumulate(p.begin(), p.end(), 0.0) / p.size();
    double square = 0;
    for (double x : p)
        square += (x - mean) * (x - mean);
    return std::sqrt(square / p.size()) / mean;
}

TEST(SpectrumAveraging, RunningMeansNarrowTheSpreadBySquareRootOfTheirDepth)
{
    for (int mode : {1, 2, 3}) {
        SpectrumAveraging averaging;
        averaging.Configure(mode, Bins, false);
        // At depth 16, for example, the spread should be about 0.25, and times sqrt(16) that gives
        // 1.
        const int depth = AverageDepths[static_cast<std::size_t>(mode)];
        std::mt19937 random(static_cast<unsigned>(mode));
        std::vector<float> block;
        for (int b = 0; b < depth; ++b) {
            block = NoiseBlock(random);
            averaging.AddBlock(block.data(), nullptr);
        }
        SCOPED_TRACE(depth);
        // After the loop, block holds the mean over all depth blocks, not the last noise block,
        // because AddBlock overwrote it.
        EXPECT_NEAR(PowerSpread(block) * std::sqrt(double(depth)), 1.0, 0.1);
        EXPECT_EQ(averaging.BlocksIn(), depth);
    }
}

TEST(SpectrumAveraging, RunningMeanIsTheMeanPowerOfTheLastBlocks_FromTheFirstBlockOn)
{
    SpectrumAveraging averaging;
    averaging.Configure(2, Bins, false);
    std::mt19937 random(3);
    std::deque<std::vector<float>> last;
    for (int b = 0; b < 40; ++b) {
        std::vector<float> block = NoiseBlock(random);
        // The copy must be taken before AddBlock replaces the block with the mean, or the
        // reference would average averages.
        last.push_back(block);
        if (last.size() > 16)
            last.pop_front();
        // Only the second channel is fed here, so it has to average without the first.
        averaging.AddBlock(nullptr, block.data());
        ASSERT_EQ(averaging.BlocksIn(), static_cast<int>(last.size()));
        for (int k = 0; k < Bins; k += 97) {
            double mean = 0;
            for (const auto& old : last)
                mean += double(old[static_cast<std::size_t>(k)]) * old[static_cast<std::size_t>(k)];
            mean /= static_cast<double>(last.size());
            ASSERT_NEAR(block[static_cast<std::size_t>(k)], std::sqrt(mean), 1e-5 * std::sqrt(mean)) << b << " " << k;
        }
    }
}

TEST(SpectrumAveraging, ExponentialMeanStartsAtTheFirstBlockAndSettlesOnAStep)
{
    SpectrumAveraging averaging;
    averaging.Configure(AverageExponential, 4, false);
    std::vector<float> block(4, 2.0f);
    averaging.AddBlock(block.data(), nullptr);
    EXPECT_FLOAT_EQ(block[0], 2.0f);
    // A step from power 4 to power 1: after n blocks (15/16)^n of it is left.
    for (int n = 1; n <= 16; ++n) {
        // Refilled on each pass because AddBlock left the mean in it. After the first step the
        // power is 1 + 3 * 15/16 = 3.8125.
        block.assign(4, 1.0f);
        averaging.AddBlock(block.data(), nullptr);
        EXPECT_NEAR(block[1] * block[1], 1.0 + 3.0 * std::pow(15.0 / 16.0, n), 1e-5) << n;
    }
    // After 416 blocks in all, the rest of the step is about 3 * (15/16)^416, far below float
    // resolution.
    for (int n = 0; n < 400; ++n) {
        block.assign(4, 1.0f);
        averaging.AddBlock(block.data(), nullptr);
    }
    EXPECT_NEAR(block[2], 1.0f, 1e-5f);
}

TEST(SpectrumAveraging, PeakHoldIsEachBinsMaximum_AndOffLeavesTheBlockBitIdentical)
{
    SpectrumAveraging averaging;
    averaging.Configure(AverageOff, Bins, true);
    std::mt19937 random(9);
    std::vector<float> maximum(Bins, 0.0f);
    for (int b = 0; b < 10; ++b) {
        std::vector<float> block = NoiseBlock(random);
        const std::vector<float> before = block;
        for (int k = 0; k < Bins; ++k)
            maximum[static_cast<std::size_t>(k)] = std::max(maximum[static_cast<std::size_t>(k)], block[static_cast<std::size_t>(k)]);
        averaging.AddBlock(block.data(), nullptr);
        // A bitwise comparison, so even the rounding of squaring and taking the root again would
        // fail.
        ASSERT_EQ(std::memcmp(block.data(), before.data(), Bins * sizeof(float)), 0);
    }
    EXPECT_EQ(averaging.Peak(0), maximum);
    // A channel that was never fed still has a peak curve of full length, all zero; without peak
    // hold the curve is empty.
    EXPECT_EQ(averaging.Peak(1), std::vector<float>(Bins, 0.0f));
    SpectrumAveraging noPeaks;
    noPeaks.Configure(1, Bins, false);
    EXPECT_TRUE(noPeaks.Peak(0).empty());
}

TEST(SpectrumAveraging, RestartForgetsBlocksAndPeaks_AndAModeOutsideTheItemsIsOff)
{
    SpectrumAveraging averaging;
    averaging.Configure(3, 8, true);
    std::vector<float> loud(8, 10.0f);
    averaging.AddBlock(loud.data(), loud.data());
    averaging.Restart();
    EXPECT_EQ(averaging.BlocksIn(), 0);
    EXPECT_EQ(averaging.Peak(1), std::vector<float>(8, 0.0f));
    std::vector<float> quiet(8, 1.0f);
    averaging.AddBlock(quiet.data(), nullptr);
    // Had the loud block survived the restart, the mean would be sqrt((100 + 1) / 2), about 7.1,
    // instead of 1.
    EXPECT_EQ(quiet, std::vector<float>(8, 1.0f));
    EXPECT_EQ(averaging.BlocksIn(), 1);

    for (int bad : {-1, 7, 99}) {
        SpectrumAveraging off;
        off.Configure(bad, 8, false);
        EXPECT_EQ(off.Mode(), AverageOff);
        EXPECT_EQ(off.Depth(), 0);
    }
}

} // namespace

namespace {

// 256 and 1024: the mean of the blocks so far up to the depth (no ring of
// blocks), then each new block weighs 1/depth.
TEST(SpectrumAveraging, DeepMeansAverageEquallyUpToTheirDepth_ThenForgetOneDepthth)
{
    for (int mode : {5, 6}) {
        const int depth = AverageDepths[static_cast<std::size_t>(mode)];
        SCOPED_TRACE(depth);
        SpectrumAveraging averaging;
        averaging.Configure(mode, 4, false);
        EXPECT_EQ(averaging.Depth(), depth);
        // depth blocks of power 1 and 3 alternating: the mean power is 2.
        std::vector<float> block(4);
        // Both depths are even, so the two powers occur equally often, 128 times each at depth
        // 256.
        for (int b = 0; b < depth; ++b) {
            std::fill(block.begin(), block.end(), static_cast<float>(std::sqrt(b % 2 == 0 ? 1.0 : 3.0)));
            averaging.AddBlock(block.data(), nullptr);
        }
        EXPECT_NEAR(block[0] * block[0], 2.0, 1e-4);
        EXPECT_EQ(averaging.BlocksIn(), depth);
        // A step to power 6: after one more block the mean moved 4/depth.
        std::fill(block.begin(), block.end(), static_cast<float>(std::sqrt(6.0)));
        averaging.AddBlock(block.data(), nullptr);
        // At depth 256 this is 2.015625. A sliding window would drop the oldest block, of power 1,
        // and reach 2 + 5/256, which the tolerance tells apart.
        EXPECT_NEAR(block[0] * block[0], 2.0 + 4.0 / depth, 1e-4);
        EXPECT_EQ(averaging.BlocksIn(), depth);
    }
}

TEST(SpectrumAveraging, ItemsOnThePageMapToTheModesTheFileKeeps)
{
    // "aus", "4", "16", "64", "256", "1024", "exp." on the page.
    const int expected[] = {0, 1, 2, 3, 5, 6, 4};
    // Checked in both directions, since page order and mode numbers differ: item 4 ("256") is mode
    // 5, while "exp.", last on the page, is mode 4.
    for (int item = 0; item < AverageModeCount; ++item) {
        EXPECT_EQ(AverageModeOfItem(item), expected[item]);
        EXPECT_EQ(AverageItemOfMode(expected[item]), item);
    }
    for (int bad : {-1, 7, 1000}) {
        EXPECT_EQ(AverageModeOfItem(bad), AverageOff);
        EXPECT_EQ(AverageItemOfMode(bad), 0);
    }
}

} // namespace
