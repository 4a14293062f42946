// Playback on a scripted card: every failing step of StartTone and StopTone
// with its result, flags and feature-list lines, and the header it writes.
#include "SoundFixture.h"

#include "sound/Playback.h"
#include "sound/SoundState.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;
using Step = FaultBackend::Step;

namespace {

// Only ToneFrequency is set; the other fields keep the defaults of ToneSettings. It stays at 1000
// even where a test passes another frequency as the first argument, and the expected buffer
// lengths there follow that argument.
ToneSettings Tone()
{
    ToneSettings tone;
    tone.ToneFrequency = 1000;
    return tone;
}

class PlaybackTest : public FaultSoundTest {
protected:
    void SetUp() override
    {
        StartWith();
        // Has to come after StartWith, which loads an output width of 8 bits when no settings file
        // exists. At 16 bits a stereo frame takes 4 bytes, and the byte lengths expected below
        // rest on that. The 0 leaves the input width as it is.
        SetDeviceBits(0, 16);
    }
};

struct ToneFault {
    const char* name;
    Step step;
    MMRESULT code;
    std::vector<std::string> lines;
    // True for the steps that come after a successful open: StartTone then returns the error
    // without closing the device.
    bool openAfter;
};

class ToneStartFaultTest : public PlaybackTest, public testing::WithParamInterface<ToneFault> {};

TEST_P(ToneStartFaultTest, Tone_ReturnsStepCode_WhenStepFails)
{
    const ToneFault& fault = GetParam();
    backend->faults[fault.step] = fault.code;

    // The caller gets the failing step's own code unchanged, so the cast is the only conversion.
    EXPECT_EQ(StartTone(1000, -1, 44100, Tone()), static_cast<std::int32_t>(fault.code));
    EXPECT_EQ(SoundError(), 0) << "playback leaves its errors to the caller";
    EXPECT_EQ(ToneOpen(), fault.openAfter);
    EXPECT_FALSE(ToneRunning());
    EXPECT_EQ(NewFeatureLines(), fault.lines);

    // The scripted fault is still set here, but none of the four faulted steps is one that
    // StopTone uses, so the close goes through although no tone ever ran.
    StopTone();
    EXPECT_FALSE(ToneOpen()) << "the next StopTone closes a device left open";
}

// Each logged line names the failed call and its code in decimal, such as 4 for
// MMSYSERR_ALLOCATED, and the card's text for that code follows. A refused query logs nothing,
// because it only asks whether the format would do.
INSTANTIATE_TEST_SUITE_P(
    EachStep, ToneStartFaultTest,
    testing::Values(ToneFault{"Query", Step::OutQuery, WAVERR_BADFORMAT, {}, false},
                    ToneFault{"Open", Step::OutOpen, MMSYSERR_ALLOCATED,
                              {"waveOutOpen Error 4", FaultOutText(4)}, false},
                    ToneFault{"Prepare", Step::OutPrepare, MMSYSERR_NOMEM,
                              {"waveOutPrepHeader Error 7", FaultOutText(7)}, true},
                    ToneFault{"Write", Step::OutWrite, MMSYSERR_INVALHANDLE,
                              {"waveOutWrite Error 5", FaultOutText(5)}, true}),
    [](const testing::TestParamInfo<ToneFault>& info) { return std::string(info.param.name); });

TEST_F(PlaybackTest, Tone_OpensNothing_WhenFormatRefused)
{
    backend->faults[Step::OutQuery] = WAVERR_BADFORMAT;
    StartTone(1000, -1, 44100, Tone());
    EXPECT_EQ(backend->CallCount("waveOutOpen"), 0);
}

TEST_F(PlaybackTest, Tone_LoopsWholePeriods_WhenEndless)
{
    ASSERT_EQ(StartTone(1000, -1, 44100, Tone()), 0);
    EXPECT_TRUE(ToneRunning());
    EXPECT_TRUE(ToneOpen());
    // WHDR_BEGINLOOP is 4 and WHDR_ENDLOOP is 8. One header carries both, being the first and the
    // last block of its own loop.
    EXPECT_EQ(backend->lastWritten.dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP), 12u);
    EXPECT_EQ(backend->lastWritten.dwLoops, 10000000u);
    // A period lasts 44.1 frames, so only multiples of ten periods end on a whole frame: 370 *
    // 44.1 = 16317 frames of 4 bytes.
    EXPECT_EQ(backend->lastWritten.dwBufferLength, 65268u); // 370 periods of 1000 Hz
    EXPECT_EQ(LoopError(), 0);
    EXPECT_EQ(backend->lastOutFormat.nSamplesPerSec, 44100u);
    EXPECT_EQ(backend->lastOutFormat.nBlockAlign, 4u);
    EXPECT_EQ(GetDeviceRates().outRateHz, 44100u);
}

TEST_F(PlaybackTest, Tone_SetsLoopError_ForUnevenFit)
{
    ASSERT_EQ(StartTone(997, -1, 44100, Tone()), 0);
    // 63872 bytes are 15968 frames, while 361 periods of 997 Hz last 361 * 44100 / 997, about
    // 15968.004 frames. The loop therefore cannot close exactly, and LoopError is no longer 0.
    EXPECT_EQ(backend->lastWritten.dwBufferLength, 63872u);
    EXPECT_EQ(LoopError(), 4);
}

TEST_F(PlaybackTest, Tone_PlaysOnceAndStaysRunning_WhenDurationGiven)
{
    ASSERT_EQ(StartTone(1000, 100, 48000, Tone()), 0);
    EXPECT_EQ(backend->lastWritten.dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP), 0u);
    EXPECT_EQ(backend->lastWritten.dwLoops, 1u);
    // 100 ms at 48000 Hz are 4800 frames of 4 bytes. With a duration the length follows the time
    // asked for, not a fitting number of periods.
    EXPECT_EQ(backend->lastWritten.dwBufferLength, 19200u);
    EXPECT_TRUE(ToneRunning());
}

TEST_F(PlaybackTest, Tone_KeepsFirstTone_WhenStartedAgainWithoutStop)
{
    ASSERT_EQ(StartTone(1000, -1, 44100, Tone()), 0);
    // Dropping the calls of the first start lets the check below see the second one alone.
    backend->calls.clear();
    // A return of 0 does not prove that a new tone plays: while one is running, StartTone reports
    // success without a single call to the card, and the rate stays at 44100 instead of 8000.
    EXPECT_EQ(StartTone(440, -1, 8000, Tone()), 0);
    EXPECT_THAT(backend->calls, IsEmpty());
    EXPECT_EQ(GetDeviceRates().outRateHz, 44100u);
}

// Derives from FaultSoundTest directly, so that no SetUp has started the system before the test
// calls StartWith with its own arguments.
class DirectPlaybackTest : public FaultSoundTest {};

TEST_F(DirectPlaybackTest, StopTone_OnlyUnprepares_WhenNothingStarted)
{
    StartWith({}, true, false);
    StopTone();
    // The unprepare does not depend on the flags; the reset and the close are skipped when no
    // device is open.
    EXPECT_THAT(backend->calls, ElementsAre("waveOutUnprepareHeader"));
    EXPECT_FALSE(ToneRunning());
    EXPECT_FALSE(ToneOpen());
}

TEST_F(PlaybackTest, StopTone_ResetsUnpreparesCloses_AfterTone)
{
    ASSERT_EQ(StartTone(1000, -1, 44100, Tone()), 0);
    backend->calls.clear();
    StopTone();
    // The order matters: the reset gives the queued block back, and until then the driver would
    // refuse to unprepare the header or to close the device with WAVERR_STILLPLAYING.
    EXPECT_THAT(backend->calls, ElementsAre("waveOutReset", "waveOutUnprepareHeader", "waveOutClose"));
    EXPECT_FALSE(ToneRunning());
    EXPECT_FALSE(ToneOpen());
}

TEST_F(PlaybackTest, StopTone_KeepsFlags_WhenResetOrCloseFails)
{
    ASSERT_EQ(StartTone(1000, -1, 44100, Tone()), 0);
    backend->faults[Step::OutReset] = MMSYSERR_ERROR;
    backend->faults[Step::OutClose] = WAVERR_STILLPLAYING;
    StopTone();
    // Both flags have to survive the failure, since they are what lets the next StopTone try the
    // reset and the close again.
    EXPECT_TRUE(ToneRunning());
    EXPECT_TRUE(ToneOpen());

    backend->faults.clear();
    StopTone();
    EXPECT_FALSE(ToneRunning());
    EXPECT_FALSE(ToneOpen());
}

// A successful close clears the running flag even after a failed reset. If the flag stayed set,
// the next StartTone would take the tone for running and return 0 without playing.
TEST_F(PlaybackTest, StopTone_ClearsRunning_WhenResetFailsButCloseSucceeds)
{
    ASSERT_EQ(StartTone(1000, -1, 44100, Tone()), 0);
    backend->faults[Step::OutReset] = MMSYSERR_ERROR;
    StopTone();
    EXPECT_FALSE(ToneOpen());
    EXPECT_FALSE(ToneRunning()) << "a closed device plays nothing";
    backend->faults.clear();
    EXPECT_EQ(StartTone(440, -1, 44100, Tone()), 0);
    // The recorded calls were not cleared, so the count holds one write for each of the two
    // starts.
    EXPECT_EQ(backend->CallCount("waveOutWrite"), 2) << "the next tone really starts";
}

TEST_F(PlaybackTest, StopTone_IgnoresUnprepareResult)
{
    ASSERT_EQ(StartTone(1000, -1, 44100, Tone()), 0);
    backend->faults[Step::OutUnprepare] = WAVERR_STILLPLAYING;
    // Unlike a failed reset or close, a failed unprepare changes neither flag.
    StopTone();
    EXPECT_FALSE(ToneRunning());
    EXPECT_FALSE(ToneOpen());
}

TEST_F(PlaybackTest, FillToneBuffer_UsesOutputEntryWidth)
{
    SetOutFormat(0, "", 48000, 2, 8, false);
    // The width comes from the output entry, not from an argument. At 8 bits a stereo frame has 2
    // bytes and a period of 24000 Hz has 2 frames, so 65516 bytes hold 16379 whole periods.
    EXPECT_EQ(FillToneBuffer(24000, -1, 48000, Tone()), 65516);
    SetOutFormat(0, "", 48000, 2, 16, false);
    // 1000 ms would need 48000 frames, or 192000 bytes.
    EXPECT_EQ(FillToneBuffer(1000, 1000, 48000, Tone()), 65520) << "cut to the buffer";
    // Frequency 0 has no period to fit, and the result is an empty buffer.
    EXPECT_EQ(FillToneBuffer(0, -1, 48000, Tone()), 0);
}

} // namespace
