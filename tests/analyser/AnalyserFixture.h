#pragma once
// The analyser page on the loopback card with its instant clock: a private
// settings directory, the sound system started as the program starts it
// (master 12 dB down), an activated 566 x 371 diagram, and recorded message
// boxes. Blocks are handed over one at a time, so a test decides exactly how
// many blocks a continuous run sees.
#include "TapCard.h"

#include "analyser/AnalyserPage.h"
#include "analyser/AnalyserSettings.h"
#include "diagram/Diagramm.h"
#include "platform/ui/MessageBox.h"
#include "tests/app/ProgramSession.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AnalyserTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the sound system on a fresh tapped card; configure may set the
    // tap up first. Creates diagram and page.
    void Start(const std::function<void(TapCard&)>& configure = {});

    // An endless tone on both output channels (levels in dB, 0 = full scale).
    void PlayTone(std::int32_t frequencyHz, std::int16_t levelLeftDb = 0,
                  std::int16_t levelRightDb = 0, std::int16_t mode = 0);

    // Activates the page and sets rate and size through the settings.
    void Activate(std::int32_t sampleRateHz = 44100, std::int32_t fftPoints = 1024);

    // START in continuous mode, draws blocks blocks one after the other,
    // then STOP and lets the rest run out (a last capture, not drawn).
    void RunBlocks(int blocks);
    // Hands the block the card has posted to the sound layer's window.
    void DeliverBlock();
    // Hands message 1025 the last block posted to the page.
    void DeliverNextBlockMessage();
    // Runs the event loop until nothing is left (bounded).
    static void Drain();

    // The diagram's frequency range (GetXRange) as {min, max}.
    std::pair<std::int32_t, std::int32_t> DiagramXRange() const;
    // FFT size and rate are locked exactly while running; window, mode and
    // the channel boxes stay usable.
    void ExpectControlsForRunning(bool running) const;

    float Left(int bin) const;
    float Right(int bin) const;
    // Bin of the largest value of curve 1 among the points sent.
    int PeakBin() const;
    int SentPoints() const;

    // Magnitude of a sine of amplitude a exactly on a bin under "van Hann",
    // and its level with the default calibration.
    static float OnBinLevel(double amplitude);

    ProgramSession session;
    std::vector<MessageRequest>& messages = session.messages;
    TapCard* tap = nullptr;
    AnalyserSettings settings;
    std::unique_ptr<TDiagramm> diagram;
    std::unique_ptr<AnalyserPage> page;

private:
    bool started = false;
};

// Gain of the loopback card's right path (RC low-pass, corner 1000 Hz,
// bilinear with pre-warping) at frequencyHz for rateHz, as a level in the
// analyser's scale (ln of the gain times the default factor).
float LowPassLevelDb(double frequencyHz, double rateHz);
