// The whole program on the loopback card in real time: the analyser's
// next-block message (1025) is still queued when "&Reset Soundsystem" or a
// close takes the sound devices down. Nothing may capture into the buffers
// the shut-down frees, and START must work afterwards.
#include "app/MainForm.h"

#include "ProgramSession.h"

#include "analyser/AnalyserPage.h"
#include "diagram/Diagramm.h"
#include "platform/Messages.h"
#include "platform/loopback/LoopbackCard.h"
#include "platform/ui/RadioGroup.h"
#include "sound/Capture.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

class SoundShutdownTest;

struct ShutdownCase {
    const char* name;
    // Takes the sound devices down with message 1025 queued, and leaves a
    // running program behind.
    std::function<void(SoundShutdownTest&)> takeDown;
};

class SoundShutdownTest : public testing::TestWithParam<ShutdownCase> {
public:
    void SetUp() override
    {
        ASSERT_TRUE(session.Valid());
        auto loopback = std::make_unique<LoopbackCard>(); // real-time clock
        card = loopback.get();
        previousServices = SetWaveServices(std::move(loopback));
        Launch();
    }

    void TearDown() override
    {
        if (form)
            form->close();
        form.reset();
        diagram.reset();
        SetWaveServices(std::move(previousServices));
    }

    // The main window as the program builds and shows it.
    void Launch()
    {
        form = std::make_unique<TMainForm>();
        ASSERT_TRUE(form->FormCreate());
        diagram = std::make_unique<TDiagramm>();
        form->AttachDiagram(*diagram);
        form->show();
        QApplication::processEvents();
    }

    void CloseAndRestart()
    {
        form->close();
        ExpectNoDeviceOpen();
        form.reset();
        diagram.reset();
        Launch();
    }

    void ExpectNoDeviceOpen() const
    {
        EXPECT_FALSE(CaptureOpen());
        EXPECT_FALSE(CaptureRunning());
        EXPECT_FALSE(ToneOpen());
        // The card itself must be free: a capture it still ran would fill a
        // freed buffer.
        PCMWAVEFORMAT format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = 44100;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = 44100 * 4;
        HWAVEIN handle = 0;
        EXPECT_EQ(card->waveInOpen(&handle, 0, format, nullptr, 0, 0), MMSYSERR_NOERROR);
        if (handle != 0)
            card->waveInClose(handle);
    }

    // Points the analyser's last block sent to the diagram.
    int DrawnPoints() const
    {
        const CurveData& curves = diagram->Curves;
        int count = 0;
        for (std::size_t i = 1; i < curves.XValues.size() && curves.XValues[i] > 0.0f; ++i)
            ++count;
        return count == 0 ? 0 : count + 1;
    }

    ProgramSession session;
    LoopbackCard* card = nullptr;
    std::unique_ptr<WaveServices> previousServices;
    std::unique_ptr<TDiagramm> diagram;
    std::unique_ptr<TMainForm> form;
};

TEST_P(SoundShutdownTest, QueuedNextBlock_OpensNothing_AndStartWorksAfterwards)
{
    ASSERT_TRUE(PostMessage(form.get(), AnalyserNextBlockMessage, 0, 0));
    GetParam().takeDown(*this);

    ExpectNoDeviceOpen();
    EXPECT_FALSE(form->Settings.Analyser.AnalyserRunning);
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();

    // One block in single mode, in real time.
    form->Analyser->RunningGroup->ClickItem(0);
    form->Analyser->StartButtonClick();
    ASSERT_TRUE(form->Settings.Analyser.AnalyserRunning) << session.MessageTexts();
    EXPECT_TRUE(CaptureRunning());
    QTimer ticker; // wakes the loop even if the card stays silent
    ticker.start(20);
    // Only a guard against a card that never delivers: the loop ends when
    // the run does, however long a loaded machine takes.
    QElapsedTimer waited;
    waited.start();
    while (form->Settings.Analyser.AnalyserRunning && waited.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_FALSE(form->Settings.Analyser.AnalyserRunning);
    EXPECT_EQ(DrawnPoints(), 512);
    EXPECT_FALSE(CaptureOpen());
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
}

INSTANTIATE_TEST_SUITE_P(
    ResetAndClose, SoundShutdownTest,
    testing::Values(ShutdownCase{"ResetSoundsystem", [](SoundShutdownTest& t) { t.form->Reset1Click(); }},
                    ShutdownCase{"CloseAndRestart", [](SoundShutdownTest& t) { t.CloseAndRestart(); }}),
    [](const testing::TestParamInfo<ShutdownCase>& info) { return std::string(info.param.name); });

} // namespace
