// The whole program on the real ALSA path, pointed at a private sound
// server that is frozen (SIGSTOP) while the analyser runs: the run must end
// with the analyser's error box, and closing the main window must still end
// the program while the server stays frozen.
#include "app/MainForm.h"

#include "ProgramSession.h"
#include "tests/platform/PulseServerTest.h"

#include "analyser/AnalyserPage.h"
#include "diagram/Diagramm.h"
#include "platform/alsa/AlsaBackend.h"
#include "platform/ui/RadioGroup.h"
#include "platform/wave/DeviceRegistry.h"
#include "sound/Capture.h"
#include "sound/Playback.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Only guards against a hang; nothing is timed.
constexpr int GuardMs = 30000;

// Ends the test program with a message when a call on the GUI thread does
// not come back: a hung close cannot be failed from the thread it hangs.
class HangGuard final {
public:
    explicit HangGuard(const char* what)
        : watcher([this, what] {
              std::unique_lock lock(mutex);
              if (!changed.wait_for(lock, std::chrono::milliseconds(2 * GuardMs), [this] { return done; })) {
                  std::fprintf(stderr, "hung: %s\n", what);
                  std::_Exit(1);
              }
          })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        changed.notify_all();
        watcher.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::thread watcher;
};

bool RunEventsUntil(const std::function<bool()>& done)
{
    QTimer ticker; // wakes the loop even while no device posts anything
    ticker.start(20);
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < GuardMs)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

class FrozenServerProgramTestBase : public PulseServerTest {
protected:
    void SetUp() override
    {
        PulseServerTest::SetUp();
        if (ServerMissing())
            return;
        ASSERT_TRUE(session.Valid());
        auto registry = std::make_unique<DeviceRegistry>();
        registry->addBackend(std::make_unique<AlsaBackend>(AlsaDeviceSet::Default));
        previousServices = SetWaveServices(std::move(registry));
        servicesSet = true;
        form = std::make_unique<TMainForm>();
        ASSERT_TRUE(form->FormCreate());
        diagram = std::make_unique<TDiagramm>();
        form->AttachDiagram(*diagram);
        form->show();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        {
            const HangGuard guard("the program's end with the server frozen");
            if (form)
                form->close();
            form.reset();
            diagram.reset();
            if (servicesSet)
                SetWaveServices(std::move(previousServices));
        }
        PulseServerTest::TearDown();
    }

    // The analyser's continuous run, started as a user starts it.
    void StartContinuousRun()
    {
        form->Analyser->RunningGroup->ClickItem(1);
        form->Analyser->StartButtonClick();
    }

    // A block has been drawn: the stream was running on the server.
    bool BlockDrawn() const
    {
        const CurveData& curves = diagram->Curves;
        return curves.XValues.size() > 1 && curves.XValues[1] > 0.0f;
    }

    ProgramSession session;
    std::unique_ptr<WaveServices> previousServices;
    bool servicesSet = false;
    std::unique_ptr<TDiagramm> diagram;
    std::unique_ptr<TMainForm> form;
};

class FrozenServerProgramTest : public OnEachServer<FrozenServerProgramTestBase> {};
KALVOX_ON_EACH_SERVER(FrozenServerProgramTest);

TEST_P(FrozenServerProgramTest, AnalyserRun_EndsWithItsErrorBox_AndTheProgramCloses_WhenServerFreezes)
{
    if (ServerMissing())
        return;
    AnalyserSettings& run = form->Settings.Analyser;
    StartContinuousRun();
    ASSERT_TRUE(run.AnalyserRunning) << session.MessageTexts();
    // A block drawn first: the stream is running when the server stops.
    ASSERT_TRUE(RunEventsUntil([&] { return BlockDrawn(); })) << "no block arrived from the server";

    server->freeze();
    {
        const HangGuard guard("the analyser run on the frozen server");
        ASSERT_TRUE(RunEventsUntil([&] { return !run.AnalyserRunning; })) << "the run went on without its device";
    }
    ASSERT_EQ(session.messages.size(), 1u) << session.MessageTexts();
    // The block was lost to a server that does not answer: not an open's
    // failure, and not a server that ended.
    EXPECT_TRUE(session.messages[0].text.startsWith(QStringLiteral("Block verloren, Aufnahmegerät ausgefallen (")))
        << session.MessageTexts();
    EXPECT_TRUE(session.messages[0].text.contains(QStringLiteral("antwortet nicht mehr"))) << session.MessageTexts();
    EXPECT_FALSE(session.messages[0].text.contains(QStringLiteral("beendet"))) << session.MessageTexts();
    EXPECT_EQ(session.messages[0].helpContext, 17);
    EXPECT_FALSE(CaptureOpen());

    {
        const HangGuard guard("closing the main window with the server frozen");
        form->close();
    }
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(CaptureOpen());
    EXPECT_FALSE(ToneOpen());
}

// Once the server froze it counts as not answering: a new start fails at
// once with the server's words, even after the server runs again, without
// waiting for it; "&Reset Soundsystem" tries it again, and the run works.
TEST_P(FrozenServerProgramTest, Start_FailsAtOnceUntilResetSoundsystem_AfterTheServerFroze)
{
    if (ServerMissing())
        return;
    AnalyserSettings& run = form->Settings.Analyser;
    StartContinuousRun();
    ASSERT_TRUE(RunEventsUntil([&] { return BlockDrawn(); })) << "no block arrived from the server";
    server->freeze();
    ASSERT_TRUE(RunEventsUntil([&] { return !run.AnalyserRunning; })) << "the run went on without its device";
    ASSERT_EQ(session.messages.size(), 1u) << session.MessageTexts();
    server->resume();
    ASSERT_TRUE(RunEventsUntil([&] { return !server->pactl("info").empty(); })) << "the server did not come back";

    form->Analyser->StartButtonClick();
    ASSERT_TRUE(RunEventsUntil([&] { return session.messages.size() == 2 && !run.AnalyserRunning; }))
        << session.MessageTexts();
    EXPECT_TRUE(session.messages[1].text.contains(QStringLiteral("Sound-Server antwortet nicht")))
        << session.MessageTexts();

    form->Reset1Click();
    form->Analyser->StartButtonClick();
    ASSERT_TRUE(run.AnalyserRunning) << session.MessageTexts();
    // The server records for the program again, block after block.
    EXPECT_TRUE(RunEventsUntil([&] { return !server->list("source-outputs").empty(); }))
        << "nothing recorded after the reset: " << session.MessageTexts();
    EXPECT_TRUE(run.AnalyserRunning) << session.MessageTexts();
    EXPECT_EQ(session.messages.size(), 2u) << session.MessageTexts();
    form->Analyser->StopButtonClick();
}

// The desktop's volumes are the desktop's: not during the run, nor after a
// freeze that ends the run, a page switch and the server's resumption,
// nor once the program has closed.
TEST_P(FrozenServerProgramTest, DesktopVolumes_StayAsFound_ThroughAFreezePageSwitchAndResume)
{
    if (ServerMissing())
        return;
    const std::string sinkVolume = "get-sink-volume " + std::string(PulseServer::SinkName);
    const std::string sourceVolume = "get-source-volume " + std::string(PulseServer::SinkName) + ".monitor";
    const std::string sinkBefore = server->pactl(sinkVolume);
    const std::string sourceBefore = server->pactl(sourceVolume);
    ASSERT_FALSE(sinkBefore.empty());

    AnalyserSettings& run = form->Settings.Analyser;
    StartContinuousRun();
    ASSERT_TRUE(run.AnalyserRunning) << session.MessageTexts();
    ASSERT_TRUE(RunEventsUntil([&] { return BlockDrawn(); })) << "no block arrived from the server";
    EXPECT_EQ(server->pactl(sinkVolume), sinkBefore) << "during the run";
    EXPECT_EQ(server->pactl(sourceVolume), sourceBefore) << "during the run";

    server->freeze();
    {
        const HangGuard guard("the analyser run on the frozen server");
        ASSERT_TRUE(RunEventsUntil([&] { return !run.AnalyserRunning; })) << "the run went on without its device";
        form->TabbedNotebook1->setCurrentIndex(1);
        QApplication::processEvents();
    }
    server->resume();
    ASSERT_TRUE(RunEventsUntil([&] { return !server->pactl(sinkVolume).empty(); })) << "the server did not resume";
    form->TabbedNotebook1->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(server->pactl(sinkVolume), sinkBefore) << "after the resume";
    EXPECT_EQ(server->pactl(sourceVolume), sourceBefore) << "after the resume";

    {
        const HangGuard guard("closing the main window");
        form->close();
        form.reset();
        diagram.reset();
        SetWaveServices(std::move(previousServices));
        servicesSet = false;
    }
    EXPECT_EQ(server->pactl(sinkVolume), sinkBefore) << "after the program";
    EXPECT_EQ(server->pactl(sourceVolume), sourceBefore) << "after the program";
}

} // namespace
