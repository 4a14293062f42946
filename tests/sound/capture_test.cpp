// Capture on a scripted card: every failing step's result, SoundError, flags
// and feature-list lines, and the block's way through the event loop.
#include "SoundFixture.h"

#include "platform/Profile.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;
using Step = FaultBackend::Step;

namespace {

// What a handler received. The numbers start at -1, so a value that GetSampleBlock left untouched
// can be told from a delivered count of 0.
struct TakenBlock {
    // Points into the sound layer's own pairs and is no copy; a test that compares across two
    // blocks has to copy the first one itself.
    SamplePair* pairs = nullptr;
    std::int32_t sampleCount = -1;
    std::int32_t overloads = -1;
    std::int32_t userTag = -1;
    std::int32_t soundError = -1; // SoundError right after GetSampleBlock
    int calls = 0;
};

class CaptureTest : public FaultSoundTest {
protected:
    void SetUp() override { StartWith(); }

    // The handler keeps a reference, so the TakenBlock must live until the block has arrived or
    // the sound system has dropped the handler. GetSampleBlock is called inside the handler, as an
    // instrument would do it.
    BlockHandler Taker(TakenBlock& block)
    {
        return [&block] {
            ++block.calls;
            block.pairs = GetSampleBlock(block.sampleCount, block.overloads, block.userTag);
            // Read at once, because a later start or shut-down may set another code.
            block.soundError = SoundError();
        };
    }
};

// One failing step of StartCapture with all it leaves behind: the code, the feature-list lines in
// their order, and whether the device is still open afterwards.
struct StartFault {
    const char* name;
    Step step;
    MMRESULT code;
    std::vector<std::string> lines;
    bool openAfter;
};

class CaptureStartFaultTest : public CaptureTest,
                              public testing::WithParamInterface<StartFault> {};

// Only one step is made to fail, so the steps before it succeed and the result shows how far
// StartCapture got. The code has to come back unchanged, both as the result and through
// SoundError.
TEST_P(CaptureStartFaultTest, Capture_ReturnsStepCode_WhenStepFails)
{
    const StartFault& fault = GetParam();
    backend->faults[fault.step] = fault.code;

    int handlerCalls = 0;
    const std::int32_t result = StartCapture(1024, 44100, 0, [&handlerCalls] { ++handlerCalls; });

    EXPECT_EQ(result, static_cast<std::int32_t>(fault.code));
    EXPECT_EQ(SoundError(), static_cast<std::int32_t>(fault.code));
    EXPECT_EQ(CaptureOpen(), fault.openAfter);
    EXPECT_FALSE(CaptureRunning());
    EXPECT_EQ(NewFeatureLines(), fault.lines);
    // The condition never holds, so this runs the event loop for the whole 50 ms and gives a stray
    // data message time to reach the handler.
    RunUntil([] { return false; }, 50);
    EXPECT_EQ(handlerCalls, 0) << "no block may arrive after a failed start";
}

// Query and open fail before there is a handle, so the device counts as closed; from prepare on
// the handle exists and stays open. The lines differ by step: a refused query logs no number, a
// failed prepare logs nothing, and the others log the decimal code followed by the driver's text,
// such as 34 for WAVERR_UNPREPARED.
INSTANTIATE_TEST_SUITE_P(
    EachStep, CaptureStartFaultTest,
    testing::Values(
        StartFault{"Query", Step::InQuery, WAVERR_BADFORMAT, {"InFormatQuery Error "}, false},
        StartFault{"Open", Step::InOpen, MMSYSERR_ALLOCATED,
                   {"waveinOpen Error 4", FaultInText(4)}, false},
        StartFault{"Prepare", Step::InPrepare, MMSYSERR_NOMEM, {}, true},
        StartFault{"AddBuffer", Step::InAddBuffer, WAVERR_UNPREPARED,
                   {"waveInAddBuffer Error 34", FaultInText(34)}, true},
        StartFault{"Start", Step::InStart, MMSYSERR_ERROR,
                   {"waveInStart Error 1", FaultInText(1)}, true}),
    [](const testing::TestParamInfo<StartFault>& info) { return std::string(info.param.name); });

// The format query comes first, and its refusal must end the start before a handle is asked for.
TEST_F(CaptureTest, Capture_OpensNothing_WhenFormatRefused)
{
    backend->faults[Step::InQuery] = WAVERR_BADFORMAT;
    StartCapture(1024, 44100, 0, {});
    EXPECT_EQ(backend->CallCount("waveInOpen"), 0);
}

// By the time the start step fails the header is prepared, so it must be released again exactly
// once. The error text is asked for with a size of 128 here, while WaveErrorText asks with 256.
TEST_F(CaptureTest, Capture_UnpreparesAndAsksShortText_WhenStartFails)
{
    backend->faults[Step::InStart] = MMSYSERR_ERROR;
    StartCapture(1024, 44100, 0, {});
    EXPECT_EQ(backend->CallCount("waveInUnprepareHeader"), 1);
    EXPECT_THAT(backend->textSizes, ElementsAre(128u));
}

// A failed start that leaves the device open blocks the ones after it: they return 0 without
// touching the card, so a result of 0 alone does not promise a block. Only ResetSoundSystem frees
// the capture.
TEST_F(CaptureTest, Capture_DoesNothingUntilReset_AfterDeviceLeftOpen)
{
    backend->faults[Step::InAddBuffer] = MMSYSERR_ERROR;
    ASSERT_NE(StartCapture(1024, 44100, 0, {}), 0);
    backend->faults.clear();
    // Drops the calls of the failed start, so the empty log below speaks for the second start
    // alone.
    backend->calls.clear();

    EXPECT_EQ(StartCapture(1024, 44100, 0, {}), 0);
    EXPECT_THAT(backend->calls, IsEmpty());

    // The reset closes the device; capture works again afterwards.
    ResetSoundSystem();
    EXPECT_FALSE(CaptureOpen());
    TakenBlock block;
    ASSERT_EQ(StartCapture(1024, 44100, 0, Taker(block)), 0);
    ASSERT_TRUE(RunUntil([&] { return block.calls == 1; }));
    EXPECT_NE(block.pairs, nullptr);
}

// Follows one block from the start to the handler. 1000 stereo frames come back as 2000 samples,
// and at 22050 Hz with 4 bytes to a frame the format must ask for 88200 bytes per second.
TEST_F(CaptureTest, Capture_DeliversConvertedBlockThroughEventLoop)
{
    TakenBlock block;
    ASSERT_EQ(StartCapture(1000, 22050, -77, Taker(block)), 0);
    EXPECT_TRUE(CaptureOpen());
    EXPECT_TRUE(CaptureRunning());
    // The card has already posted its data message at this point; the handler waits for the event
    // loop to deliver it.
    EXPECT_EQ(block.calls, 0) << "the handler runs from the event loop, not from the start";

    ASSERT_TRUE(RunUntil([&] { return block.calls == 1; }));
    ASSERT_NE(block.pairs, nullptr);
    EXPECT_EQ(block.sampleCount, 2000);
    EXPECT_EQ(block.overloads, 0);
    EXPECT_EQ(block.userTag, -77);
    EXPECT_EQ(SoundError(), 0);
    // The device is closed once the block has been taken, which is why each block needs a new
    // start.
    EXPECT_FALSE(CaptureOpen());
    EXPECT_FALSE(CaptureRunning());
    // Device order left, right; the pair holds right first.
    for (std::size_t frame : {0u, 1u, 57u, 999u}) {
        // Frame 57 holds ramp samples 114 and 115. Dividing by 32768 maps the 16-bit range onto -1
        // up to just below 1.
        EXPECT_FLOAT_EQ(block.pairs[frame].Left, FaultBackend::RampSample(2 * frame) / 32768.0f);
        EXPECT_FLOAT_EQ(block.pairs[frame].Right, FaultBackend::RampSample(2 * frame + 1) / 32768.0f);
    }
    EXPECT_EQ(backend->lastInFormat.nSamplesPerSec, 22050u);
    EXPECT_EQ(backend->lastInFormat.nChannels, 2u);
    EXPECT_EQ(backend->lastInFormat.wBitsPerSample, 16u);
    EXPECT_EQ(backend->lastInFormat.nBlockAlign, 4u);
    EXPECT_EQ(backend->lastInFormat.nAvgBytesPerSec, 88200u);
}

// The rate given to StartCapture is kept in the device's entry, and ending the sound system writes
// it to the settings file.
TEST_F(CaptureTest, Capture_KeepsRateInEntry_AndSettingsStoreIt)
{
    TakenBlock block;
    ASSERT_EQ(StartCapture(512, 32000, 0, Taker(block)), 0);
    ASSERT_TRUE(RunUntil([&] { return block.calls == 1; }));
    EXPECT_EQ(GetDeviceRates().inRateHz, 32000u);
    DoneSoundSystem();
    // The key is built from the device name with its spaces turned into underscores, so "Fault
    // Card In" is found under Fault_Card_In plus the suffix.
    EXPECT_EQ(GetPrivateProfileString("SDSOUND", "Fault_Card_Insf", "", 64, settings.File()), "32000");
    ASSERT_EQ(InitSoundSystem(), 0);
}

// A start during a running capture returns 0 but opens nothing: it replaces the handler, while
// length, rate and tag stay those of the first start.
TEST_F(CaptureTest, Capture_GivesPendingBlockToLastHandler_WhenStartedWhileUnderWay)
{
    TakenBlock first;
    TakenBlock second;
    ASSERT_EQ(StartCapture(256, 44100, 1, Taker(first)), 0);
    EXPECT_EQ(StartCapture(512, 8000, 2, Taker(second)), 0);
    EXPECT_EQ(backend->inOpenCount, 1);

    ASSERT_TRUE(RunUntil([&] { return second.calls == 1; }));
    EXPECT_EQ(first.calls, 0);
    // These are 256 frames times two channels. The second request's 512 frames would have given
    // 1024.
    EXPECT_EQ(second.sampleCount, 512) << "the block under way keeps its own length";
    EXPECT_EQ(second.userTag, 1);
}

// One start gives one block. The idle 50 ms show that nothing re-arms by itself, and the second
// start has to open the device again.
TEST_F(CaptureTest, Capture_NeedsNewStart_ForNextBlock)
{
    TakenBlock block;
    ASSERT_EQ(StartCapture(256, 44100, 0, Taker(block)), 0);
    ASSERT_TRUE(RunUntil([&] { return block.calls == 1; }));
    RunUntil([] { return false; }, 50);
    EXPECT_EQ(block.calls, 1);

    ASSERT_EQ(StartCapture(256, 44100, 0, Taker(block)), 0);
    ASSERT_TRUE(RunUntil([&] { return block.calls == 2; }));
    EXPECT_EQ(backend->inOpenCount, 2);
}

// A request size, with the input width in bits, and whether StartCapture takes it.
struct SizeCase {
    std::int32_t frames;
    std::uint16_t bits;
    bool accepted;
};

class CaptureSizeTest : public CaptureTest, public testing::WithParamInterface<SizeCase> {};

// A refused size must be caught before the first backend call, so SoundError and the one
// feature-list line are its only traces.
TEST_P(CaptureSizeTest, Capture_RefusesRequestsBeyondItsBuffers)
{
    const SizeCase& size = GetParam();
    SetDeviceBits(size.bits, 0);
    const std::int32_t result = StartCapture(size.frames, 44100, 0, {});
    if (size.accepted) {
        EXPECT_EQ(result, 0);
        EXPECT_THAT(NewFeatureLines(), IsEmpty());
        return;
    }
    // 11 is the value of MMSYSERR_INVALPARAM.
    EXPECT_EQ(result, 11);
    EXPECT_EQ(SoundError(), 11);
    EXPECT_FALSE(CaptureOpen());
    EXPECT_THAT(NewFeatureLines(), ElementsAre("InBufferSize Error 11"));
    EXPECT_THAT(backend->calls, IsEmpty()) << "the device never hears of it";
}

// 8190 frames of two 4-byte samples make 65520 bytes. The limit counts frames and not just bytes:
// 8191 frames of 8 bits need only 16382 bytes and are still refused, as are zero and negative
// lengths.
INSTANTIATE_TEST_SUITE_P(Sizes, CaptureSizeTest,
                         testing::Values(SizeCase{8190, 32, true},  // exactly 65520 bytes
                                         SizeCase{8190, 16, true}, SizeCase{8191, 16, false},
                                         SizeCase{8191, 8, false}, SizeCase{0, 16, false},
                                         SizeCase{-1, 16, false}));

// When the close fails, the block is given up: the handler still runs, but gets a null pointer,
// its count and overloads stay as they were, and the pairs of the block before survive.
TEST_F(CaptureTest, GetSampleBlock_ReturnsNilAndKeepsPairs_WhenCloseFails)
{
    TakenBlock good;
    ASSERT_EQ(StartCapture(64, 44100, 0, Taker(good)), 0);
    ASSERT_TRUE(RunUntil([&] { return good.calls == 1; }));
    ASSERT_NE(good.pairs, nullptr);
    // A copy is needed, since good.pairs points at memory that the next conversion would
    // overwrite.
    const std::vector<SamplePair> before(good.pairs, good.pairs + 64);

    // The next block has other samples: 8 bits now.
    SetDeviceBits(8, 0);
    backend->faults[Step::InClose] = MMSYSERR_INVALHANDLE;
    TakenBlock bad;
    // Marker values that no 64-frame block can produce, to show that the arguments are not
    // written.
    bad.sampleCount = 4242;
    bad.overloads = 4343;
    ASSERT_EQ(StartCapture(64, 44100, 0, Taker(bad)), 0);
    ASSERT_TRUE(RunUntil([&] { return bad.calls == 1; }));

    EXPECT_EQ(bad.pairs, nullptr);
    // The layer sets 9 here and does not pass on the close's own code, as MMSYSERR_INVALHANDLE is
    // 5.
    EXPECT_EQ(SoundError(), 9);
    EXPECT_TRUE(CaptureOpen());
    EXPECT_FALSE(CaptureRunning());
    EXPECT_EQ(bad.sampleCount, 4242);
    EXPECT_EQ(bad.overloads, 4343);
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Reads through the old pointer, so equal values mean that the 8-bit block was never
        // converted into the pairs.
        EXPECT_EQ(good.pairs[i].Left, before[i].Left);
        EXPECT_EQ(good.pairs[i].Right, before[i].Right);
    }
}

// The device failed just after the block was full and posted: the block is
// whole, the closed device no longer counts as running, and the next start
// records without a sound-system reset.
TEST_F(CaptureTest, GetSampleBlock_GivesTheFullBlockAndFreesCapture_WhenResetReportsAFailureAfterIt)
{
    // Only the reset fails; the close after it succeeds, and that decides that the device is free
    // again.
    backend->faults[Step::InReset] = MMSYSERR_NODRIVER;
    TakenBlock block;
    ASSERT_EQ(StartCapture(64, 44100, 0, Taker(block)), 0);
    ASSERT_TRUE(RunUntil([&] { return block.calls == 1; }));
    EXPECT_NE(block.pairs, nullptr) << "a failed reset does not drop the block";
    EXPECT_EQ(block.sampleCount, 128);
    EXPECT_EQ(SoundError(), 0);
    EXPECT_FALSE(CaptureOpen());
    EXPECT_FALSE(CaptureRunning());

    // The failure is reported once; the next block is recorded anew.
    backend->faults.clear();
    // Counted from here, so the check below proves that the next start really opened the device
    // and did not return 0 for a capture thought to be running.
    const int opened = backend->inOpenCount;
    TakenBlock next;
    ASSERT_EQ(StartCapture(64, 44100, 0, Taker(next)), 0);
    ASSERT_TRUE(RunUntil([&] { return next.calls == 1; })) << "capture stayed stuck";
    EXPECT_NE(next.pairs, nullptr);
    EXPECT_EQ(backend->inOpenCount, opened + 1);
}

// Where the device stays open (its close failed), a failed reset keeps it
// counted as running, as the sound system's reset then closes it.
TEST_F(CaptureTest, GetSampleBlock_KeepsRunningFlag_WhenResetAndCloseFail)
{
    backend->faults[Step::InReset] = MMSYSERR_ERROR;
    backend->faults[Step::InClose] = MMSYSERR_ERROR;
    TakenBlock block;
    ASSERT_EQ(StartCapture(64, 44100, 0, Taker(block)), 0);
    ASSERT_TRUE(RunUntil([&] { return block.calls == 1; }));
    EXPECT_TRUE(CaptureOpen());
    EXPECT_TRUE(CaptureRunning());

    // The faults must go first, or the close inside the reset would fail again and leave the
    // capture blocked.
    backend->faults.clear();
    ResetSoundSystem();
    EXPECT_FALSE(CaptureRunning());
    TakenBlock next;
    ASSERT_EQ(StartCapture(64, 44100, 0, Taker(next)), 0);
    ASSERT_TRUE(RunUntil([&] { return next.calls == 1; }));
    EXPECT_NE(next.pairs, nullptr);
}

TEST_F(CaptureTest, GetSampleBlock_ConvertsInRecordedWidth_WhenEntryBitsChangeBeforeBlockArrives)
{
    // 8190 frames of 32 bits fill the whole raw buffer; read as 8 bits they
    // would be four times as many samples as the pair buffer holds.
    SetDeviceBits(32, 0);
    TakenBlock block;
    // The width in force at this call is the one the block is recorded in, so the change to 8 bits
    // on the next line must not reach it.
    ASSERT_EQ(StartCapture(MaxBlockFrames, 44100, 0, Taker(block)), 0);
    SetDeviceBits(8, 0);
    ASSERT_TRUE(RunUntil([&] { return block.calls == 1; }));
    ASSERT_NE(block.pairs, nullptr);
    EXPECT_EQ(block.sampleCount, 2 * MaxBlockFrames);
    // The ramp's first two 16-bit samples make the first 32-bit one.
    const auto low = static_cast<std::uint16_t>(FaultBackend::RampSample(0));
    // The low half is taken unsigned and the high half signed. With a signed low half, a negative
    // sample would pull the joined value down by 65536.
    const auto high = static_cast<std::int32_t>(FaultBackend::RampSample(1));
    // Full scale is the largest 32-bit value, so a high half of 1 with a low half of 0 reads about
    // 0.00003.
    const double first = static_cast<double>(high * 65536 + low) / 2147483647.0;
    EXPECT_NEAR(block.pairs[0].Left, first, 1e-6);
}

// 1000 frames are 4000 bytes, and the card reports 4400. Converting by the reported size would
// give 2200 samples, so the length asked for has to cap it.
TEST_F(CaptureTest, GetSampleBlock_ConvertsNoMoreThanAsked_WhenBackendReportsMore)
{
    backend->extraBytesRecorded = 400; // 100 frames of 16-bit stereo
    TakenBlock block;
    ASSERT_EQ(StartCapture(1000, 44100, 0, Taker(block)), 0);
    ASSERT_TRUE(RunUntil([&] { return block.calls == 1; }));
    ASSERT_NE(block.pairs, nullptr);
    EXPECT_EQ(block.sampleCount, 2000);
}

// Unlike a failed close, a failed unprepare costs neither the block nor a SoundError.
TEST_F(CaptureTest, GetSampleBlock_IgnoresUnprepareResult)
{
    backend->faults[Step::InUnprepare] = WAVERR_STILLPLAYING;
    TakenBlock block;
    ASSERT_EQ(StartCapture(64, 44100, 0, Taker(block)), 0);
    ASSERT_TRUE(RunUntil([&] { return block.calls == 1; }));
    EXPECT_NE(block.pairs, nullptr);
    EXPECT_EQ(SoundError(), 0);
}

TEST_F(CaptureTest, GetSampleBlock_ExchangesChannels_WhenEntrySwaps)
{
    // The last argument turns the channel exchange on.
    SetInFormat(0, "", 0, 0, 16, true);
    TakenBlock block;
    ASSERT_EQ(StartCapture(16, 44100, 0, Taker(block)), 0);
    ASSERT_TRUE(RunUntil([&] { return block.calls == 1; }));
    ASSERT_NE(block.pairs, nullptr);
    // Frame 3 holds device samples 6 and 7. Without the exchange sample 6 would be the left one.
    EXPECT_FLOAT_EQ(block.pairs[3].Right, FaultBackend::RampSample(6) / 32768.0f);
    EXPECT_FLOAT_EQ(block.pairs[3].Left, FaultBackend::RampSample(7) / 32768.0f);
}

// The event loop does not run between the start and DoneSoundSystem, so the one handler call comes
// from the shut-down itself, while the buffers still hold the block.
TEST_F(CaptureTest, ShutDown_DeliversPendingBlockBeforeBuffersGo_AsTheEndOfItsRun)
{
    TakenBlock block;
    ASSERT_EQ(StartCapture(128, 44100, 0, Taker(block)), 0);
    // The data message is still queued when the sound system ends.
    DoneSoundSystem();
    EXPECT_EQ(block.calls, 1);
    EXPECT_EQ(block.sampleCount, 256);
    // An instrument that re-arms on SoundError 0 must not try to go on.
    EXPECT_EQ(block.soundError, SoundErrorShuttingDown);
    ASSERT_EQ(InitSoundSystem(), 0);
    EXPECT_EQ(StartCapture(128, 44100, 0, Taker(block)), 0);
    ASSERT_TRUE(RunUntil([&] { return block.calls == 2; }));
    // The shut-down code must not stick: a block of the restarted system reports 0 again.
    EXPECT_EQ(block.soundError, 0);
}

// What any instrument's posted next-block message does when the drain of
// the shut-down delivers it: start a capture and a tone again.
TEST_F(CaptureTest, ShutDown_RefusesCaptureAndToneStartedFromTheDrain_ChangingNothing)
{
    TakenBlock block;
    ASSERT_EQ(StartCapture(128, 44100, 0, Taker(block)), 0);
    SetSoundError(0);
    // Each field starts at a value that the checks reject, so one that the posted message never
    // filled in makes the test fail.
    struct Rearm {
        bool delivered = false;
        std::int32_t capture = -1;
        std::int32_t tone = -1;
        std::int32_t soundErrorBefore = -1;
        std::int32_t soundErrorAfter = -1;
        bool captureOpen = true;
        bool toneOpen = true;
        int opens = -1;
    } rearm;
    int lateHandlerCalls = 0;
    QObject instrument;
    // Posted after the card's data message and queued, so it runs only when StopSoundDevices
    // drains the events. It refers to locals of this test, which outlive that drain.
    QMetaObject::invokeMethod(
        &instrument,
        [&] {
            rearm.delivered = true;
            rearm.soundErrorBefore = SoundError();
            const int opensBefore = backend->CallCount("waveInOpen") + backend->CallCount("waveOutOpen") +
                                    backend->CallCount("waveInQuery");
            rearm.capture = StartCapture(128, 44100, 0, [&lateHandlerCalls] { ++lateHandlerCalls; });
            ToneSettings tone;
            rearm.tone = StartTone(1000, -1, 44100, tone);
            rearm.soundErrorAfter = SoundError();
            rearm.captureOpen = CaptureOpen();
            rearm.toneOpen = ToneOpen();
            rearm.opens = backend->CallCount("waveInOpen") + backend->CallCount("waveOutOpen") +
                          backend->CallCount("waveInQuery") - opensBefore;
        },
        Qt::QueuedConnection);

    StopSoundDevices();

    ASSERT_TRUE(rearm.delivered) << "the drain delivers what was posted before it";
    EXPECT_EQ(rearm.capture, SoundErrorShuttingDown);
    EXPECT_EQ(rearm.tone, SoundErrorShuttingDown);
    // A start refused during the drain leaves SoundError alone and reports only through its
    // result. Once the buffers are released, a refused StartCapture sets it.
    EXPECT_EQ(rearm.soundErrorAfter, rearm.soundErrorBefore);
    EXPECT_FALSE(rearm.captureOpen);
    EXPECT_FALSE(rearm.toneOpen);
    EXPECT_EQ(rearm.opens, 0) << "no device is asked while it goes down";
    EXPECT_FALSE(CaptureOpen());
    EXPECT_FALSE(CaptureRunning());
    EXPECT_EQ(block.calls, 1);

    // Afterwards the pending block of the old handler is gone and a new
    // start works again.
    ASSERT_EQ(InitSoundSystem(), 0);
    EXPECT_EQ(StartCapture(128, 44100, 0, Taker(block)), 0);
    ASSERT_TRUE(RunUntil([&] { return block.calls == 2; }));
    // The refused start must not have left its handler behind, or it would have been called for
    // the new block.
    EXPECT_EQ(lateHandlerCalls, 0);
    ToneSettings tone;
    EXPECT_EQ(StartTone(1000, -1, 44100, tone), 0);
    StopTone();
}

// Between StopSoundDevices and the next InitSoundSystem both starts return 3, and GetSampleBlock
// returns null without writing its count.
TEST_F(CaptureTest, CaptureAndTone_Refuse_WhileBuffersAreReleased)
{
    StopSoundDevices();
    backend->calls.clear();
    EXPECT_EQ(StartCapture(64, 44100, 0, {}), 3);
    EXPECT_EQ(SoundError(), 3);
    ToneSettings tone;
    EXPECT_EQ(StartTone(1000, -1, 44100, tone), 3);
    // Stopping a tone that never started must not reach the card either; the empty call log below
    // covers it.
    StopTone();
    std::int32_t count = 7, overloads = 8, tag = 9;
    EXPECT_EQ(GetSampleBlock(count, overloads, tag), nullptr);
    EXPECT_EQ(count, 7);
    EXPECT_TRUE(backend->calls.empty()) << "no device is touched without the buffers";
    ASSERT_EQ(InitSoundSystem(), 0);
}

// The border lies just above 1000: code 1001 gets the output text, 1000 still the input text.
// Every request asks for 256 characters.
TEST(WaveErrorTextTest, WaveErrorText_UsesOutputTextsAbove1000Only)
{
    auto fault = std::make_unique<FaultBackend>();
    FaultBackend* backend = fault.get();
    // This test has no fixture, so it keeps the services it found and puts them back itself.
    auto previous = SetWaveServices(std::move(fault));
    EXPECT_EQ(WaveErrorText(1001), FaultOutText(1001));
    EXPECT_EQ(WaveErrorText(1000), FaultInText(1000));
    EXPECT_EQ(WaveErrorText(32), FaultInText(32));
    // Checked before the services are put back, because the backend goes away with that exchange
    // and the raw pointer with it.
    EXPECT_THAT(backend->textSizes, ElementsAre(256u, 256u, 256u));
    SetWaveServices(std::move(previous));
}

} // namespace
