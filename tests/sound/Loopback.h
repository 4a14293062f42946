#pragma once
// Helpers for the tests that run the sound layer on the loopback card with
// its instant clock: start-up as the program does, one captured block, and
// a least-squares sine fit to read level, phase and residue of a channel.
#include "SoundFixture.h"

#include "dsp/SampleBlocks.h"
#include "platform/loopback/LoopbackCard.h"

#include <vector>

struct CapturedBlock {
    std::vector<SamplePair> pairs;
    std::int32_t overloads = 0;
    std::int32_t result = -1;  // StartCapture's result
    bool arrived = false;
};

struct SineFit {
    double amplitude = 0;   // full scale = 1
    double phaseRad = 0;    // of sin(2 pi f n / rate + phase)
    double maxResidual = 0; // largest deviation from the fitted sine
    double rmsResidual = 0; // RMS of the deviation
    double LevelDb() const;
};

enum class Channel { Left, Right };

SineFit FitSine(const std::vector<SamplePair>& pairs, Channel channel, double frequencyHz,
                double rateHz);
// Frequency from the first and last rising zero crossing of the channel.
double ZeroCrossingFrequency(const std::vector<SamplePair>& pairs, Channel channel, double rateHz);

class LoopbackSoundTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    CapturedBlock Capture(std::int32_t frames, std::int32_t rateHz);

    LoopbackCard* card = nullptr;
    PrivateSettingsDir settings;
};
