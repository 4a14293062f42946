// kalvox-cli against a private sound server (PulseAudio, PipeWire) that is killed, frozen, or
// frozen and let go again while a block is being recorded, and that died
// or froze before the devices were listed. The program must end, say in one line
// which device failed and why, and write nothing it did not record.
#include "RunProgram.h"
#include "ServerCommandTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// One block of 8190 frames at 8 kHz: about a second of recording.
const std::string LongBlock = "record --rate 8000 --frames 8190 --bits 16 rec.wav";

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

long Lines(const std::string& text)
{
    return std::count(text.begin(), text.end(), '\n');
}

class RecordServerFaultTestBase : public ServerCommandTest {
protected:
    // The failure as the command must report it: exit 2, one line naming the
    // input device, no file.
    void ExpectOneLineFailure(const ProgramResult& result, const std::string& problem) const
    {
        EXPECT_EQ(result.code, 2) << result.err;
        EXPECT_EQ(Lines(result.err), 1) << result.err;
        EXPECT_EQ(result.err.rfind("kalvox-cli record: wave-in device 0 (ALSA Default", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(problem), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "rec.wav"));
    }
};

class RecordServerFaultTest : public OnEachServer<RecordServerFaultTestBase> {};
KALVOX_ON_EACH_SERVER(RecordServerFaultTest);

TEST_P(RecordServerFaultTest, Record_Exits2WithDeviceAndProblem_WhenServerKilledMidBlock)
{
    RunningProgram program(dir, LongBlock);
    ASSERT_TRUE(WaitForCapture());
    Pause(300);
    server->killNow();
    const ProgramResult result = program.finish(GuardMs);
    ASSERT_FALSE(program.hung) << "kalvox-cli record did not end";
    ExpectOneLineFailure(result, "nicht mehr erreichbar (Karte entfernt oder Sound-Server beendet)");
}

TEST_P(RecordServerFaultTest, Record_EndsWithExit2_WhenServerFrozenMidBlock)
{
    RunningProgram program(dir, LongBlock);
    ASSERT_TRUE(WaitForCapture());
    Pause(300);
    server->freeze();
    const ProgramResult result = program.finish(GuardMs);
    ASSERT_FALSE(program.hung) << "kalvox-cli record hung on the frozen server";
    // The input stops delivering well before the block's time is up.
    ExpectOneLineFailure(result, "the block was lost: Das ALSA-Aufnahmegerät antwortet nicht mehr: "
                                 "Sound-Server antwortet nicht (angehalten oder Gerät blockiert).");
}

TEST_P(RecordServerFaultTest, Record_EndsCleanly_WhenFrozenServerComesBackDuringShutDown)
{
    RunningProgram program(dir, LongBlock);
    ASSERT_TRUE(WaitForCapture());
    Pause(300);
    server->freeze();
    // Past the 2 s after which the input counts as stopped: the program is
    // giving up on the server's calls when they come back.
    Pause(2300);
    server->resume();
    const ProgramResult result = program.finish(GuardMs);
    ASSERT_FALSE(program.hung) << "kalvox-cli record did not end";
    ASSERT_NE(result.code, -1) << "kalvox-cli record crashed";
    ExpectOneLineFailure(result, "Sound-Server antwortet nicht");
}

// A sweep that a frozen server stops leaves the desktop's volumes as it
// found them: it never changes them, during the run or after.
TEST_P(RecordServerFaultTest, Sweep_StoppedByAFrozenServer_LeavesTheDesktopsVolumesAsFound)
{
    const std::string sinkVolume = "get-sink-volume " + std::string(PulseServer::SinkName);
    const std::string sourceVolume = "get-source-volume " + std::string(PulseServer::SinkName) + ".monitor";
    const std::string sinkBefore = server->pactl(sinkVolume);
    const std::string sourceBefore = server->pactl(sourceVolume);
    ASSERT_FALSE(sinkBefore.empty());
    RunningProgram program(dir, "sweep --steps 4000 --output sweep.csv");
    ASSERT_TRUE(WaitForCapture());
    Pause(300);
    EXPECT_EQ(server->pactl(sinkVolume), sinkBefore) << "during the sweep";
    EXPECT_EQ(server->pactl(sourceVolume), sourceBefore) << "during the sweep";
    server->freeze();
    const ProgramResult result = program.finish(GuardMs);
    ASSERT_FALSE(program.hung) << "kalvox-cli sweep hung on the frozen server";
    EXPECT_EQ(result.code, 2) << result.err;
    server->resume();
    // Answering again may take the server a moment.
    for (int i = 0; i < 250 && server->pactl(sinkVolume).empty(); ++i)
        Pause(20);
    EXPECT_EQ(server->pactl(sinkVolume), sinkBefore) << "after the sweep";
    EXPECT_EQ(server->pactl(sourceVolume), sourceBefore) << "after the sweep";
}

// Through a server with a long latency (the latency this client asks for,
// which pipewire-pulse gives it where it can; PulseAudio's ALSA plugin
// keeps its own buffer) every step reads what it reads without it, where
// the tone used to arrive after the block's first fifth and the step
// before's tail came first. The refusal of a latency the block cannot hold
// is tested on the loopback card, whose latency is exact.
TEST_P(RecordServerFaultTest, Sweep_ReadsTheSameLevels_ThroughAServerWithALongLatency)
{
    const std::string sweep = "sweep --stereo --steps 6 --from 50 --to 16000";
    // A loaded machine adds its own delay to the server's 45 ms, and a tone
    // arriving after half its block is refused as the sweep should refuse
    // it; that says nothing of the levels, so such a run is made again,
    // three times at the most.
    const auto run = [&](const char* latencyMs) {
        if (latencyMs != nullptr)
            setenv("PULSE_LATENCY_MSEC", latencyMs, 1);
        ProgramResult result = RunProgram(dir, sweep);
        for (int again = 0; again < 2 && result.code == 2 &&
                            result.err.find("Latenz zu gro") != std::string::npos;
             ++again)
            result = RunProgram(dir, sweep);
        unsetenv("PULSE_LATENCY_MSEC");
        return result;
    };
    const ProgramResult near = run(nullptr);
    ASSERT_EQ(near.code, 0) << near.err;
    const ProgramResult late = run("45");
    ASSERT_EQ(late.code, 0) << late.err;
    const auto levels = [](const std::string& csv) {
        std::vector<double> values;
        std::size_t at = csv.find('\n');
        while (at != std::string::npos && at + 1 < csv.size()) {
            const std::size_t comma = csv.find(',', at + 1);
            if (comma == std::string::npos)
                break;
            values.push_back(std::strtod(csv.c_str() + comma + 1, nullptr));
            at = csv.find('\n', at + 1);
        }
        return values;
    };
    const std::vector<double> reference = levels(near.out);
    const std::vector<double> measured = levels(late.out);
    ASSERT_EQ(reference.size(), 7u) << near.out;
    ASSERT_EQ(measured.size(), reference.size()) << late.out;
    // The same steady tone through the same floats: a hundredth of a dB is
    // the 16-bit capture's rounding over a different stretch of it.
    for (std::size_t i = 0; i < measured.size(); ++i)
        EXPECT_NEAR(measured[i], reference[i], 0.01) << "step " << i << "\n" << late.out;
}

enum class ServerBefore { Running, Killed, Frozen };

struct DevicesCase {
    const char* name;
    ServerBefore server;
    const char* arguments;
    int code;
    // All of stderr.
    const char* err;
};

class RecordDevicesTest : public OnEachServerWith<RecordServerFaultTestBase, DevicesCase> {};

TEST_P(RecordDevicesTest, Record_TakesTheDevicesItNames_AndSaysWhichInItsOneLine)
{
    if (TestCase().server == ServerBefore::Killed)
        server->killNow();
    if (TestCase().server == ServerBefore::Frozen)
        server->freeze();
    RunningProgram program(dir, std::string("record --frames 64 ") + TestCase().arguments + " rec.wav");
    const ProgramResult result = program.finish(GuardMs);
    ASSERT_FALSE(program.hung) << "kalvox-cli record did not end";
    EXPECT_EQ(result.code, TestCase().code) << result.err;
    EXPECT_EQ(result.err, std::string("kalvox-cli record: ") + TestCase().err + "\n");
    EXPECT_EQ(std::filesystem::exists(dir / "rec.wav"), TestCase().code == 0);
}

const std::string ServerDevices = "devices: wave-in device 0 (ALSA Default In), wave-out device 0 (ALSA Default Out)";
const std::string LoopbackAt1 =
    "devices: wave-in device 1 (Kalvox Loopback In), wave-out device 1 (Kalvox Loopback Out)";
const std::string NotAnswering = "wave-in device 0 (ALSA Default In): Das ALSA-Aufnahmegerät antwortet nicht mehr: "
                                 "Sound-Server antwortet nicht (angehalten oder Gerät blockiert).";

KALVOX_ON_EACH_SERVER_WITH(
    RecordDevicesTest,
    testing::Values(
        DevicesCase{"Running", ServerBefore::Running, "", 0, ServerDevices.c_str()},
        DevicesCase{"ByName", ServerBefore::Running, "--in loopback --out LOOPBACK", 0, LoopbackAt1.c_str()},
        DevicesCase{"ByPartOfTheName", ServerBefore::Running, "--in Default --out 'alsa def'", 0,
                    ServerDevices.c_str()},
        DevicesCase{"NameOfTwo", ServerBefore::Running, "--in ' in'", 2,
                    "' in' names more than one wave-in device: 0 (ALSA Default In), 1 (Kalvox Loopback In); give "
                    "its number or more of its name"},
        DevicesCase{"NameOfNone", ServerBefore::Running, "--out usb", 2,
                    "no wave-out device is named 'usb' (see kalvox-cli devices)"},
        // The server's devices are gone: the loopback card is device 0 now.
        DevicesCase{"KilledBeforeListing", ServerBefore::Killed, "", 0,
                    "devices: wave-in device 0 (Kalvox Loopback In), wave-out device 0 (Kalvox Loopback Out)"},
        // A server that does not answer keeps its numbers and fails.
        DevicesCase{"FrozenBeforeListing", ServerBefore::Frozen, "", 2, NotAnswering.c_str()},
        DevicesCase{"FrozenBeforeListing_ByName", ServerBefore::Frozen, "--in default", 2, NotAnswering.c_str()},
        DevicesCase{"FrozenBeforeListing_LoopbackStillThere", ServerBefore::Frozen, "--in 1 --out loopback", 0,
                    LoopbackAt1.c_str()}));

// The device list says which devices do not answer, at their numbers.
TEST_P(RecordServerFaultTest, Devices_ListsTheDefaultDeviceAsNotAnswering_WhenServerFrozen)
{
    server->freeze();
    RunningProgram program(dir, "devices");
    const ProgramResult result = program.finish(GuardMs);
    ASSERT_FALSE(program.hung) << "kalvox-cli devices did not end";
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("WaveInNumDevs  : 2\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("WaveIn\xC2\xB4s ----------\n(in:) Sound-Server antwortet nicht\nALSA Default In: "
                              "Das ALSA-Aufnahmegerät antwortet nicht mehr: Sound-Server antwortet nicht "
                              "(angehalten oder Gerät blockiert).\nKalvox Loopback In\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("(out:) Sound-Server antwortet nicht\nALSA Default Out: Das ALSA-Wiedergabegerät "
                              "antwortet nicht mehr: Sound-Server antwortet nicht (angehalten oder Gerät "
                              "blockiert).\nKalvox Loopback Out\n"),
              std::string::npos)
        << result.out;
}

} // namespace
