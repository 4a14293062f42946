#pragma once
// The generator page's sweep on the loopback card with its instant clock:
// a private settings directory, the sound system started as the program
// starts it (master 12 dB down), an activated 566 x 371 diagram, recorded
// message boxes. Steps (message 1027) and blocks are handed over one at a
// time, so a test decides exactly where a sweep stands.
#include "tests/analyser/TapCard.h"

#include "diagram/Diagramm.h"
#include "dsp/ToneSynthesis.h"
#include "sweep/SweepPage.h"
#include "sweep/SweepParams.h"
#include "tests/app/ProgramSession.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

class SweepTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the sound system on a fresh tapped card at outRateHz (16 bits
    // both ways); configure may set the tap up first. Creates diagram and
    // page; the page plays through `tone`.
    void Start(std::uint32_t outRateHz = 44100, const std::function<void(TapCard&)>& configure = {});
    // SweepPageActivate.
    void Activate();
    // START, then steps and blocks one after the other until the sweep is
    // idle (at most Steps + 5 rounds).
    void RunSweep();
    // Hands message 1027 posted to the page to SweepStep.
    void DeliverStep();
    // Hands the block the card has posted to the sound layer.
    void DeliverBlock();
    static void Drain();

    struct Point {
        float frequencyHz;
        float v1;
        float v2;
    };
    // The diagram's points up to the first frequency 0.
    std::vector<Point> Points() const;

    ProgramSession session;
    std::vector<MessageRequest>& messages = session.messages;
    TapCard* tap = nullptr;
    SweepParams params;
    double digitalLevel = -10.0;
    ToneSettings tone;
    std::unique_ptr<TDiagramm> diagram;
    std::unique_ptr<SweepPage> page;

private:
    bool started = false;
};

// The loopback card's right path: a first-order RC low-pass with its corner
// at 1000 Hz through the bilinear transform pre-warped at rateHz. Its gain
// in dB and its phase in degrees (negative: the output lags).
double LowPassGainDb(double frequencyHz, double rateHz);
double LowPassPhaseDeg(double frequencyHz, double rateHz);
