// The program as a real process taking SIGINT, SIGTERM and SIGHUP: each runs
// the normal close (settings written, volumes restored) and the exit code
// is 128 + the signal's number.
#include "FakeCard.h"
#include "ProgramSession.h"

#include "app/MainForm.h"
#include "platform/Profile.h"
#include "platform/TerminationSignals.h"
#include "sound/Mixer.h"
#include "tests/platform/ChildProcess.h"
#include "tests/platform/PulseServerTest.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;

// The program copied into a folder of its own, so its settings file (beside
// the program) is the test's.
class ProgramCopy {
public:
    ProgramCopy()
    {
        program = dir.path().toStdString() + "/kalvox";
        std::filesystem::copy_file(KALVOX_PATH, program);
        std::ofstream(Settings()) << "[MAIN]\nLEFT=123\nTOP=77\n";
    }
    std::string Dir() const { return dir.path().toStdString(); }
    std::string Settings() const { return Dir() + "/kalvox1.cfg"; }
    // What the close wrote (a read waits for its detached writer).
    std::string Setting(const char* section, const char* key) const
    {
        return GetPrivateProfileString(section, key, "<missing>", 200, Settings());
    }

    std::string program;

private:
    QTemporaryDir dir;
};

struct SignalCase {
    const char* name;
    int signal;
};

const SignalCase Signals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

TEST(SignalClose, EachSignal_ClosesAsTheUserWouldAndExitsWith128PlusItsNumber)
{
    for (const SignalCase& c : Signals) {
        ProgramCopy copy;
        ChildProcess child(copy.program, {}, copy.Dir());
        ASSERT_TRUE(child.Started());
        // Once it catches the signal; a program that never does gets it anyway.
        child.WaitUntilCatching(c.signal, 5s);
        child.Signal(c.signal);
        EXPECT_EQ(child.WaitForExit(20s), 128 + c.signal) << c.name << "\n" << child.Stderr();
        EXPECT_EQ(copy.Setting("FFT", "SAMPLES"), "1024") << c.name << ": the settings are written";
        EXPECT_EQ(copy.Setting("MAIN", "LEFT"), "123") << c.name;
    }
}

class SignalCloseOnServer : public OnEachServer<PulseServerTest> {};
KALVOX_ON_EACH_SERVER(SignalCloseOnServer);

// The desktop's volume is not the program's: neither the start nor a
// signal changes it.
TEST_P(SignalCloseOnServer, Sigterm_LeavesTheSystemVolumeAsFound)
{
    if (ServerMissing())
        return;
    ASSERT_TRUE(server->SinkAt(0.0));
    ProgramCopy copy;
    ChildProcess child(copy.program, {}, copy.Dir());
    child.WaitUntilCatching(SIGTERM, 5s);
    // The start state is set within the program's first seconds, where a
    // program that turned the master down would show it.
    EXPECT_FALSE(child.WaitUntil([&] { return !server->SinkAt(0.0); }, 3s)) << "while running";
    child.Signal(SIGTERM);
    EXPECT_EQ(child.WaitForExit(20s), 128 + SIGTERM) << child.Stderr();
    EXPECT_TRUE(server->SinkAt(0.0)) << server->SinkDecibels().front();
    EXPECT_EQ(copy.Setting("FFT", "SAMPLES"), "1024");
}

// The signal comes while "&Reset Soundsystem" has just put the volumes
// back and is about to drain the closed device's messages. The close it asks
// for must wait for the restart, or the restart saves the volumes the close
// restored, sets its own, and nothing puts the user's back.
TEST(SignalDuringReset, Sigterm_ClosesAfterTheReset_AndTheVolumesFoundAtTheStartAreBack)
{
    ProgramSession session;
    ASSERT_TRUE(session.Valid());
    FakeCard card({"Card In"}, {"Card Out"},
                  {{"Master", AuxMaster, 0x9000A000u}, {"Line", AuxLine, 0x30003000u}, {"CD", AuxCd, 0x50005000u}});
    const std::vector<Volume> atStart = card.Volumes();

    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    bool resetting = false;
    std::vector<bool> closedWhileResetting;
    bool closed = false;
    QObject::connect(&form, &TMainForm::Closed, [&] { closed = true; });
    // What the program does with the signal.
    CatchTerminationSignals([&](int) {
        closedWhileResetting.push_back(resetting);
        form.close();
    });
    form.show();
    QApplication::processEvents();
    ASSERT_NE(card.Volumes(), atStart) << "the start puts the mixer into its own state";

    bool raised = false;
    card.OnVolumeSet([&] {
        if (!raised && resetting) {
            raised = true;
            std::raise(SIGTERM);
        }
    });
    resetting = true;
    form.Reset1->trigger();
    resetting = false;
    ASSERT_TRUE(raised);

    QElapsedTimer clock;
    clock.start();
    while (!closed && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ReleaseTerminationSignals();
    EXPECT_TRUE(closed);
    EXPECT_EQ(closedWhileResetting, std::vector<bool>{false});
    EXPECT_EQ(card.Volumes(), atStart);
    EXPECT_EQ(PendingTerminationSignal(), 0);
}

} // namespace
