// The distortion readout on the analyser page: "Klirrfaktor" "anzeigen"
// opens a band under the diagram's plot with a line per measured channel and
// ticks at the harmonics, read from the captured block as kalvox-cli reads
// it; off, the band and its room are gone.
#include "AnalyserFixture.h"

#include "dsp/distortion/DistortionReadout.h"
#include "platform/ui/RadioGroup.h"

#include <QCheckBox>
#include <QRegularExpression>

#include <cmath>

namespace {

class AnalyserDistortionTest : public AnalyserTest {
protected:
    void SetUp() override
    {
        AnalyserTest::SetUp();
        Start();
    }
};

TEST_F(AnalyserDistortionTest, Readout_ShowsEachMeasuredChannelInTheBand_WithItsHarmonics)
{
    Activate(48000, 4096);
    const int plotBottomWithout = diagram->Layout.PlotRect.bottom;
    EXPECT_FALSE(diagram->Band.Shown);
    page->ThdShow->click();
    EXPECT_TRUE(settings.ThdShow);
    EXPECT_TRUE(diagram->Band.Shown);
    EXPECT_LT(diagram->Layout.PlotRect.bottom, plotBottomWithout);

    PlayTone(1000);
    RunBlocks(3);
    const QRegularExpression line(
        QStringLiteral(R"(^(links|rechts): 1000\.00 Hz  (-1[25]\.\d\d) dBFS  THD .+  THD\+N [\d.]+ % \((-8\d\.\d) dB\)  SNR 8\d\.\d dB$)"));
    for (int c = 0; c < 2; ++c) {
        const QString text = diagram->Band.Lines[static_cast<std::size_t>(c)];
        const auto match = line.match(text);
        ASSERT_TRUE(match.hasMatch()) << text.toStdString();
        EXPECT_EQ(match.captured(1), c == 0 ? QStringLiteral("links") : QStringLiteral("rechts"));
        EXPECT_EQ(diagram->Band.HarmonicCount[static_cast<std::size_t>(c)], 8);
        EXPECT_NEAR(diagram->Band.HarmonicHz[static_cast<std::size_t>(c)][0], 2000.0f, 0.1f);
    }

    // A channel switched off leaves its line out.
    page->MeasureRight->click();
    RunBlocks(2);
    EXPECT_FALSE(diagram->Band.Lines[0].isEmpty());
    EXPECT_TRUE(diagram->Band.Lines[1].isEmpty());
    EXPECT_EQ(diagram->Band.HarmonicCount[1], 0);

    page->ThdShow->click();
    EXPECT_FALSE(diagram->Band.Shown);
    EXPECT_EQ(diagram->Layout.PlotRect.bottom, plotBottomWithout);
}

// With the input calibrated (rms millivolts at full scale), the fundamental
// reads in volts too: -12.04 dBFS of 268 mV is 67 mV.
TEST_F(AnalyserDistortionTest, Calibration_GivesTheFundamentalInMillivolts)
{
    const float millivolts = 268.0F;
    page->SetVoltCalibration(&millivolts);
    Activate(48000, 4096);
    page->ThdShow->click();
    PlayTone(1000);
    RunBlocks(3);
    const QRegularExpression volts(QStringLiteral(R"(^links: 1000\.00 Hz  -12\.0\d dBFS \((6[67]\.\d\d) mV\)  THD )"));
    const auto match = volts.match(diagram->Band.Lines[0]);
    ASSERT_TRUE(match.hasMatch()) << diagram->Band.Lines[0].toStdString();
    EXPECT_NEAR(match.captured(1).toDouble(), 268.0 * std::pow(10.0, -12.04 / 20.0), 0.1);
}

TEST_F(AnalyserDistortionTest, SilentInput_SaysSoInTheBand)
{
    Activate(48000, 4096);
    page->ThdShow->click();
    RunBlocks(2);
    EXPECT_EQ(diagram->Band.Lines[0], QStringLiteral("links: kein Grundton"));
    EXPECT_EQ(diagram->Band.HarmonicCount[0], 0);
}

TEST_F(AnalyserDistortionTest, LeavingThePage_TakesTheBandAway_AndTheSettingShowsItAgain)
{
    settings.ThdShow = true;
    Activate(48000, 4096);
    EXPECT_TRUE(page->ThdShow->isChecked());
    EXPECT_TRUE(diagram->Band.Shown);
    page->AnalyserPageLeave();
    EXPECT_FALSE(diagram->Band.Shown);
}

} // namespace
