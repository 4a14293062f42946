// kalvox-cli record's gapless span through the real ALSA path, on a
// private sound server (device 0 is its default device): ten seconds
// without a seam, a latency estimate that matches where a played file turns
// up in the recording, a server killed or frozen mid-span ending the
// program in bounded time with exit 2, a signal putting back what the
// commands put back, and kalvox-cli transfer's span through the server.
#include "RunProgram.h"
#include "SpanRecording.h"
#include "sound_file_fixture.h"
#include "tests/platform/ChildProcess.h"
#include "ServerCommandTest.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The loopback card's residual around a fitted sine (its -100 dBFS noise and
// the 16-bit steps): tests/cli/record_test.cpp.
constexpr double LoopbackResidualDb = -97.5;

class SpanServerTest : public OnEachServer<ServerCommandTest> {};
KALVOX_ON_EACH_SERVER(SpanServerTest);

TEST_P(SpanServerTest, Record_TenSecondSpanThroughTheServer_IsGapless)
{
    if (ServerMissing())
        return;
    const ProgramResult r = RunProgram(dir, "record --seconds 10 --freq 997 rec.wav");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "rec.wav: 441000 frames at 44100 Hz, 16 bits, 0 overloads\n");
    EXPECT_NE(r.err.find(" frames ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("), estimated\n"), std::string::npos) << r.err;
    const auto latency = LatencyFramesIn(r.err);
    ASSERT_TRUE(latency) << r.err;
    const RecordedChannels rec = ReadRecording(dir / "rec.wav");
    ASSERT_EQ(rec.left.size(), 441000u);

    // From shortly after the tone arrives, every stretch of 8192 frames fits
    // one sine of the whole recording as closely as on the loopback card: a
    // gap or a repeated stretch leaves the tone's step in the residual.
    const std::size_t first = static_cast<std::size_t>(std::max(*latency, 0L)) + 4410;
    const StretchFit whole = FitStretch(rec.left, first, rec.left.size() - first, 997, 44100);
    EXPECT_LT(whole.residualDb(), LoopbackResidualDb + 3) << "level " << whole.levelDb();
    // The master's start state (16384 of 65535) applies to the span's samples
    // as to the blocks', in the program's own gain on a sound server.
    EXPECT_NEAR(whole.levelDb(), 20 * std::log10(16384.0 / 65535.0), 0.05);
    for (std::size_t at = first; at + 8192 <= rec.left.size(); at += 8192) {
        const StretchFit part = FitStretch(rec.left, at, 8192, 997, 44100);
        EXPECT_LT(part.residualDb(), LoopbackResidualDb + 3) << "at frame " << at;
        EXPECT_NEAR(part.levelDb(), whole.levelDb(), 0.01) << "at frame " << at;
        const double phaseDeg =
            std::remainder(part.phaseRad - whole.phaseRad, 2 * std::numbers::pi) * 180 / std::numbers::pi;
        EXPECT_NEAR(phaseDeg, 0.0, 0.1) << "at frame " << at;
    }
}

class SpanServerFileBase : public ServerCommandTest {
protected:
    // Seeded noise bursts with silence between, so the cross-correlation
    // has one clear peak.
    std::vector<std::int32_t> PlayedCodes() const
    {
        std::mt19937 random(77);
        std::uniform_int_distribution<std::int32_t> code(-16000, 16000);
        std::vector<std::int32_t> codes(44100, 0);
        for (std::size_t k = 0; k < codes.size(); ++k)
            codes[k] = (k / 4410) % 2 == 0 ? code(random) : 0;
        return codes;
    }

    std::string WritePlayed(const std::vector<std::int32_t>& codes) const
    {
        const std::string path = (dir / "played.wav").string();
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        std::vector<int> samples(codes.begin(), codes.end());
        for (int& s : samples)
            s <<= 16;
        sf_writef_int(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(file);
        return path;
    }
};

class SpanServerFileTest : public OnEachServer<SpanServerFileBase> {};
KALVOX_ON_EACH_SERVER(SpanServerFileTest);

TEST_P(SpanServerFileTest, Record_LatencyEstimate_MatchesWhereThePlayedFileTurnsUp)
{
    if (ServerMissing())
        return;
    const std::vector<std::int32_t> codes = PlayedCodes();
    WritePlayed(codes);
    const ProgramResult r = RunProgram(dir, "record --seconds 3 --play played.wav rec.wav");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto latency = LatencyFramesIn(r.err);
    ASSERT_TRUE(latency) << r.err;
    const RecordedChannels rec = ReadRecording(dir / "rec.wav");
    std::vector<double> played(codes.begin(), codes.end());
    const long found = BestLag(played, rec.left, 4410);
    // 1 ms at 44.1 kHz on PulseAudio, whose positions move with the frames.
    // PipeWire runs its graph in quanta of 1024 frames while the plugin hands
    // the capture over by periods, and never says how much input the server
    // still holds: the positions' difference saws below the true offset by up
    // to a quantum, so there the estimate is only good to a quantum.
    const double tolerance = GetParam() == ServerKind::PulseAudio ? 44.1 : 1024;
    EXPECT_NEAR(static_cast<double>(*latency), static_cast<double>(found), tolerance) << r.err;
}

struct FaultCase {
    const char* name;
    bool freeze;
    const char* problem;
};

class SpanServerFaultTest : public OnEachServerWith<ServerCommandTest, FaultCase> {};

TEST_P(SpanServerFaultTest, Record_Exits2WithOneLine_WhenTheServerFailsMidSpan)
{
    if (ServerMissing())
        return;
    RunningProgram program(dir, "record --seconds 20 rec.wav");
    ASSERT_TRUE(WaitForCapture());
    std::this_thread::sleep_for(500ms);
    if (TestCase().freeze)
        server->freeze();
    else
        server->killNow();
    const ProgramResult result = program.finish(GuardMs);
    ASSERT_FALSE(program.hung) << "kalvox-cli record did not end";
    EXPECT_EQ(result.code, 2) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.err.rfind("kalvox-cli record: wave-in device 0 (ALSA Default", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(TestCase().problem), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "rec.wav"));
    if (TestCase().freeze)
        server->resume();
}

KALVOX_ON_EACH_SERVER_WITH(SpanServerFaultTest, testing::Values(FaultCase{"Killed", false, "nicht mehr erreichbar"},
                                                                FaultCase{"Frozen", true, "Sound-Server antwortet nicht"}));

// The log sweep and the transfer function run on the same span: a server
// that dies or stops answering mid-span ends them with exit 2, one line
// naming the problem, in bounded time, and no result written.
struct CommandFaultCase {
    const char* name;
    const char* command;
    const char* output; // the file it writes, or "" for a result on stdout
    bool freeze;
    const char* problem;
};

class SpanCommandFaultTest : public OnEachServerWith<ServerCommandTest, CommandFaultCase> {};

TEST_P(SpanCommandFaultTest, Exits2WithOneLine_AndWritesNothing_WhenTheServerFailsMidSpan)
{
    if (ServerMissing())
        return;
    RunningProgram program(dir, TestCase().command);
    ASSERT_TRUE(WaitForCapture());
    std::this_thread::sleep_for(500ms);
    if (TestCase().freeze)
        server->freeze();
    else
        server->killNow();
    const ProgramResult result = program.finish(GuardMs);
    ASSERT_FALSE(program.hung) << TestCase().command << " did not end";
    EXPECT_EQ(result.code, 2) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find(TestCase().problem), std::string::npos) << result.err;
    if (*TestCase().output != '\0')
        EXPECT_FALSE(std::filesystem::exists(dir / TestCase().output));
    else
        EXPECT_TRUE(result.out.empty()) << result.out;
    if (TestCase().freeze)
        server->resume();
}

KALVOX_ON_EACH_SERVER_WITH(
    SpanCommandFaultTest,
    testing::Values(
        CommandFaultCase{"LogsweepKilled", "logsweep --rate 44100 --length 1048576 --output out.csv", "out.csv", false,
                         "nicht mehr erreichbar"},
        CommandFaultCase{"LogsweepFrozen", "logsweep --rate 44100 --length 1048576 --output out.csv", "out.csv", true,
                         "Sound-Server antwortet nicht"},
        CommandFaultCase{"TransferKilled", "transfer --points 65536 --average 200", "", false,
                         "nicht mehr erreichbar"},
        CommandFaultCase{"TransferFrozen", "transfer --points 65536 --average 200", "", true,
                         "Sound-Server antwortet nicht"}));

TEST_P(SpanServerTest, Sigterm_DuringASpan_EndsWith143_AndRestoresTheSystemVolume)
{
    if (ServerMissing())
        return;
    ASSERT_TRUE(server->SinkAt(0.0));
    ChildProcess child(KALVOX_CLI_PATH, {"record", "--seconds", "20", "rec.wav"}, dir.string());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(WaitForCapture());
    child.WaitUntilCatching(SIGTERM, 5s);
    child.Signal(SIGTERM);
    EXPECT_EQ(child.WaitForExit(20s), 128 + SIGTERM) << child.Stderr();
    EXPECT_TRUE(server->SinkAt(0.0));
    EXPECT_TRUE(server->list("source-outputs").empty());
    EXPECT_TRUE(server->list("sink-inputs").empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "rec.wav"));
}

} // namespace

namespace {

class TransferServerTest : public OnEachServer<ServerCommandTest> {};
KALVOX_ON_EACH_SERVER(TransferServerTest);

// kalvox-cli transfer through the server's null sink, whose monitor hands
// back what was played: the same noise on both inputs, so the right reads
// the left's level and phase (0 dB, 0 degrees) with coherence 1, to what the
// 16-bit steps leave, from 50 Hz to 15 kHz.
TEST_P(TransferServerTest, Transfer_ThroughTheServer_ReadsBothInputsAlike)
{
    if (ServerMissing())
        return;
    const ProgramResult r = RunProgram(dir, "transfer --points 4096 --average 16");
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "frequency_hz,level_db,phase_deg,coherence");
    int bins = 0;
    while (std::getline(lines, line)) {
        double hz = 0, level = 0, phase = 0, coherence = 0;
        char c1 = 0, c2 = 0, c3 = 0;
        std::istringstream fields(line);
        fields >> hz >> c1 >> level >> c2 >> phase >> c3 >> coherence;
        if (hz < 50 || hz > 15000)
            continue;
        ++bins;
        ASSERT_NEAR(level, 0.0, 0.1) << line;
        ASSERT_NEAR(phase, 0.0, 1.0) << line;
        ASSERT_GT(coherence, 0.99) << line;
    }
    EXPECT_GT(bins, 1300);
}

} // namespace

namespace {

class LogsweepServerTest : public OnEachServer<ServerCommandTest> {};
KALVOX_ON_EACH_SERVER(LogsweepServerTest);

struct SweepRows {
    std::vector<std::array<double, 4>> rows; // frequency, level, phase, group delay
};

SweepRows ParseSweep(const std::string& out)
{
    SweepRows r;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "frequency_hz,level_db,phase_deg,group_delay_ms");
    while (std::getline(lines, line)) {
        std::array<double, 4> v{};
        char c = 0;
        std::istringstream fields(line);
        fields >> v[0] >> c >> v[1] >> c >> v[2] >> c >> v[3];
        r.rows.push_back(v);
    }
    return r;
}

// kalvox-cli logsweep through the server's null sink, whose monitor hands
// back what was played on both inputs: against the left input the right
// reads 0 dB and 0 degrees (the server's latency and its conversions
// cancel); against the sweep as played the level is flat and whatever the
// latency estimate missed reads as one group delay at every frequency.
TEST_P(LogsweepServerTest, Logsweep_ThroughTheServer_ReadsAWire)
{
    if (ServerMissing())
        return;
    const ProgramResult reference = RunProgram(dir, "logsweep --gate 2,20");
    ASSERT_EQ(reference.code, 0) << reference.err;
    EXPECT_NE(reference.err.find("found at the reference input"), std::string::npos) << reference.err;
    int rows = 0;
    for (const auto& v : ParseSweep(reference.out).rows) {
        if (v[0] < 100 || v[0] > 15000)
            continue;
        ++rows;
        ASSERT_NEAR(v[1], 0.0, 0.05) << v[0] << " Hz";
        ASSERT_NEAR(v[2], 0.0, 0.5) << v[0] << " Hz";
        ASSERT_NEAR(v[3], 0.0, 0.01) << v[0] << " Hz";
    }
    EXPECT_EQ(rows, 347); // every 1/48 octave from 100 Hz to 15 kHz

    const ProgramResult plain = RunProgram(dir, "logsweep --no-reference");
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_NE(plain.err.find(", removed"), std::string::npos) << plain.err;
    const SweepRows r = ParseSweep(plain.out);
    double lowDb = 1e9, highDb = -1e9, lowMs = 1e9, highMs = -1e9;
    for (const auto& v : r.rows) {
        if (v[0] < 100 || v[0] > 15000)
            continue;
        lowDb = std::min(lowDb, v[1]);
        highDb = std::max(highDb, v[1]);
        lowMs = std::min(lowMs, v[3]);
        highMs = std::max(highMs, v[3]);
    }
    EXPECT_LT(highDb - lowDb, 0.1);
    EXPECT_LT(highMs - lowMs, 0.01);
}

} // namespace
