// The analyser page's view "Übertragung" on the loopback card: the right
// input (through the card's RC low-pass) against the left (the reference),
// with the generator's pink noise on both outputs ("gleich").
#include "AnalyserFixture.h"

#include "analyser/TransferPoints.h"
#include "platform/ui/RadioGroup.h"
#include "sound/NoisePlayback.h"
#include "sound/Playback.h"

#include <QCoreApplication>
#include <cmath>
#include <numbers>

namespace {

// The card's RC: bilinear with pre-warping, corner 1000 Hz.
double RcRatio(double f, double rate)
{
    return std::tan(std::numbers::pi * f / rate) / std::tan(std::numbers::pi * 1000.0 / rate);
}
double RcLevelDb(double f, double rate)
{
    return -10.0 * std::log10(1.0 + RcRatio(f, rate) * RcRatio(f, rate));
}
double RcPhaseDeg(double f, double rate)
{
    return -std::atan(RcRatio(f, rate)) * 180.0 / std::numbers::pi;
}

class AnalyserTransferView : public AnalyserTest {
protected:
    void SetUp() override
    {
        AnalyserTest::SetUp();
        Start();
    }
    void TearDown() override
    {
        StopTone();
        SetNoiseSame(false);
        AnalyserTest::TearDown();
    }
    void PlayPinkNoiseOnBoth()
    {
        SetNoiseSame(true);
        PlayTone(1000, 0, 0, 3);
    }
};

TEST_F(AnalyserTransferView, ViewGroup_OffersTheSpectraAndTheTransfer_AndSetsTheDiagramUp)
{
    Activate(48000, 4096);
    EXPECT_EQ(page->ViewGroup->title(), QStringLiteral("Ansicht"));
    ASSERT_EQ(page->ViewGroup->Count(), 2);
    EXPECT_EQ(page->ViewGroup->ItemIndex(), 0);
    page->ViewGroup->ClickItem(1);
    EXPECT_EQ(settings.View, 1);
    EXPECT_TRUE(diagram->Axis2);
    EXPECT_TRUE(diagram->ShowWeak);
    EXPECT_EQ(diagram->Curves.YMin2, -180.0F);
    EXPECT_EQ(diagram->Curves.YMax2, 180.0F);
    EXPECT_EQ(diagram->Legend.curve2.name, QStringLiteral("Phase"));
    page->TransferCurve2Click(1);
    EXPECT_EQ(settings.TransferCurve2, 1);
    EXPECT_EQ(diagram->Curves.YMin2, 0.0F);
    EXPECT_EQ(diagram->Curves.YMax2, 1.0F);
    EXPECT_EQ(diagram->Legend.curve2.name, QStringLiteral("Kohärenz"));
    EXPECT_EQ(diagram->Legend.unit, Curve2Unit::Ratio);
    page->TransferCurve2Click(7); // not an item: kept
    EXPECT_EQ(settings.TransferCurve2, 1);
    page->ViewGroup->ClickItem(0);
    EXPECT_EQ(settings.View, 0);
    EXPECT_FALSE(diagram->Axis2);
    EXPECT_FALSE(diagram->ShowWeak);
    EXPECT_EQ(diagram->Legend, CurveLegend{});
}

TEST_F(AnalyserTransferView, Activate_TakesTheStoredView_AndValuesOutsideTheItemsAsTheSpectra)
{
    struct Case {
        int view;
        int curve2;
        int item;
        bool axis2;
    };
    for (const Case& c : {Case{1, 1, 1, true}, Case{1, 0, 1, true}, Case{3, 9, 0, false}, Case{-1, -1, 0, false}}) {
        SCOPED_TRACE(c.view);
        settings.View = c.view;
        settings.TransferCurve2 = c.curve2;
        Activate(48000, 4096);
        EXPECT_EQ(page->ViewGroup->ItemIndex(), c.item);
        EXPECT_EQ(diagram->Axis2, c.axis2);
        EXPECT_EQ(settings.TransferCurve2, c.curve2 == 1 ? 1 : 0);
        page->AnalyserPageLeave();
        EXPECT_FALSE(diagram->ShowWeak);
    }
}

// Pink noise, 16 averages at 4096 points: the RC within 0.1 dB and 1 degree
// from 50 Hz to 15 kHz, coherence above 0.99 there (no bin dotted).
TEST_F(AnalyserTransferView, PinkNoise_ReadsTheCardsRC_AfterSixteenAverages)
{
    const double rate = 48000;
    Activate(48000, 4096);
    PlayPinkNoiseOnBoth();
    page->ViewGroup->ClickItem(1);
    page->AverageGroup->ClickItem(2);
    RunBlocks(16);
    ASSERT_TRUE(messages.empty());
    EXPECT_EQ(page->Transfer().BlocksIn(), 16);
    EXPECT_EQ(page->AverageGroup->title(), QStringLiteral("Mittelung 16/16"));
    const std::vector<float> levels(diagram->Curves.Curve1.begin(), diagram->Curves.Curve1.begin() + 2048);
    const std::vector<float> phases(diagram->Curves.Curve2.begin(), diagram->Curves.Curve2.begin() + 2048);
    page->TransferCurve2Click(1);
    int checked = 0;
    double worstDb = 0;
    double worstDeg = 0;
    for (int bin = 1; bin < 2048; ++bin) {
        const double f = diagram->Curves.XValues[static_cast<std::size_t>(bin)];
        if (f < 50.0 || f > 15000.0)
            continue;
        ++checked;
        const auto i = static_cast<std::size_t>(bin);
        worstDb = std::max(worstDb, std::abs(levels[i] - RcLevelDb(f, rate)));
        worstDeg = std::max(worstDeg, std::abs(phases[i] - RcPhaseDeg(f, rate)));
        EXPECT_GT(diagram->Curves.Curve2[i], 0.99F) << f << " Hz";
        EXPECT_EQ(diagram->WeakPoints[i], 0) << f << " Hz";
    }
    EXPECT_GT(checked, 1200);
    EXPECT_LT(worstDb, 0.1);
    EXPECT_LT(worstDeg, 1.0);
}

// Without "gleich" the two outputs play independent noise: the right input
// is no longer the left one through the RC, the coherence falls and the
// bins are dotted.
TEST_F(AnalyserTransferView, IndependentNoise_DrawsLowCoherenceDotted)
{
    Activate(48000, 4096);
    SetNoiseSame(false);
    PlayTone(1000, 0, 0, 3);
    page->ViewGroup->ClickItem(1);
    page->AverageGroup->ClickItem(2);
    page->TransferCurve2Click(1);
    RunBlocks(16);
    int weak = 0;
    for (int bin = 10; bin < 1000; ++bin) {
        EXPECT_LT(diagram->Curves.Curve2[static_cast<std::size_t>(bin)], 0.9F);
        weak += diagram->WeakPoints[static_cast<std::size_t>(bin)];
    }
    EXPECT_EQ(weak, 990);
}

// 65536 points on the span: the generator's noise period fits the block, so
// with "None" no window is needed; 16 averages, as at 4096 points (the card's
// own noise is what is left at 15 kHz, where the RC and pink's slope put the
// right input's bins some 45 dB above it).
TEST_F(AnalyserTransferView, SpanSize_ReadsTheRC_WithTheNoisesWholePeriod)
{
    const double rate = 48000;
    settings.WindowType = 0;
    Activate(48000, 65536);
    PlayPinkNoiseOnBoth();
    page->ViewGroup->ClickItem(1);
    page->AverageGroup->ClickItem(2);
    settings.RunMode = 1;
    page->RunningGroup->SetItemIndex(1);
    page->StartButtonClick();
    ASSERT_TRUE(messages.empty());
    for (int i = 0; i < 8000 && page->Transfer().BlocksIn() < 16; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    page->StopButtonClick();
    ASSERT_GE(page->Transfer().BlocksIn(), 16);
    double worstDb = 0;
    double worstHz = 0;
    for (int bin = 1; bin < 32768; ++bin) {
        const double f = diagram->Curves.XValues[static_cast<std::size_t>(bin)];
        if (f < 50.0 || f > 15000.0)
            continue;
        const double off = std::abs(diagram->Curves.Curve1[static_cast<std::size_t>(bin)] - RcLevelDb(f, rate));
        if (off > worstDb) {
            worstDb = off;
            worstHz = f;
        }
    }
    EXPECT_LT(worstDb, 0.1) << "at " << worstHz << " Hz, " << page->Transfer().BlocksIn() << " blocks";
}

} // namespace
