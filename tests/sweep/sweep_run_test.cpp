// Whole sweeps through the loopback card: generator -> card -> sweep, each
// point checked against the card's right path, an RC low-pass whose
// response H(f) is known exactly.
#include "SweepFixture.h"

#include "sound/Capture.h"
#include "sound/Playback.h"
#include "sweep/SweepSteps.h"

#include <QLabel>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

class SweepRunTest : public SweepTest {
protected:
    // Log sweep 20 Hz ... 20 kHz, 50 steps, in the given mode.
    void RunFullSweep(std::uint32_t rateHz, bool leftReference, bool phaseOn)
    {
        // Start comes first because it builds the page, and the settings go in before Activate,
        // which takes the diagram's frequency axis from them.
        Start(rateHz);
        params.FromFreq = 20;
        params.ToFreq = 20000;
        params.Steps = 50;
        params.Linear = false;
        params.LeftReference = leftReference;
        params.PhaseOn = phaseOn;
        Activate();
        RunSweep();
        // Both end frequencies are measured, so 50 steps give 51 points. A failed ASSERT leaves
        // only this helper; the calling test carries on with the points there are.
        ASSERT_EQ(Points().size(), 51u) << session.MessageTexts();
    }
};

// Level: two tone components over the same whole half periods; what is left is the
// card's 16-bit quantisation and its -100 dBFS noise on a -22 dBFS tone
// (0.05 dB). Phase: the correlation of the band-passed channels, within
// 2 degrees up to 15 kHz.
TEST_F(SweepRunTest, ReferenceMode_LevelAndPhaseFollowTheRcLowPass)
{
    // The expected curve depends on the sample rate, because the frequency is warped towards half
    // the rate, so each rate is checked against its own response.
    for (const std::uint32_t rate : {44100u, 48000u}) {
        SCOPED_TRACE(rate);
        RunFullSweep(rate, true, true);
        for (const Point& p : Points()) {
            if (p.frequencyHz < 100.0F)
                continue;
            EXPECT_NEAR(p.v1, LowPassGainDb(p.frequencyHz, rate), 0.05) << p.frequencyHz << " Hz";
            if (p.frequencyHz <= 15000.0F) {
                EXPECT_NEAR(p.v2, LowPassPhaseDeg(p.frequencyHz, rate), 2.0) << p.frequencyHz << " Hz";
            }
        }
        // GoogleTest calls these only once per test, so the loop rebuilds the page and sound layer
        // by hand. SetUp does not reset params; RunFullSweep sets every value that matters here
        // again.
        TearDown();
        SetUp();
    }
}

// The left channel bypasses the low-pass, so left minus right is the loss with its sign turned: at
// 1000 Hz the gain is -3.01 dB and the difference +3.01 dB.
TEST_F(SweepRunTest, StereoMode_LeftMinusRightIsTheRcLoss_AndTheLeftIsFlat)
{
    RunFullSweep(44100, false, false);
    std::vector<float> left;
    std::vector<float> leftFrom500;
    for (const Point& p : Points()) {
        // Curve 1 the right input, curve 2 the left, both in dBFS.
        EXPECT_NEAR(p.v2 - p.v1, -LowPassGainDb(p.frequencyHz, 44100), 0.05) << p.frequencyHz << " Hz";
        left.push_back(p.v2);
        // Low tones fit few half periods into a block and scatter more, so the tighter 0.02 dB
        // limit applies only from 500 Hz.
        if (p.frequencyHz >= 500.0F)
            leftFrom500.push_back(p.v2);
    }
    const auto [low, high] = std::minmax_element(left.begin(), left.end());
    EXPECT_LE(*high - *low, 0.1F);
    const auto [low500, high500] = std::minmax_element(leftFrom500.begin(), leftFrom500.end());
    EXPECT_LE(*high500 - *low500, 0.02F);
    // -10 dB from the generator, the master 12 dB down (16384), the output
    // level at 20 % (65535 - 655 * 80 on the wave-out device).
    const double expected = 20.0 * std::log10(std::nearbyint(32767.0 * std::pow(10.0, -0.5)) / 32767.0 *
                                               16384.0 / 65535.0 * 13135.0 / 65535.0);
    // The three factors are about -10.0, -12.04 and -13.96 dB, together about -36.0 dBFS. The
    // first point, at 20 Hz, stands for the whole left curve, whose flatness was checked above.
    EXPECT_NEAR(left.front(), expected, 0.05);
}

// The page on a path with a long latency (a sound server's): the same
// levels as on the card's own 5 ms while half the block holds the tone, and
// the sweep's stop with the latency's box where it cannot.
TEST_F(SweepRunTest, LongLatency_GivesTheSameLevels_OrStopsWithTheLatencyBox)
{
    const auto sweep = [&](double latencySeconds, std::int32_t fromHz) {
        Start(44100, [&](TapCard& card) { card.Card().setLatency(latencySeconds); });
        params.FromFreq = fromHz;
        params.ToFreq = 20000;
        params.Steps = 10;
        params.LeftReference = false;
        params.PhaseOn = false;
        Activate();
        RunSweep();
        const std::vector<Point> points = Points();
        return points;
    };
    const std::vector<Point> reference = sweep(0.005, 20);
    ASSERT_EQ(reference.size(), 11u) << session.MessageTexts();
    TearDown();
    SetUp();
    const std::vector<Point> late = sweep(0.080, 20);
    ASSERT_EQ(late.size(), reference.size()) << session.MessageTexts();
    for (std::size_t i = 0; i < late.size(); ++i) {
        EXPECT_NEAR(late[i].v1, reference[i].v1, 0.02) << late[i].frequencyHz << " Hz";
        EXPECT_NEAR(late[i].v2, reference[i].v2, 0.02) << late[i].frequencyHz << " Hz";
    }
    EXPECT_TRUE(messages.empty()) << session.MessageTexts();
    TearDown();
    SetUp();

    EXPECT_TRUE(sweep(0.120, 1000).empty());
    ASSERT_EQ(messages.size(), 1u) << session.MessageTexts();
    EXPECT_EQ(messages[0].text, QStringLiteral("Latenz zu groß: 120 ms"));
    EXPECT_FALSE(params.Running);
    EXPECT_FALSE(params.StepBusy);
}

// A level is the component at the step frequency, so a square wave reads
// its fundamental: 4 / pi of its peak, +2.10 dB over a sine of the same
// peak (the mean of absolute values would read +3.92 dB).
TEST_F(SweepRunTest, StereoMode_SquareWave_ReadsItsFundamental)
{
    Start(44100);
    params.FromFreq = 20;
    params.ToFreq = 5000;
    params.Steps = 20;
    params.Linear = false;
    params.LeftReference = false;
    params.PhaseOn = false;
    std::vector<Point> byMode[2];
    for (const std::int16_t mode : {0, 1}) {
        tone.Mode = mode;
        Activate();
        RunSweep();
        byMode[mode] = Points();
        ASSERT_EQ(byMode[mode].size(), 21u) << session.MessageTexts();
        page->SweepPageLeave();
    }
    EXPECT_EQ(tone.Mode, 1) << "the sweep plays the generator's wave form";
    const double fundamentalDb = 20.0 * std::log10(4.0 / std::numbers::pi);
    for (std::size_t i = 0; i < byMode[0].size(); ++i) {
        const Point& sine = byMode[0][i];
        const Point& square = byMode[1][i];
        EXPECT_NEAR(square.v2 - sine.v2, fundamentalDb, 0.05) << sine.frequencyHz << " Hz, left";
        EXPECT_NEAR(square.v1 - sine.v1, fundamentalDb, 0.05) << sine.frequencyHz << " Hz, right";
    }
    EXPECT_TRUE(messages.empty()) << session.MessageTexts();
}

// The sweep plays both channels at phase 0 whatever the generator was set
// to, so the phase it reads is the device's alone.
TEST_F(SweepRunTest, GeneratorWithPhases_IsSweptAtPhaseZero)
{
    Start(44100);
    params.FromFreq = 100;
    params.ToFreq = 10000;
    params.Steps = 10;
    params.Linear = false;
    params.LeftReference = true;
    params.PhaseOn = true;
    tone.PhaseLeft = 90;
    tone.PhaseRight = -135;
    Activate();
    RunSweep();
    ASSERT_EQ(Points().size(), 11u) << session.MessageTexts();
    EXPECT_EQ(tone.PhaseLeft, 0);
    EXPECT_EQ(tone.PhaseRight, 0);
    for (const Point& p : Points()) {
        EXPECT_NEAR(p.v1, LowPassGainDb(p.frequencyHz, 44100), 0.05) << p.frequencyHz << " Hz";
        EXPECT_NEAR(p.v2, LowPassPhaseDeg(p.frequencyHz, 44100), 2.0) << p.frequencyHz << " Hz";
    }
}

TEST_F(SweepRunTest, Points_LieOnTheStepFrequencies_LinearAndLog)
{
    struct Case {
        bool linear;
        std::int32_t fromHz;
        std::int32_t toHz;
        std::int32_t steps;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {true, 10, 20000, 2, {10.0F, 10005.0F, 20000.0F}},
        {false, 20, 20000, 3, {20.0F, 200.0F, 2000.0F, 20000.0F}},
        // From a hand-edited file: one interval is its two ends; 0 would
        // divide by zero and fewer make no sweep, so both take one.
        {true, 100, 1000, 1, {100.0F, 1000.0F}},
        {false, 100, 1000, 1, {100.0F, 1000.0F}},
        {false, 100, 1000, 0, {100.0F, 1000.0F}},
        {true, 100, 1000, -7, {100.0F, 1000.0F}},
    };
    for (const Case& c : cases) {
        Start();
        params.Linear = c.linear;
        params.FromFreq = c.fromHz;
        params.ToFreq = c.toHz;
        params.Steps = c.steps;
        Activate();
        RunSweep();
        std::vector<float> frequencies;
        for (const Point& p : Points())
            frequencies.push_back(p.frequencyHz);
        EXPECT_EQ(frequencies, c.expected);
        EXPECT_FALSE(params.Running);
        EXPECT_FALSE(params.StepBusy);
        EXPECT_EQ(page->FreqText->text(), QStringLiteral("0"));
        TearDown();
        SetUp();
    }
}

TEST_F(SweepRunTest, StepAboveHalfTheOutputRate_EndsTheSweepWithInformationBox)
{
    // Half of 22050 is 11025 Hz, so the step at 11000 Hz still plays and the one at 12000 Hz does
    // not.
    Start(22050);
    params.Linear = true;
    params.FromFreq = 10000;
    params.ToFreq = 22000;
    params.Steps = 12; // 1000 Hz apart
    Activate();
    RunSweep();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Ausgabefreq. > Samplefrequenz/2 ! Wobbeln stoppt "));
    EXPECT_EQ(messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(messages[0].buttons, MessageButtons::Ok);
    // 10000 and 11000 Hz were measured; 12000 Hz is the offending step.
    ASSERT_EQ(Points().size(), 2u);
    // Unlike a sweep that ends normally and shows 0, this one leaves the refused frequency on
    // display.
    EXPECT_EQ(page->FreqText->text(), QStringLiteral("12000 "));
    EXPECT_FALSE(params.Running);
    EXPECT_FALSE(ToneRunning());
}

// The box says the block was lost (the analyser's words), not that the tone
// failed, and the device's text whether it is gone or no longer answers.
class SweepLostBlock : public SweepRunTest, public testing::WithParamInterface<MMRESULT> {};

TEST_P(SweepLostBlock, BlockLostToFailedDevice_StopsTheSweepWithTheLostBlockBox)
{
    const MMRESULT failure = GetParam();
    Start();
    params.Steps = 10;
    Activate();
    page->wobbelnButClick();
    for (int step = 0; step < 2; ++step) {
        DeliverStep();
        DeliverBlock();
    }
    // The third step's stream dies mid-block.
    tap->onBlock = [](WAVEHDR& header, const PCMWAVEFORMAT&) { header.dwBytesRecorded /= 2; };
    tap->failInReset = failure;
    DeliverStep();
    DeliverBlock();
    Drain();
    EXPECT_EQ(Points().size(), 2u);
    EXPECT_FALSE(params.Running);
    EXPECT_FALSE(params.StepBusy);
    EXPECT_FALSE(ToneRunning());
    ASSERT_EQ(messages.size(), 1u) << session.MessageTexts();
    EXPECT_EQ(messages[0].text, QStringLiteral("Block verloren, Aufnahmegerät ausgefallen (") +
                                    QString::fromStdString(WaveErrorText(failure)) + QStringLiteral(")"));
    EXPECT_EQ(messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(messages[0].buttons, MessageButtons::OkHelp);
    EXPECT_EQ(messages[0].helpContext, 17);
}

// A device that is gone, and one that no longer answers (a frozen server).
INSTANTIATE_TEST_SUITE_P(Failures, SweepLostBlock, testing::Values(MMSYSERR_NODRIVER, WAVERR_NOTANSWERING));

TEST_F(SweepRunTest, ToneRefusedMidSweep_StopsTheSweepWithTheToneBox)
{
    Start();
    params.Steps = 10;
    Activate();
    page->wobbelnButClick();
    for (int step = 0; step < 2; ++step) {
        DeliverStep();
        DeliverBlock();
    }
    tap->failOutOpen = MMSYSERR_NODRIVER;
    DeliverStep();
    DeliverBlock();
    Drain();
    EXPECT_FALSE(params.Running);
    EXPECT_FALSE(ToneRunning());
    ASSERT_FALSE(messages.empty()) << session.MessageTexts();
    EXPECT_EQ(messages[0].text, QStringLiteral("Fehler bei Frequenzausgabe (") +
                                    QString::fromStdString(ToneErrorText(MMSYSERR_NODRIVER)) + QStringLiteral(")"));
    EXPECT_EQ(messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(messages[0].buttons, MessageButtons::OkHelp);
    EXPECT_EQ(messages[0].helpContext, 17);
}

TEST_F(SweepRunTest, StopInTheMiddle_KeepsThePointsIncludingTheOneUnderWay)
{
    Start();
    params.Steps = 50;
    Activate();
    page->wobbelnButClick();
    for (int step = 0; step < 5; ++step) {
        DeliverStep();
        DeliverBlock();
    }
    DeliverStep(); // step 5 under way
    // Makes sure a block is really outstanding, otherwise the stop below would test nothing more
    // than an idle sweep.
    ASSERT_TRUE(params.StepBusy);
    page->STOPbutClick();
    // STOP clears Running and ends the tone at once, but StepBusy stays set until the outstanding
    // block arrives. That block still counts: five finished steps plus this one make six points.
    EXPECT_FALSE(params.Running);
    EXPECT_FALSE(ToneRunning());
    EXPECT_EQ(page->FreqText->text(), QStringLiteral("0"));
    DeliverBlock();
    Drain();
    EXPECT_EQ(Points().size(), 6u);
    EXPECT_FALSE(params.StepBusy);
    EXPECT_EQ(page->FreqText->text(), QStringLiteral("0"));
    // No further step was requested.
    DeliverStep();
    DeliverBlock();
    EXPECT_EQ(Points().size(), 6u);
}

TEST_F(SweepRunTest, SilentInput_GivesZeroPoints)
{
    Start(44100, [](TapCard& card) {
        card.onBlock = [](WAVEHDR& header, const PCMWAVEFORMAT&) {
            // Clears both channels of the recorded block. A level taken from silence would be the
            // logarithm of zero, so the sweep must report plain zeros instead of infinity or NaN.
            std::fill(header.lpData, header.lpData + header.dwBytesRecorded, 0);
        };
    });
    params.Steps = 4;
    for (const bool leftReference : {true, false}) {
        params.LeftReference = leftReference;
        params.PhaseOn = leftReference;
        Activate();
        RunSweep();
        ASSERT_EQ(Points().size(), 5u);
        for (const Point& p : Points()) {
            EXPECT_EQ(p.v1, 0.0F);
            EXPECT_EQ(p.v2, 0.0F);
        }
        // Leaves the page so that the next round activates it afresh in the other mode. After the
        // last round TearDown leaves it once more, so leaving twice in a row has to work.
        page->SweepPageLeave();
    }
    EXPECT_TRUE(messages.empty()) << session.MessageTexts();
}

TEST_F(SweepRunTest, Start_IsRefusedWhileTheGeneratorPlays)
{
    Start();
    Activate();
    ToneSettings playing;
    playing.ToneFrequency = 1000;
    // Starts the tone directly, not through the page, so the page has to notice a generator it did
    // not start.
    ASSERT_EQ(StartTone(1000, -1, 44100, playing), 0);
    page->wobbelnButClick();
    EXPECT_FALSE(params.Running);
    // Nothing may be queued after the refusal; delivering both kinds of event would expose a step
    // that was requested anyway.
    DeliverStep();
    DeliverBlock();
    EXPECT_TRUE(Points().empty());
    StopTone();
    // RunSweep presses START itself, so a full set of points shows that the refusal left nothing
    // behind to block a later sweep.
    RunSweep();
    EXPECT_EQ(Points().size(), static_cast<std::size_t>(params.Steps + 1));
}

TEST_F(SweepRunTest, OverloadLabel_CountsClippedSamples_AndTheNextCleanBlockClearsIt)
{
    // Counts blocks across calls, so that only the first one is altered and the second reaches the
    // page as recorded.
    int blocks = 0;
    Start(44100, [&blocks](TapCard& card) {
        card.onBlock = [&blocks](WAVEHDR& header, const PCMWAVEFORMAT&) {
            if (blocks++ == 0) {
                auto* samples = reinterpret_cast<std::int16_t*>(header.lpData);
                // Samples alternate left and right, so 100 and 300 are left and 201 is right.
                // Together they show that both channels and both ends of the 16-bit range count
                // towards the 3.
                samples[100] = 32767;
                samples[201] = -32768;
                samples[300] = 32767;
            }
        };
    });
    params.Steps = 3;
    Activate();
    // Before the first block the label holds this placeholder, which differs from the empty text a
    // clean block leaves.
    EXPECT_EQ(page->Label7->text(), QStringLiteral(".             "));
    page->wobbelnButClick();
    DeliverStep();
    DeliverBlock();
    EXPECT_EQ(page->Label7->text(), QStringLiteral("Over 3"));
    DeliverStep();
    DeliverBlock();
    EXPECT_EQ(page->Label7->text(), QString());
}

TEST_F(SweepRunTest, Blocks_CarryIndexAndFrequencyInTheirTag)
{
    std::vector<std::int32_t> tags;
    Start(44100, [&tags](TapCard& card) {
        card.onBlock = [&tags](WAVEHDR& header, const PCMWAVEFORMAT&) {
            // Reads the tag as each block passes through the card, in the order in which the
            // blocks are recorded.
            tags.push_back(static_cast<std::int32_t>(header.dwUser));
        };
    });
    // The end frequencies are not set here, so the expected values below rely on the defaults
    // being 20 and 20000 Hz.
    params.Steps = 3;
    Activate();
    RunSweep();
    ASSERT_EQ(Points().size(), 4u);
    ASSERT_EQ(tags.size(), 4u);
    for (std::int32_t i = 0; i < 4; ++i) {
        const std::int32_t frequency = StepFrequency(20, 20000, 3, i);
        // Ties the three together: block i must carry index i and its step's frequency, and point
        // i must lie at that same frequency. A swapped or repeated block would break the match.
        EXPECT_EQ(tags[static_cast<std::size_t>(i)], SweepUserTag(i, frequency));
        EXPECT_EQ(Points()[static_cast<std::size_t>(i)].frequencyHz, static_cast<float>(frequency));
    }
}

} // namespace
