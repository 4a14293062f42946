// The synchronized log sweep's design and samples: whole cycles at its
// start, so each harmonic of it is the sweep itself a fixed time later;
// the fades outside the band; the played signal's silences and repeats;
// and the settings it refuses.
#include "dsp/logsweep/LogSweepSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace {

// One sweep setting per row, in the order rate, length, band start, band end. Level and repeats
// are not listed, so they keep their defaults.
struct DesignCase {
    double rateHz;
    std::int64_t frames;
    double fromHz;
    double toHz;
};

class LogSweepDesignTest : public testing::TestWithParam<DesignCase> {};

TEST_P(LogSweepDesignTest, Design_StartsOnAWholeCycle_WithTheFadesOutsideTheBand)
{
    const DesignCase c = GetParam();
    LogSweepSettings s;
    s.fromHz = c.fromHz;
    s.toHz = c.toHz;
    s.frames = c.frames;
    const LogSweepDesign d = DesignLogSweep(s, c.rateHz);
    EXPECT_GE(d.cycles, 1.0);
    // Compared exactly, since the harmonic shift needs a whole count. The phase is 2 pi * cycles *
    // (exp(t / rateSeconds) - 1), so moving it later by rateSeconds * ln(k) gives k times the
    // phase plus cycles * (k - 1) turns, which vanish in the sine only when they are whole.
    EXPECT_EQ(d.cycles, std::round(d.cycles));
    EXPECT_NEAR(d.startHz * d.rateSeconds, d.cycles, 1e-9 * d.cycles);
    // It reaches its end frequency at its last frame.
    EXPECT_NEAR(d.startHz * std::exp(static_cast<double>(c.frames) / c.rateHz / d.rateSeconds), d.endHz,
                1e-9 * d.endHz);
    // The sweep runs on a twenty-fourth of an octave past `to`, which leaves room for the
    // fade-out: for 20000 Hz it ends near 20586 Hz.
    EXPECT_NEAR(d.endHz, c.toHz * std::exp2(1.0 / 24), 1e-9);
    // Half an octave below `from`, or where a short sweep makes its one
    // cycle, below `from` all the same.
    if (d.cycles > 1) {
        EXPECT_LE(d.startHz, c.fromHz * std::exp2(-0.5) + 1e-9);
    }
    // With 16384 frames at 44100 Hz and `from` 20, one whole cycle puts the start near 18.8 Hz:
    // above the half-octave mark of 14.1 Hz, yet still below `from`.
    EXPECT_LT(d.startHz, c.fromHz);
    // The fade-in is over by `from`, the fade-out starts after `to`.
    const double fadeInEndHz = d.startHz * std::exp(static_cast<double>(d.fadeInFrames) / c.rateHz / d.rateSeconds);
    // Fades are whole frames, so their edges miss the exact frequency by a fraction of a frame's
    // step; the relative slack here and below covers that.
    EXPECT_LE(fadeInEndHz, c.fromHz * 1.001);
    EXPECT_NEAR(fadeInEndHz, d.fadeInEndHz, 0.001 * c.fromHz);
    const double fadeOutStartHz =
        d.startHz * std::exp(static_cast<double>(c.frames - d.fadeOutFrames) / c.rateHz / d.rateSeconds);
    EXPECT_NEAR(fadeOutStartHz, c.toHz, 0.002 * c.toHz);
    // In the shortest sweeps the last twenty-fourth of an octave lasts only about 68 frames, so
    // the length must not round away.
    EXPECT_GT(d.fadeOutFrames, 0);
    // The layout: lead, sweep and its eighth of tail, lead.
    EXPECT_EQ(d.sweepFrames, c.frames);
    // Lengths are powers of two, so the eighth is exact: 2048 frames for 16384.
    EXPECT_EQ(d.tailFrames, c.frames / 8);
    EXPECT_EQ(d.periodFrames, c.frames + c.frames / 8);
    EXPECT_EQ(d.leadFrames, std::llround(0.2 * c.rateHz));
    // Holds for a single repeat; with more, the period counts once per repeat while the two leads
    // stay.
    EXPECT_EQ(d.totalFrames, 2 * d.leadFrames + d.periodFrames);
}

// 45600 and 3800 Hz are 0.95 of half their rates, the highest `to` accepted there. The 16384-frame
// rows are the ones short enough to be held to one cycle.
INSTANTIATE_TEST_SUITE_P(Settings, LogSweepDesignTest,
                         testing::Values(DesignCase{48000, 1 << 16, 20, 20000}, DesignCase{44100, 1 << 14, 20, 20000},
                                         DesignCase{96000, 1 << 20, 10, 45600}, DesignCase{8000, 1 << 15, 50, 3800},
                                         DesignCase{96000, 1 << 14, 60, 20000}));

TEST(LogSweepSamples, Samples_AreTheSweep_AndEachHarmonicIsTheSweepAFixedTimeLater)
{
    LogSweepSettings s;
    s.levelDbfs = -6;
    const double rate = 48000;
    const LogSweepDesign d = DesignLogSweep(s, rate);
    const std::vector<double> x = LogSweepSamples(d);
    ASSERT_EQ(x.size(), static_cast<std::size_t>(s.frames));
    const double amplitude = std::pow(10.0, -6.0 / 20);
    EXPECT_NEAR(d.amplitude, amplitude, 1e-12);
    // expm1 keeps the digits near t = 0, where exp(x) - 1 would cancel.
    const auto phase = [&](double t) { return 2 * std::numbers::pi * d.cycles * std::expm1(t / d.rateSeconds); };
    double peak = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        peak = std::max(peak, std::abs(x[n]));
        const auto frame = static_cast<std::int64_t>(n);
        // Only frames at full amplitude can be compared with the bare sine; the fades scale the
        // rest.
        if (frame >= d.fadeInFrames && frame < s.frames - d.fadeOutFrames) {
            ASSERT_NEAR(x[n], amplitude * std::sin(phase(static_cast<double>(n) / rate)), 1e-9) << "frame " << n;
        }
    }
    EXPECT_NEAR(peak, amplitude, 1e-3);
    // Fades from and to silence.
    EXPECT_LT(std::abs(x.front()), 1e-3 * amplitude);
    EXPECT_LT(std::abs(x.back()), 1e-2 * amplitude);
    for (int order = 2; order <= LogSweepLastHarmonic; ++order) {
        const double ahead = HarmonicAdvanceFrames(d, order) / rate;
        // The advance is the same at every moment of the sweep and may be a fraction of a frame;
        // rounding it to whole frames would break this tolerance.
        EXPECT_NEAR(ahead, d.rateSeconds * std::log(order), 1e-12);
        for (const double t : {0.1, 0.4, 0.9}) {
            const double harmonic = std::sin(order * phase(t));
            // Both sides come from the formula, not from the samples, so t + ahead may lie
            // anywhere.
            EXPECT_NEAR(harmonic, std::sin(phase(t + ahead)), 1e-6) << "order " << order << " at " << t << " s";
        }
    }
}

TEST(LogSweepPlayed, Played_IsLeadThenEachRepeatWithItsTailThenLead)
{
    LogSweepSettings s;
    s.frames = 1 << 14;
    s.repeats = 4;
    const LogSweepDesign d = DesignLogSweep(s, 44100);
    const std::vector<double> sweep = LogSweepSamples(d);
    const std::vector<double> played = LogSweepPlayed(d);
    ASSERT_EQ(played.size(), static_cast<std::size_t>(d.totalFrames));
    EXPECT_EQ(d.totalFrames, 2 * d.leadFrames + 4 * d.periodFrames);
    std::size_t n = 0;
    // Advances the shared position n, so the calls below must follow the order of the layout.
    const auto silent = [&](std::int64_t frames) {
        for (std::int64_t i = 0; i < frames; ++i, ++n)
            ASSERT_EQ(played[n], 0.0) << "frame " << n;
    };
    silent(d.leadFrames);
    for (int r = 0; r < 4; ++r) {
        // Exact equality: each repeat is the same samples again, with no new fade or phase.
        for (const double v : sweep)
            ASSERT_EQ(played[n++], v) << "repeat " << r;
        silent(d.tailFrames);
    }
    silent(d.leadFrames);
    // Nothing may be left over after the closing lead.
    EXPECT_EQ(n, played.size());
}

// `says` is matched as a fragment of the message, so a row can pin the whole wording or just the
// field and its value.
struct ProblemCase {
    std::string what;
    LogSweepSettings settings;
    double rateHz;
    std::string says;
};

// Starts from the defaults so that each row differs only in what its lambda sets. It takes a plain
// function pointer, so the lambdas cannot capture.
LogSweepSettings With(void (*change)(LogSweepSettings&))
{
    LogSweepSettings s;
    change(s);
    return s;
}

class LogSweepProblemTest : public testing::TestWithParam<ProblemCase> {};

TEST_P(LogSweepProblemTest, Problem_NamesTheFieldAndItsRange_AndTheDesignRefuses)
{
    const ProblemCase& c = GetParam();
    const std::string problem = LogSweepProblem(c.settings, c.rateHz);
    // An empty message means the settings are accepted, so a row that is wrongly accepted fails
    // here too.
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    EXPECT_THROW(DesignLogSweep(c.settings, c.rateHz), std::invalid_argument);
}

// The 20947.5 Hz limit is 0.95 of 22050. The 500 Hz row's `to` of 400 is also above its limit of
// 237.5, so it passes only if the rate is reported first.
INSTANTIATE_TEST_SUITE_P(
    Settings, LogSweepProblemTest,
    testing::Values(
        ProblemCase{"not a power of two", With([](LogSweepSettings& s) { s.frames = 50000; }), 48000,
                    "length 50000: a power of two from 16384 to 1048576"},
        ProblemCase{"too short", With([](LogSweepSettings& s) { s.frames = 1 << 13; }), 48000, "length 8192"},
        ProblemCase{"too long", With([](LogSweepSettings& s) { s.frames = 1 << 21; }), 48000, "length 2097152"},
        ProblemCase{"to above 0.95 of half the rate", With([](LogSweepSettings& s) { s.toHz = 21000; }), 44100,
                    "to 21000 Hz: above 0 and at most 20947.5 Hz"},
        ProblemCase{"from at to", With([](LogSweepSettings& s) { s.fromHz = 20000; }), 48000,
                    "from 20000 Hz: above 0 and below to"},
        ProblemCase{"from 0", With([](LogSweepSettings& s) { s.fromHz = 0; }), 48000, "from 0 Hz"},
        ProblemCase{"level above 0", With([](LogSweepSettings& s) { s.levelDbfs = 0.5; }), 48000,
                    "level 0.5 dBFS: -100 ... 0"},
        ProblemCase{"level NaN", With([](LogSweepSettings& s) { s.levelDbfs = std::nan(""); }), 48000, "level"},
        ProblemCase{"three repeats", With([](LogSweepSettings& s) { s.repeats = 3; }), 48000,
                    "repeats 3: 1, 2, 4 or 8"},
        ProblemCase{"rate far too low", LogSweepSettings{20, 400, 1 << 14, -10, 1}, 500, "rate 500 Hz"},
        ProblemCase{"from too low for the length", With([](LogSweepSettings& s) {
                        // These frames last 0.17 s at 96000 Hz, less than one cycle of 5 Hz, so no
                        // whole-cycle start fits below `from`.
                        s.frames = 1 << 14;
                        s.fromHz = 5;
                    }),
                    96000, "from 5 Hz: a sweep of 16384 frames at 96000 Hz starts at"}));

TEST(LogSweepProblem, LowestFrom_IsTheFirstFromThatDesigns)
{
    for (const double rate : {44100.0, 96000.0}) {
        // The 20000 must equal the default `to`, which the settings below leave unchanged.
        const double lowest = LowestLogSweepFromHz(20000, 1 << 14, rate);
        LogSweepSettings s;
        s.frames = 1 << 14;
        s.fromHz = lowest;
        EXPECT_EQ(LogSweepProblem(s, rate), "") << rate;
        // Half a hertz lower must already be refused, which pins the limit from both sides.
        s.fromHz = lowest - 0.5;
        EXPECT_NE(LogSweepProblem(s, rate), "") << rate;
    }
}

} // namespace
