// The sound layer on the ALSA backend's default device, pointed at a private
// sound server (PulseAudio, PipeWire) whose null sink's monitor is the default input: what
// StartTone plays, StartCapture records.
#include "SoundFixture.h"
#include "tests/platform/PulseServerTest.h"
#include "tests/platform/WaveTestSupport.h"

#include "dsp/ToneSynthesis.h"
#include "platform/alsa/AlsaBackend.h"
#include "platform/wave/DeviceRegistry.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/Mixer.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

constexpr std::int32_t Rate = 44100;
constexpr std::int32_t Window = Rate / 10; // 100 periods of 1000 Hz
// Only a guard against a hang; nothing is timed.
constexpr int GuardMs = 20000;

bool RunUntil(const std::function<bool()>& done, int guardMs = GuardMs)
{
    return RunEventsUntil(done, guardMs);
}

template <typename Sample>
std::complex<double> Dft(std::size_t n, double frequencyHz, Sample sample)
{
    std::complex<double> sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double>(sample(i)) * std::polar(1.0, -2 * std::numbers::pi * frequencyHz * static_cast<double>(i) / Rate);
    return sum * (2.0 / static_cast<double>(n));
}

struct Block {
    std::vector<SamplePair> pairs;
    std::int32_t sampleCount = 0;
    bool arrived = false;
};

// The block handler that takes the block into block with GetSampleBlock.
BlockHandler Taker(Block& block)
{
    return [&block] {
        std::int32_t count = 0, overloads = 0, tag = 0;
        if (const SamplePair* pairs = GetSampleBlock(count, overloads, tag)) {
            block.pairs.assign(pairs, pairs + count / 2);
            block.sampleCount = count;
        }
        block.arrived = true;
    };
}

class AlsaSoundLayerBase : public PulseServerTest {
protected:
    void SetUp() override
    {
        PulseServerTest::SetUp();
        if (ServerMissing())
            return;
        auto registry = std::make_unique<DeviceRegistry>();
        registry->addBackend(std::make_unique<AlsaBackend>(AlsaDeviceSet::Default));
        SetWaveServices(std::move(registry));
        SetInputSource(AuxLine);
        counts = BuildFeatureList();
        SelectInDevice(0);
        SelectOutDevice(0);
        ASSERT_EQ(InitSoundSystem(), 0);
        started = true;
    }

    void TearDown() override
    {
        if (started) {
            DoneSoundSystem();
            QCoreApplication::processEvents();
            SetWaveServices(nullptr);
        }
        PulseServerTest::TearDown();
    }

    // One block through StartCapture / GetSampleBlock.
    Block Capture(std::int32_t frames, std::int32_t rate = Rate)
    {
        Block block;
        EXPECT_EQ(StartCapture(frames, rate, 5, Taker(block)), 0);
        EXPECT_TRUE(RunUntil([&] { return block.arrived; })) << "no block arrived";
        return block;
    }

    // A looped tone, captured once it has reached the input; the master is
    // put back to full, since the start state turns it down.
    Block ToneBlock(const ToneSettings& settings)
    {
        SetOutVolume(65535, AuxMaster | OutWaveDevice);
        EXPECT_EQ(StartTone(1000, -1, Rate, settings), 0);
        RunUntil([] { return false; }, 500);
        Block block = ToneCapture();
        StopTone();
        return block;
    }

    // A block of a playing tone whose last Window frames hold no silence
    // (LatestStretchWithoutSilence): on a loaded machine a block can meet the
    // server's silence before a new stream is linked or where the player was
    // late, which is no level of the path. Ten blocks at most.
    Block ToneCapture()
    {
        Block block;
        for (int attempt = 0; attempt < 10; ++attempt) {
            block = Capture(MaxBlockFrames);
            const std::size_t n = block.pairs.size();
            const auto zero = [&](std::size_t frame, unsigned channel) {
                return (channel == 0 ? block.pairs[frame].Left : block.pairs[frame].Right) == 0.0f;
            };
            if (n >= static_cast<std::size_t>(Window) && LatestStretchWithoutSilence(n, Window, 2, zero) == n - Window)
                return block;
        }
        ADD_FAILURE() << "no block of ten ended in 100 ms of the tone without silence";
        return block;
    }

    // What the synthesis put into the buffer: channel 0 left, 1 right.
    static std::complex<double> Synthesised(const ToneSettings& settings, unsigned channel)
    {
        std::vector<unsigned char> buffer(ToneBufferBytes);
        SynthesizeTone(1000, -1, Rate, settings, 2, buffer.data());
        return Dft(Window, 1000, [&](std::size_t i) {
            const std::size_t at = 4 * i + 2 * channel;
            return static_cast<std::int16_t>(buffer[at] | (buffer[at + 1] << 8)) / 32768.0;
        });
    }

    PrivateSettingsDir settingsDir;
    DeviceCounts counts;
    bool started = false;
};

class AlsaSoundLayer : public OnEachServer<AlsaSoundLayerBase> {};
KALVOX_ON_EACH_SERVER(AlsaSoundLayer);

TEST_P(AlsaSoundLayer, Tone_ComesBackAt1000HzWithinHalfDecibel_WhenPlayedAndCaptured)
{
    ToneSettings settings;
    settings.ToneFrequency = 1000;
    settings.LevelLeft = -6;
    settings.LevelRight = -12;
    const Block block = ToneBlock(settings);
    ASSERT_EQ(block.sampleCount, 2 * MaxBlockFrames);
    const std::size_t first = block.pairs.size() - Window;
    const auto left = Dft(Window, 1000, [&](std::size_t i) { return block.pairs[first + i].Left; });
    const auto right = Dft(Window, 1000, [&](std::size_t i) { return block.pairs[first + i].Right; });
    EXPECT_NEAR(20 * std::log10(std::abs(left) / std::abs(Synthesised(settings, 0))), 0.0, 0.5);
    EXPECT_NEAR(20 * std::log10(std::abs(right) / std::abs(Synthesised(settings, 1))), 0.0, 0.5);
    // Nothing of it at 990 or 1010 Hz (whole numbers of periods in the window too).
    for (const double neighbour : {990.0, 1010.0})
        EXPECT_LT(std::abs(Dft(Window, neighbour, [&](std::size_t i) { return block.pairs[first + i].Left; })),
                  std::abs(left) / 100);
}

TEST_P(AlsaSoundLayer, PhaseBetweenOutputs_ComesBackAsQuarterPeriod)
{
    ToneSettings settings;
    settings.ToneFrequency = 1000;
    settings.LevelLeft = -6;
    settings.LevelRight = -6;
    settings.PhaseLeft = 0;
    settings.PhaseRight = 90;
    const Block block = ToneBlock(settings);
    ASSERT_EQ(block.sampleCount, 2 * MaxBlockFrames);
    const std::size_t first = block.pairs.size() - Window;
    const auto left = Dft(Window, 1000, [&](std::size_t i) { return block.pairs[first + i].Left; });
    const auto right = Dft(Window, 1000, [&](std::size_t i) { return block.pairs[first + i].Right; });
    const double played = std::arg(Synthesised(settings, 1) / Synthesised(settings, 0));
    const double recorded = std::arg(right / left);
    // A quarter period either way; the path adds nothing (both channels
    // travel together), so 0.5° is ample for 16-bit rounding.
    EXPECT_NEAR(std::abs(recorded) * 180 / std::numbers::pi, 90.0, 0.5);
    EXPECT_NEAR(recorded, played, 0.5 * std::numbers::pi / 180);
}

TEST_P(AlsaSoundLayer, ToneStartedWithCapture_FillsTheBlockFromWhereItArrives_AsSweepStepUsesIt)
{
    // A sweep step: a tone of one block's length played once, the capture
    // started right after it; from where the tone arrives the block holds it
    // at its level, with no gap.
    constexpr std::int32_t DurationMs = 185;
    constexpr std::int32_t Frames = Rate * DurationMs / 1000;
    ToneSettings settings;
    settings.ToneFrequency = 2000;
    settings.LevelLeft = -6;
    settings.LevelRight = -6;
    SetOutVolume(65535, AuxMaster | OutWaveDevice);
    Capture(64); // frames flowing, as in a sweep after its first step

    Block block;
    bool arrived = false;
    ASSERT_EQ(StartTone(2000, DurationMs, Rate, settings), 0);
    ASSERT_EQ(StartCapture(Frames, Rate, 0, [&] {
        StopTone();
        std::int32_t count = 0, overloads = 0, tag = 0;
        if (const SamplePair* pairs = GetSampleBlock(count, overloads, tag))
            block.pairs.assign(pairs, pairs + count / 2);
        arrived = true;
    }), 0);
    ASSERT_TRUE(RunUntil([&] { return arrived; }));
    ASSERT_EQ(block.pairs.size(), static_cast<std::size_t>(Frames));

    std::vector<unsigned char> buffer(ToneBufferBytes);
    SynthesizeTone(2000, -1, Rate, settings, 2, buffer.data());
    std::int16_t peak = 0;
    for (std::size_t i = 0; i < 4 * static_cast<std::size_t>(Window); i += 4)
        peak = std::max<std::int16_t>(peak, static_cast<std::int16_t>(buffer[i] | (buffer[i + 1] << 8)));

    // The tone arrives a server's latency into the block: a few ms through
    // PulseAudio, tens of ms through PipeWire on a loaded machine.
    const std::size_t n = block.pairs.size();
    std::size_t arrival = 0;
    while (arrival < n && 2 * 32768.0 * std::abs(block.pairs[arrival].Left) < peak)
        ++arrival;
    ASSERT_LT(arrival, n / 2) << "the tone came later than half a block";
    const std::size_t from = std::max(n / 5, arrival + static_cast<std::size_t>(Rate) * 2 / 1000);
    double sum = 0;
    for (std::size_t k = from; k < n; ++k)
        sum += std::abs(block.pairs[k].Left);
    const double mean = sum / static_cast<double>(n - from);
    // The mean of |sin| is 2/pi of the peak; the peak is what was synthesised.
    const double expected = 2 / std::numbers::pi * peak / 32768.0;
    // A gap or a tone ending early would pull the mean down by its share;
    // 0.5 dB allows about 5 %.
    EXPECT_NEAR(20 * std::log10(mean / expected), 0.0, 0.5);
}

// Through a sound server the mixer's levels are the program's own: what
// they do to a tone is what a card's mixer would do (the start state's
// master takes 12.04 dB off, the input level scales what is recorded),
// while the desktop's sink and source keep their volumes, during the run
// and after it.
TEST_P(AlsaSoundLayer, MixerLevels_ScaleTheProgramsTone_AndLeaveTheDesktopsVolumes)
{
    const auto sourceDecibels = [&] {
        return PulseServer::Decibels(
            server->pactl("get-source-volume " + std::string(PulseServer::SinkName) + ".monitor"));
    };
    const auto desktopUntouched = [&] {
        const auto source = sourceDecibels();
        return server->SinkAt(0.0) && source.size() == 2 && source[0] == 0.0 && source[1] == 0.0;
    };
    EXPECT_TRUE(desktopUntouched()) << "the start state";

    const struct {
        const char* name;
        std::uint16_t master;
        std::uint16_t inputLevel;
    } cases[] = {{"all at full", 65535, 65535},
                 {"start state", 16384, 65535},
                 {"input at half", 65535, 32768},
                 {"both", 49152, 16384}};
    ToneSettings settings;
    settings.ToneFrequency = 1000;
    // Levels are read against the first case's, so the path's own small
    // loss (under 0.1 dB) stays out of the mixer's share.
    double fullDb = 0;
    for (const auto& c : cases) {
        SetOutVolume(c.master, AuxMaster);
        SetOutVolume(65535, OutWaveDevice);
        SetAuxVolume(c.inputLevel, AuxLine);
        ASSERT_EQ(StartTone(1000, -1, Rate, settings), 0) << c.name;
        RunUntil([] { return false; }, 500);
        const Block block = ToneCapture();
        EXPECT_TRUE(desktopUntouched()) << c.name << ", while the tone plays";
        StopTone();
        ASSERT_EQ(block.sampleCount, 2 * MaxBlockFrames) << c.name;
        const std::size_t first = block.pairs.size() - Window;
        const auto left = Dft(Window, 1000, [&](std::size_t i) { return block.pairs[first + i].Left; });
        const double levelDb = 20 * std::log10(std::abs(left));
        if (&c == &cases[0])
            fullDb = levelDb;
        const double expectedDb = 20 * std::log10(c.master / 65535.0 * c.inputLevel / 65535.0);
        // The server mixes in floats: what is left is the 16-bit capture's
        // rounding, well under a hundredth of a dB at these levels.
        EXPECT_NEAR(levelDb - fullDb, expectedDb, 0.01) << c.name;
    }
    DoneSoundSystem();
    started = false;
    SetWaveServices(nullptr);
    EXPECT_TRUE(desktopUntouched()) << "after the run";
}

TEST_P(AlsaSoundLayer, Tone_ComesBack12DecibelsDown_InMixerStartState)
{
    // What the program's start state promises: the master at a quarter
    // takes 12 dB off what the card hears.
    ToneSettings settings;
    settings.ToneFrequency = 1000;
    SetOutVolume(65535, OutWaveDevice);
    ASSERT_EQ(StartTone(1000, -1, Rate, settings), 0);
    RunUntil([] { return false; }, 500);
    const Block block = ToneCapture();
    StopTone();
    ASSERT_EQ(block.sampleCount, 2 * MaxBlockFrames);
    const std::size_t first = block.pairs.size() - Window;
    const auto left = Dft(Window, 1000, [&](std::size_t i) { return block.pairs[first + i].Left; });
    EXPECT_NEAR(20 * std::log10(std::abs(left) / std::abs(Synthesised(settings, 0))), 20 * std::log10(0.25), 0.5);
}

TEST_P(AlsaSoundLayer, Capture_ReturnsQueryCodeAndLogsLine_WhenServerRefusesFormat)
{
    const std::size_t before = FeatureList().size();
    EXPECT_EQ(StartCapture(1024, 768000, 0, [] {}), static_cast<std::int32_t>(WAVERR_BADFORMAT));
    EXPECT_EQ(SoundError(), static_cast<std::int32_t>(WAVERR_BADFORMAT));
    ASSERT_EQ(FeatureList().size(), before + 1);
    EXPECT_EQ(FeatureList().back(), "InFormatQuery Error ");
    EXPECT_FALSE(CaptureOpen());
    EXPECT_TRUE(server->list("source-outputs").empty());
}

TEST_P(AlsaSoundLayer, GetSampleBlock_ReportsDeviceErrorInsteadOfPartialBlock_WhenServerKilledMidBlock)
{
    // A first block gets the frames flowing (an idle null sink may take 2 s
    // to wake); the next, 8190 frames at 8 kHz, lasts about a second.
    Capture(64, 8000);
    Block block;
    block.sampleCount = -1;
    ASSERT_EQ(StartCapture(MaxBlockFrames, 8000, 0, Taker(block)), 0);
    RunUntil([] { return false; }, 300);
    const std::size_t linesBefore = FeatureList().size();
    server->killNow();
    ASSERT_TRUE(RunUntil([&] { return block.arrived; })) << "the block never came back";
    EXPECT_EQ(block.sampleCount, -1) << "a block cut short was taken for a measurement";
    EXPECT_EQ(SoundError(), static_cast<std::int32_t>(MMSYSERR_NODRIVER));
    EXPECT_EQ(BlockDeviceError(), static_cast<std::int32_t>(MMSYSERR_NODRIVER));
    EXPECT_EQ(WaveErrorText(BlockDeviceError()),
              "Das ALSA-Aufnahmegerät ist nicht vorhanden oder nicht mehr erreichbar (Karte entfernt oder "
              "Sound-Server beendet).");
    ASSERT_EQ(FeatureList().size(), linesBefore + 2);
    EXPECT_EQ(FeatureList()[linesBefore], "waveInBlock Error 6");
    EXPECT_FALSE(CaptureOpen());
    EXPECT_FALSE(CaptureRunning());

    // The next capture reports the dead device instead of waiting for ever.
    const std::int32_t code = StartCapture(1024, Rate, 0, [] {});
    EXPECT_NE(code, 0);
    EXPECT_EQ(SoundError(), code);
}

TEST_P(AlsaSoundLayer, FeatureList_ListsDefaultDeviceWithFormatBits)
{
    EXPECT_EQ(counts.inputs, 1);
    EXPECT_EQ(counts.outputs, 1);
    const auto& list = FeatureList();
    const auto at = [&](const std::string& line) { return std::find(list.begin(), list.end(), line); };
    const auto in = at("ALSA Default In");
    ASSERT_NE(in, list.end());
    ASSERT_LT(std::next(in, 2), list.end());
    EXPECT_EQ(*std::next(in, 1), "Wave-In Formats        FFF");
    EXPECT_EQ(*std::next(in, 2), "Wave-In Channels         2");
    const auto out = at("ALSA Default Out");
    ASSERT_NE(out, list.end());
    ASSERT_LT(std::next(out, 3), list.end());
    EXPECT_EQ(*std::next(out, 1), "Wave-Out Formats        FFF");
    EXPECT_EQ(*std::next(out, 2), "Wave-Out Support          C");
    EXPECT_EQ(*std::next(out, 3), "Wave-Out Channnels        2");
    // Each direction says the server's own rate, the one to measure at.
    for (const auto& line : {*std::next(in, 3), *std::next(out, 4)}) {
        EXPECT_EQ(line.rfind("Sound-Server: " + std::to_string(PulseServer::RateHz) + " Hz, ", 0), 0u) << line;
        EXPECT_EQ(line.find("PipeWire") != std::string::npos, Kind() == ServerKind::PipeWire) << line;
    }
    EXPECT_EQ(InputFormats(), 0xFFFu);
    EXPECT_TRUE(HasAuxType(AuxMaster));
    EXPECT_TRUE(HasAuxType(AuxLine));
}

} // namespace
