// Level and phase of one sweep block, on synthetic blocks: a sine on the
// left (the reference) and a scaled, shifted copy on the right.
#include "sweep/SweepLevels.h"

#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;

struct BlockShape {
    double frequencyHz = 1000.0;
    double rateHz = 44100.0;
    std::int32_t frames = 8158;
    double leftAmplitude = 0.25;
    double rightGain = 1.0;       // right amplitude relative to the left
    double rightPhaseDeg = 0.0;   // positive: the right leads
    double startPhaseDeg = 0.0;   // phase of the left at frame 0
};

std::vector<SamplePair> Block(const BlockShape& s)
{
    std::vector<SamplePair> pairs(static_cast<std::size_t>(s.frames));
    for (std::int32_t k = 0; k < s.frames; ++k) {
        const double angle = 2.0 * Pi * s.frequencyHz * k / s.rateHz + s.startPhaseDeg * Pi / 180.0;
        pairs[k].Left = static_cast<float>(s.leftAmplitude * std::sin(angle));
        pairs[k].Right = static_cast<float>(s.leftAmplitude * s.rightGain *
                                            std::sin(angle + s.rightPhaseDeg * Pi / 180.0));
    }
    return pairs;
}

SweepValues Measure(const BlockShape& s, bool leftReference)
{
    std::vector<SamplePair> pairs = Block(s);
    return MeasureSweepBlock(pairs.data(), s.frames, static_cast<std::int32_t>(s.frequencyHz),
                             static_cast<std::uint32_t>(s.rateHz), leftReference, 0);
}

TEST(SweepLevelsTest, ReferenceMode_GivesGainAndPhaseOfTheRightInput)
{
    struct Case {
        double frequencyHz;
        double gainDb;
        double phaseDeg;
    };
    // The band-pass's start-up, the same on both channels, is what moves
    // the phase at all.
    const Case cases[] = {
        {100, 0.0, 0.0},    {1000, -3.0103, -45.0}, {1000, 6.0, 30.0},
        {5000, -20.0, -80.0}, {250, -0.5, -10.0},    {3000, -12.0, 120.0},
    };
    for (const Case& c : cases) {
        BlockShape shape;
        shape.frequencyHz = c.frequencyHz;
        shape.rightGain = std::pow(10.0, c.gainDb / 20.0);
        shape.rightPhaseDeg = c.phaseDeg;
        const SweepValues v = Measure(shape, true);
        EXPECT_NEAR(v.V1, c.gainDb, 0.01) << c.frequencyHz << " Hz";
        EXPECT_NEAR(v.V2, c.phaseDeg, 0.1) << c.frequencyHz << " Hz";
    }
}

// A tone whose period is a few whole samples puts its samples on the same
// few points of the wave in every period, wherever the block starts: an
// estimate that only holds for samples spread over the wave (a mean of
// absolute values, the share of equal signs) reads such steps off by up
// to 1.3 dB and 24 degrees.
TEST(SweepLevelsTest, ToneOfAFewWholeSamplesPerPeriod_ReadsItsTrueLevelAndPhase)
{
    struct Case {
        double frequencyHz;
        double rateHz;
    };
    const Case cases[] = {{4000, 48000},  {8000, 48000},  {12000, 48000}, {16000, 48000},
                          {20000, 48000}, {11025, 44100}, {14700, 44100}, {2000, 8000}};
    for (const Case& c : cases) {
        for (const double start : {0.0, 17.0, 45.0, 90.0}) {
            BlockShape shape;
            shape.frequencyHz = c.frequencyHz;
            shape.rateHz = c.rateHz;
            shape.startPhaseDeg = start;
            shape.rightGain = std::pow(10.0, -12.48 / 20.0);
            shape.rightPhaseDeg = -76.3;
            const SweepValues reference = Measure(shape, true);
            EXPECT_NEAR(reference.V1, -12.48, 0.01) << c.frequencyHz << " Hz at " << c.rateHz << ", " << start;
            EXPECT_NEAR(reference.V2, -76.3, 0.1) << c.frequencyHz << " Hz at " << c.rateHz << ", " << start;
            const SweepValues stereo = Measure(shape, false);
            EXPECT_NEAR(stereo.V2, 20.0 * std::log10(0.25), 0.01) << c.frequencyHz << " Hz, " << start;
            EXPECT_NEAR(stereo.V1, 20.0 * std::log10(0.25) - 12.48, 0.01) << c.frequencyHz << " Hz, " << start;
        }
    }
}

// The sign is the point: std::arg puts an exact half turn at +180, and a
// half turn off by rounding at either end.
TEST(SweepLevelsTest, ReferenceMode_InvertedRightInput_ReadsAboutMinus180)
{
    for (const double frequencyHz : {100.0, 1000.0, 4000.0, 12345.0}) {
        for (const double start : {0.0, 33.0, 90.0, 211.0}) {
            BlockShape shape;
            shape.frequencyHz = frequencyHz;
            shape.startPhaseDeg = start;
            shape.rightGain = -1.0;
            const SweepValues v = Measure(shape, true);
            EXPECT_NEAR(v.V1, 0.0, 0.01) << frequencyHz << " Hz, " << start;
            EXPECT_LT(v.V2, -179.9) << frequencyHz << " Hz, " << start;
            EXPECT_GE(v.V2, -180.0) << frequencyHz << " Hz, " << start;
        }
    }
}

TEST(SweepLevelsTest, ReferenceMode_NearlyInvertedRightInput_KeepsTheSideItLiesOn)
{
    for (const double phaseDeg : {179.5, -179.5}) {
        BlockShape shape;
        shape.rightPhaseDeg = phaseDeg;
        const SweepValues v = Measure(shape, true);
        EXPECT_NEAR(v.V2, phaseDeg, 0.1) << phaseDeg;
    }
}

TEST(SweepLevelsTest, StereoMode_FullScaleSine_ReadsAboutZeroDbfs)
{
    BlockShape shape;
    shape.leftAmplitude = 1.0;
    shape.rightGain = 0.5;
    const SweepValues v = Measure(shape, false);
    EXPECT_NEAR(v.V2, 0.0, 0.001);
    EXPECT_NEAR(v.V1, -6.0206, 0.001);
}

TEST(SweepLevelsTest, SilentChannel_GivesZeroPoint)
{
    for (const bool leftReference : {true, false}) {
        BlockShape shape;
        shape.rightGain = 0.0;
        const SweepValues v = Measure(shape, leftReference);
        EXPECT_EQ(v.V1, 0.0F);
        EXPECT_EQ(v.V2, 0.0F);
        shape.leftAmplitude = 0.0;
        const SweepValues silent = Measure(shape, leftReference);
        EXPECT_EQ(silent.V1, 0.0F);
        EXPECT_EQ(silent.V2, 0.0F);
    }
}

TEST(SweepLevelsTest, TooShortBlock_GivesZeroPoint_NotNan)
{
    for (const std::int32_t frames : {0, 1, 3}) {
        BlockShape shape;
        shape.frames = frames;
        const SweepValues v = Measure(shape, true);
        EXPECT_EQ(v.V1, 0.0F) << frames;
        EXPECT_EQ(v.V2, 0.0F) << frames;
    }
}

// A low tone covers only a few half periods of the block: a window that
// cut a half period would swing the level with where the wave starts
// (0.2 dB at 26 Hz). Whole half periods hold it within the samples' own
// grid.
TEST(SweepLevelsTest, StereoLevel_DoesNotDependOnWhereTheBlockCutsALowTone)
{
    for (const double frequency : {20.0, 26.0, 35.0, 53.0, 100.0}) {
        for (double start = 0.0; start < 360.0; start += 15.0) {
            BlockShape shape;
            shape.frequencyHz = frequency;
            shape.startPhaseDeg = start;
            const SweepValues v = Measure(shape, false);
            EXPECT_NEAR(v.V2, 20.0 * std::log10(0.25), 0.01)
                << frequency << " Hz from " << start << " degrees";
        }
    }
}

TEST(SweepLevelsTest, LevelWindow_SpansWholeHalfPeriods)
{
    // 8158 frames: the window starts at 1631 and has 6527 frames left.
    // 296 half periods of 22.05 frames at 1 kHz; 5 of 1102.5 at 20 Hz.
    EXPECT_EQ(LevelWindowFrames(8158, 1000, 44100), 6527);
    EXPECT_EQ(LevelWindowFrames(8158, 20, 44100), 5513);
    // Not one half period fits: the whole rest.
    EXPECT_EQ(LevelWindowFrames(8158, 1, 44100), 6527);
    EXPECT_EQ(LevelWindowFrames(8158, 0, 44100), 6527);
    EXPECT_EQ(LevelWindowFrames(4, 1000, 44100), 4);
    EXPECT_EQ(LevelWindowFrames(0, 1000, 44100), 0);
}

TEST(SweepLevelsTest, Phase_OfNoisyBlockStaysNearTheShift)
{
    std::mt19937 random(1234);
    std::normal_distribution<float> noise(0.0F, 0.01F);
    BlockShape shape;
    shape.frequencyHz = 2000;
    shape.rightPhaseDeg = -60.0;
    std::vector<SamplePair> pairs = Block(shape);
    for (SamplePair& pair : pairs) {
        pair.Left += noise(random);
        pair.Right += noise(random);
    }
    // The band-pass and the correlation over the block take the noise out.
    const SweepValues v = MeasureSweepBlock(pairs.data(), shape.frames, 2000, 44100, true, 0);
    EXPECT_NEAR(v.V2, -60.0, 2.0);
}

} // namespace

namespace {

// Blocks built from stretches: silence, a tone of some frequency, noise.
struct Stretch {
    std::int32_t frames;
    double frequencyHz; // 0: silence, -1: noise
    double amplitude;
};

std::vector<SamplePair> Stretches(const std::vector<Stretch>& parts)
{
    std::vector<SamplePair> pairs;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (const Stretch& part : parts) {
        for (std::int32_t k = 0; k < part.frames; ++k) {
            double x = 0.0;
            if (part.frequencyHz > 0)
                x = part.amplitude * std::sin(2.0 * Pi * part.frequencyHz * k / 44100.0);
            else if (part.frequencyHz < 0)
                x = part.amplitude * noise(random);
            pairs.push_back(SamplePair{static_cast<float>(x), static_cast<float>(x / 2)});
        }
    }
    return pairs;
}

TEST(SweepLevelsTest, ToneExtent_IsTheLastSteadyStretch_PastSilenceAndTheStepBefore)
{
    struct Case {
        const char* name;
        std::vector<Stretch> parts;
        std::int32_t frequencyHz;
        std::int32_t arrival;
        std::int32_t end;
        std::int32_t slack; // frames the half-peak crossing may lie inside a stretch
    };
    const Case cases[] = {
        {"arrives after silence", {{2000, 0, 0}, {6158, 1000, 0.25}}, 1000, 2000, 8158, 8},
        {"tail of the step before, a gap, then the tone",
         {{1100, 870, 0.25}, {1500, 0, 0}, {5558, 1000, 0.25}}, 1000, 2600, 8158, 8},
        {"tone there from the start, ending early", {{7000, 1000, 0.25}, {1158, 0, 0}}, 1000, 0, 7000, 8},
        // A gap shorter than a period of 20 Hz is part of the tone.
        {"low tone with a short dip", {{3000, 20, 0.25}, {1000, 0, 0}, {4158, 20, 0.25}}, 20, 0, 8158, 200},
        {"noise alone", {{8158, -1, 0.01}}, 10000, 0, 8158, 220},
        // The samples of 21950 Hz at 44.1 kHz beat slowly: quiet for 147
        // frames at a time, a steady tone all the same.
        {"just below half the rate", {{500, 0, 0}, {7658, 21950, 0.25}}, 21950, 500, 8158, 150},
    };
    for (const Case& c : cases) {
        const std::vector<SamplePair> pairs = Stretches(c.parts);
        const ToneExtent extent =
            FindToneExtent(pairs.data(), static_cast<std::int32_t>(pairs.size()), c.frequencyHz, 44100);
        EXPECT_GE(extent.arrival, c.arrival) << c.name;
        EXPECT_LE(extent.arrival, c.arrival + c.slack) << c.name;
        EXPECT_LE(extent.end, c.end) << c.name;
        EXPECT_GE(extent.end, c.end - c.slack) << c.name;
    }
    const std::vector<SamplePair> silence(100);
    EXPECT_EQ(FindToneExtent(silence.data(), 100, 1000, 44100).arrival, -1);
    EXPECT_EQ(FindToneExtent(nullptr, 0, 1000, 44100).end, -1);
}

} // namespace

namespace {

TEST(SweepLevelsTest, OtherTone_IsTheStepBeforesFillingTheBlock_NeverNoiseOrItsOwnTail)
{
    struct Case {
        const char* name;
        std::vector<Stretch> parts;
        bool other;
    };
    // The step is 1000 Hz, the one before 870 Hz.
    const Case cases[] = {
        {"the step before's tone throughout", {{8158, 870, 0.25}}, true},
        {"its own tone", {{8158, 1000, 0.25}}, false},
        {"the step before's tail, then its own", {{3000, 870, 0.25}, {5158, 1000, 0.25}}, false},
        {"noise alone", {{8158, -1, 0.01}}, false},
        {"silence", {{8158, 0, 0}}, false},
    };
    for (const Case& c : cases) {
        const std::vector<SamplePair> pairs = Stretches(c.parts);
        EXPECT_EQ(HoldsOtherTone(pairs.data(), static_cast<std::int32_t>(pairs.size()), 1000, 870, 44100), c.other)
            << c.name;
    }
}

} // namespace
