/*
 * Designs two-pole band-pass sections for many rates, centre frequencies and Q values, and checks
 * them both by their computed frequency response and by running blocks of stereo samples through
 * them. The sampling rate is set by SetFilterRate ahead of DesignBandPass, which takes no rate
 * itself, so a design depends on the last rate set. FilterStereo overwrites the block it is given,
 * hence the tests keep a copy of the input wherever they compare with it. A refused design must
 * still leave a usable section, one that passes samples unchanged.
 */
#include "dsp/BandPass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;

// Frequency response of the section at f for rate fs.
std::complex<double> Response(const BiquadCoefs& c, double f, double fs)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * Pi * f / fs);
    const std::complex<double> z2 = z1 * z1;
    // The recursion is y = B0 x + B1 x1 + B2 x2 + F1 y1 + F2 y2, with the feedback added, so F1
    // and F2 appear with a minus sign in the denominator.
    return (c.B0 + c.B1 * z1 + c.B2 * z2) / (1.0 - c.F1 * z1 - c.F2 * z2);
}

// Sets the rate before designing, since the design depends on it. The coefficients start at -9, so
// a field that DesignBandPass left unwritten would show up in the comparisons, also when it
// refuses and returns false.
BiquadCoefs Design(std::uint32_t rate, std::int16_t freq, double q, bool* designed = nullptr)
{
    SetFilterRate(rate);
    BiquadCoefs c{-9, -9, -9, -9, -9};
    const bool ok = DesignBandPass(freq, q, c);
    if (designed)
        *designed = ok;
    return c;
}

bool IsPassThrough(const BiquadCoefs& c)
{
    return c.B0 == 1.0 && c.B1 == 0.0 && c.B2 == 0.0 && c.F1 == 0.0 && c.F2 == 0.0;
}

// The fixed seed makes a block repeatable. An amplitude below 1 keeps a pass-through section clear
// of the limiting of outputs above 1.
std::vector<SamplePair> RandomBlock(std::size_t pairs, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<SamplePair> block(pairs);
    for (SamplePair& p : block) {
        p.Right = uniform(generator);
        p.Left = uniform(generator);
    }
    return block;
}

TEST(DesignBandPass, GivesStatedCoefficients_At1000HzQ40For44100)
{
    bool designed = false;
    const BiquadCoefs c = Design(44100, 1000, 40.0, &designed);
    EXPECT_TRUE(designed);
    // Nine places, as given.
    EXPECT_NEAR(c.B0, 0.001777708, 5e-10);
    // B1 = 0 together with B2 = -B0 puts the zeros at 0 Hz and at half the rate.
    EXPECT_EQ(c.B1, 0.0);
    EXPECT_NEAR(c.B2, -0.001777708, 5e-10);
    EXPECT_NEAR(c.F1, 1.976215555, 5e-10);
    EXPECT_NEAR(c.F2, -0.996444584, 5e-10);
    EXPECT_EQ(c.B2, -c.B0);
}

struct DesignCase {
    std::uint32_t rate;
    std::int16_t freq;
    double q;
};

class BandPassDesign : public testing::TestWithParam<DesignCase> {};

TEST_P(BandPassDesign, HasUnityGainAtCentreAndHalfPowerAtLowerEdge)
{
    const DesignCase dc = GetParam();
    bool designed = false;
    const BiquadCoefs c = Design(dc.rate, dc.freq, dc.q, &designed);
    ASSERT_TRUE(designed);

    const std::complex<double> centre = Response(c, dc.freq, dc.rate);
    // Prewarped exactly onto the centre: only rounding remains.
    EXPECT_NEAR(centre.real(), 1.0, 1e-9);
    EXPECT_NEAR(centre.imag(), 0.0, 1e-9);

    // The lower edge is prewarped too and sits at -3 dB.
    const double d = dc.freq / (2.0 * dc.q);
    // The band edges lie f/Q apart with f as their geometric mean. For 1000 Hz and Q 2, d is 250
    // and the lower edge 780.8 Hz; the upper one would be 1280.8 Hz.
    const double lower = std::sqrt(d * d + double(dc.freq) * dc.freq) - d;
    EXPECT_NEAR(std::abs(Response(c, lower, dc.rate)), std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(std::abs(Response(c, 0.0, dc.rate)), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(Response(c, dc.rate / 2.0, dc.rate)), 0.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Rates, BandPassDesign,
                         testing::Values(DesignCase{44100, 1000, 40}, DesignCase{48000, 440, 40},
                                         DesignCase{8000, 3000, 40}, DesignCase{44100, 15000, 40},
                                         DesignCase{65535, 32000, 40}, DesignCase{11025, 20, 40},
                                         DesignCase{44100, 1000, 2}, DesignCase{22050, 5000, 0.7},
                                         // Rates above 16 bits, which both backends accept.
                                         DesignCase{96000, 1000, 40}, DesignCase{96000, 30000, 40},
                                         DesignCase{65536, 1000, 40}, DesignCase{88200, 100, 40}));

TEST(FilterStereo, PassesCentreSineUnchanged_AfterTransient)
{
    const BiquadCoefs c = Design(44100, 1000, 40.0);
    constexpr std::size_t pairs = 16384;
    std::vector<SamplePair> block(pairs);
    for (std::size_t n = 0; n < pairs; ++n) {
        block[n].Right = static_cast<float>(0.5 * std::sin(2.0 * Pi * 1000.0 * n / 44100.0));
        block[n].Left = static_cast<float>(0.8 * std::cos(2.0 * Pi * 1000.0 * n / 44100.0 + 0.3));
    }
    const std::vector<SamplePair> input = block;
    FilterStereo(c, static_cast<std::int32_t>(pairs), block.data());
    // The transient decays with the pole radius sqrt(0.99644) per sample:
    // after 14000 samples it is below 1e-10; single storage adds 6e-8.
    for (std::size_t n = 14000; n < pairs; ++n) {
        ASSERT_NEAR(block[n].Right, input[n].Right, 1e-6) << n;
        ASSERT_NEAR(block[n].Left, input[n].Left, 1e-6) << n;
    }
}

TEST(FilterStereo, DecaysConstantInputToZero)
{
    const BiquadCoefs c = Design(44100, 1000, 40.0);
    // A constant is 0 Hz, where the section has a zero, so only the transient is left to die out.
    std::vector<SamplePair> block(20000, SamplePair{0.5f, -0.5f});
    FilterStereo(c, static_cast<std::int32_t>(block.size()), block.data());
    EXPECT_NEAR(block.back().Right, 0.0, 1e-9);
    EXPECT_NEAR(block.back().Left, 0.0, 1e-9);
}

TEST(FilterStereo, LimitsOnlyAboveOne_AndFeedsBackLimitedOutput)
{
    // y = 2x + 0.5 y1
    const BiquadCoefs c{2.0, 0.0, 0.0, 0.5, 0.0};
    // Doubling and halving are exact in binary, so the results can be compared with EXPECT_EQ. On
    // the left, -1.3 is fed back unlimited and gives -0.65.
    std::vector<SamplePair> block = {{1.0f, -0.65f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
    FilterStereo(c, 3, block.data());
    EXPECT_EQ(block[0].Right, 1.0f);  // 2.0 limited
    EXPECT_EQ(block[1].Right, 0.5f);  // from the limited 1.0, not from 2.0
    EXPECT_EQ(block[2].Right, 0.25f);
    EXPECT_EQ(block[0].Left, -1.3f);  // negative outputs stay as they are
    EXPECT_EQ(block[1].Left, -0.65f);
}

TEST(FilterStereo, KeepsChannelsIndependent)
{
    const BiquadCoefs c = Design(44100, 1000, 40.0);
    std::vector<SamplePair> block = RandomBlock(4000, 7);
    for (SamplePair& p : block)
        p.Left = 0.0f;
    std::vector<SamplePair> other = block;
    const std::vector<SamplePair> noise = RandomBlock(4000, 8);
    // Only the left input differs between the two blocks, so a difference on the right would be
    // leakage.
    for (std::size_t i = 0; i < other.size(); ++i)
        other[i].Left = noise[i].Left;

    FilterStereo(c, 4000, block.data());
    FilterStereo(c, 4000, other.data());
    for (std::size_t i = 0; i < block.size(); ++i) {
        ASSERT_EQ(block[i].Left, 0.0f) << i;
        ASSERT_EQ(block[i].Right, other[i].Right) << i;
    }
}

TEST(FilterStereo, StartsFromRest_OnEveryCall)
{
    const BiquadCoefs c = Design(48000, 2000, 40.0);
    const std::vector<SamplePair> input = RandomBlock(3000, 11, 0.4f);
    std::vector<SamplePair> first = input;
    FilterStereo(c, 3000, first.data());

    // A loud block in between would disturb the next result if filter memory outlived a call. It
    // follows that a signal cut into several calls starts from rest at each cut.
    std::vector<SamplePair> loud = RandomBlock(3000, 12, 0.9f);
    FilterStereo(c, 3000, loud.data());

    std::vector<SamplePair> again = input;
    FilterStereo(c, 3000, again.data());
    for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_EQ(again[i].Right, first[i].Right) << i;
        ASSERT_EQ(again[i].Left, first[i].Left) << i;
    }
}

TEST(FilterStereo, TouchesOnlyTheGivenPairs)
{
    const BiquadCoefs c = Design(44100, 1000, 40.0);
    std::vector<SamplePair> block = RandomBlock(10, 3);
    const std::vector<SamplePair> input = block;
    FilterStereo(c, 6, block.data());
    for (std::size_t i = 6; i < block.size(); ++i) {
        EXPECT_EQ(block[i].Right, input[i].Right);
        EXPECT_EQ(block[i].Left, input[i].Left);
    }
    FilterStereo(c, 0, block.data());
    // A negative count has to mean nothing to do; converted to unsigned it would run far beyond
    // the ten pairs.
    FilterStereo(c, -5, block.data());
}

// Frequencies where the prewarp is meaningless, and designs that would not
// be a band-pass, give the pass-through section.
TEST(DesignBandPass, GivesPassThrough_WhenNoBandPassCanBeDesigned)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The centre must lie strictly between 0 and half the rate: 22050 at 44100 is refused, as is
    // 4001 at 8001, whose half is 4000.5. Q must be finite and positive, and 1e-300 is too small
    // to give a band-pass.
    const DesignCase refused[] = {
        {44100, 22050, 40}, {44100, 22051, 40}, {44100, 32767, 40}, {8000, 4000, 40},
        {8001, 4001, 40},   {0, 1000, 40},      {1, 1, 40},         {44100, 0, 40},
        {44100, -1000, 40}, {44100, -32768, 40}, {44100, 1000, 0},  {44100, 1000, -40},
        {44100, 1000, nan}, {44100, 1000, inf}, {44100, 1000, 1e-300},
    };
    for (const DesignCase& dc : refused) {
        bool designed = true;
        const BiquadCoefs c = Design(dc.rate, dc.freq, dc.q, &designed);
        EXPECT_FALSE(designed) << dc.rate << " " << dc.freq << " " << dc.q;
        EXPECT_TRUE(IsPassThrough(c)) << dc.rate << " " << dc.freq << " " << dc.q;

        std::vector<SamplePair> block = RandomBlock(1000, 5, 0.9f);
        const std::vector<SamplePair> input = block;
        FilterStereo(c, 1000, block.data());
        for (std::size_t i = 0; i < block.size(); ++i) {
            ASSERT_EQ(block[i].Right, input[i].Right);
            ASSERT_EQ(block[i].Left, input[i].Left);
        }
    }
}

TEST(DesignBandPass, StaysStable_JustBelowHalfTheRateAndForExtremeQ)
{
    // The first cases sit just inside the limit: 22049 is below 22050, and 32767 is below 32767.5.
    const DesignCase edges[] = {
        {44100, 22049, 40}, {65535, 32767, 40}, {8000, 3999, 40}, {8000, 3999, 0.5},
        {4000, 1999, 1e6},  {44100, 1, 40},     {44100, 1000, 1e-3}, {44100, 1000, 1e12},
    };
    for (const DesignCase& dc : edges) {
        const BiquadCoefs c = Design(dc.rate, dc.freq, dc.q);
        // Poles strictly inside the unit circle.
        EXPECT_LT(std::fabs(c.F2), 1.0) << dc.rate << " " << dc.freq << " " << dc.q;
        // Together with the bound on F2 this is the stability condition for the poles of z^2 - F1
        // z - F2. For 1000 Hz at 44100 and Q 40, 1.9762 is below 1 + 0.9964.
        EXPECT_LT(std::fabs(c.F1), 1.0 - c.F2) << dc.rate << " " << dc.freq << " " << dc.q;

        std::vector<SamplePair> block = RandomBlock(65536, 9);
        FilterStereo(c, 65536, block.data());
        float worst = 0.0f;
        for (const SamplePair& p : block) {
            ASSERT_TRUE(std::isfinite(p.Right) && std::isfinite(p.Left));
            // Magnitudes matter because only outputs above +1 are limited, so growth could show on
            // the negative side alone. The finite check comes first since std::max would pass over
            // a NaN here.
            worst = std::max({worst, std::fabs(p.Right), std::fabs(p.Left)});
        }
        // A unity-peak band-pass fed with full-scale noise stays near full
        // scale; a runaway section would leave this far behind.
        EXPECT_LT(worst, 4.0f) << dc.rate << " " << dc.freq << " " << dc.q;
    }
}

} // namespace
