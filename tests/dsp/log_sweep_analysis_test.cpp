// The log-sweep analysis on recordings made here: the sweep through the
// loopback card's right path (its RC low-pass) with the card's delay and
// noise, so the level, phase and group delay it must read are known
// exactly; a memoryless polynomial for the harmonics; a reflection for the
// gate; and each fault that must be said instead of a result.
#include "dsp/logsweep/LogSweepAnalyser.h"

#include "LogSweepFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::size_t CableFrames = 240;

struct Worst {
    double value = 0;
    double atHz = 0;
    void Take(double v, double f)
    {
        if (std::abs(v) > std::abs(value)) {
            value = v;
            atHz = f;
        }
    }
};

struct RcErrors {
    Worst levelDb, phaseDeg, delayUs;
};

// The rows from twice `from` to 0.9 `to` against the RC; offsetDb is the
// gain before it (the master's without a reference).
RcErrors AgainstRc(const std::vector<LogSweepRow>& rows, const LogSweepSettings& s, const CardRc& rc,
                   double offsetDb)
{
    RcErrors e;
    for (const LogSweepRow& row : rows) {
        const double f = row.frequencyHz;
        if (f < 2 * s.fromHz || f > 0.9 * s.toHz)
            continue;
        e.levelDb.Take(row.levelDb - offsetDb - rc.LevelDb(f), f);
        e.phaseDeg.Take(WrapDegrees(row.phaseDeg - rc.PhaseDeg(f)), f);
        e.delayUs.Take(1000 * (row.groupDelayMs - rc.DelayMs(f)), f);
    }
    return e;
}

struct Card {
    std::vector<double> left;
    std::vector<double> right;
};

// What the loopback card records of played: the left input straight, the
// right through the RC, both the master's 12 dB down, CableFrames late,
// with the card's noise.
Card ThroughCard(const std::vector<double>& played, double rateHz, std::uint64_t seed = 7)
{
    Card card;
    card.left = DelayedBy(played, CableFrames, CardMasterGain);
    card.right = CardRc(rateHz).Filter(card.left);
    std::mt19937_64 random(seed);
    AddCardNoise(card.left, random);
    AddCardNoise(card.right, random);
    return card;
}

LogSweepRecording Recording(const Card& card, bool reference, std::optional<std::int64_t> latency = CableFrames)
{
    LogSweepRecording rec;
    if (reference)
        rec.reference = card.left;
    rec.measured = card.right;
    rec.latencyFrames = latency;
    return rec;
}

struct RcCase {
    double rateHz;
    bool reference;
};

class LogSweepRcTest : public testing::TestWithParam<RcCase> {};

// At 0 dBFS (-12 dBFS at the inputs) the card's -100 dBFS noise leaves
// about 0.005 dB, 0.03 degrees and 1 us at 18 kHz, where the RC is 33 dB
// down, once a gate of 1 ms before and 5 ms after time zero has taken the
// noise of the other 200 ms of the linear response away (the RC has
// decayed 30 time constants by then).
TEST_P(LogSweepRcTest, GatedResponse_IsTheRcsLevelPhaseAndGroupDelay)
{
    const RcCase c = GetParam();
    LogSweepSettings s;
    s.toHz = std::min(20000.0, 0.95 * c.rateHz / 2);
    s.levelDbfs = 0;
    LogSweepAnalyser analyser(s, c.rateHz);
    const LogSweepResult result = analyser.Analyse(Recording(ThroughCard(analyser.played(), c.rateHz), c.reference));
    ASSERT_EQ(result.measurement.fault, LogSweepFault::None) << result.measurement.faultText;
    EXPECT_EQ(result.measurement.latencyFrames, static_cast<std::int64_t>(CableFrames));
    EXPECT_EQ(result.measurement.latencyFound, c.reference);
    const LogSweepResponse r = analyser.Respond(result, LogSweepGate{true, 1.0, 5.0}, 0);
    const std::vector<LogSweepRow> rows = ResponseRows(r, s.fromHz, s.toHz);
    const RcErrors e = AgainstRc(rows, s, CardRc(c.rateHz), c.reference ? 0.0 : 20 * std::log10(CardMasterGain));
    EXPECT_LT(std::abs(e.levelDb.value), 0.02) << "at " << e.levelDb.atHz << " Hz";
    EXPECT_LT(std::abs(e.phaseDeg.value), 0.5) << "at " << e.phaseDeg.atHz << " Hz";
    EXPECT_LT(std::abs(e.delayUs.value), 2.0) << "at " << e.delayUs.atHz << " Hz";
}

// Over the whole linear response the group delay is read through windows
// of 20 periods (at least 1 ms) around the response's peak: at 0 dBFS, one
// sweep, within 2 us of the RC's from 40 Hz to 18 kHz (about 0.6 us of
// noise there; 1.7 us at -10 dBFS), and a response 3 ms later than the
// reference reads 3 ms more.
TEST_P(LogSweepRcTest, WholeResponse_GroupDelay_IsTheRcs_ThroughWindowsThatShortenWithFrequency)
{
    const RcCase c = GetParam();
    LogSweepSettings s;
    s.toHz = std::min(20000.0, 0.95 * c.rateHz / 2);
    s.levelDbfs = 0;
    LogSweepAnalyser analyser(s, c.rateHz);
    const auto later = static_cast<std::size_t>(std::lround(0.003 * c.rateHz));
    for (const std::size_t delay : {std::size_t{0}, later}) {
        Card card = ThroughCard(analyser.played(), c.rateHz);
        card.right = DelayedBy(card.right, delay);
        const LogSweepResult result = analyser.Analyse(Recording(card, c.reference));
        ASSERT_EQ(result.measurement.fault, LogSweepFault::None) << result.measurement.faultText;
        const CardRc rc(c.rateHz);
        Worst delayUs;
        for (const LogSweepRow& row : ResponseRows(analyser.Respond(result, {}, 0), 2 * s.fromHz, 0.9 * s.toHz))
            delayUs.Take(1000 * (row.groupDelayMs - rc.DelayMs(row.frequencyHz)) - 1e6 * delay / c.rateHz,
                         row.frequencyHz);
        EXPECT_LT(std::abs(delayUs.value), 2.0) << "at " << delayUs.atHz << " Hz, " << delay << " frames later";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, LogSweepRcTest,
                         testing::Values(RcCase{44100, true}, RcCase{48000, true}, RcCase{96000, true},
                                         RcCase{44100, false}, RcCase{48000, false}, RcCase{96000, false}));

double RmsLevelErrorDb(LogSweepAnalyser& analyser, const LogSweepResult& result, double lowHz, double highHz,
                       double rateHz)
{
    const LogSweepResponse r = analyser.Respond(result, {}, 0);
    const CardRc rc(rateHz);
    double sum = 0;
    int count = 0;
    for (const LogSweepRow& row : ResponseRows(r, lowHz, highHz)) {
        const double e = row.levelDb - rc.LevelDb(row.frequencyHz);
        sum += e * e;
        ++count;
    }
    return std::sqrt(sum / count);
}

// Ungated the whole linear response (about 240 ms) counts, and with it its
// noise: 0.02 dB rms at the top octave in one sweep at -10 dBFS; eight
// repeats averaged take 9 dB of it off.
TEST(LogSweepRepeats, Repeats_AreAveragedBeforeTheDeconvolution_AndLowerTheNoise)
{
    const double rate = 48000;
    double rms[2] = {};
    int i = 0;
    for (const int repeats : {1, 8}) {
        LogSweepSettings s;
        s.repeats = repeats;
        LogSweepAnalyser analyser(s, rate);
        const LogSweepResult result = analyser.Analyse(Recording(ThroughCard(analyser.played(), rate), true));
        ASSERT_EQ(result.measurement.fault, LogSweepFault::None) << result.measurement.faultText;
        rms[i++] = RmsLevelErrorDb(analyser, result, 9000, 18000, rate);
    }
    EXPECT_LT(rms[0], 0.05);
    EXPECT_NEAR(20 * std::log10(rms[0] / rms[1]), 9.0, 2.0) << rms[0] << " dB, " << rms[1] << " dB";
}

// A recording made elsewhere: it starts 0.7 s before the signal arrives and
// nobody says so; the reference's (or without one the measured input's)
// arrival is found, and the response is the same.
TEST(LogSweepLatency, Arrival_IsFound_WhenTheRecordingStartsEarly)
{
    const double rate = 44100;
    LogSweepSettings s;
    s.levelDbfs = 0;
    LogSweepAnalyser analyser(s, rate);
    const std::size_t early = 30870; // 0.7 s
    std::vector<double> played = analyser.played();
    played.insert(played.begin(), early, 0.0);
    const Card card = ThroughCard(played, rate);
    for (const bool reference : {true, false}) {
        LogSweepRecording rec = Recording(card, reference, std::nullopt);
        rec.searchFrames = static_cast<std::int64_t>(rate);
        const LogSweepResult result = analyser.Analyse(rec);
        ASSERT_EQ(result.measurement.fault, LogSweepFault::None) << result.measurement.faultText;
        EXPECT_TRUE(result.measurement.latencyFound);
        EXPECT_EQ(result.measurement.latencyFrames, static_cast<std::int64_t>(early + CableFrames)) << reference;
        const RcErrors e = AgainstRc(ResponseRows(analyser.Respond(result, {true, 1, 5}, 0), s.fromHz, s.toHz), s,
                                     CardRc(rate), reference ? 0.0 : 20 * std::log10(CardMasterGain));
        EXPECT_LT(std::abs(e.levelDb.value), 0.02) << "at " << e.levelDb.atHz << " Hz";
        EXPECT_LT(std::abs(e.phaseDeg.value), 0.5) << "at " << e.phaseDeg.atHz << " Hz";
    }
}

// y = a1 x + a2 x^2 + a3 x^3 on the right, the sweep straight on the left:
// for a sine of amplitude A the 2nd harmonic is a2 A^2 / 2, the 3rd
// a3 A^3 / 4 and the fundamental a1 A + 3 a3 A^3 / 4; x^2 and x^3 give no
// 4th or 5th.
TEST(LogSweepHarmonics, Harmonics_AreThePolynomials_AtTheFundamentalsFrequency)
{
    LogSweepSettings s;
    const double rate = 48000;
    LogSweepAnalyser analyser(s, rate);
    constexpr double a1 = 1.0, a2 = 0.02, a3 = 0.01;
    const std::vector<double> left = DelayedBy(analyser.played(), 100);
    std::vector<double> right(left.size());
    for (std::size_t n = 0; n < left.size(); ++n)
        right[n] = a1 * left[n] + a2 * left[n] * left[n] + a3 * left[n] * left[n] * left[n];
    LogSweepRecording rec;
    rec.reference = left;
    rec.measured = right;
    rec.latencyFrames = 100;
    const LogSweepResult result = analyser.Analyse(rec);
    ASSERT_EQ(result.measurement.fault, LogSweepFault::None) << result.measurement.faultText;
    const double A = analyser.design().amplitude;
    const double fundamental = a1 * A + 0.75 * a3 * A * A * A;
    const double h2 = 20 * std::log10(a2 * A * A / 2 / fundamental);
    const double h3 = 20 * std::log10(a3 * A * A * A / 4 / fundamental);
    const double thd = 10 * std::log10(std::pow(10.0, h2 / 10) + std::pow(10.0, h3 / 10));
    int checked = 0;
    for (const LogSweepRow& row : ResponseRows(analyser.Respond(result, {}, 0), s.fromHz, s.toHz)) {
        const double f = row.frequencyHz;
        for (int order = 2; order <= 5; ++order) {
            const bool fits = order * f <= s.toHz;
            EXPECT_EQ(std::isnan(row.harmonicDb[order - 2]), !fits) << "h" << order << " at " << f << " Hz";
        }
        EXPECT_EQ(std::isnan(row.thdDb), 2 * f > s.toHz) << f;
        // From 100 Hz the harmonics' cuts resolve their responses; above a
        // sixth of the rate the polynomial's 3rd harmonic, computed here on
        // the samples with no anti-aliasing filter before it, folds back
        // below half the rate, lands 0.65 rate constants ahead of the
        // linear response, beside the 2nd's, and adds its -72 dB to it.
        if (f < 100 || 3 * f > rate / 2)
            continue;
        if (2 * f <= s.toHz) {
            EXPECT_NEAR(row.harmonicDb[0], h2, 0.5) << f;
        }
        if (3 * f <= s.toHz) {
            EXPECT_NEAR(row.harmonicDb[1], h3, 0.5) << f;
            EXPECT_NEAR(row.thdDb, thd, 0.5) << f;
            ++checked;
        }
        for (int order = 4; order <= 5; ++order) {
            if (order * f <= s.toHz) {
                EXPECT_LT(row.harmonicDb[order - 2], h3 - 30) << "h" << order << " at " << f;
            }
        }
    }
    EXPECT_EQ(checked, 291); // 100 Hz ... to / 3, every 1/48 octave
}

// The card's recording at 48 kHz, 0 dBFS, with a copy of the right input
// 5 ms later at gain added to it (a reflection), analysed with the
// reference.
struct Reflected {
    LogSweepAnalyser analyser{[] {
                                  LogSweepSettings s;
                                  s.levelDbfs = 0;
                                  return s;
                              }(),
                              48000};
    LogSweepResult result;
    CardRc rc{48000};

    explicit Reflected(double gain)
    {
        Card card = ThroughCard(analyser.played(), 48000);
        const std::vector<double> reflection = DelayedBy(card.right, 240, gain);
        for (std::size_t n = 0; n < card.right.size(); ++n)
            card.right[n] += reflection[n];
        result = analyser.Analyse(Recording(card, true));
    }

    // Highest minus lowest level against the RC over the rows.
    double Spread(const LogSweepGate& gate, int smoothing, double lowHz, double highHz)
    {
        double low = 1e9, high = -1e9;
        for (const LogSweepRow& row : ResponseRows(analyser.Respond(result, gate, smoothing), lowHz, highHz)) {
            low = std::min(low, row.levelDb - rc.LevelDb(row.frequencyHz));
            high = std::max(high, row.levelDb - rc.LevelDb(row.frequencyHz));
        }
        return high - low;
    }
};

// A copy 5 ms later at half the level ripples by +3.5 / -6 dB; a gate to
// 4 ms after time zero takes the copy away wherever 4 ms resolve the
// response (from 500 Hz).
TEST(LogSweepGate, Gate_TakesAReflectionOff_WhereItsLengthResolves)
{
    Reflected r(0.5);
    ASSERT_EQ(r.result.measurement.fault, LogSweepFault::None) << r.result.measurement.faultText;
    EXPECT_GT(r.Spread({}, 0, 500, 18000), 6.0);
    Worst gated;
    for (const LogSweepRow& row : ResponseRows(r.analyser.Respond(r.result, {true, 1.0, 4.0}, 0), 500, 18000))
        gated.Take(row.levelDb - r.rc.LevelDb(row.frequencyHz), row.frequencyHz);
    EXPECT_LT(std::abs(gated.value), 0.1) << "at " << gated.atHz << " Hz";
}

// A weak copy (1 %) is a 200 Hz ripple of +-0.09 dB; a third of an octave
// holds 2 ... 5 of its periods from 2 kHz on.
TEST(LogSweepSmoothing, Smoothing_AveragesTheRippleAway_AndKeepsTheResponse)
{
    Reflected r(0.01);
    ASSERT_EQ(r.result.measurement.fault, LogSweepFault::None) << r.result.measurement.faultText;
    EXPECT_GT(r.Spread({}, 0, 2000, 8000), 0.15);
    EXPECT_LT(r.Spread({}, 3, 2000, 8000), 0.05);
}

struct FaultCase {
    std::string what;
    std::function<void(Card&, LogSweepRecording&, const LogSweepDesign&)> spoil;
    bool reference;
    LogSweepFault fault;
    std::string says;
};

class LogSweepFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(LogSweepFaultTest, Fault_IsSaid_AndNoResponseIsGiven)
{
    const FaultCase& c = GetParam();
    const double rate = 48000;
    LogSweepSettings s;
    s.frames = 1 << 15;
    LogSweepAnalyser analyser(s, rate);
    Card card = ThroughCard(analyser.played(), rate);
    LogSweepRecording rec;
    c.spoil(card, rec, analyser.design());
    if (c.reference)
        rec.reference = card.left;
    rec.measured = card.right;
    const LogSweepResult result = analyser.Analyse(rec);
    EXPECT_EQ(result.measurement.fault, c.fault) << result.measurement.faultText;
    EXPECT_NE(result.measurement.faultText.find(c.says), std::string::npos) << result.measurement.faultText;
    EXPECT_TRUE(result.measurement.impulse.empty());
    EXPECT_TRUE(analyser.Respond(result, {}, 0).levelDb.empty());
}

void Silence(std::vector<double>& x, double rms)
{
    std::mt19937_64 random(3);
    std::fill(x.begin(), x.end(), 0.0);
    AddCardNoise(x, random, rms);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LogSweepFaultTest,
    testing::Values(
        FaultCase{"one sample at full scale",
                  [](Card& c, LogSweepRecording& r, const LogSweepDesign&) {
                      c.right[20000] = 1.0;
                      r.latencyFrames = CableFrames;
                  },
                  true, LogSweepFault::Clipped, "the input clips: 1 samples at full scale"},
        FaultCase{"a clipped reference",
                  [](Card& c, LogSweepRecording& r, const LogSweepDesign&) {
                      c.left[20000] = -1.0;
                      c.left[20001] = -1.5;
                      r.latencyFrames = CableFrames;
                  },
                  true, LogSweepFault::Clipped, "2 samples"},
        // A 16-bit converter's full scale through a 32-bit plug device.
        FaultCase{"the largest 16-bit code widened",
                  [](Card& c, LogSweepRecording& r, const LogSweepDesign&) {
                      c.right[30000] = 32767.0 / 32768.0;
                      r.latencyFrames = CableFrames;
                  },
                  true, LogSweepFault::Clipped, "1 samples"},
        FaultCase{"codes at full scale the recorder counted",
                  [](Card&, LogSweepRecording& r, const LogSweepDesign&) {
                      r.overloads = 3;
                      r.latencyFrames = CableFrames;
                  },
                  false, LogSweepFault::Clipped, "3 samples"},
        FaultCase{"a silent reference",
                  [](Card& c, LogSweepRecording& r, const LogSweepDesign&) {
                      Silence(c.left, 1e-5);
                      r.latencyFrames = CableFrames;
                  },
                  true, LogSweepFault::NoReference, "no signal at the reference (left) input"},
        FaultCase{"a reference of digital silence found by search",
                  [](Card& c, LogSweepRecording& r, const LogSweepDesign&) {
                      Silence(c.left, 0.0);
                      r.searchFrames = 48000;
                  },
                  true, LogSweepFault::NoReference, "no signal at the reference"},
        FaultCase{"a reference of hum",
                  [](Card& c, LogSweepRecording& r, const LogSweepDesign&) {
                      for (std::size_t n = 0; n < c.left.size(); ++n)
                          c.left[n] = 0.01 * std::sin(2 * std::numbers::pi * 50 * n / 48000.0);
                      r.latencyFrames = CableFrames;
                  },
                  true, LogSweepFault::NoReference, "no signal at the reference"},
        FaultCase{"a silent measured input",
                  [](Card& c, LogSweepRecording& r, const LogSweepDesign&) {
                      Silence(c.right, 1e-5);
                      r.latencyFrames = CableFrames;
                  },
                  true, LogSweepFault::NoSignal, "no signal at the measured (right) input"},
        FaultCase{"a silent measured input without reference",
                  [](Card& c, LogSweepRecording& r, const LogSweepDesign&) {
                      Silence(c.right, 1e-5);
                      r.latencyFrames = CableFrames;
                  },
                  false, LogSweepFault::NoSignal, "no signal at the measured"},
        FaultCase{"a latency beyond the lead",
                  [](Card&, LogSweepRecording& r, const LogSweepDesign& d) { r.latencyFrames = d.leadFrames + 1; },
                  false, LogSweepFault::LatencyTooLarge,
                  "the latency of 9601 frames (200.021 ms) is larger than the leading silence of 9600 frames"},
        FaultCase{"a reference later than the lead",
                  [](Card& c, LogSweepRecording& r, const LogSweepDesign& d) {
                      c.left = DelayedBy(c.left, static_cast<std::size_t>(d.leadFrames));
                      c.right = DelayedBy(c.right, static_cast<std::size_t>(d.leadFrames));
                      r.latencyFrames = d.leadFrames;
                  },
                  true, LogSweepFault::LatencyTooLarge, "the reference arrives 9840 frames (205.000 ms) late"},
        FaultCase{"a recording that starts earlier than allowed",
                  [](Card& c, LogSweepRecording& r, const LogSweepDesign&) {
                      c.left.insert(c.left.begin(), 36000, 0.0);
                      c.right.insert(c.right.begin(), 36000, 0.0);
                      r.searchFrames = 24000;
                  },
                  true, LogSweepFault::LatencyTooLarge,
                  "the signal arrives 36240 frames (755.000 ms) after the recording starts, more than the 24000 "
                  "frames (500.000 ms) allowed"},
        FaultCase{"a recording cut short",
                  [](Card& c, LogSweepRecording& r, const LogSweepDesign& d) {
                      c.left.resize(static_cast<std::size_t>(d.totalFrames - d.leadFrames));
                      c.right.resize(c.left.size());
                      r.searchFrames = 48000;
                  },
                  true, LogSweepFault::TooShort, "the recording ends after 46464 frames; the signal needs 46704 from its start"}),
    [](const testing::TestParamInfo<FaultCase>& info) {
        std::string name;
        for (const char ch : info.param.what)
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

} // namespace
