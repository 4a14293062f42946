// kalvox-cli as a real process taking SIGINT, SIGTERM and SIGHUP in the
// middle of a sweep: the devices are put back (the system volume is never
// changed) and the exit code is 128 + the signal's number.
#include "tests/platform/ChildProcess.h"
#include "tests/platform/PulseServerTest.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>


namespace {

using namespace std::chrono_literals;

struct SignalCase {
    const char* name;
    int signal;
};

const SignalCase Signals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

// Long enough to be signalled in the middle.
const std::vector<std::string> LongSweep = {"sweep", "--steps", "4000", "--output", "sweep.csv"};

TEST(CommandSignal, EachSignal_DuringASweep_EndsWith128PlusItsNumber)
{
    for (const SignalCase& c : Signals) {
        QTemporaryDir dir;
        ChildProcess child(KALVOX_CLI_PATH, LongSweep, dir.path().toStdString());
        ASSERT_TRUE(child.Started());
        // Once it catches the signal; a program that never does gets it anyway.
        child.WaitUntilCatching(c.signal, 5s);
        child.Signal(c.signal);
        EXPECT_EQ(child.WaitForExit(20s), 128 + c.signal) << c.name << "\n" << child.Stderr();
    }
}

class CommandSignalOnServer : public OnEachServer<PulseServerTest> {};
KALVOX_ON_EACH_SERVER(CommandSignalOnServer);

// The desktop's volumes are never the session's to change: a signal in the
// middle of a sweep finds them as they were and leaves them so.
TEST_P(CommandSignalOnServer, Sigterm_DuringASweep_LeavesTheSystemVolumeAsFound)
{
    if (ServerMissing())
        return;
    ASSERT_TRUE(server->SinkAt(0.0));
    QTemporaryDir dir;
    ChildProcess child(KALVOX_CLI_PATH, LongSweep, dir.path().toStdString());
    // Playing through the server: the sweep is under way.
    ASSERT_TRUE(child.WaitUntil([&] { return !server->list("sink-inputs").empty(); }, 20s)) << child.Stderr();
    EXPECT_TRUE(server->SinkAt(0.0)) << "during the sweep";
    child.WaitUntilCatching(SIGTERM, 5s);
    child.Signal(SIGTERM);
    EXPECT_EQ(child.WaitForExit(20s), 128 + SIGTERM) << child.Stderr();
    EXPECT_TRUE(server->SinkAt(0.0));
}

} // namespace
