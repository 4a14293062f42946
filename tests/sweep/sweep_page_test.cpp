// The sweep as the user drives it on the page "Frequenzgenerator": its
// set-up and tear-down, START and STOP through the page's buttons, the
// frequency display, and the finished sweep in the diagram's bitmap.
#include "SweepFixture.h"

#include "platform/ui/Colors.h"
#include "sound/InputLevel.h"
#include "sound/Mixer.h"
#include "sweep/SweepSteps.h"
#include "sweep/Twobbeldlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace {

class SweepPageTest : public SweepTest {
protected:
    // Pixels of curve 1's colour inside the plot, per column: the topmost
    // one (INT_MAX where the column has none).
    std::vector<int> CurveTopPerColumn() const
    {
        const PixelRect plot = diagram->Layout.PlotRect;
        const QRgb line = ColorFromBgr(diagram->Settings.ColLine1).rgb();
        std::vector<int> tops(static_cast<std::size_t>(std::max(plot.Width(), 0)),
                              std::numeric_limits<int>::max());
        const QImage& bitmap = diagram->DiagramBitmap;
        for (int x = plot.left; x < plot.right && x < bitmap.width(); ++x)
            for (int y = plot.top; y < plot.bottom && y < bitmap.height(); ++y)
                if (bitmap.pixel(x, y) == line) {
                    tops[static_cast<std::size_t>(x - plot.left)] = y;
                    break;
                }
        return tops;
    }

    // Plot columns that hold any of curve 1.
    static int DrawnColumns(const std::vector<int>& tops)
    {
        return static_cast<int>(std::count_if(tops.begin(), tops.end(),
                                              [](int y) { return y != std::numeric_limits<int>::max(); }));
    }
};

TEST_F(SweepPageTest, Activate_ShowsTheDiagramAndSelectsLine_LeaveHidesItAndRestoresTheSource)
{
    Start();
    SelectInput(AuxMic);
    diagram->hide();
    params.LevelMin = -45.0F;
    params.LevelMax = 5.0F;

    Activate();
    EXPECT_TRUE(diagram->isVisible());
    EXPECT_EQ(InputSource(), AuxLine);
    EXPECT_EQ(params.SavedInput, AuxMic);
    EXPECT_TRUE(params.SweepPageActive);
    EXPECT_EQ(params.BlockFrames, 8000);
    EXPECT_EQ(params.Frequency, params.FromFreq);
    EXPECT_EQ(page->wobbelnBut->text(), QStringLiteral("START"));
    std::int32_t xMin = 0;
    std::int32_t xMax = 0;
    diagram->GetXRange(xMin, xMax);
    EXPECT_EQ(xMin, params.FromFreq);
    EXPECT_EQ(xMax, params.ToFreq);

    // A zoom made in the diagram window comes back for the next sweep.
    diagram->SetYRange1(-30.0F, 0.0F);
    page->SweepPageLeave();
    EXPECT_FALSE(diagram->isVisible());
    EXPECT_EQ(InputSource(), AuxMic);
    EXPECT_FALSE(params.SweepPageActive);
    EXPECT_FLOAT_EQ(params.LevelMin, -30.0F);
    EXPECT_FLOAT_EQ(params.LevelMax, 0.0F);
}

TEST_F(SweepPageTest, StartAndStopButtons_RunTheSweep_AndFreqTextFollowsTheStepUnderWay)
{
    Start();
    params.Steps = 50;
    Activate();
    page->wobbelnBut->click();
    EXPECT_TRUE(params.Running);
    for (std::int32_t i = 0; i < 3; ++i) {
        DeliverStep();
        const std::int32_t frequency = StepFrequency(20, 20000, 50, i);
        EXPECT_EQ(page->FreqText->text(), QString::number(frequency) + QLatin1Char(' '));
        EXPECT_TRUE(params.StepBusy);
        DeliverBlock();
        EXPECT_EQ(Points().size(), static_cast<std::size_t>(i + 1));
    }
    DeliverStep(); // step 3 under way
    page->STOPbut->click();
    EXPECT_FALSE(params.Running);
    EXPECT_EQ(page->FreqText->text(), QStringLiteral("0"));
    DeliverBlock();
    EXPECT_EQ(Points().size(), 4u);

    // START again begins a new sweep from its first step.
    page->wobbelnBut->click();
    EXPECT_TRUE(Points().empty());
    DeliverStep();
    EXPECT_EQ(page->FreqText->text(), QStringLiteral("20 "));
    DeliverBlock();
    ASSERT_EQ(Points().size(), 1u);
    EXPECT_EQ(Points()[0].frequencyHz, 20.0F);
    page->STOPbut->click();
    DeliverStep();
    DeliverBlock();
    EXPECT_EQ(Points().size(), 1u);
}

TEST_F(SweepPageTest, SetupButton_IsIgnoredWhileRunning_AndOkSetsThePhaseCurve)
{
    Start();
    params.PhaseOn = false;
    Activate();
    EXPECT_FALSE(diagram->Axis2);

    // While a sweep runs a modal dialog would never be answered: the
    // timer's accept reaches no dialog, and nothing changes.
    page->wobbelnBut->click();
    bool dialogShown = false;
    QTimer::singleShot(0, page.get(), [&] {
        dialogShown = page->SettingsDialog().isVisible();
        page->SettingsDialog().accept();
    });
    page->WobDialogBut->click();
    SweepTest::Drain();
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(page->wobbelnBut->text(), QStringLiteral("START"));
    page->STOPbut->click();
    DeliverStep();
    DeliverBlock();

    QTimer::singleShot(0, page.get(), [&] {
        Twobbeldlg& dialog = page->SettingsDialog();
        dialogShown = dialog.isVisible();
        dialog.PhaseBut->click();
        dialog.Esteps->setText(QStringLiteral("20000"));
        dialog.OKBtn->click();
    });
    page->WobDialogBut->click();
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(params.PhaseOn);
    // Steps + 1 points must fit the diagram.
    EXPECT_EQ(params.Steps, MaxSweepSteps());
    EXPECT_TRUE(diagram->Axis2);
    EXPECT_EQ(page->wobbelnBut->text(), QStringLiteral("Start "));
}

TEST_F(SweepPageTest, FinishedSweep_TheDiagramDrawsTheLowPassFallingAcrossThePlot)
{
    Start();
    params.FromFreq = 20;
    params.ToFreq = 20000;
    params.Steps = 50;
    params.LeftReference = true;
    params.PhaseOn = false;
    params.LevelMin = -50.0F;
    params.LevelMax = 5.0F;
    Activate();
    diagram->repaint();
    EXPECT_EQ(DrawnColumns(CurveTopPerColumn()), 0);

    RunSweep();
    ASSERT_EQ(Points().size(), 51u) << session.MessageTexts();
    const std::vector<int> tops = CurveTopPerColumn();
    const int width = static_cast<int>(tops.size());
    ASSERT_GT(width, 100);
    const auto drawn = [](int y) { return y != std::numeric_limits<int>::max(); };
    const auto first = std::find_if(tops.begin(), tops.end(), drawn);
    const auto last = std::find_if(tops.rbegin(), tops.rend(), drawn);
    ASSERT_NE(first, tops.end());
    // The curve runs from one end of the plot to the other, without gaps ...
    EXPECT_LE(first - tops.begin(), 2);
    EXPECT_LE(last - tops.rbegin(), 2);
    EXPECT_EQ(DrawnColumns(tops), (tops.rend() - last) - (first - tops.begin()));
    // ... at the RC's level at both ends (a pixel for the rounding of each
    // end, one for the pen).
    const PixelRect plot = diagram->Layout.PlotRect;
    const float pixelsPerDb = diagram->Layout.YScale1;
    const auto levelY = [&](double levelDb) { return plot.bottom - (levelDb + 50.0) * pixelsPerDb; };
    EXPECT_NEAR(*first, levelY(LowPassGainDb(20.0, 44100.0)), 3.0);
    EXPECT_NEAR(*last, levelY(LowPassGainDb(20000.0, 44100.0)), 3.0);
    // The low-pass only falls: no column's top lies above the one before
    // it by more than the pen.
    for (auto it = first + 1; it != last.base(); ++it)
        EXPECT_GE(*it, *(it - 1) - 1) << "column " << (it - tops.begin());
}

// "Klirrfaktor" in the reference mode: curve 2 is the right input's THD per
// step and the dotted curve beside it THD+N, on the second axis in dB; a
// step with no harmonic below half the rate sits at the axis' bottom. With
// phase on, phase keeps curve 2.
TEST_F(SweepPageTest, Thd_TakesCurveTwoWithoutPhase_AndPhaseWinsWithIt)
{
    Start(44100, [](TapCard& tap) {
        // The right input: the step's tone with its second harmonic at -50 dBc.
        auto step = std::make_shared<int>(0);
        tap.onBlock = [step](WAVEHDR& header, const PCMWAVEFORMAT& format) {
            const double f = *step == 0 ? 1000.0 : *step == 1 ? 8000.0 : 15000.0;
            ++*step;
            auto* samples = reinterpret_cast<std::int16_t*>(header.lpData);
            for (std::size_t n = 0; n < header.dwBytesRecorded / 4; ++n) {
                const double w = 2 * std::numbers::pi * f * static_cast<double>(n) / format.nSamplesPerSec;
                samples[2 * n + 1] = static_cast<std::int16_t>(
                    std::lround(8191 * (std::sin(w) + std::pow(10.0, -50.0 / 20) * std::sin(2 * w))));
            }
        };
    });
    params.FromFreq = 1000;
    params.ToFreq = 15000;
    params.Steps = 2;
    params.Linear = true;
    params.LeftReference = true;
    params.PhaseOn = false;
    params.ThdOn = true;
    Activate();
    RunSweep();
    const std::vector<Point> points = Points();
    ASSERT_EQ(points.size(), 3u) << session.MessageTexts();
    EXPECT_NEAR(points[0].v2, -50.0F, 0.5F);
    EXPECT_NEAR(points[1].v2, -50.0F, 0.5F);
    EXPECT_FLOAT_EQ(points[2].v2, ThdAxisMinDb);
    EXPECT_TRUE(diagram->Settings.Show2);
    EXPECT_TRUE(diagram->ShowPeaks[1]);
    EXPECT_GT(diagram->PeakCurves[1][0], points[0].v2);
    EXPECT_FLOAT_EQ(diagram->Curves.YMin2, ThdAxisMinDb);
    // The diagram says which curve is which, and its right scale counts dB.
    EXPECT_EQ(diagram->Legend.curve2.name, QStringLiteral("THD"));
    EXPECT_EQ(diagram->Legend.peak2.name, QStringLiteral("THD+N"));
    EXPECT_EQ(diagram->Legend.curve2.column, QByteArray("thd_db"));
    EXPECT_EQ(diagram->Legend.peak2.column, QByteArray("thdn_db"));
    EXPECT_EQ(diagram->Legend.unit, Curve2Unit::Decibels);
    const std::vector<ScaleLine> scale =
        Curve2Scale(diagram->Layout, diagram->Curves, diagram->Axis2, diagram->Legend.unit);
    ASSERT_FALSE(scale.empty());
    EXPECT_EQ(scale.front().label, QStringLiteral("-120"));
    for (const ScaleLine& line : scale)
        EXPECT_FALSE(line.label.contains(u'°')) << line.label.toStdString();

    params.PhaseOn = true;
    RunSweep();
    // The band-passed phase of a clean tone against the left input's.
    EXPECT_GT(std::abs(Points()[0].v2 - points[0].v2), 1.0F);
    EXPECT_FALSE(diagram->ShowPeaks[1]);
    EXPECT_TRUE(diagram->Legend.curve2.name.isEmpty()) << "curve 2 is a phase again";
    EXPECT_EQ(diagram->Legend.unit, Curve2Unit::Degrees);
}

} // namespace
