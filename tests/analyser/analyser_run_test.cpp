// Whole-instrument runs: tones played on the loopback card come back as the
// analyser's curves, and the run state machine (single, continuous, STOP,
// errors) holds through real capture blocks.
#include "AnalyserFixture.h"
#include "tests/diagram/PaintCounter.h"

#include "analyser/SpectrumLevels.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/SpinButton.h"
#include "sound/Capture.h"
#include "sound/InputLevel.h"
#include "sound/Mixer.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <cstring>

namespace {

// The start state of the mixer: master at 16384 of 65535 on the way out.
constexpr double MasterGain = 16384.0 / 65535.0;
// A 16-bit tone at 0 dB peaks at 32767 of the 32768 divisor.
constexpr double FullScale16 = 32767.0 / 32768.0;

class AnalyserRunTest : public AnalyserTest {
protected:
    void SetUp() override
    {
        AnalyserTest::SetUp();
        Start();
    }
};

struct ToneCase {
    std::int32_t frequencyHz;
    std::int32_t rateHz;
    std::int32_t points;
};

class AnalyserToneTest : public AnalyserRunTest,
                         public ::testing::WithParamInterface<ToneCase> {};

// Rates and sizes whose bins fall on whole hertz, so the tone sits on a bin.
INSTANTIATE_TEST_SUITE_P(OnBin, AnalyserToneTest,
                         ::testing::Values(ToneCase{1000, 32000, 1024}, ToneCase{250, 32000, 512},
                                           ToneCase{2000, 32000, 2048}, ToneCase{3000, 48000, 4096},
                                           ToneCase{375, 48000, 1024}));

TEST_P(AnalyserToneTest, Tone_ShowsAtItsBin_LeftAtPathLevel_RightLowerByLowPass)
{
    const ToneCase c = GetParam();
    Activate(c.rateHz, c.points);
    PlayTone(c.frequencyHz);
    // The first block starts with the card's 5 ms latency of silence.
    RunBlocks(2);

    const int bin = static_cast<int>(static_cast<std::int64_t>(c.frequencyHz) * c.points / c.rateHz);
    ASSERT_EQ(PeakBin(), bin);
    EXPECT_FLOAT_EQ(diagram->Curves.XValues[static_cast<std::size_t>(bin)],
                    static_cast<float>(c.frequencyHz));
    // 0.01 dB: 16-bit quantisation and the -100 dBFS noise floor move the
    // bin by a few thousandths of a dB.
    const float expected = OnBinLevel(FullScale16 * MasterGain);
    EXPECT_NEAR(Left(bin), expected, 0.01);
    EXPECT_NEAR(Right(bin), expected + LowPassLevelDb(c.frequencyHz, c.rateHz), 0.01);
    // Far from the tone only noise and window sidelobes remain.
    EXPECT_LT(Left(bin / 2), expected - 60.0f);
}

TEST_F(AnalyserRunTest, FullScaleSineOnBin_ShowsAboutMinus3Db)
{
    Activate(32000, 1024);
    SetOutVolume(65535, AuxMaster);
    PlayTone(1000);
    RunBlocks(2);
    EXPECT_NEAR(Left(32), -3.0f, 0.02); // ln(0.25) * 8.722 + 9.1 = -2.99
}

TEST_F(AnalyserRunTest, InputLevelScrollBar_LowersTheSpectrum)
{
    Activate(32000, 1024);
    PlayTone(1000);
    RunBlocks(2);
    const float full = Left(32);

    page->ScrollBar3->setValue(50); // as the user drags it
    EXPECT_EQ(InLevelPercent(), 50);
    EXPECT_EQ(page->Label3->text(), QStringLiteral("50%"));
    RunBlocks(1);
    // Line volume 65535 - 655 * 50 = 32785.
    EXPECT_NEAR(Left(32) - full, std::log(32785.0 / 65535.0) * 8.722, 0.01);
}

TEST_F(AnalyserRunTest, CdInput_Shows440HzLine)
{
    Activate(44100, 4096);
    SelectInput(AuxCd);
    EXPECT_EQ(page->GroupBox1->title(), QStringLiteral("analog Pegel CD"));
    RunBlocks(1);
    const float binHz = 44100.0f / 2 / 2048;
    EXPECT_NEAR(diagram->Curves.XValues[static_cast<std::size_t>(PeakBin())], 440.0f, binHz);
    // -12 dBFS between two bins: within the van Hann scallop of the on-bin level.
    EXPECT_NEAR(Left(PeakBin()), OnBinLevel(0.25118864), 1.5);
    EXPECT_NEAR(Right(PeakBin()), Left(PeakBin()), 0.05);
}

TEST_F(AnalyserRunTest, SingleMode_DrawsOneSpectrum_AndReenablesControls)
{
    Activate();
    std::vector<bool> running;
    const QObject scope; // ends the connection with the test body
    QObject::connect(page.get(), &AnalyserPage::RunningChanged, &scope,
                     [&running](bool on) { running.push_back(on); });
    page->RunningGroup->ClickItem(0);
    ASSERT_EQ(settings.RunMode, 0);

    page->StartButtonClick();
    EXPECT_TRUE(settings.AnalyserRunning);
    ExpectControlsForRunning(true);
    Drain();

    EXPECT_FALSE(settings.AnalyserRunning);
    ExpectControlsForRunning(false);
    EXPECT_EQ(tap->inStarts, 1);
    EXPECT_EQ(SentPoints(), 512);
    EXPECT_FALSE(CaptureOpen());
    ASSERT_GE(running.size(), 2);
    EXPECT_TRUE(running.front());
    EXPECT_FALSE(running.back());
    EXPECT_TRUE(messages.empty());
}

TEST_F(AnalyserRunTest, ContinuousMode_RearmsThroughMessage1025)
{
    Activate();
    page->StartButtonClick();
    for (int k = 0; k < 3; ++k) {
        DeliverBlock();
        EXPECT_TRUE(settings.AnalyserRunning);
        DeliverNextBlockMessage();
    }
    EXPECT_EQ(tap->inStarts, 4);
    page->StopButtonClick();
    Drain();
    EXPECT_EQ(tap->inStarts, 4);
    EXPECT_FALSE(CaptureOpen());
}

TEST_F(AnalyserRunTest, Message1025_GoesToTheMessageWindow_WhenOneIsSet)
{
    QObject mainWindow;
    page->SetMessageWindow(&mainWindow);
    Activate();
    page->StartButtonClick();
    DeliverBlock();
    // Nothing waits for the page: the message went to the main window.
    DeliverNextBlockMessage();
    EXPECT_EQ(tap->inStarts, 1);
    QCoreApplication::sendPostedEvents(&mainWindow, 0);
    page->StopButtonClick();
}

TEST_F(AnalyserRunTest, Stop_WhileCaptureOutstanding_DrawsNothing_StartsNoCapture)
{
    Activate();
    PlayTone(1000);
    page->StartButtonClick();
    page->StopButtonClick(); // the block is posted but not yet handled
    EXPECT_TRUE(page->FFTpointsgroup->isEnabled());
    Drain();
    EXPECT_EQ(SentPoints(), 0);
    EXPECT_EQ(tap->inStarts, 1);
    EXPECT_FALSE(CaptureOpen());
    EXPECT_FALSE(settings.AnalyserRunning);
}

// The message may also be left over from a run that a reset or a close
// stopped: it must not open the device again.
TEST_F(AnalyserRunTest, Stop_AfterNextBlockPosted_StartsNoFurtherCapture)
{
    Activate();
    PlayTone(1000);
    page->StartButtonClick();
    DeliverBlock(); // drawn; message 1025 is posted
    const std::vector<float> drawn = diagram->Curves.Curve1;
    page->StopButtonClick();
    Drain();
    EXPECT_EQ(tap->inStarts, 1);
    EXPECT_EQ(tap->inOpens, 1);
    EXPECT_EQ(diagram->Curves.Curve1, drawn);
    EXPECT_FALSE(CaptureOpen());
    EXPECT_TRUE(messages.empty());
}

TEST_F(AnalyserRunTest, BothChannelsOff_SendsFloorEverywhere_BothCurvesHidden)
{
    Activate();
    PlayTone(1000);
    page->MeasureLeft->click();
    page->MeasureRight->click();
    ASSERT_FALSE(settings.LeftOn);
    ASSERT_FALSE(settings.RightOn);
    tap->onBlock = [](WAVEHDR& header, const PCMWAVEFORMAT&) {
        auto* samples = reinterpret_cast<std::int16_t*>(header.lpData);
        samples[0] = 32767; // the overload display still works
    };
    RunBlocks(1);
    ASSERT_EQ(SentPoints(), 512);
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(Left(i), FloorLevelDb) << i;
        ASSERT_EQ(Right(i), FloorLevelDb) << i;
    }
    EXPECT_FALSE(diagram->Settings.Show1);
    EXPECT_FALSE(diagram->Settings.Show2);
    EXPECT_EQ(page->Label2->text(), QStringLiteral("Over 1"));
}

TEST_F(AnalyserRunTest, OneChannelOff_HidesItsCurve_OtherStillMeasured)
{
    Activate(32000, 1024);
    PlayTone(1000);
    page->MeasureRight->click();
    RunBlocks(2);
    EXPECT_TRUE(diagram->Settings.Show1);
    EXPECT_FALSE(diagram->Settings.Show2);
    EXPECT_EQ(Right(32), FloorLevelDb);
    EXPECT_NEAR(Left(32), OnBinLevel(FullScale16 * MasterGain), 0.01);
    EXPECT_FALSE(diagram->Axis2);
}

TEST_F(AnalyserRunTest, DigitalSilence_GivesFloorInEveryMeasuredBin)
{
    Activate();
    tap->onBlock = [](WAVEHDR& header, const PCMWAVEFORMAT&) {
        std::memset(header.lpData, 0, header.dwBytesRecorded);
    };
    RunBlocks(1);
    ASSERT_EQ(SentPoints(), 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(Left(i), FloorLevelDb) << i;
    EXPECT_TRUE(diagram->Settings.Show1);
    EXPECT_TRUE(diagram->Settings.Show2);
    EXPECT_EQ(page->Label2->text(), QStringLiteral("."));
}

TEST_F(AnalyserRunTest, Overloads_ShowOverAndCount_NextCleanBlockShowsDot)
{
    Activate();
    int block = 0;
    tap->onBlock = [&block](WAVEHDR& header, const PCMWAVEFORMAT&) {
        if (block++ != 0)
            return;
        auto* samples = reinterpret_cast<std::int16_t*>(header.lpData);
        samples[10] = 32767;  // left
        samples[11] = -32768; // right
        samples[500] = 32767;
    };
    page->StartButtonClick();
    DeliverBlock();
    EXPECT_EQ(page->Label2->text(), QStringLiteral("Over 3"));
    DeliverNextBlockMessage();
    DeliverBlock();
    EXPECT_EQ(page->Label2->text(), QStringLiteral("."));
    page->StopButtonClick();
    Drain();
}

TEST_F(AnalyserRunTest, LoudTone_ClipsOnTheCard_AndShowsOverloads)
{
    Activate(32000, 1024);
    SetOutVolume(65535, AuxMaster);
    PlayTone(1000, 0, 0, 1); // a full-scale square sits on the full-scale codes
    RunBlocks(2);
    EXPECT_TRUE(page->Label2->text().startsWith(QStringLiteral("Over ")));
    EXPECT_GT(page->Label2->text().mid(5).toInt(), 100);
}

TEST_F(AnalyserRunTest, ShortBlock_IsSkipped_AndTheRunGoesOn)
{
    Activate();
    PlayTone(1000);
    int block = 0;
    tap->onBlock = [&block](WAVEHDR& header, const PCMWAVEFORMAT&) {
        if (block++ == 0)
            header.dwBytesRecorded /= 2; // as a reset mid-capture leaves it
    };
    page->StartButtonClick();
    DeliverBlock();
    EXPECT_EQ(SentPoints(), 0);
    EXPECT_TRUE(settings.AnalyserRunning);
    DeliverNextBlockMessage();
    DeliverBlock();
    EXPECT_EQ(SentPoints(), 512);
    page->StopButtonClick();
    Drain();
}

// A stream that dies mid-block hands what it has back and reports the
// failure on the reset: the run ends with the page's box, not one more start.
// The box says the block was lost (not that an open failed), and the
// device's text whether it is gone or no longer answers.
class AnalyserLostBlock : public AnalyserRunTest, public testing::WithParamInterface<MMRESULT> {};

TEST_P(AnalyserLostBlock, BlockLostToFailedDevice_EndsTheRunWithItsErrorBox)
{
    const MMRESULT failure = GetParam();
    Activate();
    PlayTone(1000);
    tap->onBlock = [](WAVEHDR& header, const PCMWAVEFORMAT&) { header.dwBytesRecorded /= 2; };
    tap->failInReset = failure;
    page->StartButtonClick();
    DeliverBlock();
    EXPECT_EQ(SentPoints(), 0);
    EXPECT_FALSE(settings.AnalyserRunning);
    ASSERT_EQ(messages.size(), 1u) << session.MessageTexts();
    EXPECT_EQ(messages[0].text, QStringLiteral("Block verloren, Aufnahmegerät ausgefallen (") +
                                    QString::fromStdString(WaveErrorText(failure)) + QStringLiteral(")"));
    EXPECT_EQ(messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(messages[0].buttons, MessageButtons::OkHelp);
    EXPECT_EQ(messages[0].helpContext, 17);
    Drain();
    EXPECT_EQ(tap->inStarts, 1);
    EXPECT_FALSE(CaptureOpen());
    EXPECT_FALSE(CaptureRunning());
}

// A device that is gone, and one that no longer answers (a frozen server).
INSTANTIATE_TEST_SUITE_P(Failures, AnalyserLostBlock, testing::Values(MMSYSERR_NODRIVER, WAVERR_NOTANSWERING));

TEST_F(AnalyserRunTest, LastPointSent_IsBin511At22050Times511Over512)
{
    Activate(44100, 1024);
    RunBlocks(1);
    EXPECT_EQ(SentPoints(), 512);
    EXPECT_FLOAT_EQ(diagram->Curves.XValues[511], 22050.0f * 511 / 512);
    EXPECT_EQ(diagram->Curves.XValues[512], 0.0f);
    EXPECT_FLOAT_EQ(diagram->Curves.XValues[1], 22050.0f / 512);
}

TEST_F(AnalyserRunTest, Rate11025_ScaleEndsBelow5512Hz)
{
    Activate(11025, 512);
    RunBlocks(1);
    EXPECT_FLOAT_EQ(diagram->Curves.XValues[255], 5512.0f * 255 / 256);
}

TEST_F(AnalyserRunTest, Start_SetsDiagramToRunRange_LeavesSettingsRangeAlone)
{
    Activate(44100, 1024);
    diagram->ResetDiagram(); // the diagram takes the next range it is given
    page->RunningGroup->ClickItem(0);
    page->StartButtonClick();
    EXPECT_EQ(DiagramXRange(), std::make_pair(20, 22050));
    EXPECT_EQ(settings.SpecXMin, 10);
    EXPECT_EQ(settings.SpecXMax, 22000);
    Drain();
}

TEST_F(AnalyserRunTest, TitleTypedInDiagram_BecomesComment_AtStartStopAndRearm)
{
    Activate();
    diagram->Edit1->setText(QStringLiteral("Verstärker A"));
    page->StartButtonClick();
    EXPECT_EQ(settings.SpecComment, QStringLiteral("Verstärker A"));
    DeliverBlock();
    diagram->Edit1->setText(QStringLiteral("Verstärker B"));
    DeliverNextBlockMessage();
    EXPECT_EQ(settings.SpecComment, QStringLiteral("Verstärker B"));
    diagram->Edit1->setText(QStringLiteral("Verstärker C"));
    page->StopButtonClick();
    EXPECT_EQ(settings.SpecComment, QStringLiteral("Verstärker C"));
    Drain();
}

TEST_F(AnalyserRunTest, LongTitle_IsKeptAsA255CharacterComment)
{
    Activate();
    diagram->Edit1->setMaxLength(1000);
    diagram->Edit1->setText(QString(300, QLatin1Char('x')));
    page->StopButtonClick();
    EXPECT_EQ(settings.SpecComment, QString(255, QLatin1Char('x')));
}

TEST_F(AnalyserRunTest, DiagramSetupFails_WarnsDiagrammfehler_AndDoesNotStart)
{
    Activate();
    diagram->Activated = false; // a diagram that cannot lay out
    page->StartButtonClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Diagrammfehler"));
    EXPECT_EQ(messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(messages[0].helpContext, 0);
    EXPECT_FALSE(settings.AnalyserRunning);
    EXPECT_EQ(tap->inStarts, 0);
}

TEST_F(AnalyserRunTest, PointRefused_SkipsRestWarnsSetDiagrammfehler_AndStops)
{
    Activate();
    page->MeasureRight->click(); // curve 2 is not drawn, so it may be short
    page->StartButtonClick();
    // A curve-2 array that holds only 100 points refuses the 101st.
    diagram->Curves.Curve2.resize(100);
    DeliverBlock();
    diagram->Curves.Curve2.assign(CurveCapacity, 0.0f);

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("SetDiagrammfehler"));
    EXPECT_EQ(messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(messages[0].helpContext, 0);
    EXPECT_FALSE(settings.AnalyserRunning);
    EXPECT_GT(diagram->Curves.XValues[99], 0.0f);
    EXPECT_EQ(diagram->Curves.XValues[100], 0.0f);
    Drain();
    EXPECT_EQ(tap->inStarts, 1);
}

TEST_F(AnalyserRunTest, SecondStart_WhileRunning_DoesNothing)
{
    Activate();
    page->StartButtonClick();
    page->StartButtonClick();
    EXPECT_EQ(tap->inStarts, 1);
    page->StopButtonClick();
    Drain();
}

TEST_F(AnalyserRunTest, CaptureFailsOnRearm_ShowsOpenError_AndStops)
{
    Activate();
    tap->failInOpen = MMSYSERR_ALLOCATED;
    tap->allowedOpens = 1;
    page->StartButtonClick();
    DeliverBlock();
    DeliverNextBlockMessage();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Problem bei Open Samplen (") +
                                    QString::fromStdString(WaveErrorText(MMSYSERR_ALLOCATED)) +
                                    QStringLiteral(")"));
    EXPECT_EQ(messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(messages[0].buttons, MessageButtons::OkHelp);
    EXPECT_EQ(messages[0].helpContext, 17);
    EXPECT_FALSE(settings.AnalyserRunning);
    EXPECT_TRUE(page->FFTpointsgroup->isEnabled());
}

TEST_F(AnalyserRunTest, BlockNotTaken_EndsRunWithoutMessage)
{
    Activate();
    page->StartButtonClick();
    tap->failInClose = MMSYSERR_ERROR; // GetSampleBlock gives no block, SoundError 9
    DeliverBlock();
    EXPECT_EQ(SoundError(), 9);
    EXPECT_FALSE(settings.AnalyserRunning);
    EXPECT_EQ(SentPoints(), 0);
    EXPECT_TRUE(messages.empty());
    tap->failInClose = 0;
    Drain();
    EXPECT_EQ(tap->inStarts, 1);
}

class AnalyserStartTest : public AnalyserTest {};

TEST_F(AnalyserStartTest, ResetWhileCaptureOutstanding_ShortBlockDrawsNothing_NextRunWorks)
{
    Start([](TapCard& card) { card.Card().setInstantClock(false); });
    std::vector<std::uint32_t> recorded;
    tap->onBlock = [&recorded](WAVEHDR& header, const PCMWAVEFORMAT&) {
        recorded.push_back(header.dwBytesRecorded);
    };
    Activate(8000, 4096); // half a second a block in real time
    constexpr std::int64_t BlockNs = 4096LL * 1'000'000'000 / 8000;

    // The reset must come before the block's time has run out, or the card
    // rightly hands back a whole block. A loaded machine can hold the test up
    // longer than that (the reset first writes the settings file); such a try
    // shows nothing and is made again. A capture started within 20 ms of the
    // last one's end continues its timeline, so a new try waits that out:
    // its block then starts no earlier than the try's own clock.
    constexpr int MaxTries = 10;
    bool resetInTime = false;
    for (int attempt = 0; attempt < MaxTries && !resetInTime; ++attempt) {
        if (attempt > 0)
            QThread::msleep(50);
        recorded.clear();
        QElapsedTimer sinceStart;
        sinceStart.start();
        page->StartButtonClick();
        ASSERT_TRUE(CaptureOpen());
        // What "Reset Soundsystem" does: stop the instruments, restart the layer.
        page->StopButtonClick();
        ResetSoundSystem();
        resetInTime = sinceStart.nsecsElapsed() < BlockNs;
        SetDeviceBits(16, 16);
        Drain();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(SentPoints(), 0);
        EXPECT_FALSE(CaptureOpen());
        EXPECT_TRUE(messages.empty());
    }
    if (!resetInTime)
        GTEST_SKIP() << "the machine never let the reset come within a block's time";
    EXPECT_LT(recorded[0], 4096u * 4); // cut short by the reset

    page->RunningGroup->ClickItem(0);
    page->StartButtonClick();
    QTimer ticker; // wakes the loop even if the card stays silent
    ticker.start(20);
    // Only a guard against a card that never delivers: the loop ends when
    // the run does, however long a loaded machine takes.
    QElapsedTimer waited;
    waited.start();
    while (settings.AnalyserRunning && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_FALSE(settings.AnalyserRunning);
    EXPECT_EQ(SentPoints(), 2048);
    EXPECT_EQ(recorded.back(), 4096u * 4);
}

TEST_F(AnalyserStartTest, CaptureFailsAtStart_ShowsStartError_WithDeviceText)
{
    Start([](TapCard& card) { card.failInOpen = MMSYSERR_ALLOCATED; });
    Activate();
    page->StartButtonClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Problem beim Start Samplen (") +
                                    QString::fromStdString(WaveErrorText(MMSYSERR_ALLOCATED)) +
                                    QStringLiteral(")"));
    EXPECT_FALSE(messages[0].text.contains(QStringLiteral("()")));
    EXPECT_EQ(messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(messages[0].buttons, MessageButtons::OkHelp);
    EXPECT_EQ(messages[0].helpContext, 17);
    EXPECT_FALSE(settings.AnalyserRunning);
}

TEST_F(AnalyserStartTest, NoReadableInputDevice_StartDoesNothingAtAll)
{
    Start([](TapCard& card) { card.failInCaps = MMSYSERR_NODRIVER; });
    Activate();
    int running = 0;
    const QObject scope;
    QObject::connect(page.get(), &AnalyserPage::RunningChanged, &scope,
                     [&running](bool) { ++running; });
    diagram->Edit1->setText(QStringLiteral("Titel"));
    page->StartButtonClick();
    EXPECT_EQ(settings.SpecComment, QStringLiteral("Titel")); // taken before the check
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(running, 0);
    EXPECT_EQ(tap->inOpens, 0);
    EXPECT_FALSE(settings.AnalyserRunning);
}

} // namespace

namespace {

void WaitUntilExposed(QWidget& window)
{
    for (int i = 0; i < 200 && !(window.windowHandle() != nullptr && window.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Paints what the event loop has been asked to repaint, and nothing else.
void DeliverPaints()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

} // namespace

// The device records the next block while the one before is drawn: the
// handler leaves the repaint to message 1025, which starts the capture
// first; the repaint reaches the plot, not the diagram's controls.
TEST_F(AnalyserRunTest, ContinuousRun_DrawsEachBlockAfterTheNextCaptureStarted_PlotOnly)
{
    Activate();
    PlayTone(1000);
    WaitUntilExposed(*diagram);
    page->StartButtonClick();
    DeliverPaints();
    const PaintCounter plot(std::vector<QWidget*>{diagram.get()}, [] { return CaptureRunning(); });
    const PaintCounter controls(std::vector<QWidget*>{diagram->SpinButton1, diagram->SpinButton2, diagram->Edit1, diagram->ScrollBarLF,
                                 diagram->ScrollBarHF});
    for (int k = 1; k <= 3; ++k) {
        DeliverBlock();
        DeliverPaints();
        EXPECT_EQ(plot.paints, k - 1) << "block " << k << " is not drawn inside its handler";
        EXPECT_FALSE(CaptureRunning());
        const std::vector<float> handled = diagram->Curves.Curve1;
        DeliverNextBlockMessage();
        EXPECT_TRUE(CaptureRunning());
        DeliverPaints();
        ASSERT_EQ(plot.paints, k) << "block " << k;
        EXPECT_TRUE(plot.probed.back()) << "block " << k << " drawn while the next one records";
        EXPECT_EQ(diagram->Curves.Curve1, handled) << "the picture shows block " << k;
    }
    EXPECT_EQ(controls.paints, 0);
    EXPECT_EQ(tap->inStarts, 4);
    page->StopButtonClick();
    Drain();
}

// Without a next capture the block is drawn all the same: a single block, a
// run stopped while message 1025 waits.
TEST_F(AnalyserRunTest, BlockWithoutNextCapture_IsDrawnAllTheSame)
{
    Activate();
    PlayTone(1000);
    WaitUntilExposed(*diagram);
    const PaintCounter plot(std::vector<QWidget*>{diagram.get()});

    // Starts a run in mode; the paints so far.
    const auto start = [&](int mode) {
        settings.RunMode = mode;
        page->RunningGroup->SetItemIndex(mode);
        page->StartButtonClick();
        DeliverPaints();
        return plot.paints;
    };

    const int beforeSingle = start(0);
    DeliverBlock();
    DeliverPaints();
    EXPECT_EQ(plot.paints, beforeSingle + 1) << "single mode";

    const int beforeStop = start(1);
    DeliverBlock();
    page->StopButtonClick();
    DeliverNextBlockMessage();
    DeliverPaints();
    EXPECT_EQ(plot.paints, beforeStop + 1) << "stopped while message 1025 waited";
    EXPECT_FALSE(CaptureRunning());
    Drain();
}
