// Gapless spans through the sound layer on the loopback card: a long tone
// comes back without a seam, chunk after chunk, with the cable's latency
// exactly; given samples come back sample for sample; a slow chunk handler
// loses nothing within the span's buffer and fails with the loss past it;
// what a span cannot take is refused; the shut-down stops a span in flight.
#include "Loopback.h"

#include "platform/wave/DeviceRegistry.h"
#include "platform/loopback/LoopbackCable.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"
#include "sound/Span.h"
#include "tests/platform/WaveTestSupport.h"

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr std::int32_t Rate = 44100;
// The master's start state, 16384 of 65535.
constexpr double MasterGain = 16384.0 / 65535.0;
constexpr double ToneHz = 997.0;

struct SpanRun {
    std::vector<SamplePair> pairs;
    std::vector<std::uint64_t> firsts; // each chunk's first frame
    bool ended = false;
    SpanResult result;
};

// A tone of amplitude at ToneHz, frames long.
std::vector<SamplePair> Tone(std::size_t frames, double amplitude)
{
    std::vector<SamplePair> out(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const auto x = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * ToneHz * n / Rate));
        out[n] = SamplePair{x, x};
    }
    return out;
}

class SpanTest : public LoopbackSoundTest {
protected:
    void SetUp() override
    {
        LoopbackSoundTest::SetUp();
        SetDeviceRates(Rate, Rate);
        SetInFormat(InDeviceIndex(), "", Rate, 2, 16, false);
        SetOutFormat(OutDeviceIndex(), "", Rate, 2, 16, false);
    }

    void UseBits(std::uint16_t bits)
    {
        SetInFormat(InDeviceIndex(), "", Rate, 2, bits, false);
        SetOutFormat(OutDeviceIndex(), "", Rate, 2, bits, false);
    }

    // Starts a span with handlers that keep everything in run; onChunk runs
    // after each chunk is kept.
    std::int32_t Start(const std::vector<SamplePair>& output, const SpanRequest& request,
                       std::function<void(const SpanChunk&)> onChunk = {})
    {
        run = std::make_shared<SpanRun>();
        run->pairs.reserve(request.inputFrames);
        auto kept = run;
        return StartSpanFromPairs(
            output, request,
            [kept, onChunk](const SpanChunk& chunk) {
                kept->firsts.push_back(chunk.firstFrame);
                kept->pairs.insert(kept->pairs.end(), chunk.pairs, chunk.pairs + chunk.frames);
                if (onChunk)
                    onChunk(chunk);
            },
            [kept](const SpanResult& result) {
                kept->ended = true;
                kept->result = result;
            });
    }

    bool Finish(int guardMs = 60000)
    {
        return RunEventsUntil([this] { return run->ended; }, guardMs);
    }

    std::shared_ptr<SpanRun> run;

    // Given samples come back sample for sample on the left input, expected
    // frames late, which the span reports as the latency.
    void ExpectPlayedBackAfter(std::int64_t expected)
    {
        UseBits(32);
        std::mt19937 random(12345);
        std::uniform_real_distribution<float> sample(-0.9f, 0.9f);
        std::vector<SamplePair> output(50000);
        for (auto& pair : output)
            pair = SamplePair{sample(random), sample(random)};
        SpanRequest request;
        request.inputFrames = 60000;
        request.chunkFrames = 1000;
        ASSERT_EQ(Start(output, request), 0);
        ASSERT_TRUE(Finish());
        ASSERT_EQ(run->result.code, 0) << SpanErrorText(run->result);
        const std::int64_t latency = run->result.latency.frames;
        ASSERT_EQ(latency, expected);
        // The card's noise (uniform, -100 dBFS RMS) peaks below 2e-5; the
        // 32-bit steps are far smaller.
        for (std::size_t k = 0; k < output.size(); ++k)
            ASSERT_NEAR(run->pairs[k + latency].Left, MasterGain * output[k].Left, 2e-5) << "frame " << k;
        // Before it the output was silent, after it silence follows.
        for (std::int64_t k = 0; k < latency; ++k)
            ASSERT_NEAR(run->pairs[k].Left, 0.0, 2e-5);
        for (std::size_t k = output.size() + latency + 10; k < run->pairs.size(); ++k)
            ASSERT_NEAR(run->pairs[k].Left, 0.0, 2e-5);
    }
};

class SpanBitsTest : public SpanTest, public testing::WithParamInterface<std::uint16_t> {};

TEST_P(SpanBitsTest, Span_RecordsTenSecondsWithoutSeam_WithTheCablesLatencyExactly)
{
    UseBits(GetParam());
    constexpr std::uint64_t Frames = 10 * Rate;
    SpanRequest request;
    request.inputFrames = Frames;
    request.chunkFrames = 4096;
    ASSERT_EQ(Start(Tone(Frames, 1.0), request), 0);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(run->result.code, 0) << SpanErrorText(run->result);
    EXPECT_EQ(run->result.framesDelivered, Frames);
    ASSERT_EQ(run->pairs.size(), Frames);
    for (std::size_t i = 0; i < run->firsts.size(); ++i)
        ASSERT_EQ(run->firsts[i], i * 4096u);
    EXPECT_TRUE(run->result.latency.known);
    EXPECT_TRUE(run->result.latency.exact);
    EXPECT_EQ(run->result.latency.frames, LatencyFrames(Rate));
    EXPECT_FALSE(SpanRunning());

    // From the latency on the input is the tone: one sine over the whole
    // span leaves only the card's noise (-100 dBFS) and the 16-bit steps
    // (-101 dBFS), -98 dBFS together; a lost or doubled frame would leave
    // the tone's step there, far above.
    const std::vector<SamplePair> heard(run->pairs.begin() + run->result.latency.frames, run->pairs.end());
    const SineFit whole = FitSine(heard, Channel::Left, ToneHz, Rate);
    EXPECT_NEAR(whole.LevelDb(), 20 * std::log10(MasterGain), 0.01);
    EXPECT_LT(20 * std::log10(whole.rmsResidual), -96.0);
    // Every stretch of 8192 frames has the whole fit's amplitude and phase
    // (noise moves them by 1e-5 dB and 1e-4 degrees; one frame off moves
    // the phase by 8 degrees).
    constexpr std::size_t Stretch = 8192;
    const double w = 2 * std::numbers::pi * ToneHz / Rate;
    for (std::size_t at = 0; at + Stretch <= heard.size(); at += Stretch) {
        const std::vector<SamplePair> part(heard.begin() + at, heard.begin() + at + Stretch);
        const SineFit fit = FitSine(part, Channel::Left, ToneHz, Rate);
        EXPECT_NEAR(fit.LevelDb(), whole.LevelDb(), 0.001) << "stretch at " << at;
        const double phaseDeg =
            std::remainder(fit.phaseRad - w * static_cast<double>(at) - whole.phaseRad, 2 * std::numbers::pi) * 180 /
            std::numbers::pi;
        EXPECT_NEAR(phaseDeg, 0.0, 0.01) << "stretch at " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Bits, SpanBitsTest, testing::Values(16, 32));

TEST_F(SpanTest, Span_PlaysGivenSamples_BackOnTheLeftInputAfterTheLatency)
{
    ExpectPlayedBackAfter(LatencyFrames(Rate));
}

TEST_F(SpanTest, Span_ReportsTheCablesLatency_WhenTheCardWasGivenALongerOne)
{
    card->setLatency(0.05);
    ExpectPlayedBackAfter(LatencyFrames(Rate, 0.05));
}

struct RefusedCase {
    const char* name;
    std::function<void()> arrange;
    std::int32_t code;
};

class SpanRefusedTest : public SpanTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(SpanRefusedTest, Span_IsRefused_WithItsCode)
{
    GetParam().arrange();
    SpanRequest request;
    request.inputFrames = 1000;
    EXPECT_EQ(Start(Tone(100, 0.5), request), GetParam().code);
    EXPECT_FALSE(SpanRunning());
    EXPECT_EQ(SoundError(), GetParam().code);
    EXPECT_FALSE(SpanErrorText(GetParam().code).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpanRefusedTest,
    testing::Values(
        RefusedCase{"RatesDiffer", [] { SetOutFormat(OutDeviceIndex(), "", 48000, 2, 16, false); },
                    SoundErrorRatesDiffer},
        RefusedCase{"EightBits", [] { SetInFormat(InDeviceIndex(), "", Rate, 2, 8, false); }, WAVERR_BADFORMAT},
        RefusedCase{"ToneRunning",
                    [] {
                        ToneSettings tone;
                        tone.ToneFrequency = 1000;
                        ASSERT_EQ(StartTone(1000, -1, Rate, tone), 0);
                    },
                    MMSYSERR_ALLOCATED},
        RefusedCase{"CaptureUnderWay", [] { ASSERT_EQ(StartCapture(4096, Rate, 0, [] {}), 0); },
                    MMSYSERR_ALLOCATED}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(SpanTest, Span_RefusesBadRequests_AndKeepsBlocksAndTonesOffItsDevices)
{
    SpanRequest request;
    EXPECT_EQ(Start(Tone(100, 0.5), request), MMSYSERR_INVALPARAM); // no frames
    request.inputFrames = 10 * Rate;
    ASSERT_EQ(Start(Tone(100, 0.5), request), 0);
    EXPECT_EQ(StartCapture(4096, Rate, 0, [] {}), MMSYSERR_ALLOCATED);
    ToneSettings tone;
    tone.ToneFrequency = 1000;
    EXPECT_EQ(StartTone(1000, -1, Rate, tone), MMSYSERR_ALLOCATED);
    EXPECT_FALSE(CaptureOpen());
    EXPECT_FALSE(ToneOpen());
    EXPECT_EQ(StartSpanFromPairs(Tone(100, 0.5), request, {}, {}), MMSYSERR_ALLOCATED);
    StopSpan();
    // The devices are free again.
    EXPECT_EQ(StartTone(1000, -1, Rate, tone), 0);
}

TEST(SpanCards, Span_IsRefused_WhenInputAndOutputAreOnTwoCards)
{
    PrivateSettingsDir settings;
    auto registry = std::make_unique<DeviceRegistry>();
    registry->addBackend(std::make_unique<LoopbackCard>());
    registry->addBackend(std::make_unique<LoopbackCard>());
    SetWaveServices(std::move(registry));
    BuildFeatureList();
    SelectInDevice(0);
    SelectOutDevice(1);
    ASSERT_EQ(InitSoundSystem(), 0);
    SetInFormat(0, "", Rate, 2, 16, false);
    SetOutFormat(1, "", Rate, 2, 16, false);
    SpanRequest request;
    request.inputFrames = 1000;
    EXPECT_EQ(StartSpanFromPairs(Tone(100, 0.5), request, {}, {}), MMSYSERR_NOTSUPPORTED);
    EXPECT_FALSE(SpanRunning());
    DoneSoundSystem();
    SetWaveServices(nullptr);
}

// Real time: the card records a span's frames as they fall due, whether or
// not the chunks are taken.
class SlowHandlerTest : public SpanTest {
protected:
    void SetUp() override
    {
        SpanTest::SetUp();
        card->setInstantClock(false);
    }

    // A span of 3 s through a buffer of 1 s whose handler sleeps sleepMs in
    // its third chunk.
    void RunWithSleep(int sleepMs)
    {
        SpanRequest request;
        request.inputFrames = 3 * Rate;
        request.chunkFrames = Rate / 10;
        request.bufferFrames = Rate;
        ASSERT_EQ(Start(Tone(request.inputFrames, 0.5), request,
                        [sleepMs](const SpanChunk& chunk) {
                            if (chunk.firstFrame == 2u * (Rate / 10))
                                std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
                        }),
                  0);
        ASSERT_TRUE(Finish());
    }
};

TEST_F(SlowHandlerTest, Span_LosesNothing_WhenTheHandlerFallsBehindWithinTheBuffer)
{
    RunWithSleep(600);
    EXPECT_EQ(run->result.code, 0) << SpanErrorText(run->result);
    EXPECT_EQ(run->result.framesDelivered, 3u * Rate);
    EXPECT_EQ(run->pairs.size(), 3u * Rate);
}

TEST_F(SlowHandlerTest, Span_FailsWithTheLoss_WhenTheHandlerFallsBehindPastTheBuffer)
{
    RunWithSleep(1600);
    EXPECT_NE(run->result.code, 0);
    EXPECT_EQ(run->result.loss, SpanLoss::Consumer);
    EXPECT_GT(run->result.lostFrames, 0u);
    // Everything before the gap was handed on, nothing after it.
    EXPECT_EQ(run->result.lostAtFrame, run->pairs.size());
    EXPECT_LT(run->pairs.size(), 3u * Rate);
    const std::string text = SpanErrorText(run->result);
    EXPECT_NE(text.find(std::to_string(run->result.lostFrames) + " frames lost at input frame " +
                        std::to_string(run->result.lostAtFrame)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("not taken in time"), std::string::npos) << text;
}

struct StopCase {
    const char* name;
    std::function<void()> stop;
};

class SpanStopTest : public SlowHandlerTest, public testing::WithParamInterface<StopCase> {};

TEST_P(SpanStopTest, Span_InFlight_IsStoppedAndFreed_AndTheDevicesServeBlocksAgain)
{
    SpanRequest request;
    request.inputFrames = 20 * Rate;
    request.chunkFrames = 4410;
    ASSERT_EQ(Start(Tone(request.inputFrames, 0.5), request), 0);
    ASSERT_TRUE(RunEventsUntil([this] { return run->pairs.size() >= 4410; }, 10000));
    const std::weak_ptr<SpanRun> watched = run;
    GetParam().stop();
    EXPECT_FALSE(SpanRunning());
    // The handlers went with the span: only the test holds the run now.
    EXPECT_EQ(watched.use_count(), 1);
    const std::size_t kept = run->pairs.size();
    RunEventsUntil([] { return false; }, 300);
    EXPECT_EQ(run->pairs.size(), kept);
    EXPECT_FALSE(run->ended);
    const CapturedBlock block = Capture(1024, Rate);
    EXPECT_TRUE(block.arrived);
}

INSTANTIATE_TEST_SUITE_P(Ways, SpanStopTest,
                         testing::Values(StopCase{"StopSpan", [] { StopSpan(); }},
                                         StopCase{"ResetSoundSystem", [] { ResetSoundSystem(); }},
                                         StopCase{"StopSoundDevices",
                                                  [] {
                                                      StopSoundDevices();
                                                      ASSERT_EQ(InitSoundSystem(), 0);
                                                  }}),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

} // namespace
