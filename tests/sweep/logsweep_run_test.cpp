// The log sweep's run on a span, as the page drives it: on the loopback
// card (instant clock) it plays the signal, keeps both inputs, analyses
// them once the span has ended and hands the result on once; Stop ends a
// run at once with nothing called after it; a span that loses frames is
// said, not analysed; a second run while one is under way is refused.
#include "sweep/LogSweepRun.h"

#include "tests/analyser/SoundStart.h"
#include "tests/analyser/TapCard.h"
#include "tests/app/ProgramSession.h"
#include "tests/dsp/LogSweepFixture.h"

#include "platform/wave/SpanBuffer.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr std::uint32_t Rate = 48000;

class LogSweepRunTest : public testing::Test {
protected:
    void Start(const std::function<void(TapCard&)>& configure = {})
    {
        ASSERT_TRUE(session.Valid());
        tap = InstallInstantTapCard(configure);
        ASSERT_EQ(StartSoundLayerAsAtProgramStart(), 0);
        started = true;
        SetInFormat(InDeviceIndex(), "", Rate, 2, 32, false);
        SetOutFormat(OutDeviceIndex(), "", Rate, 2, 32, false);
    }

    void TearDown() override
    {
        if (started) {
            StopSoundDevices();
            Pump(50);
            SetWaveServices(nullptr);
        }
    }

    // The event loop for ms, or until done says so.
    static void Pump(int ms, const std::function<bool()>& done = {})
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms && !(done && done()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    ProgramSession session;
    TapCard* tap = nullptr;
    bool started = false;
    LogSweepAnalyser analyser{[] {
                                  LogSweepSettings s;
                                  s.frames = 1 << 15;
                                  s.levelDbfs = 0;
                                  return s;
                              }(),
                              Rate};
};

TEST_F(LogSweepRunTest, Run_PlaysRecordsAndAnalyses_AndEndsOnce)
{
    Start();
    LogSweepRun run(analyser, true);
    std::vector<std::uint64_t> progress;
    int ends = 0;
    std::optional<LogSweepRunOutcome> outcome;
    ASSERT_EQ(run.Start([&](std::uint64_t done, std::uint64_t total) {
                  EXPECT_EQ(total, run.TotalFrames());
                  progress.push_back(done);
              },
                        [&](const LogSweepRunOutcome& o) {
                            ++ends;
                            outcome = o;
                        }),
              0);
    EXPECT_TRUE(run.Running());
    Pump(20000, [&] { return outcome.has_value(); });
    Pump(50);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(run.TotalFrames(), static_cast<std::uint64_t>(analyser.design().totalFrames));
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), run.TotalFrames());
    EXPECT_EQ(outcome->spanError, "");
    EXPECT_TRUE(outcome->latency.exact);
    const LogSweepMeasurement& m = outcome->result.measurement;
    ASSERT_EQ(m.fault, LogSweepFault::None) << m.faultText;
    EXPECT_EQ(m.latencyFrames, 240);
    // The card's RC at 1 kHz and 10 kHz, gated as the tests of the analysis do.
    const LogSweepResponse r = analyser.Respond(outcome->result, LogSweepGate{true, 1, 5}, 0);
    const CardRc rc(Rate);
    for (const double f : {1000.0, 10000.0}) {
        const std::vector<LogSweepRow> rows = ResponseRows(r, f, f);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_NEAR(rows[0].levelDb, rc.LevelDb(f), 0.02) << f;
        EXPECT_NEAR(rows[0].phaseDeg, rc.PhaseDeg(f), 0.5) << f;
    }
    // Without the reference the right input against the sweep as played:
    // the master's 12 dB and the card's latency removed.
    LogSweepRun plain(analyser, false);
    outcome.reset();
    ASSERT_EQ(plain.Start({}, [&](const LogSweepRunOutcome& o) { outcome = o; }), 0);
    Pump(20000, [&] { return outcome.has_value(); });
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->result.measurement.fault, LogSweepFault::None) << outcome->result.measurement.faultText;
    const std::vector<LogSweepRow> row =
        ResponseRows(analyser.Respond(outcome->result, LogSweepGate{true, 1, 5}, 0), 1000, 1000);
    EXPECT_NEAR(row.at(0).levelDb, 20 * std::log10(CardMasterGain) + rc.LevelDb(1000), 0.02);
}

TEST_F(LogSweepRunTest, Stop_EndsTheRunAtOnce_WithNothingCalledAfterIt)
{
    Start([](TapCard& tap) { tap.Card().setInstantClock(false); });
    bool called = false;
    {
        LogSweepRun run(analyser, true);
        ASSERT_EQ(run.Start([&](std::uint64_t, std::uint64_t) { called = true; },
                            [&](const LogSweepRunOutcome&) { called = true; }),
                  0);
        Pump(100);
        called = false;
        run.Stop();
        EXPECT_FALSE(run.Running());
        EXPECT_FALSE(SpanRunning());
        Pump(300);
        EXPECT_FALSE(called);
        // A run going out of scope while it runs stops it the same way.
        ASSERT_EQ(run.Start({}, [&](const LogSweepRunOutcome&) { called = true; }), 0);
    }
    EXPECT_FALSE(SpanRunning());
    Pump(300);
    EXPECT_FALSE(called);
}

TEST_F(LogSweepRunTest, LostFrames_AreSaid_AndNothingIsAnalysed)
{
    Start([](TapCard& tap) {
        tap.onSpan = [](const std::shared_ptr<SpanBuffer>& buffer) {
            QTimer::singleShot(0, [buffer] { buffer->lose(77, SpanLoss::Input); });
        };
    });
    LogSweepRun run(analyser, true);
    std::optional<LogSweepRunOutcome> outcome;
    ASSERT_EQ(run.Start({}, [&](const LogSweepRunOutcome& o) { outcome = o; }), 0);
    Pump(20000, [&] { return outcome.has_value(); });
    ASSERT_TRUE(outcome);
    EXPECT_NE(outcome->spanError.find("77 frames lost at input frame"), std::string::npos) << outcome->spanError;
    EXPECT_TRUE(outcome->result.measurement.impulse.empty());
}

TEST_F(LogSweepRunTest, SecondRun_IsRefused_WhileOneRuns)
{
    Start([](TapCard& tap) { tap.Card().setInstantClock(false); });
    LogSweepRun first(analyser, true);
    LogSweepRun second(analyser, true);
    ASSERT_EQ(first.Start({}, {}), 0);
    EXPECT_EQ(second.Start({}, {}), 4); // the devices are in use
    EXPECT_FALSE(second.Running());
    EXPECT_TRUE(first.Running());
}

} // namespace
