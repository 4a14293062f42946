#include "dsp/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Cosine coefficients and level-correction factors of the windows 1 ... 8.
struct WindowCase {
    int type;
    // Signs are included: entry i of the window is the sum of a[m] * cos(2 pi m i / N), times
    // factor.
    double a[5];
    double factor; // 10^(GainDb / 20), to five places
};

const WindowCase Windows[] = {
    {1, {0.54, -0.46, 0, 0, 0}, 0.91201},
    {2, {0.5, -0.5, 0, 0, 0}, 1.0},
    {3, {0.42, -0.5, 0.08, 0, 0}, 1.18850},
    {4, {0.35875, -0.48829, 0.14128, -0.01168, 0}, 1.36458},
    {5, {0.1881, -0.36923, 0.28702, -0.13077, 0.02488}, 2.60016},
    {6, {0.375, -0.5, 0.125, 0, 0}, 1.28825},
    {7, {0.3125, -0.46875, 0.1875, -0.03125, 0}, 1.58489},
    {8, {0.2734375, -0.4375, 0.21875, -0.0625, 0.0078125}, 1.77828},
};

// cyclesPerBlock is also the bin number; a whole number puts the sine exactly on that bin, so
// nothing leaks from the block's edges.
std::vector<float> Sine(int points, double amplitude, double cyclesPerBlock, double phase = 0.0)
{
    std::vector<float> x(static_cast<std::size_t>(points));
    for (int n = 0; n < points; ++n)
        x[static_cast<std::size_t>(n)] = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * cyclesPerBlock * n / points + phase));
    return x;
}

TEST(BuildWindow, FillsConstantHalf_ForNone)
{
    BuildWindow(0, 1024);
    const float* table = WindowTable();
    ASSERT_NE(table, nullptr);
    // A constant 0.5 equals van Hann's average, so a sine on a bin reads the same under both.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(table[i], 0.5f) << i;
}

TEST(BuildWindow, GivesEndCentreAndQuarter_ForVanHann)
{
    BuildWindow(2, 1024);
    const float* table = WindowTable();
    // Single-precision storage of an extended sum: within a few ulps.
    EXPECT_NEAR(table[0], 0.0f, 1e-7);
    // The window is 0.5 - 0.5 cos(2 pi i / N). At the centre the cosine is -1, giving 1; at the
    // quarters it is 0, leaving 0.5.
    EXPECT_NEAR(table[512], 1.0f, 1e-7);
    EXPECT_NEAR(table[256], 0.5f, 1e-7);
    EXPECT_NEAR(table[768], 0.5f, 1e-7);
}

TEST(BuildWindow, AppliesNegativeCorrection_ForHamming)
{
    BuildWindow(1, 1024);
    const float* table = WindowTable();
    // The centre is (0.54 + 0.46) * 0.91201, the end (0.54 - 0.46) * 0.91201 = 0.07296.
    EXPECT_NEAR(table[512], 0.91201, 5e-6);
    EXPECT_NEAR(table[0], 0.07296, 5e-6);
}

TEST(BuildWindow, GivesCorrectedEndAndCentre_ForEveryCosineWindow)
{
    for (const WindowCase& w : Windows) {
        for (const int points : {512, 4096, 8192}) {
            BuildWindow(w.type, points);
            const float* table = WindowTable();
            // At entry 0 every cosine is 1, so the coefficients simply add up. At the centre,
            // cosine m is 1 for even m and -1 for odd m, which flips the second and fourth signs.
            // For type 5 that gives 0 and 1 before the factor.
            const double end = w.a[0] + w.a[1] + w.a[2] + w.a[3] + w.a[4];
            const double centre = w.a[0] - w.a[1] + w.a[2] - w.a[3] + w.a[4];
            // The factors are given to five places, relative 5e-6 of up to 3.
            EXPECT_NEAR(table[0], end * w.factor, 2e-5) << w.type << " / " << points;
            EXPECT_NEAR(table[points / 2], centre * w.factor, 2e-5) << w.type << " / " << points;
            // Periodic window: symmetric about the centre, entry Points - i
            // equals entry i.
            EXPECT_NEAR(table[points / 4], table[3 * points / 4], 1e-6) << w.type;
            EXPECT_NEAR(table[1], table[points - 1], 1e-6) << w.type;
        }
    }
}

TEST(BuildWindow, LeavesTableUnchanged_WhenTypeOrSizeOutOfRange)
{
    BuildWindow(3, 1024);
    const float* table = WindowTable();
    // Copies the table to its full length and not just the 1024 entries in use, so a stray write
    // further up shows as well. This relies on the table having MaxFFTPoints entries whatever size
    // was built.
    const std::vector<float> before(table, table + MaxFFTPoints);
    BuildWindow(9, 1024);
    BuildWindow(-1, 1024);
    // Type 0 is valid, so only the size can cause the refusal; if one were accepted, entries would
    // turn to 0.5.
    BuildWindow(0, 0);
    BuildWindow(0, -4);
    BuildWindow(0, MaxFFTPoints + 1);
    EXPECT_EQ(WindowTable(), table);
    EXPECT_EQ(std::vector<float>(table, table + MaxFFTPoints), before);
}

TEST(FFT, UsesPositiveKernelAndForwardScaling)
{
    // A unit impulse at n = 1 transforms to e^(+2 pi i k / N) / N.
    constexpr int N = 16;
    std::vector<float> re(N, 0.0f);
    std::vector<float> im(N, 0.0f);
    re[1] = 1.0f;
    FFT(re.data(), im.data(), N);
    for (int k = 0; k < N; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / N;
        // At k = 4 the angle is pi / 2, so re is 0 and im is 1/16 = 0.0625. The opposite kernel
        // sign would give -0.0625, and a missing division by N would give 1.
        EXPECT_NEAR(re[k], std::cos(angle) / N, 1e-7) << k;
        EXPECT_NEAR(im[k], std::sin(angle) / N, 1e-7) << k;
    }
}

TEST(FFT, LeavesArraysUnchanged_WhenSizeNotPowerOfTwo)
{
    std::vector<float> re = {1, 2, 3, 4, 5, 6};
    std::vector<float> im = {6, 5, 4, 3, 2, 1};
    FFT(re.data(), im.data(), 6);
    EXPECT_EQ(re, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(im, (std::vector<float>{6, 5, 4, 3, 2, 1}));
}

TEST(ComputeSpectrum, GivesQuarterAmplitude_ForSineOnBinUnderNoneAndVanHann)
{
    for (const int type : {0, 2}) {
        BuildWindow(type, 1024);
        // 64 whole cycles fall on bin 64; half the amplitude times the window average of 0.5 gives
        // 0.25.
        std::vector<float> x = Sine(1024, 1.0, 64);
        ASSERT_EQ(ComputeSpectrum(x.data(), 1024), SpectrumOk);
        // Single-precision FFT of unit-amplitude data: a few 1e-7.
        EXPECT_NEAR(x[64], 0.25, 2e-6) << type;
        if (type == 0) {
            EXPECT_NEAR(x[63], 0.0, 2e-6);
            EXPECT_NEAR(x[65], 0.0, 2e-6);
        } else {
            // van Hann spreads a bin over its two neighbours at half height.
            EXPECT_NEAR(x[63], 0.125, 2e-6);
            EXPECT_NEAR(x[65], 0.125, 2e-6);
            EXPECT_NEAR(x[62], 0.0, 2e-6);
        }
        EXPECT_NEAR(x[200], 0.0, 2e-6) << type;
    }
}

TEST(ComputeSpectrum, GivesHalfWindowAverage_ForSineOnBinUnderEveryWindow)
{
    // Over a whole block the cosine terms of a window sum to zero, so its average is a[0] *
    // factor. For type 1 the bin reads 0.54 * 0.91201 / 2 = 0.24624.
    for (const WindowCase& w : Windows) {
        BuildWindow(w.type, 1024);
        // The phase must not matter for an on-bin sine.
        std::vector<float> x = Sine(1024, 1.0, 64, 0.7);
        ASSERT_EQ(ComputeSpectrum(x.data(), 1024), SpectrumOk);
        // Expected from the five-place factors: relative 5e-6.
        EXPECT_NEAR(x[64], w.a[0] * w.factor / 2.0, 3e-6) << w.type;
    }
}

TEST(ComputeSpectrum, MatchesStatedLevels_ForHammingAndFlatTop)
{
    const struct {
        int type;
        double magnitude;
    } cases[] = {{1, 0.24624}, {5, 0.24455}};
    for (const auto& c : cases) {
        BuildWindow(c.type, 1024);
        std::vector<float> x = Sine(1024, 1.0, 64);
        ASSERT_EQ(ComputeSpectrum(x.data(), 1024), SpectrumOk);
        EXPECT_NEAR(x[64], c.magnitude, 5e-6) << c.type;
    }
}

TEST(ComputeSpectrum, GivesWindowAverageInBinZero_ForConstantInput)
{
    BuildWindow(2, 2048);
    std::vector<float> x(2048, 0.5f);
    ASSERT_EQ(ComputeSpectrum(x.data(), 2048), SpectrumOk);
    // A constant has no mirror bin, so bin 0 reads 0.5 times the average 0.5. The window's cosine
    // of height 0.5 splits into two halves of 0.25, which puts 0.5 * 0.25 = 0.125 in bin 1.
    EXPECT_NEAR(x[0], 0.25, 1e-6);
    EXPECT_NEAR(x[1], 0.125, 1e-6);
    EXPECT_NEAR(x[2], 0.0, 1e-6);
}

TEST(ComputeSpectrum, GivesZeroEverywhere_ForBlockOfZeros)
{
    BuildWindow(4, 4096);
    std::vector<float> x(4096, 0.0f);
    ASSERT_EQ(ComputeSpectrum(x.data(), 4096), SpectrumOk);
    for (int k = 0; k < 2048; ++k)
        ASSERT_EQ(x[k], 0.0f) << k;
}

// Reference: the same windowed singles through a direct DFT in double.
std::vector<double> DftMagnitudes(const std::vector<float>& windowed)
{
    const int n = static_cast<int>(windowed.size());
    // The kernel's values by the index product mod n, which keeps each angle
    // exact and small.
    std::vector<std::complex<double>> kernel(static_cast<std::size_t>(n));
    for (int p = 0; p < n; ++p) {
        const double angle = 2.0 * std::numbers::pi * p / n;
        kernel[static_cast<std::size_t>(p)] = {std::cos(angle), std::sin(angle)};
    }
    std::vector<double> magnitudes(static_cast<std::size_t>(n / 2));
    for (int k = 0; k < n / 2; ++k) {
        std::complex<double> sum = 0.0;
        int phase = 0;
        for (int i = 0; i < n; ++i) {
            sum += static_cast<double>(windowed[static_cast<std::size_t>(i)])
                   * kernel[static_cast<std::size_t>(phase)];
            phase += k;
            if (phase >= n)
                phase -= n;
        }
        magnitudes[static_cast<std::size_t>(k)] = std::abs(sum) / n;
    }
    return magnitudes;
}

TEST(ComputeSpectrum, MatchesDoubleDft_ForRandomInputAtEverySize)
{
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 generator(20261222);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (const int points : {512, 1024, 2048, 4096, 8192}) {
        BuildWindow(4, points);
        std::vector<float> x(static_cast<std::size_t>(points));
        for (float& v : x)
            v = uniform(generator);
        std::vector<float> windowed(x.size());
        double energy = 0.0;
        for (int i = 0; i < points; ++i) {
            // Must be taken before ComputeSpectrum overwrites x. The product is kept in single
            // precision, so the reference leaves out the rounding of the windowing and measures
            // the transform alone.
            windowed[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i)] * WindowTable()[i];
            energy += static_cast<double>(windowed[static_cast<std::size_t>(i)])
                      * windowed[static_cast<std::size_t>(i)];
        }
        const std::vector<double> reference = DftMagnitudes(windowed);

        ASSERT_EQ(ComputeSpectrum(x.data(), points), SpectrumOk);
        // Rounding in a single-precision radix-2 FFT grows with the number of
        // stages: eps * log2(N) * ||x|| / N bounds every bin's error with
        // room to spare (the errors seen are about a fifth of it), while a
        // twiddle recurrence run in single precision misses it by far.
        const double bound = FLT_EPSILON * std::log2(points) * std::sqrt(energy) / points;
        double worst = 0.0;
        for (int k = 0; k < points / 2; ++k)
            worst = std::max(worst, std::fabs(x[static_cast<std::size_t>(k)] - reference[static_cast<std::size_t>(k)]));
        EXPECT_LT(worst, bound) << points << " points";
    }
}

// The bins 60 ... 120 dB below a full-scale tone (its window's skirts and a
// little noise) against a double DFT of the same windowed singles. The
// arrays' own rounding leaves them about 0.0011 dB off (RMS); butterflies
// that round each product and twiddle to single, too, about 0.0027 dB.
TEST(ComputeSpectrum, BinsFarBelowAFullScaleTone_StayWithinTheArraysRoundingOfDoubleDft)
{
    std::mt19937 generator(1);
    std::uniform_real_distribution<double> noise(-1e-3, 1e-3);
    double squares = 0.0;
    int bins = 0;
    for (const int points : {512, 1024, 2048, 4096, 8192}) {
        BuildWindow(2, points);
        std::vector<float> x(static_cast<std::size_t>(points));
        std::vector<float> windowed(x.size());
        for (int i = 0; i < points; ++i) {
            x[static_cast<std::size_t>(i)] = static_cast<float>(
                0.99 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0 + 0.3) + noise(generator));
            windowed[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i)] * WindowTable()[i];
        }
        const std::vector<double> reference = DftMagnitudes(windowed);
        const double peak = *std::max_element(reference.begin(), reference.end());

        ASSERT_EQ(ComputeSpectrum(x.data(), points), SpectrumOk);
        for (int k = 0; k < points / 2; ++k) {
            const double expected = reference[static_cast<std::size_t>(k)];
            if (expected > peak * 1e-3 || expected < peak * 1e-6)
                continue;
            const double errorDb = 20.0 * std::log10(x[static_cast<std::size_t>(k)] / expected);
            squares += errorDb * errorDb;
            ++bins;
        }
    }
    ASSERT_GT(bins, 7000);
    EXPECT_LT(std::sqrt(squares / bins), 0.0016);
}

TEST(ComputeSpectrum, ReturnsBadSizeAndLeavesData_WhenSizeNotSupported)
{
    BuildWindow(2, 1024);
    for (const int points : {0, -1024, 1000, 3, 2 * MaxFFTPoints}) {
        // Large enough for the biggest size tried, so a size wrongly accepted shows as changed
        // data and not as a write out of bounds.
        std::vector<float> x(static_cast<std::size_t>(2 * MaxFFTPoints), 0.25f);
        EXPECT_EQ(ComputeSpectrum(x.data(), points), SpectrumBadSize) << points;
        EXPECT_EQ(x, std::vector<float>(x.size(), 0.25f)) << points;
    }
    // 1024 matches the window just built, so only the null pointer can be the reason for the
    // refusal.
    EXPECT_EQ(ComputeSpectrum(nullptr, 1024), SpectrumBadSize);
}

TEST(ComputeSpectrum, ReturnsFaultWithoutThrowing_WhenInputNotFinite)
{
    // Checked at compile time; noexcept does not evaluate its operand, so no call is made.
    static_assert(noexcept(ComputeSpectrum(nullptr, 0)));
    BuildWindow(0, 512);
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        std::vector<float> x(512, 0.1f);
        // Every bin sums all the samples, so one bad value is enough to spoil the whole spectrum.
        x[100] = bad;
        EXPECT_EQ(ComputeSpectrum(x.data(), 512), SpectrumFault);
    }
}

TEST(ComputeSpectrum, ComputesEveryBin_At8192Points)
{
    BuildWindow(2, 8192);
    // 4095 is the last bin of the result, so a loop that stops one short is caught. The level is
    // 0.5 * 0.5 / 2 = 0.125, with half of that in the neighbour.
    std::vector<float> x = Sine(8192, 0.5, 4095);
    ASSERT_EQ(ComputeSpectrum(x.data(), 8192), SpectrumOk);
    EXPECT_NEAR(x[4095], 0.125, 1e-6);
    EXPECT_NEAR(x[4094], 0.0625, 1e-6);
    EXPECT_NEAR(x[10], 0.0, 1e-6);
}

} // namespace
