// The markers without a window: the peak a double click finds, the level
// read between bins, which marker a click moves, following a tone, the
// difference of two.
#include "diagram/DiagramMarkers.h"
#include "dsp/Spectrum.h"

#include "DiagramTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int Points = 4096;
constexpr double RateHz = 48000.0;
constexpr double BinHz = RateHz / Points;

// The analyser's points of a sine: bin i at i x BinHz, levels in dB.
struct Spectrum {
    std::vector<float> frequencies;
    std::vector<float> levels;
    MarkerCurve Curve() const
    {
        return {frequencies.data(), levels.data(), static_cast<int>(levels.size()),
                {CurveInstrument::Analyser, 2, Points}, MarkerUnit::Decibels};
    }
};

Spectrum SpectrumOf(const std::vector<std::pair<double, double>>& tones, int window = 2)
{
    BuildWindow(window, Points);
    std::vector<float> data(Points);
    for (int n = 0; n < Points; ++n) {
        double sum = 0.0;
        for (const auto& [hz, amplitude] : tones)
            sum += amplitude * std::sin(2.0 * std::numbers::pi * hz * n / RateHz + 0.7);
        data[static_cast<std::size_t>(n)] = static_cast<float>(sum);
    }
    ComputeSpectrum(data.data(), Points);
    Spectrum s;
    for (int k = 0; k < Points / 2; ++k) {
        s.frequencies.push_back(static_cast<float>(k * BinHz));
        s.levels.push_back(static_cast<float>(20.0 * std::log10(std::max(data[static_cast<std::size_t>(k)], 1e-12F))));
    }
    return s;
}

// A sine of amplitude a shows on a bin at 20 log10(a x 0.25) under van Hann.
double OnBinDb(double amplitude)
{
    return 20.0 * std::log10(amplitude * 0.25);
}

TEST(Markers, ReadTheToneBetweenBins_NearADoubleClick)
{
    const Spectrum s = SpectrumOf({{1000.0, 0.4}, {3000.0, 0.1}});
    // A click a few pixels beside the peak: the range around it holds the
    // tone's bins.
    const int peak = PeakIndexIn(s.Curve(), 990.0, 1005.0);
    const DiagramMarker m = ReadMarker(s.Curve(), 0, peak);
    ASSERT_TRUE(m.set);
    EXPECT_NEAR(m.frequencyHz, 1000.0, 0.01 * BinHz);
    EXPECT_NEAR(m.value, OnBinDb(0.4), 0.05);
    // A range on the slope climbs to the top.
    EXPECT_EQ(PeakIndexIn(s.Curve(), 1020.0, 1030.0), peak);
    EXPECT_EQ(PeakIndexIn(MarkerCurve{}, 0.0, 10.0), -1);
}

TEST(Markers, ReadThePointItself_OnASweepOrAPhase)
{
    const std::vector<float> f = {100.0F, 200.0F, 400.0F, 800.0F};
    const std::vector<float> v = {-3.0F, -1.0F, -2.0F, -6.0F};
    for (const MarkerCurve& curve : {MarkerCurve{f.data(), v.data(), 4, {CurveInstrument::Sweep}, MarkerUnit::Decibels},
                                     MarkerCurve{f.data(), v.data(), 4, {CurveInstrument::Analyser, 2, 8}, MarkerUnit::Degrees}}) {
        const DiagramMarker m = ReadMarker(curve, 1, PeakIndexIn(curve, 150.0, 450.0));
        EXPECT_EQ(m.frequencyHz, 200.0);
        EXPECT_EQ(m.value, -1.0);
        EXPECT_EQ(m.curve, 1);
    }
}

TEST(Markers, ThirdDoubleClickMovesTheNearerMarker)
{
    MarkerSet set;
    const std::array<PixelPoint, 2> pixels = {PixelPoint{100, 50}, PixelPoint{300, 60}};
    EXPECT_EQ(MarkerSlotFor(set, pixels, {250, 60}), 0);
    set.markers[0].set = true;
    EXPECT_EQ(MarkerSlotFor(set, pixels, {110, 60}), 1);
    set.markers[1].set = true;
    EXPECT_EQ(MarkerSlotFor(set, pixels, {250, 60}), 1);
    EXPECT_EQ(MarkerSlotFor(set, pixels, {150, 40}), 0);
}

TEST(Markers, TwoMarkersShowTheDifferenceInDbRatioAndOctaves)
{
    const Spectrum s = SpectrumOf({{1000.0, 0.4}, {2000.0, 0.2}});
    MarkerSet set;
    set.markers[0] = ReadMarker(s.Curve(), 0, PeakIndexIn(s.Curve(), 995.0, 1005.0));
    set.markers[1] = ReadMarker(s.Curve(), 0, PeakIndexIn(s.Curve(), 1995.0, 2005.0));
    const MarkerDifference d = DifferenceOf(set);
    ASSERT_TRUE(d.shown);
    EXPECT_TRUE(d.sameScale);
    EXPECT_NEAR(d.valueDiff, -6.02, 0.05);
    EXPECT_NEAR(d.ratio, 2.0, 2e-5);
    EXPECT_NEAR(d.octaves, 1.0, 2e-5);
    EXPECT_EQ(DifferenceLabelLines(d, MarkerUnit::Decibels),
              (QStringList{QStringLiteral("M2-M1 -6.02 dB"), QStringLiteral("f2/f1 2.000 = 1.00 Okt")}));
    EXPECT_EQ(MarkerLabelLines(set.markers[0], 1), (QStringList{QStringLiteral("M1 1000.0 Hz"),
                                                                QStringLiteral("-20.00 dB")}));
    // A marker on a phase: no difference of values, the ratio only.
    set.markers[1].unit = MarkerUnit::Degrees;
    const MarkerDifference mixed = DifferenceOf(set);
    EXPECT_FALSE(mixed.sameScale);
    EXPECT_EQ(DifferenceLabelLines(mixed, MarkerUnit::Decibels), QStringList{QStringLiteral("f2/f1 2.000 = 1.00 Okt")});
    set.markers[0].set = false;
    EXPECT_FALSE(DifferenceOf(set).shown);
    EXPECT_TRUE(DifferenceLabelLines(DifferenceOf(set), MarkerUnit::Decibels).isEmpty());
}

TEST(Markers, FollowATone_ThatDriftsFromBlockToBlock)
{
    DiagramMarker m = ReadMarker(SpectrumOf({{1000.0, 0.4}}).Curve(), 0,
                                 PeakIndexIn(SpectrumOf({{1000.0, 0.4}}).Curve(), 990.0, 1010.0));
    // Half a bin a block, 30 blocks: 15 bins (176 Hz) in all; the marker
    // looks a few pixels (here 2 bins) around where it was.
    for (int block = 1; block <= 30; ++block) {
        const double hz = 1000.0 + block * 0.5 * BinHz;
        const Spectrum s = SpectrumOf({{hz, 0.4}});
        FollowMarker(m, s.Curve(), m.frequencyHz - 2 * BinHz, m.frequencyHz + 2 * BinHz);
        ASSERT_NEAR(m.frequencyHz, hz, 0.01 * BinHz) << "block " << block;
        ASSERT_NEAR(m.value, OnBinDb(0.4), 0.05) << "block " << block;
    }
}

TEST(Markers, StayPut_OnASlopeWithoutAPeakNearThem)
{
    // A falling response, as a sweep leaves it: no top anywhere but 20 Hz.
    std::vector<float> f;
    std::vector<float> v;
    for (int i = 0; i < 100; ++i) {
        f.push_back(20.0F * std::pow(1000.0F, i / 99.0F));
        v.push_back(-0.2F * static_cast<float>(i));
    }
    const MarkerCurve curve{f.data(), v.data(), 100, {CurveInstrument::Sweep}, MarkerUnit::Decibels};
    DiagramMarker m = ReadMarker(curve, 0, PeakIndexIn(curve, f[50] * 0.98, f[50] * 1.02));
    EXPECT_EQ(m.frequencyHz, f[50]);
    for (int block = 0; block < 20; ++block)
        FollowMarker(m, curve, m.frequencyHz * 0.9, m.frequencyHz * 1.1);
    EXPECT_EQ(m.frequencyHz, f[50]);
}

TEST(Markers, FrequencyTexts_CarryTheirDecimals)
{
    EXPECT_EQ(MarkerFrequencyText(46.875), QStringLiteral("46.88 Hz"));
    EXPECT_EQ(MarkerFrequencyText(1000.04), QStringLiteral("1000.0 Hz"));
    EXPECT_EQ(MarkerFrequencyText(15003.33), QStringLiteral("15003.3 Hz"));
    DiagramMarker phase;
    phase.unit = MarkerUnit::Degrees;
    phase.value = -45.24;
    phase.frequencyHz = 200.0;
    EXPECT_EQ(MarkerLabelLines(phase, 2), (QStringList{QStringLiteral("M2 200.00 Hz"), QStringLiteral("-45.2\u00B0")}));
    DiagramMarker delay = phase;
    delay.unit = MarkerUnit::Milliseconds;
    delay.value = 0.25;
    EXPECT_EQ(MarkerLabelLines(delay, 1), (QStringList{QStringLiteral("M1 200.00 Hz"), QStringLiteral("0.250 ms")}));
}

} // namespace
