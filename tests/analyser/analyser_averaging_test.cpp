// Averaging ("Mittelung") and peak hold ("Spitze halten") on the analyser
// page, on the loopback card: off by default, the count in the group's
// title, the spread of the noise narrowing, every restart condition, and
// the dotted peak curves following each bin's maximum.
#include "AnalyserFixture.h"

#include "platform/ui/RadioGroup.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QScrollBar>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

namespace {

class AnalyserAveragingTest : public AnalyserTest {
protected:
    void SetUp() override
    {
        AnalyserTest::SetUp();
        Start();
    }

    // Standard deviation of curve 1's levels over bins 100 ... 399 (noise
    // only without a tone).
    double NoiseSpreadDb() const
    {
        std::vector<double> levels;
        for (int bin = 100; bin < 400; ++bin)
            levels.push_back(Left(bin));
        const double mean = std::accumulate(levels.begin(), levels.end(), 0.0) / levels.size();
        double square = 0;
        for (double x : levels)
            square += (x - mean) * (x - mean);
        return std::sqrt(square / levels.size());
    }
};

TEST_F(AnalyserAveragingTest, OffByDefault_NoPeakCurves)
{
    Activate(32000, 1024);
    EXPECT_EQ(page->AverageGroup->ItemIndex(), 0);
    EXPECT_EQ(page->AverageGroup->title(), QStringLiteral("Mittelung"));
    EXPECT_FALSE(page->PeakHold->isChecked());
    EXPECT_FALSE(page->ThdShow->isChecked());
    RunBlocks(3);
    EXPECT_EQ(page->Averaging().Mode(), AverageOff);
    EXPECT_FALSE(diagram->ShowPeaks[0] || diagram->ShowPeaks[1]);
}

// The card's noise alone: one block's levels spread about 5.6 dB (the
// Rayleigh spread in dB); a mean of the power of 16 blocks about 4 times less.
TEST_F(AnalyserAveragingTest, Sixteen_CountsItsBlocksAndNarrowsTheNoise)
{
    Activate(32000, 1024);
    RunBlocks(1);
    const double single = NoiseSpreadDb();
    page->AverageGroup->ClickItem(2);
    EXPECT_EQ(settings.Average, 2);
    RunBlocks(5);
    EXPECT_EQ(page->AverageGroup->title(), QStringLiteral("Mittelung 5/16"));
    RunBlocks(20);
    EXPECT_EQ(page->AverageGroup->title(), QStringLiteral("Mittelung 16/16"));
    const double averaged = NoiseSpreadDb();
    EXPECT_NEAR(single / averaged, 4.0, 1.0) << single << " dB against " << averaged << " dB";
}

TEST_F(AnalyserAveragingTest, EveryChangeOfTheMeasurementRestartsIt)
{
    struct Case {
        const char* name;
        std::function<void(AnalyserPage&)> change;
    };
    const Case cases[] = {
        {"rate", [](AnalyserPage& p) { p.SampleFFTFreqGroup->ClickItem(5); }},
        {"points", [](AnalyserPage& p) { p.FFTpointsgroup->ClickItem(2); }},
        {"window", [](AnalyserPage& p) { p.FFTwinGroup->ClickItem(4); }},
        {"left channel", [](AnalyserPage& p) { p.MeasureLeft->click(); }},
        {"right channel", [](AnalyserPage& p) { p.MeasureRight->click(); }},
        {"input level", [](AnalyserPage& p) { p.ScrollBar3->setValue(p.ScrollBar3->value() + 10); }},
        {"averaging", [](AnalyserPage& p) { p.AverageGroup->ClickItem(3); }},
        {"peak hold", [](AnalyserPage& p) { p.PeakHold->click(); }},
        {"START", [](AnalyserPage& p) { p.StartButtonClick(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Activate(32000, 1024);
        page->AverageGroup->ClickItem(1);
        RunBlocks(3);
        ASSERT_EQ(page->Averaging().BlocksIn(), 3);
        c.change(*page);
        EXPECT_EQ(page->Averaging().BlocksIn(), 0);
        page->StopButtonClick();
        Drain();
    }
}

// A loud block, then quieter ones in the same run: the curve follows the
// tone down, the dotted peak curve keeps the loud level at its bin.
TEST_F(AnalyserAveragingTest, PeakHold_KeepsEachBinsMaximum)
{
    Activate(32000, 1024);
    page->PeakHold->click();
    EXPECT_TRUE(settings.PeakHold);
    PlayTone(1000);
    RunBlocks(2);
    const float loud = Left(32);
    EXPECT_FLOAT_EQ(diagram->PeakCurves[0][32], loud);

    settings.RunMode = 1;
    page->StartButtonClick();
    DeliverBlock();
    PlayTone(1000, -20, -20);
    for (int k = 0; k < 3; ++k) {
        DeliverNextBlockMessage();
        DeliverBlock();
    }
    EXPECT_NEAR(Left(32), loud - 20.0f, 0.5);
    EXPECT_NEAR(diagram->PeakCurves[0][32], loud, 0.05);
    EXPECT_TRUE(diagram->ShowPeaks[0]);
    EXPECT_TRUE(diagram->ShowPeaks[1]);
    for (int bin = 1; bin < 512; ++bin) {
        ASSERT_GE(diagram->PeakCurves[0][static_cast<std::size_t>(bin)], Left(bin)) << bin;
        ASSERT_GE(diagram->PeakCurves[1][static_cast<std::size_t>(bin)], Right(bin)) << bin;
    }
    page->StopButtonClick();
    Drain();
    page->PeakHold->click();
    EXPECT_FALSE(diagram->ShowPeaks[0] || diagram->ShowPeaks[1]);
}

} // namespace
