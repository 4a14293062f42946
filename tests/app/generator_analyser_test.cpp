// The generator window's tone measured by the analyser, the whole program on
// the loopback card with its instant clock: the user sets rate, frequency and
// levels through the window's controls, presses Start, changes to the page
// "Spectrumanalyser" and presses START. The line lies on its bin at the level
// the card's output path gives it; the right channel, through the card's RC
// low-pass, lies lower by the filter's gain.
#include "app/MainForm.h"
#include "app/ProgramStart.h"

#include "InstantLoopback.h"
#include "ProgramSession.h"
#include "TopLevel.h"

#include "analyser/AnalyserPage.h"
#include "analyser/SpectrumLevels.h"
#include "diagram/Diagramm.h"
#include "generator/WaveOutOpt.h"
#include "generator/Wavegen.h"
#include "platform/ui/RadioGroup.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sweep/SweepPage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>

namespace {

// The default calibration: ln(magnitude) * 8.722 + 9.1.
constexpr double PegFactor = 8.722;
constexpr double PegOffset = 9.1;
// The sound system's start state: master at 16384 of 65535.
constexpr double MasterGain = 16384.0 / 65535.0;
// A 16-bit tone at 0 dB peaks at 32767 of the 32768 divisor.
constexpr double FullScale16 = 32767.0 / 32768.0;
constexpr int FFTPoints = 1024;

// What the user types replaces the field's text, key by key.
void TypeInto(QLineEdit& edit, const QString& text)
{
    edit.selectAll();
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(&edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(&edit, &release);
    }
}

// Level of a sine of amplitude a exactly on a bin under "van Hann": the
// window averages 0.5, the transform halves again.
double OnBinLevel(double amplitude)
{
    return std::log(0.25 * amplitude) * PegFactor + PegOffset;
}

// The card's right path: RC low-pass, corner 1000 Hz, bilinear with the
// corner pre-warped; its gain as a level difference on the analyser's scale.
double LowPassLevel(double frequencyHz, double rateHz)
{
    const double ratio = std::tan(std::numbers::pi * frequencyHz / rateHz) /
                         std::tan(std::numbers::pi * 1000.0 / rateHz);
    return std::log(1.0 / std::sqrt(1.0 + ratio * ratio)) * PegFactor;
}

struct ToneCase {
    std::int32_t rateHz;
    std::int32_t frequencyHz;
    int leftDb;  // the window's level bars, 0 ... -99
    int rightDb;
};

std::string CaseName(const testing::TestParamInfo<ToneCase>& info)
{
    return std::to_string(info.param.rateHz) + "Hz_" + std::to_string(info.param.frequencyHz) + "Hz";
}

class GeneratorAnalyserTest : public testing::TestWithParam<ToneCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Valid());
    }

    // The item of rate in the "Wave Out Options" rate group and in the
    // analyser's "Sample Frequenz" group.
    static int OutputRateItem(std::int32_t rateHz)
    {
        const auto& rates = TWaveOutOpt::Rates;
        return static_cast<int>(std::find(rates.begin(), rates.end(), static_cast<std::uint32_t>(rateHz)) -
                                rates.begin());
    }
    static int AnalyserRateItem(std::int32_t rateHz)
    {
        return static_cast<int>(std::find(AnalyserRates.begin(), AnalyserRates.end(), rateHz) -
                                AnalyserRates.begin());
    }

    // "Opt." of the generator window: rate and 16 bits, OK.
    static void ChooseOutput(TWavegen& generator, std::int32_t rateHz)
    {
        TWaveOutOpt* options = TopLevel<TWaveOutOpt>();
        ASSERT_NE(options, nullptr);
        QTimer::singleShot(0, options, [options, rateHz] {
            options->RadioGroup1->ClickItem(OutputRateItem(rateHz));
            options->RadioGroup2->ClickItem(1); // 16 Bit
            options->OKButton->click();
        });
        generator.WOoptBut->click();
        ASSERT_EQ(GetDeviceRates().outRateHz, static_cast<std::uint32_t>(rateHz));
        ASSERT_EQ(GetDeviceBits().outBits, 16u);
    }

    // The continuous run handles a good number of blocks; the first one
    // begins with the card's 5 ms latency of silence and is long replaced.
    static void RunBlocks()
    {
        for (int i = 0; i < 40; ++i)
            QApplication::processEvents();
    }

    // Bin of the largest value of a curve among the bins sent; bin 0 (DC)
    // is no tone.
    static int PeakBin(const std::vector<float>& curve, const CurveData& curves)
    {
        const int count = std::min<int>(curves.PointCount, static_cast<int>(curve.size()));
        int best = 1;
        for (int i = 1; i < count && curves.XValues[static_cast<std::size_t>(i)] > 0.0f; ++i)
            if (curve[static_cast<std::size_t>(i)] > curve[static_cast<std::size_t>(best)])
                best = i;
        return best;
    }

    ProgramSession session;
    InstantLoopback loopback;
};

// Frequencies on bin centres of 1024 points, so no scalloping enters the
// level: at 48000 Hz the multiples of 375 Hz lie on bins; at 44100 Hz no
// whole hertz does below 11025 Hz, so these lie within 0.004 bins of one, and
// each plays a whole number of periods in its loop (loop error 0).
INSTANTIATE_TEST_SUITE_P(OnBin, GeneratorAnalyserTest,
                         testing::Values(ToneCase{48000, 1500, -3, 0}, ToneCase{48000, 6000, 0, -6},
                                         ToneCase{48000, 15000, -6, 0}, ToneCase{44100, 1206, 0, -2},
                                         ToneCase{44100, 5168, -10, -3},
                                         ToneCase{44100, 14987, -1, 0}),
                         CaseName);

TEST_P(GeneratorAnalyserTest, ToneStartedInTheWindow_ShowsOnItsBin_LeftAtPathLevel_RightLowerByLowPass)
{
    const ToneCase c = GetParam();
    bool checked = false;
    QTimer::singleShot(0, [&] {
        TMainForm* form = TopLevel<TMainForm>();
        TWavegen* generator = TopLevel<TWavegen>();
        TDiagramm* diagram = TopLevel<TDiagramm>();
        if (form == nullptr || generator == nullptr || diagram == nullptr || form->Generator == nullptr ||
            form->Analyser == nullptr) {
            if (form != nullptr)
                form->FileExit();
            return;
        }
        checked = true;
        // The run's checks end in this scope; the program quits either way.
        [&] {
            form->TabbedNotebook1->setCurrentIndex(1); // "Frequenzgenerator"
            QApplication::processEvents();
            ASSERT_TRUE(generator->isVisible());
            ChooseOutput(*generator, c.rateHz);
            TypeInto(*generator->GfreqText, QString::number(c.frequencyHz));
            generator->ScrollBar4->setValue(-c.leftDb);
            generator->ScrollBar1->setValue(-c.rightDb);
            generator->Gstart->click();
            ASSERT_TRUE(ToneRunning()) << session.MessageTexts();
            ASSERT_TRUE(generator->PanelRed());
            EXPECT_EQ(generator->Tone().ToneFrequency, c.frequencyHz);
            EXPECT_EQ(generator->PrecOut->text(), QStringLiteral("0")); // an exact loop
            // The page's output level scroll bar set the wave-out volume on
            // activation: 65535 - 655 * position.
            const double outputGain = (65535.0 - 655.0 * form->Generator->ScrollBar2->value()) / 65535.0;

            form->TabbedNotebook1->setCurrentIndex(0); // "Spectrumanalyser"
            QApplication::processEvents();
            AnalyserPage& analyser = *form->Analyser;
            ASSERT_TRUE(ToneRunning()) << "leaving the generator page stopped the tone";
            analyser.SampleFFTFreqGroup->ClickItem(AnalyserRateItem(c.rateHz));
            analyser.FFTpointsgroup->ClickItem(1); // 1024
            ASSERT_EQ(form->Settings.Analyser.SampleRate, c.rateHz);
            ASSERT_EQ(form->Settings.Analyser.FFTPoints, FFTPoints);
            analyser.StartButton->click();
            ASSERT_TRUE(form->Settings.Analyser.AnalyserRunning) << session.MessageTexts();
            RunBlocks();
            ASSERT_TRUE(form->Settings.Analyser.AnalyserRunning) << session.MessageTexts();

            const CurveData& curves = diagram->Curves;
            const int bin = static_cast<int>(
                std::lround(static_cast<double>(c.frequencyHz) * FFTPoints / c.rateHz));
            ASSERT_EQ(PeakBin(curves.Curve1, curves), bin);
            EXPECT_EQ(PeakBin(curves.Curve2, curves), bin);
            // The bin's frequency is the tone's within the 0.004 bins (0.17 Hz) above.
            EXPECT_NEAR(curves.XValues[static_cast<std::size_t>(bin)], c.frequencyHz, 0.2);

            const double path = FullScale16 * MasterGain * outputGain;
            const double left = OnBinLevel(std::pow(10.0, c.leftDb / 20.0) * path);
            const double right = OnBinLevel(std::pow(10.0, c.rightDb / 20.0) * path) +
                                 LowPassLevel(c.frequencyHz, c.rateHz);
            // 0.02 dB: on the bin centre (0.004 bins off at most) the van
            // Hann scallop costs below 0.0001 dB; the -100 dBFS noise and the
            // 16-bit quantisation on the way in move the quietest line (about
            // -55 dBFS, the right channel at 15 kHz) by less than 0.01 dB.
            EXPECT_NEAR(curves.Curve1[static_cast<std::size_t>(bin)], left, 0.02);
            EXPECT_NEAR(curves.Curve2[static_cast<std::size_t>(bin)], right, 0.02);
            // Off the line only noise and the window's sidelobes remain.
            EXPECT_LT(curves.Curve1[static_cast<std::size_t>(bin / 2)], left - 60.0);

            analyser.StopButton->click();
            generator->Gstop->click();
            EXPECT_FALSE(ToneRunning());
        }();
        form->FileExit();
    });
    EXPECT_EQ(RunProgram(*qApp), 0);
    EXPECT_TRUE(checked) << "main window, generator window, diagram or a page missing";
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
}

} // namespace
