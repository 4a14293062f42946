// The sound layer end to end on the loopback card (instant clock, real event
// loop): what StartTone plays comes back through StartCapture with the gain
// and phase of the card's paths and the mixer's start state.
#include "Loopback.h"

#include "sound/Mixer.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"

#include <cmath>
#include <gmock/gmock.h>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Start state: master at 16384 of 65535.
const double MasterDb = 20.0 * std::log10(16384.0 / 65535.0); // -12.04 dB
// First-order low-pass at its corner.
const double CornerDb = -10.0 * std::log10(2.0);               // -3.01 dB

// Tolerance for levels: the card's 16-bit quantisation and -100 dBFS noise
// move a -12 dB sine fitted over thousands of samples by far less than this;
// the bilinear transform's frequency warping at 48 kHz moves the corner
// gain by 0.006 dB.
constexpr double LevelToleranceDb = 0.02;
constexpr std::int32_t Rate = 48000;
constexpr std::int32_t Periods100 = 4800; // frames of 100 periods of 1 kHz

ToneSettings Tone(std::int16_t levelDb = 0, std::int16_t phaseLeft = 0, std::int16_t phaseRight = 0,
                  std::int16_t mode = 0)
{
    ToneSettings tone;
    tone.ToneFrequency = 1000;
    tone.LevelLeft = levelDb;
    tone.LevelRight = levelDb;
    tone.PhaseLeft = phaseLeft;
    tone.PhaseRight = phaseRight;
    tone.Mode = mode;
    return tone;
}

ToneSettings ToneAt(std::int32_t frequencyHz)
{
    ToneSettings tone = Tone();
    tone.ToneFrequency = frequencyHz;
    return tone;
}

class LoopbackTest : public LoopbackSoundTest {
protected:
    // A first block lets the 5 ms latency and the low-pass settle.
    CapturedBlock Settled(std::int32_t frames, std::int32_t rateHz)
    {
        const CapturedBlock first = Capture(4096, rateHz);
        EXPECT_TRUE(first.arrived);
        return Capture(frames, rateHz);
    }
};

TEST_F(LoopbackTest, Tone_ComesBackAtItsFrequency_WithPathLevels)
{
    ASSERT_EQ(StartTone(1000, -1, Rate, Tone(-6)), 0);
    const CapturedBlock block = Settled(Periods100, Rate); // 100 whole periods
    ASSERT_EQ(block.result, 0);
    ASSERT_TRUE(block.arrived);
    ASSERT_EQ(block.pairs.size(), 4800u);
    EXPECT_EQ(block.overloads, 0);

    EXPECT_NEAR(ZeroCrossingFrequency(block.pairs, Channel::Left, Rate), 1000.0, 0.5);
    EXPECT_NEAR(ZeroCrossingFrequency(block.pairs, Channel::Right, Rate), 1000.0, 0.5);
    const SineFit left = FitSine(block.pairs, Channel::Left, 1000, Rate);
    const SineFit right = FitSine(block.pairs, Channel::Right, 1000, Rate);
    EXPECT_NEAR(left.LevelDb(), -6.0 + MasterDb, LevelToleranceDb);
    EXPECT_NEAR(right.LevelDb(), -6.0 + MasterDb + CornerDb, LevelToleranceDb);
}

TEST_F(LoopbackTest, PhaseBetweenOutputs_ComesBackAsQuarterPeriod)
{
    // The low-pass delays the right path; a run without phase gives it.
    ASSERT_EQ(StartTone(1000, -1, Rate, Tone()), 0);
    const CapturedBlock plain = Settled(Periods100, Rate);
    StopTone();
    ASSERT_EQ(StartTone(1000, -1, Rate, Tone(0, 90, 0)), 0);
    const CapturedBlock shifted = Settled(Periods100, Rate);
    ASSERT_TRUE(plain.arrived && shifted.arrived);

    auto leadOfLeft = [](const CapturedBlock& block) {
        const double lead = FitSine(block.pairs, Channel::Left, 1000, Rate).phaseRad -
                            FitSine(block.pairs, Channel::Right, 1000, Rate).phaseRad;
        return std::remainder(lead, 2 * std::numbers::pi);
    };
    const double extraLead = leadOfLeft(shifted) - leadOfLeft(plain);
    const double leadSeconds = extraLead / (2 * std::numbers::pi * 1000.0);
    // A quarter of the 1 ms period, to 0.1 degree.
    EXPECT_NEAR(leadSeconds, 250e-6, 0.1 / 360.0 * 1e-3);
}

TEST_F(LoopbackTest, LoopedBuffer_ShowsNoSeam_AcrossLoopPoint)
{
    ASSERT_EQ(StartTone(1000, -1, Rate, Tone()), 0);
    // The buffer holds 16368 frames (341 periods); with the 5 ms latency the
    // first loop point reaches the input at frame 16608: inside the third
    // block of 8190 frames.
    ASSERT_TRUE(Capture(8190, Rate).arrived);
    ASSERT_TRUE(Capture(8190, Rate).arrived);
    const CapturedBlock across = Capture(8190, Rate);
    ASSERT_TRUE(across.arrived);
    const SineFit left = FitSine(across.pairs, Channel::Left, 1000, Rate);
    EXPECT_NEAR(left.LevelDb(), MasterDb, LevelToleranceDb);
    // A seam would jump by up to 0.25 * 2 pi * 1000 / 48000 = 0.033; what is
    // left here is quantisation and noise.
    EXPECT_LT(left.maxResidual, 0.001);
    const SineFit right = FitSine(across.pairs, Channel::Right, 1000, Rate);
    EXPECT_LT(right.maxResidual, 0.001);
}

TEST_F(LoopbackTest, LevelPastFullScale_CountsOverloads)
{
    ASSERT_EQ(StartTone(1000, -1, Rate, Tone()), 0);
    EXPECT_EQ(Settled(Periods100, Rate).overloads, 0) << "the start state keeps 12 dB of headroom";

    // Master up and the CD input added on top of the line: 1.25 of full scale.
    SetOutVolume(65535, AuxMaster);
    SetAuxVolume(65535, AuxCd);
    const CapturedBlock block = Settled(Periods100, Rate);
    ASSERT_TRUE(block.arrived);
    EXPECT_GT(block.overloads, 100);
    const auto [low, high] = std::minmax_element(
        block.pairs.begin(), block.pairs.end(),
        [](const SamplePair& a, const SamplePair& b) { return a.Left < b.Left; });
    EXPECT_EQ(low->Left, -1.0f);
    EXPECT_EQ(high->Left, 32767.0f / 32768.0f);
}

TEST_F(LoopbackTest, LineVolume_ScalesCapture)
{
    ASSERT_EQ(StartTone(1000, -1, Rate, Tone()), 0);
    const double full = FitSine(Settled(Periods100, Rate).pairs, Channel::Left, 1000, Rate).LevelDb();
    SetAuxVolume(32768, AuxLine);
    const double half = FitSine(Settled(Periods100, Rate).pairs, Channel::Left, 1000, Rate).LevelDb();
    EXPECT_NEAR(half - full, 20.0 * std::log10(32768.0 / 65535.0), LevelToleranceDb);
}

TEST_F(LoopbackTest, CdSource_BringsIts440HzTone)
{
    ASSERT_EQ(StartTone(1000, -1, 44000, Tone()), 0);
    ApplyInputSource(AuxCd); // line silent, CD at full volume
    const CapturedBlock block = Settled(4400, 44000); // 44 whole periods
    ASSERT_TRUE(block.arrived);
    for (Channel channel : {Channel::Left, Channel::Right}) {
        EXPECT_NEAR(ZeroCrossingFrequency(block.pairs, channel, 44000), 440.0, 0.5);
        // -12 dBFS, whether the card takes it as 0.25 or 10^(-12/20).
        EXPECT_NEAR(FitSine(block.pairs, channel, 440, 44000).LevelDb(), -12.0, 0.05);
        EXPECT_LT(FitSine(block.pairs, channel, 1000, 44000).LevelDb(), -80.0)
            << "the line input is silent";
    }
    ApplyInputSource(AuxLine);
}

TEST_F(LoopbackTest, Capture_UsesInputWidth_8And32Bits)
{
    ASSERT_EQ(StartTone(1000, -1, Rate, Tone()), 0);
    for (std::uint16_t bits : {8, 32}) {
        SetDeviceBits(bits, 0);
        const CapturedBlock block = Settled(Periods100, Rate);
        ASSERT_TRUE(block.arrived) << bits;
        // 8-bit quantisation (1/256 steps) still fits the level closely.
        EXPECT_NEAR(FitSine(block.pairs, Channel::Left, 1000, Rate).LevelDb(), MasterDb, 0.1) << bits;
    }
}

struct StraightCase {
    bool realTime;
    std::int32_t outRateHz;
    std::int32_t inRateHz;
    std::int32_t frequencyHz;
    double toleranceDb; // on the left level
};

class Straight : public LoopbackTest, public testing::WithParamInterface<StraightCase> {};

TEST_P(Straight, LeftIsThePlayedToneTimesMaster_RightTheRcOfIt_AtEveryFrequency)
{
    const StraightCase c = GetParam();
    card->setInstantClock(!c.realTime);
    SetDeviceBits(32, 16); // 32-bit input: its steps stay far below the tolerances
    ASSERT_EQ(StartTone(c.frequencyHz, -1, c.outRateHz, ToneAt(c.frequencyHz)), 0);
    const CapturedBlock block = Settled(c.inRateHz / 10, c.inRateHz);
    ASSERT_TRUE(block.arrived);
    StopTone();

    const SineFit left = FitSine(block.pairs, Channel::Left, c.frequencyHz, c.inRateHz);
    const SineFit right = FitSine(block.pairs, Channel::Right, c.frequencyHz, c.inRateHz);
    // A 0 dB tone is played at 32767 of 32768.
    const double playedDb = 20.0 * std::log10(32767.0 / 32768.0);
    EXPECT_NEAR(left.LevelDb(), playedDb + MasterDb, c.toleranceDb);
    if (c.outRateHz != c.inRateHz)
        return;
    // The pre-warped bilinear RC at the output rate; the -100 dBFS noise
    // moves the fitted right level (down to -52 dBFS) by under 0.001 dB.
    const double v = std::tan(std::numbers::pi * c.frequencyHz / c.outRateHz) /
                     std::tan(std::numbers::pi * 1000.0 / c.outRateHz);
    EXPECT_NEAR(right.LevelDb() - left.LevelDb(), -10.0 * std::log10(1.0 + v * v), 0.01);
    const double phase = std::remainder(right.phaseRad - left.phaseRad, 2 * std::numbers::pi);
    EXPECT_NEAR(phase * 180.0 / std::numbers::pi, -std::atan(v) * 180.0 / std::numbers::pi, 0.1);
}

std::vector<StraightCase> StraightCases()
{
    std::vector<StraightCase> cases;
    for (bool realTime : {false, true}) {
        for (std::int32_t rate : {44100, 48000}) {
            for (std::int32_t frequency : {100, 10000, 15000, 20000})
                cases.push_back({realTime, rate, rate, frequency, 0.01});
        }
        cases.push_back({realTime, 48000, 44100, 15000, 0.05});
    }
    return cases;
}

std::string StraightName(const testing::TestParamInfo<StraightCase>& info)
{
    const StraightCase& c = info.param;
    return std::string(c.realTime ? "RealTime_" : "Instant_") + std::to_string(c.outRateHz) + "To" +
           std::to_string(c.inRateHz) + "_" + std::to_string(c.frequencyHz) + "Hz";
}

INSTANTIATE_TEST_SUITE_P(Clocks, Straight, testing::ValuesIn(StraightCases()), StraightName);

} // namespace
