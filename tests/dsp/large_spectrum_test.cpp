/*
 * Checks LargeSpectrum against ComputeSpectrum at sizes both can do, then by itself on sines and
 * silence at larger sizes, and last on sizes and windows it must refuse. Both transforms overwrite
 * the samples with magnitudes, so a comparison needs two copies of the same noise. ComputeSpectrum
 * is handed no window and relies on the BuildWindow call before it, while a LargeSpectrum keeps
 * the one given to its own SetWindow.
 */
#include "dsp/largespectrum/LargeSpectrum.h"

#include "dsp/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

std::vector<float> Noise(int points, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> g(0.0f, 0.3f);
    std::vector<float> x(static_cast<std::size_t>(points));
    for (float& v : x)
        v = g(random);
    return x;
}

// The sizes ComputeSpectrum holds, every window: both transforms give the
// same magnitudes (to single precision), so the large sizes' levels line up.
TEST(LargeSpectrum, MatchesComputeSpectrum_ForEveryWindowAtTheSizesItsTablesHold)
{
    for (int points : {512, 4096, MaxFFTPoints}) {
        LargeSpectrum large(points);
        ASSERT_EQ(large.Points(), points);
        for (int window = 0; window < WindowTypeCount; ++window) {
            SCOPED_TRACE(testing::Message() << points << " points, window " << window);
            std::vector<float> a = Noise(points, static_cast<unsigned>(window + points));
            std::vector<float> b = a;
            BuildWindow(window, points);
            ASSERT_EQ(ComputeSpectrum(a.data(), points), SpectrumOk);
            large.SetWindow(window);
            ASSERT_EQ(large.Compute(b.data()), SpectrumOk);
            // The tolerance scales with the strongest bin, because rounding errors follow the
            // overall level; measured against itself, a bin near zero would fail.
            double largest = 0;
            for (int k = 0; k < points / 2; ++k)
                largest = std::max(largest, double(a[static_cast<std::size_t>(k)]));
            for (int k = 0; k < points / 2; ++k)
                ASSERT_NEAR(b[static_cast<std::size_t>(k)], a[static_cast<std::size_t>(k)], 2e-5 * largest) << k;
        }
    }
}

// A sine of amplitude A on a bin gives A * window average / 2 (van Hann:
// 0.25 A), leaks nothing into bins far off, and silence gives 0.
TEST(LargeSpectrum, SineOnABinReadsAQuarterOfItsAmplitude_AtTheLargeSizes)
{
    for (int points : {16384, 32768, 65536}) {
        SCOPED_TRACE(points);
        LargeSpectrum large(points);
        // A whole number of periods fits the block, 1027 at 16384 points, so the tone falls
        // exactly on a bin.
        const int bin = points / 16 + 3;
        std::vector<float> x(static_cast<std::size_t>(points));
        for (int i = 0; i < points; ++i)
            x[static_cast<std::size_t>(i)] =
                static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * bin * i / points));
        ASSERT_EQ(large.Compute(x.data()), SpectrumOk);
        // No window was set, so the default applies: 0.8 * 0.5 / 2 = 0.2. Ten bins on is well
        // outside the van Hann main lobe, two bins either side.
        EXPECT_NEAR(x[static_cast<std::size_t>(bin)], 0.2f, 1e-4f);
        EXPECT_LT(x[static_cast<std::size_t>(bin + 10)], 1e-5f);
        std::vector<float> silence(static_cast<std::size_t>(points), 0.0f);
        ASSERT_EQ(large.Compute(silence.data()), SpectrumOk);
        EXPECT_EQ(silence[static_cast<std::size_t>(bin)], 0.0f);
    }
}

TEST(LargeSpectrum, RefusesSizesThatAreNoPowerOfTwo_AndAWindowOutsideTheNine)
{
    // 1 is refused although it is a power of two, and 24576 is 3 * 8192. The eight floats suffice
    // only because Compute returns before touching the buffer.
    for (int points : {0, 1, 3000, 24576, LargeSpectrumMaxPoints * 2}) {
        LargeSpectrum large(points);
        std::vector<float> x(8, 1.0f);
        EXPECT_EQ(large.Points(), 0) << points;
        EXPECT_EQ(large.Compute(x.data()), SpectrumBadSize) << points;
        EXPECT_EQ(x, std::vector<float>(8, 1.0f));
    }
    LargeSpectrum large(16384);
    // 9 and -1 lie just outside the windows 0 ... 8 and must leave 5 in place.
    large.SetWindow(5);
    large.SetWindow(9);
    large.SetWindow(-1);
    EXPECT_EQ(large.WindowType(), 5);
    EXPECT_EQ(large.Compute(nullptr), SpectrumBadSize);
}

} // namespace
