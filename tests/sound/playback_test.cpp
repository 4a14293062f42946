// Playback on a scripted card: every failing step of StartTone and StopTone
// with its result, flags and feature-list lines, and the header it writes.
#include "SoundFixture.h"

#include "dsp/noise/NoiseSynthesis.h"
#include "sound/NoisePlayback.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"

#include <gmock/gmock.h>

#include <cmath>

using testing::ElementsAre;
using testing::IsEmpty;
using Step = FaultBackend::Step;

namespace {

// Scripts the results of single wave-out steps and checks what StartTone and StopTone make of
// them. Starting goes through query, open, prepare and write; stopping goes through reset,
// unprepare and close. Two flags follow this path, ToneOpen for the device and ToneRunning for the
// sound, and they can differ after a failure. The backend records its calls, the last format and
// the last header written, from which the tests read buffer lengths, loop flags and, for noise,
// the samples themselves.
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
        // The second argument is the output width. With 16-bit stereo a frame takes 4 bytes, which
        // the byte counts below rely on.
        SetDeviceBits(0, 16);
    }
};

// One failing step: the code the backend gives and StartTone must hand on, the feature-list lines
// it must add, and whether the device is still open afterwards.
struct ToneFault {
    const char* name;
    Step step;
    MMRESULT code;
    std::vector<std::string> lines;
    bool openAfter;
};

class ToneStartFaultTest : public PlaybackTest, public testing::WithParamInterface<ToneFault> {};

TEST_P(ToneStartFaultTest, Tone_ReturnsStepCode_WhenStepFails)
{
    const ToneFault& fault = GetParam();
    backend->faults[fault.step] = fault.code;

    EXPECT_EQ(StartTone(1000, -1, 44100, Tone()), static_cast<std::int32_t>(fault.code));
    EXPECT_EQ(SoundError(), 0) << "playback leaves its errors to the caller";
    EXPECT_EQ(ToneOpen(), fault.openAfter);
    EXPECT_FALSE(ToneRunning());
    EXPECT_EQ(NewFeatureLines(), fault.lines);

    StopTone();
    EXPECT_FALSE(ToneOpen()) << "the next StopTone closes a device left open";
}

// A refused query adds no lines; the other failures add the call with its error number, then the
// error text. Prepare and write fail after the open has succeeded, so the device stays open until
// StopTone.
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
    // 12 is WHDR_BEGINLOOP (4) plus WHDR_ENDLOOP (8); a single buffer is both the start and the
    // end of the loop.
    EXPECT_EQ(backend->lastWritten.dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP), 12u);
    EXPECT_EQ(backend->lastWritten.dwLoops, 10000000u);
    // 370 periods of 44.1 frames are exactly 16317 frames, at 4 bytes each 65268.
    EXPECT_EQ(backend->lastWritten.dwBufferLength, 65268u); // 370 periods of 1000 Hz
    EXPECT_EQ(LoopError(), 0);
    EXPECT_EQ(backend->lastOutFormat.nSamplesPerSec, 44100u);
    EXPECT_EQ(backend->lastOutFormat.nBlockAlign, 4u);
    EXPECT_EQ(GetDeviceRates().outRateHz, 44100u);
}

// The buffer holds 63872 / 4 = 15968 frames. 15968 * 997 is 4 short of 361 * 44100, so 361 periods
// do not quite end on a frame, and LoopError reads 4.
TEST_F(PlaybackTest, Tone_SetsLoopError_ForUnevenFit)
{
    ASSERT_EQ(StartTone(997, -1, 44100, Tone()), 0);
    EXPECT_EQ(backend->lastWritten.dwBufferLength, 63872u);
    EXPECT_EQ(LoopError(), 4);
}

TEST_F(PlaybackTest, Tone_PlaysOnceAndStaysRunning_WhenDurationGiven)
{
    ASSERT_EQ(StartTone(1000, 100, 48000, Tone()), 0);
    EXPECT_EQ(backend->lastWritten.dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP), 0u);
    EXPECT_EQ(backend->lastWritten.dwLoops, 1u);
    // 100 ms at 48000 Hz are 4800 frames of 4 bytes.
    EXPECT_EQ(backend->lastWritten.dwBufferLength, 19200u);
    EXPECT_TRUE(ToneRunning());
}

// A start while a tone is running returns 0 without touching the device, so success does not mean
// that the new tone plays. A caller must stop first to change frequency or rate.
TEST_F(PlaybackTest, Tone_KeepsFirstTone_WhenStartedAgainWithoutStop)
{
    ASSERT_EQ(StartTone(1000, -1, 44100, Tone()), 0);
    backend->calls.clear();
    EXPECT_EQ(StartTone(440, -1, 8000, Tone()), 0);
    EXPECT_THAT(backend->calls, IsEmpty());
    EXPECT_EQ(GetDeviceRates().outRateHz, 44100u);
}

class DirectPlaybackTest : public FaultSoundTest {};

// Reset and close depend on the flags, but unprepare is called regardless.
TEST_F(DirectPlaybackTest, StopTone_OnlyUnprepares_WhenNothingStarted)
{
    StartWith({}, true, false);
    StopTone();
    EXPECT_THAT(backend->calls, ElementsAre("waveOutUnprepareHeader"));
    EXPECT_FALSE(ToneRunning());
    EXPECT_FALSE(ToneOpen());
}

TEST_F(PlaybackTest, StopTone_ResetsUnpreparesCloses_AfterTone)
{
    ASSERT_EQ(StartTone(1000, -1, 44100, Tone()), 0);
    backend->calls.clear();
    StopTone();
    EXPECT_THAT(backend->calls, ElementsAre("waveOutReset", "waveOutUnprepareHeader", "waveOutClose"));
    EXPECT_FALSE(ToneRunning());
    EXPECT_FALSE(ToneOpen());
}

// Each flag is cleared by the success of its own step, so a failed stop can simply be repeated
// once the device gives way.
TEST_F(PlaybackTest, StopTone_KeepsFlags_WhenResetOrCloseFails)
{
    ASSERT_EQ(StartTone(1000, -1, 44100, Tone()), 0);
    backend->faults[Step::OutReset] = MMSYSERR_ERROR;
    backend->faults[Step::OutClose] = WAVERR_STILLPLAYING;
    StopTone();
    EXPECT_TRUE(ToneRunning());
    EXPECT_TRUE(ToneOpen());

    backend->faults.clear();
    StopTone();
    EXPECT_FALSE(ToneRunning());
    EXPECT_FALSE(ToneOpen());
}

// Closing clears the running flag as well. Were it left set, the next StartTone would return 0
// without writing anything, and the write count would stay at 1.
TEST_F(PlaybackTest, StopTone_ClearsRunning_WhenResetFailsButCloseSucceeds)
{
    ASSERT_EQ(StartTone(1000, -1, 44100, Tone()), 0);
    backend->faults[Step::OutReset] = MMSYSERR_ERROR;
    StopTone();
    EXPECT_FALSE(ToneOpen());
    EXPECT_FALSE(ToneRunning()) << "a closed device plays nothing";
    backend->faults.clear();
    EXPECT_EQ(StartTone(440, -1, 44100, Tone()), 0);
    EXPECT_EQ(backend->CallCount("waveOutWrite"), 2) << "the next tone really starts";
}

TEST_F(PlaybackTest, StopTone_IgnoresUnprepareResult)
{
    ASSERT_EQ(StartTone(1000, -1, 44100, Tone()), 0);
    backend->faults[Step::OutUnprepare] = WAVERR_STILLPLAYING;
    StopTone();
    EXPECT_FALSE(ToneRunning());
    EXPECT_FALSE(ToneOpen());
}

TEST_F(PlaybackTest, FillToneBuffer_UsesOutputEntryWidth)
{
    SetOutFormat(0, "", 48000, 2, 8, false);
    // Here a period is 2 frames and an 8-bit stereo frame 2 bytes, so 65516 bytes are 16379 whole
    // periods.
    EXPECT_EQ(FillToneBuffer(24000, -1, 48000, Tone()), 65516);
    SetOutFormat(0, "", 48000, 2, 16, false);
    // One second would need 48000 * 4 = 192000 bytes.
    EXPECT_EQ(FillToneBuffer(1000, 1000, 48000, Tone()), 65520) << "cut to the buffer";
    EXPECT_EQ(FillToneBuffer(0, -1, 48000, Tone()), 0);
}

// The noise forms loop one whole period of the noise buffer in the output
// entry's width (LoopError 0), or a duration of it once.
TEST_F(PlaybackTest, Noise_LoopsOneWholePeriod_InTheOutputsWidth)
{
    ToneSettings pink = Tone();
    pink.Mode = PinkNoiseMode;
    struct WidthCase {
        std::uint16_t bits;
        std::uint32_t bytes;
    };
    // The period is 65536 stereo frames at every width: times 2 channels and 1, 2 or 4 bytes per
    // sample.
    for (const WidthCase c : {WidthCase{8, 131072}, WidthCase{16, 262144}, WidthCase{32, 524288}}) {
        SCOPED_TRACE(c.bits);
        SetOutFormat(0, "", 44100, 2, c.bits, false);
        // 997 Hz gives a tone a loop error of 4 at this rate; noise must show 0, as its loop does
        // not depend on the frequency.
        ASSERT_EQ(StartTone(997, -1, 44100, pink), 0);
        EXPECT_EQ(backend->lastWritten.dwBufferLength, c.bytes);
        EXPECT_EQ(backend->lastWritten.dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP), 12u);
        EXPECT_EQ(LoopError(), 0);
        // Without this stop the next pass would find a tone running, and its StartTone would write
        // no new buffer.
        StopTone();
    }
    SetOutFormat(0, "", 48000, 2, 16, false);
    ASSERT_EQ(StartTone(1000, 100, 48000, pink), 0);
    EXPECT_EQ(backend->lastWritten.dwBufferLength, 4800u * 4u);
    EXPECT_EQ(backend->lastWritten.dwLoops, 1u);
    StopTone();
    // Longer than a period: one period, once.
    EXPECT_EQ(FillNoiseBuffer(10000, 48000, pink), 65536 * 4);
    EXPECT_EQ(FillNoiseBuffer(-1, 48000, Tone()), 0) << "a tone is no noise";
}

// Both channels' samples: the RMS the levels give, independent unless
// "gleich", then equal sample for sample.
TEST_F(PlaybackTest, NoiseBuffer_HoldsIndependentChannels_UnlessGleich)
{
    SetOutFormat(0, "", 48000, 2, 16, false);
    ToneSettings white = Tone();
    white.Mode = WhiteNoiseMode;
    white.LevelLeft = -10;
    white.LevelRight = -10;
    for (const bool same : {false, true}) {
        SCOPED_TRACE(same);
        // Must be set before StartTone, which fills the buffer.
        SetNoiseSame(same);
        ASSERT_EQ(StartTone(1000, -1, 48000, white), 0);
        // Samples are interleaved, left at 2 * i and right at 2 * i + 1. The cast and the division
        // by 4 hold only for the 16-bit output set above.
        const auto* codes = reinterpret_cast<const std::int16_t*>(backend->lastWritten.lpData);
        const std::size_t frames = backend->lastWritten.dwBufferLength / 4;
        // Doubles, because one square can reach 2^30 and the sum over thousands of frames would
        // overflow a 32-bit integer.
        double left = 0, right = 0, cross = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            left += double(codes[2 * i]) * codes[2 * i];
            right += double(codes[2 * i + 1]) * codes[2 * i + 1];
            cross += double(codes[2 * i]) * codes[2 * i + 1];
        }
        const double expectedRms = NoiseRms(-10) * 32767.0;
        EXPECT_NEAR(std::sqrt(left / frames) / expectedRms, 1.0, 1e-3);
        EXPECT_NEAR(std::sqrt(right / frames) / expectedRms, 1.0, 1e-3);
        // Dividing by both channels' energy makes this 1 for equal channels whatever their level.
        // For independent white noise over 65536 frames, chance alone gives about 1/256 = 0.004,
        // well under the 0.02 limit.
        const double correlation = cross / std::sqrt(left * right);
        if (same)
            EXPECT_NEAR(correlation, 1.0, 1e-12);
        else
            EXPECT_LT(std::abs(correlation), 0.02);
        StopTone();
    }
    // This switch is not part of ToneSettings and would otherwise stay on after the test.
    SetNoiseSame(false);
}

} // namespace
