#pragma once
// The generator window on the tapped loopback card with its instant clock: a
// private settings directory (written before the window reads "GEN"),
// the sound system started as the program starts it at 48000 Hz, 16 bits,
// and recorded message boxes. What the card hears is read back by
// projecting a captured block onto the expected tone.
#include "TapCard.h"

#include "generator/WaveOutOpt.h"
#include "generator/Wavegen.h"
#include "tests/app/ProgramSession.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct HeardBlock {
    std::vector<float> left;
    std::vector<float> right;
    bool arrived = false;
};

// Amplitude (full scale 1) and phase (radians, of sin(2 pi f n / rate +
// phase)) of one frequency in a block holding whole periods of it.
struct HeardTone {
    double amplitude = 0;
    double phaseRad = 0;
};
HeardTone ToneIn(const std::vector<float>& samples, double frequencyHz, double rateHz);

class GeneratorTest : public ::testing::Test {
protected:
    static constexpr std::int32_t Rate = 48000;
    // 0.1 s: whole periods of every multiple of 10 Hz.
    static constexpr std::int32_t BlockFrames = 4800;

    void SetUp() override;
    void TearDown() override;

    // Writes the settings file's text before the window is created.
    void WriteSettings(const std::string& text) const;
    // Starts the sound system (rate and bits of both entries set; configure
    // may set the tap up first), then creates the window and its options
    // dialog.
    void Start(const std::function<void(TapCard&)>& configure = {});
    // A block of BlockFrames after one block that lets the card's 5 ms
    // latency and low-pass settle on the tone now playing.
    HeardBlock Hear();
    // The settings file's text.
    std::string SettingsText() const;

    ProgramSession session;
    std::vector<MessageRequest>& messages = session.messages;
    TapCard* tap = nullptr;
    std::unique_ptr<TWaveOutOpt> options;
    std::unique_ptr<TWavegen> generator;

private:
    HeardBlock Capture(std::int32_t frames);
    bool started = false;
};
