// kalvox-cli logsweep on the loopback card (in this process, instant clock):
// the RC of its right path read against its exact response at three rates
// with and without the reference, the files it writes, the faults a run
// says instead of a result; and recordings made elsewhere (--write-sweep's
// signal through a polynomial, a reflection, silences) read back with
// --recording.
#include "cli/LogsweepCommand.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <QTimer>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "correction/CorrectionFile.h"
#include "dsp/logsweep/LogSweepSignal.h"
#include "platform/loopback/LoopbackCable.h"
#include "platform/wave/SpanBuffer.h"
#include "tests/dsp/LogSweepFixture.h"
#include "RunProgram.h"
#include "SpanRecording.h"
#include "TappedCommandTest.h"

namespace {

// One line of the command's output in two parallel vectors: texts keeps the digits as written so
// decimals can be counted, values holds the same fields parsed. Index 0 is the frequency in the
// tables read here.
struct Row {
    std::vector<double> values;     // fields as numbers (NaN for an empty one)
    std::vector<std::string> texts; // as written
};

// Splits so that a line with n separators gives n + 1 fields, empty ones included. An empty line
// gives no fields at all.
std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator))
        fields.push_back(field);
    // getline reports no field after a final separator, so the last empty one is added by hand.
    // "12000,,,,," has five commas: the loop yields five fields and this adds the sixth, which the
    // column count of the harmonics table relies on.
    if (!line.empty() && line.back() == separator)
        fields.emplace_back();
    return fields;
}

// The rows after the header (and after '*' lines), split at separator.
std::vector<Row> Rows(const std::string& text, char separator, std::string* header = nullptr)
{
    std::vector<Row> rows;
    std::istringstream lines(text);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        // rfind with position 0 can only match at the start of the line, so this is a "starts
        // with" test. It comes before the header check, so comment lines ahead of the header are
        // not taken for it.
        if (line.rfind('*', 0) == 0)
            continue;
        // Only comma-separated text has a header line to drop. With any other separator the first
        // line that is not a comment is already data.
        if (first && separator == ',') {
            first = false;
            if (header)
                *header = line;
            continue;
        }
        Row row;
        row.texts = Split(line, separator);
        // An empty field becomes NaN, so a test can tell "no value" from 0 with std::isnan. Text
        // that is not a number makes stod throw, which fails the test instead of passing as a
        // value.
        for (const std::string& t : row.texts)
            row.values.push_back(t.empty() ? std::nan("") : std::stod(t));
        rows.push_back(row);
    }
    return rows;
}

// Decimals of a number as written ("-3.0167" has 4).
int Decimals(const std::string& text)
{
    // For "-3.0167" the dot is at index 2 of 7 characters, so 7 - 2 - 1 = 4 decimals. A number
    // without a dot has 0.
    const std::size_t dot = text.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

// Reads a whole sound file as interleaved floats and fills info with its shape. A file that cannot
// be opened gives an empty vector, so callers check the size before they index.
std::vector<float> ReadFloats(const std::filesystem::path& path, SF_INFO& info)
{
    // libsndfile wants the format field zeroed before a file is opened for reading, and callers
    // pass an uninitialised SF_INFO.
    info = SF_INFO{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return {};
    // The buffer counts single samples, frames times channels, while sf_readf_float below counts
    // frames. Mixing the two up would read half a stereo file or overrun the buffer.
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

// Runs the command in this process against the fixture's tapped card and catches its exit code and
// both output streams. Files go to the fixture's directory.
class LogsweepCommandTest : public TappedCommandTest {
protected:
    // Takes the arguments as one string and cuts it at white space. There is no quoting, so a path
    // built with Path() must not contain spaces.
    CommandResult Logsweep(const std::string& arguments)
    {
        CommandArgs args;
        std::istringstream words(arguments);
        for (std::string word; words >> word;)
            args.push_back(word);
        return RunCaught([&](std::ostream& out, std::ostream& err) { return RunLogsweepCommand(args, out, err); });
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
};

// One run of the RC test. Without the reference, --no-reference is added and the expected level
// shifts by the card's master gain.
struct RcCase {
    int rateHz;
    bool reference;
};

class LogsweepRcTest : public LogsweepCommandTest, public testing::WithParamInterface<RcCase> {};

// The card's -100 dBFS noise on a sweep at 0 dBFS (-12 dBFS at the inputs),
// gated to 1 ms before and 5 ms after time zero: about 0.006 dB, 0.03
// degrees and 1 us where the RC is 33 dB down at 18 kHz.
TEST_P(LogsweepRcTest, Csv_IsTheRcsLevelPhaseAndGroupDelay_WithTheCablesLatency)
{
    const RcCase c = GetParam();
    const CommandResult r = Logsweep("--rate " + std::to_string(c.rateHz) + " --level 0 --gate 1,5" +
                                     (c.reference ? "" : " --no-reference"));
    ASSERT_EQ(r.code, 0) << r.err;
    std::string header;
    const std::vector<Row> rows = Rows(r.out, ',', &header);
    EXPECT_EQ(header, "frequency_hz,level_db,phase_deg,group_delay_ms");
    // The upper end the command should choose: 20000 Hz unless 0.95 of half the rate is lower. At
    // 44100 Hz that limit is 20947 Hz, so all three rates here end at 20000 Hz and give floor(48 *
    // log2(1000)) + 1 = 479 rows. The 1e-9 keeps an end that falls exactly on a grid point from
    // being rounded down.
    const double toHz = std::min(20000.0, std::floor(0.95 * c.rateHz / 2));
    // Every 1/48 octave from 20 Hz up to `to`.
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(std::floor(48 * std::log2(toHz / 20) + 1e-9)) + 1);
    const CardRc rc(c.rateHz);
    // The reference passes through the same master gain as the measured input, so it cancels
    // there. Without a reference the gain stays in the level and has to be taken off before
    // comparing with the RC.
    const double gainDb = c.reference ? 0.0 : 20 * std::log10(CardMasterGain);
    double worstLevel = 0, worstPhase = 0, worstDelayUs = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        ASSERT_EQ(row.texts.size(), 4u);
        EXPECT_EQ(Decimals(row.texts[0]), 3);
        EXPECT_EQ(Decimals(row.texts[1]), 4);
        EXPECT_EQ(Decimals(row.texts[2]), 2);
        EXPECT_EQ(Decimals(row.texts[3]), 4);
        const double f = row.values[0];
        // The grid is computed from the row index, not from the previous row, so no error adds up.
        // 0.0005 Hz is the rounding of the three decimals written.
        EXPECT_NEAR(f, 20 * std::exp2(i / 48.0), 0.0005);
        // Phase is wrapped to the half-open range above -180 up to and including 180 degrees, so
        // each angle has one spelling.
        EXPECT_GT(row.values[2], -180.0);
        EXPECT_LE(row.values[2], 180.0);
        // The format is checked on every row, but accuracy only from 40 Hz to 18000 Hz (0.9 of
        // 20000), away from the ends of the sweep.
        if (f < 40 || f > 0.9 * toHz)
            continue;
        worstLevel = std::max(worstLevel, std::abs(row.values[1] - gainDb - rc.LevelDb(f)));
        worstPhase = std::max(worstPhase, std::abs(row.values[2] - rc.PhaseDeg(f)));
        // The csv's 4 decimals of ms are 0.05 us steps.
        worstDelayUs = std::max(worstDelayUs, 1000 * std::abs(row.values[3] - rc.DelayMs(f)));
    }
    // The bounds lie above the noise worked out before the test, so they catch a wrong response
    // without failing on noise: 2 us against about 1 us, for example.
    EXPECT_LT(worstLevel, 0.02);
    EXPECT_LT(worstPhase, 0.5);
    EXPECT_LT(worstDelayUs, 2.0);
    // The latency is counted in frames and depends on the rate, so the expected value comes from
    // the loopback cable at this rate and is compared exactly with the number printed on the error
    // stream.
    const std::int64_t cable = LatencyFrames(static_cast<std::uint32_t>(c.rateHz));
    EXPECT_EQ(LatencyFramesIn(r.err), cable) << r.err;
    // The wording shows which path was taken: with the reference the delay is found in the
    // recording, without it the known delay is used and removed.
    EXPECT_NE(r.err.find(c.reference ? "found at the reference input" : "exact, removed"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("devices: wave-in device 0 (Kalvox Loopback In)"), std::string::npos) << r.err;
}

// Each rate runs once with and once without the reference, as the two take different paths to
// level and latency.
INSTANTIATE_TEST_SUITE_P(Rates, LogsweepRcTest,
                         testing::Values(RcCase{44100, true}, RcCase{48000, true}, RcCase{96000, true},
                                         RcCase{44100, false}, RcCase{48000, false}, RcCase{96000, false}));

// Without a gate: the whole linear response (about 240 ms) and its noise in
// level and phase (0.07 dB at 18 kHz at -10 dBFS), the group delay through
// windows that shorten with frequency (1.7 us there).
TEST_F(LogsweepCommandTest, Csv_WithoutGate_ReadsTheGroupDelayThroughItsWindows)
{
    // No options at all, so this also covers the defaults; the RC it is compared with is the one
    // at 48000 Hz.
    const CommandResult r = Logsweep("");
    ASSERT_EQ(r.code, 0) << r.err;
    const CardRc rc(48000);
    double worstLevel = 0, worstDelayUs = 0;
    for (const Row& row : Rows(r.out, ',')) {
        const double f = row.values[0];
        if (f < 40 || f > 18000)
            continue;
        worstLevel = std::max(worstLevel, std::abs(row.values[1] - rc.LevelDb(f)));
        worstDelayUs = std::max(worstDelayUs, 1000 * std::abs(row.values[3] - rc.DelayMs(f)));
    }
    // Five times the bound of the gated test, since without a gate the noise of the whole response
    // stays in the level. The group delay keeps the same 2 us bound because it goes through its
    // own windows.
    EXPECT_LT(worstLevel, 0.1);
    EXPECT_LT(worstDelayUs, 2.0);
}

TEST_F(LogsweepCommandTest, Frd_IsACorrectionFile_WithItsCommentLines)
{
    const CommandResult r = Logsweep("--format frd --output " + Path("out.frd") + " --gate 1,5 --smooth 6 --repeats 2");
    ASSERT_EQ(r.code, 0) << r.err;
    // With --output the result goes to the file alone and standard output stays empty.
    EXPECT_EQ(r.out, "");
    const std::string text = ReadAll(dir / "out.frd");
    EXPECT_EQ(text.rfind("* Kalvox logsweep 20", 0), 0u) << text.substr(0, 80);
    for (const std::string line :
         {"* input: Kalvox Loopback In, output: Kalvox Loopback Out\n", "* rate: 48000 Hz\n",
          "* sweep: 65536 frames, 20 ... 20000 Hz, level -10 dBFS, 2 repeats, reference: left input\n",
          "* gate: 1 ms before, 5 ms after time zero\n", "* smoothing: 1/6 octave\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Reads the text back with the correction parser, so the test fails if the comment lines or
    // the columns stop being valid input for it.
    const CorrectionReadResult curve = ParseCorrectionText(text);
    ASSERT_TRUE(std::holds_alternative<CorrectionCurve>(curve));
    const CorrectionCurve& c = std::get<CorrectionCurve>(curve);
    EXPECT_TRUE(c.hasPhase);
    ASSERT_EQ(c.points.size(), 479u);
    const CardRc rc(48000);
    // Point 239 is the middle of the 479, at 20 * 2^(239/48), about 631 Hz. The RC's level there
    // has to survive the gate, the smoothing and the averaging of two repeats.
    EXPECT_NEAR(c.points[239].levelDb, rc.LevelDb(c.points[239].frequencyHz), 0.02);
}

// The impulse response from 10 ms before time zero to the end of the tail
// (an eighth of the sweep): the RC's, which starts at time zero and has
// its DC gain of 1 as its sum.
TEST_F(LogsweepCommandTest, Ir_IsTheLinearResponse_From10MsBeforeTimeZero)
{
    const CommandResult r = Logsweep("--rate 44100 --level 0 --ir " + Path("ir.wav"));
    ASSERT_EQ(r.code, 0) << r.err;
    SF_INFO info;
    const std::vector<float> ir = ReadFloats(dir / "ir.wav", info);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // 441 frames are 10 ms at 44100 Hz and 65536 / 8 = 8192 is the tail, 8633 in all. Time zero is
    // therefore index 441, which the loop below relies on.
    ASSERT_EQ(ir.size(), 441u + 65536u / 8);
    const CardRc rc(44100);
    // Against the RC's own impulse response (b0, then b0 (1 - a1) (-a1)^(n-1)).
    double sum = 0;
    // The RC's second output sample. It is used first at index 442 and multiplied by -a1 after
    // each comparison, so the loop has to visit the samples in order.
    double h = rc.b0 * (1 - rc.a1);
    for (std::size_t n = 0; n < ir.size(); ++n) {
        sum += ir[n];
        if (n < 441) {
            // Before time zero a causal filter gives nothing, so only noise and the small ripple
            // of the band limit may remain.
            EXPECT_LT(std::abs(ir[n]), 0.002) << n;
        } else if (n == 441) {
            EXPECT_NEAR(ir[n], rc.b0, 0.002);
        } else if (n < 441 + 200) {
            // Only the first 200 samples from time zero are compared one by one. Later ones count
            // through the sum alone.
            EXPECT_NEAR(ir[n], h, 0.002) << n;
            h *= -rc.a1;
        }
    }
    // The sum of an impulse response is its gain at 0 Hz, which is 1 for this RC. It catches a
    // scale error or a slow offset that the 0.002 bound on each sample would let through.
    EXPECT_NEAR(sum, 1.0, 0.001);
}

// The card is linear: its harmonics read its noise; each field is empty
// where its harmonic would lie above `to`.
TEST_F(LogsweepCommandTest, Harmonics_OfALinearCard_AreAtItsNoise_AndEmptyAboveTo)
{
    const CommandResult r = Logsweep("--level 0 --harmonics " + Path("h.csv"));
    ASSERT_EQ(r.code, 0) << r.err;
    std::string header;
    const std::vector<Row> rows = Rows(ReadAll(dir / "h.csv"), ',', &header);
    EXPECT_EQ(header, "frequency_hz,h2_db,h3_db,h4_db,h5_db,thd_db");
    ASSERT_EQ(rows.size(), 479u);
    for (const Row& row : rows) {
        ASSERT_EQ(row.texts.size(), 6u) << row.texts[0];
        const double f = row.values[0];
        for (int order = 2; order <= 5; ++order) {
            // Column 0 is the frequency and the 2nd harmonic is column 1, so order n is found at n
            // - 1.
            const double h = row.values[static_cast<std::size_t>(order - 1)];
            // Holds both ways: a field must be empty above the limit and filled below it. Near 8
            // kHz the 2nd harmonic at 16 kHz has a value, while the 3rd at 24 kHz is empty.
            EXPECT_EQ(std::isnan(h), order * f > 20000) << order << " at " << f;
            // The card's noise in a harmonic's cut against a fundamental
            // the RC has lowered: about -65 dB at 8 kHz.
            if (!std::isnan(h) && f >= 100) {
                EXPECT_LT(h, -60.0) << order << " at " << f;
            }
        }
        // The total needs at least the 2nd harmonic, so it becomes empty together with that
        // column, above 10 kHz.
        EXPECT_EQ(std::isnan(row.values[5]), 2 * f > 20000) << f;
    }
}

// One way a run on the card can fail: what becomes the test's name, and says is a part of the
// expected message.
struct FaultCase {
    std::string what;
    std::string arguments;
    // Called once before the command starts. A fault that must strike during the run is hung on
    // the card's onSpan here instead of being applied at once.
    std::function<void(TapCard&)> spoil;
    std::string says;
};

class LogsweepFaultTest : public LogsweepCommandTest, public testing::WithParamInterface<FaultCase> {};

// Every case also asks for an impulse response file, so the test can show that a failed run leaves
// neither text nor a file behind.
TEST_P(LogsweepFaultTest, Fault_Exits2_WithOneLine_AndNoResult)
{
    const FaultCase& c = GetParam();
    c.spoil(*tap);
    const CommandResult r = Logsweep(c.arguments + " --ir " + Path("ir.wav"));
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    // Exactly one newline: a failed run prints its fault and not the devices or latency lines of a
    // good one.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("kalvox-cli logsweep: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "ir.wav"));
}

// The latency cases set 0.25 s, which is 12000 frames at 48000 Hz and more than the 9600 frames of
// silence before the sweep. They run with and without the reference because the latency is learned
// differently in each.
INSTANTIATE_TEST_SUITE_P(
    Faults, LogsweepFaultTest,
    testing::Values(
        // The master turned up: a 0 dBFS sweep reaches full scale.
        FaultCase{"clipped", "--level 0",
                  [](TapCard& tap) {
                      // The capture refers to the card itself, not to the lambda's parameter, so
                      // it stays valid after spoil has returned. The volume value sets both 16-bit
                      // halves to their maximum.
                      tap.onSpan = [&tap](const std::shared_ptr<SpanBuffer>&) {
                          tap.Card().auxSetVolume(LoopbackCard::AuxMaster, 0xFFFFFFFF);
                      };
                  },
                  "wave-in device 0 (Kalvox Loopback In): the input clips:"},
        FaultCase{"latency", "--no-reference", [](TapCard& tap) { tap.Card().setLatency(0.25); },
                  "the latency of 12000 frames (250.000 ms) is larger than the leading silence of 9600 frames"},
        FaultCase{"latency found at the reference", "", [](TapCard& tap) { tap.Card().setLatency(0.25); },
                  "larger than the leading silence"},
        FaultCase{"gap", "",
                  [](TapCard& tap) {
                      // Once the card runs the span: an overrun of its input.
                      tap.onSpan = [](const std::shared_ptr<SpanBuffer>& buffer) {
                          // A zero timer runs on the next turn of the event loop, after onSpan has
                          // returned. The buffer is captured by value, so the shared pointer keeps
                          // it alive until then.
                          QTimer::singleShot(0, [buffer] { buffer->lose(123, SpanLoss::Input); });
                      };
                  },
                  "the recording failed: 123 frames lost at input frame "},
        FaultCase{"silent inputs", "",
                  [](TapCard& tap) {
                      // With the line volume at 0 both inputs fall silent. The reference is the
                      // one named in the message, as nothing can be located without it.
                      tap.onSpan = [&tap](const std::shared_ptr<SpanBuffer>&) {
                          tap.Card().auxSetVolume(LoopbackCard::AuxLine, 0);
                      };
                  },
                  "no signal at the reference (left) input"},
        FaultCase{"silent input without reference", "--no-reference",
                  [](TapCard& tap) {
                      // The same silence without a reference must be reported for the measured
                      // input, the only one in use.
                      tap.onSpan = [&tap](const std::shared_ptr<SpanBuffer>&) {
                          tap.Card().auxSetVolume(LoopbackCard::AuxLine, 0);
                      };
                  },
                  "no signal at the measured (right) input"}),
    [](const testing::TestParamInfo<FaultCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "silent
        // inputs" becomes "silent_inputs". Two texts that differ only in punctuation would get the
        // same name, which is not allowed.
        std::string name;
        for (const char ch : info.param.what)
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// Arguments the command must turn down; says is the whole message after the command's prefix, not
// a part of it.
struct RefusedCase {
    std::string arguments;
    std::string says;
};

class LogsweepRefusedTest : public LogsweepCommandTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(LogsweepRefusedTest, BadArguments_Exit2_WithOneLine)
{
    const RefusedCase& c = GetParam();
    const CommandResult r = Logsweep(c.arguments);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    // Compared as a whole, unlike the card faults, so a change of wording in the command has to be
    // repeated in the table below.
    EXPECT_EQ(r.err, "kalvox-cli logsweep: " + c.says + "\n");
}

// The prefix tells which check speaks. 8192 is outside the option's range and gives "bad
// --length", while 65535 is inside it but no power of two and gives "bad sweep". The limits for
// --to are 0.95 of half the rate: 0.95 * 24000 = 22800 Hz and 0.95 * 16000 = 15200 Hz.
INSTANTIATE_TEST_SUITE_P(
    Arguments, LogsweepRefusedTest,
    testing::Values(
        RefusedCase{"--length 65535", "bad sweep: length 65535: a power of two from 16384 to 1048576"},
        RefusedCase{"--length 8192", "bad --length '8192': a whole number from 16384 to 1048576"},
        RefusedCase{"--repeats 3", "bad --repeats '3': use 1, 2, 4 or 8"},
        RefusedCase{"--smooth 5", "bad --smooth '5': use 1, 3, 6, 12, 24 or 48"},
        RefusedCase{"--gate 5", "bad --gate '5': MS_BEFORE,MS_AFTER"},
        RefusedCase{"--gate 1,0", "bad --gate '0': a number from 0.1 to 1000"},
        RefusedCase{"--level 1", "bad --level '1': a number from -100 to 0"},
        RefusedCase{"--to 23000",
                    "bad sweep: to 23000 Hz: above 0 and at most 22800 Hz (0.95 of half the rate)"},
        RefusedCase{"--rate 32000 --to 16000",
                    "bad sweep: to 16000 Hz: above 0 and at most 15200 Hz (0.95 of half the rate)"},
        RefusedCase{"--from 500 --to 400", "bad sweep: from 500 Hz: above 0 and below to (400 Hz)"},
        RefusedCase{"--length 16384 --rate 96000",
                    "bad sweep: from 20 Hz: a sweep of 16384 frames at 96000 Hz starts at 38.12 Hz or above"},
        RefusedCase{"--format wav", "bad --format 'wav': use csv or frd"},
        RefusedCase{"--write-sweep a.wav --recording b.wav",
                    "--write-sweep writes the signal, --recording analyses one: not both"},
        RefusedCase{"--no-reference=1", "option --no-reference takes no value"},
        RefusedCase{"--frames 5", "unknown option '--frames'"}));

TEST_F(LogsweepCommandTest, DefaultTo_IsLoweredToItsLimit_AtALowRate)
{
    // At 32000 Hz the usual 20000 Hz end is impossible. Given as an option, too high an end is
    // refused, but the default is lowered without a fault.
    const CommandResult r = Logsweep("--rate 32000 --length 32768");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<Row> rows = Rows(r.out, ',');
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(rows.back().values[0], 15200.0);
    // The last row lies less than one 1/48 octave step below the limit, above about 14982 Hz, so
    // the end was lowered to the limit and no further.
    EXPECT_GT(rows.back().values[0], 15200.0 * std::exp2(-1.0 / 48));
}

TEST_F(LogsweepCommandTest, Help_PrintsTheUsage)
{
    const CommandResult r = Logsweep("--help");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, LogsweepUsage);
}

} // namespace

namespace {

// Recordings made elsewhere, built here from --write-sweep's signal.
class LogsweepRecordingTest : public LogsweepCommandTest {
protected:
    // The signal as written: one channel of it (both are the same).
    std::vector<double> WrittenSignal(const std::string& options)
    {
        const CommandResult r = Logsweep(options + " --write-sweep " + Path("sweep.wav"));
        // An EXPECT and not an ASSERT, since GoogleTest's ASSERT macros can only be used in
        // functions that return void. After a failure the result may be empty.
        EXPECT_EQ(r.code, 0) << r.err;
        SF_INFO info;
        const std::vector<float> stereo = ReadFloats(dir / "sweep.wav", info);
        std::vector<double> x;
        // The samples are interleaved, so steps of two pick the left channel.
        for (std::size_t i = 0; i + 1 < stereo.size(); i += 2)
            x.push_back(stereo[i]);
        return x;
    }

    // Interleaves the two channels and writes them as floats. right must be at least as long as
    // left, whose length sets the number of frames.
    std::string WriteStereo(const std::string& name, const std::vector<double>& left, const std::vector<double>& right,
                            int rateHz = 48000)
    {
        std::vector<float> samples;
        for (std::size_t n = 0; n < left.size(); ++n) {
            samples.push_back(static_cast<float>(left[n]));
            samples.push_back(static_cast<float>(right[n]));
        }
        return WriteFloats(name, samples, 2, rateHz);
    }
};

TEST_F(LogsweepRecordingTest, WriteSweep_IsTheStereoSignalAsPlayed_SilencesIncluded)
{
    const CommandResult r = Logsweep("--length 32768 --repeats 2 --level -6 --write-sweep " + Path("s.wav"));
    ASSERT_EQ(r.code, 0) << r.err;
    LogSweepSettings s;
    s.frames = 32768;
    s.repeats = 2;
    s.levelDbfs = -6;
    // Designs the same sweep directly. The settings left alone must have the same defaults as the
    // command's options, or the two signals would differ.
    const std::vector<double> played = LogSweepPlayed(DesignLogSweep(s, 48000));
    EXPECT_EQ(r.out, Path("s.wav") + ": " + std::to_string(played.size()) + " frames at 48000 Hz, stereo, 32-bit float\n");
    EXPECT_EQ(r.err, "");
    SF_INFO info;
    const std::vector<float> file = ReadFloats(dir / "s.wav", info);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 48000);
    ASSERT_EQ(file.size(), 2 * played.size());
    for (std::size_t n = 0; n < played.size(); ++n) {
        // Exact equality is meant: the file holds 32-bit floats, so the only rounding is the same
        // cast as here.
        ASSERT_EQ(file[2 * n], static_cast<float>(played[n])) << n;
        ASSERT_EQ(file[2 * n + 1], static_cast<float>(played[n])) << n;
    }
}

// y = x + 0.02 x^2 + 0.01 x^3 on the right, 0.5 s of silence before it all
// (a recorder started early): at -10 dBFS the 2nd harmonic is -50.0 dB and
// the 3rd -72.0 dB against the fundamental.
TEST_F(LogsweepRecordingTest, Recording_ReadsAPolynomialsHarmonics_AndWhereTheSignalArrives)
{
    const std::vector<double> signal = WrittenSignal("");
    ASSERT_FALSE(signal.empty());
    // 24000 frames are 0.5 s at 48000 Hz and come back as the latency. The signal's own leading
    // silence is not counted in it.
    constexpr std::size_t Early = 24000;
    std::vector<double> left(Early, 0.0);
    left.insert(left.end(), signal.begin(), signal.end());
    std::vector<double> right(left.size());
    // Only the right channel is distorted; the left stays the undistorted reference.
    for (std::size_t n = 0; n < left.size(); ++n)
        right[n] = left[n] + 0.02 * left[n] * left[n] + 0.01 * left[n] * left[n] * left[n];
    WriteStereo("rec.wav", left, right);
    const CommandResult r = Logsweep("--recording " + Path("rec.wav") + " --harmonics " + Path("h.csv"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "kalvox-cli logsweep: latency: 24000 frames (500.000 ms), found at the reference input\n");
    // With x = a sin, the square gives a^2 / 2 at the 2nd harmonic; the cube gives a^3 / 4 at the
    // 3rd and adds 3/4 a^3 to the fundamental. For a = 0.3162 the fundamental is 0.31647 and the
    // 2nd harmonic 0.02 * 0.1 / 2 = 0.001, a ratio of -50.0 dB.
    const double a = std::pow(10.0, -0.5);
    const double fundamental = a + 0.75 * 0.01 * a * a * a;
    const double h2 = 20 * std::log10(0.02 * a * a / 2 / fundamental);
    const double h3 = 20 * std::log10(0.01 * a * a * a / 4 / fundamental);
    // The harmonics add as powers. A cubic polynomial makes none above the 3rd, so two terms are
    // enough.
    const double thd = 10 * std::log10(std::pow(10.0, h2 / 10) + std::pow(10.0, h3 / 10));
    int checked = 0;
    for (const Row& row : Rows(ReadAll(dir / "h.csv"), ',')) {
        const double f = row.values[0];
        // Above a sixth of the rate the 3rd harmonic, made here without an
        // anti-aliasing filter, folds back beside the 2nd.
        if (f < 100 || 3 * f > 24000)
            continue;
        EXPECT_NEAR(row.values[1], h2, 0.5) << f;
        // Above 6667 Hz the 3rd harmonic passes 20000 Hz and has no value. From there to 8000 Hz
        // only the 2nd is checked.
        if (3 * f <= 20000) {
            EXPECT_NEAR(row.values[2], h3, 0.5) << f;
            EXPECT_NEAR(row.values[5], thd, 0.5) << f;
        }
        ++checked;
    }
    // Guards against a loop that checked next to nothing. 100 Hz to 8000 Hz holds 303 grid points.
    EXPECT_GT(checked, 300);
}

// The RC plus a copy of it 5 ms later at half its level (-6 dBFS, so the
// sum does not clip): gated to 4 ms after time zero it reads flat within
// 0.1 dB where 4 ms resolve it.
TEST_F(LogsweepRecordingTest, Recording_GatedTo4Ms_ReadsTheRcWithoutItsReflection)
{
    const std::vector<double> signal = WrittenSignal("--level -6");
    const CardRc rc(48000);
    std::vector<double> right = rc.Filter(signal);
    // 240 frames are 5 ms at 48000 Hz, so the copy arrives 1 ms after the 4 ms gate has closed.
    const std::vector<double> copy = DelayedBy(right, 240, 0.5);
    for (std::size_t n = 0; n < right.size(); ++n)
        right[n] += copy[n];
    WriteStereo("rec.wav", signal, right);
    // The largest departure from the plain RC for one gate option, which must begin with a space
    // as it is appended to the file name. It starts at 500 Hz, where two periods fit into 4 ms.
    const auto spread = [&](const std::string& gate) {
        const CommandResult r = Logsweep("--level -6 --recording " + Path("rec.wav") + gate);
        EXPECT_EQ(r.code, 0) << r.err;
        double worst = 0;
        for (const Row& row : Rows(r.out, ',')) {
            if (row.values[0] >= 500 && row.values[0] <= 18000)
                worst = std::max(worst, std::abs(row.values[1] - rc.LevelDb(row.values[0])));
        }
        return worst;
    };
    // Shows that the reflection really is in the recording. A copy at half level moves the sum
    // between 20 log10(1.5) = +3.5 dB and 20 log10(0.5) = -6.0 dB, so the gated result below is
    // the gate's doing.
    EXPECT_GT(spread(""), 3.0);
    EXPECT_LT(spread(" --gate 1,4"), 0.1);
}

TEST_F(LogsweepRecordingTest, Recording_WithoutReference_IsTheRightAlone_MonoToo)
{
    const std::vector<double> signal = WrittenSignal("--level 0");
    const CardRc rc(48000);
    // 100 frames at 48000 Hz are the 2.083 ms expected in the message. With no reference in the
    // file, the delay has to be found in the measured channel itself.
    const std::vector<double> right = rc.Filter(DelayedBy(signal, 100));
    const std::vector<float> mono(right.begin(), right.end());
    WriteFloats("mono.wav", mono, 1, 48000);
    const CommandResult r = Logsweep("--level 0 --no-reference --gate 1,5 --recording " + Path("mono.wav"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "kalvox-cli logsweep: latency: 100 frames (2.083 ms), found at the measured input, removed\n");
    double worst = 0;
    for (const Row& row : Rows(r.out, ',')) {
        if (row.values[0] >= 40 && row.values[0] <= 18000)
            worst = std::max(worst, std::abs(row.values[1] - rc.LevelDb(row.values[0])));
    }
    EXPECT_LT(worst, 0.02);
}

// Declared ahead because the two types need each other: the parameter's function takes the
// fixture, and the fixture is built on the parameter type.
class LogsweepRecordingFaultTest;

struct RecordingFault {
    std::string what;
    // Writes the file from the signal; its path.
    std::function<std::string(LogsweepRecordingFaultTest&, const std::vector<double>&)> make;
    std::string options;
    std::string says;
};

// The makers in the table are lambdas outside the class, so the helpers they call are made public
// here.
class LogsweepRecordingFaultTest : public LogsweepRecordingTest,
                                   public testing::WithParamInterface<RecordingFault> {
public:
    using LogsweepRecordingTest::Write;
    using LogsweepRecordingTest::WriteBytes;
    using LogsweepRecordingTest::WriteFloats;
    using LogsweepRecordingTest::WriteStereo;
    using LogsweepRecordingTest::Path;
};

TEST_P(LogsweepRecordingFaultTest, UnusableRecording_Exits2_WithOneLine)
{
    const RecordingFault& c = GetParam();
    // The length is given both here and when reading, so that the analysis expects the sweep that
    // was written.
    const std::vector<double> signal = WrittenSignal("--length 32768");
    const std::string path = c.make(*this, signal);
    // The options follow the path directly, so any that are not empty must begin with a space.
    const CommandResult r = Logsweep("--length 32768 --recording " + path + c.options);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
}

// A silent input as a card would record it, with noise instead of zeros, so the command has to
// tell noise from a sweep. The fixed seed gives the same noise in every run.
std::vector<double> Quiet(std::size_t frames)
{
    std::vector<double> x(frames, 0.0);
    std::mt19937_64 random(5);
    AddCardNoise(x, random);
    return x;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LogsweepRecordingFaultTest,
    testing::Values(
        RecordingFault{"silent reference",
                       [](LogsweepRecordingFaultTest& t, const std::vector<double>& x) {
                           // The left channel is the reference and the right the measured input,
                           // so swapping the two arguments gives the next case.
                           return t.WriteStereo("r.wav", Quiet(x.size()), x);
                       },
                       "", "no signal at the reference (left) input"},
        RecordingFault{"silent measured input",
                       [](LogsweepRecordingFaultTest& t, const std::vector<double>& x) {
                           return t.WriteStereo("r.wav", x, Quiet(x.size()));
                       },
                       "", "no signal at the measured (right) input"},
        // 16-bit codes of the sweep at 4 times its level: its peaks sit at
        // the full-scale codes.
        RecordingFault{"clipped 16-bit file",
                       [](LogsweepRecordingFaultTest& t, const std::vector<double>& x) {
                           std::vector<std::int32_t> codes;
                           for (const double v : x) {
                               // At the default -10 dBFS the peaks are 0.316, four times that is
                               // 1.26, or about 41400 as a code, which is cut to 32767. The clamp
                               // makes the flat tops and keeps the value within 16 bits.
                               const auto code = static_cast<std::int32_t>(
                                   std::clamp(std::lround(4 * v * 32768), -32768L, 32767L));
                               // The left channel keeps its own level and does not clip, so the
                               // fault comes from the measured input alone.
                               codes.push_back(std::lround(v * 32767));
                               codes.push_back(code);
                           }
                           return t.Write("r.wav", SoundFileShape{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000}, codes);
                       },
                       "", "the input clips: "},
        RecordingFault{"started more than a second early",
                       [](LogsweepRecordingFaultTest& t, const std::vector<double>& x) {
                           // 57600 frames are 1.2 s at 48000 Hz, past the 48000 allowed. Both
                           // channels are late by the same amount, as when a recorder is started
                           // too early.
                           std::vector<double> late(57600, 0.0);
                           late.insert(late.end(), x.begin(), x.end());
                           return t.WriteStereo("r.wav", late, late);
                       },
                       "", "the signal arrives 57600 frames (1200.000 ms) after the recording starts, more than the "
                           "48000 frames (1000.000 ms) allowed"},
        RecordingFault{"mono with a reference",
                       [](LogsweepRecordingFaultTest& t, const std::vector<double>& x) {
                           // Mono is accepted only with --no-reference, which this case leaves
                           // out.
                           return t.WriteFloats("m.wav", std::vector<float>(x.begin(), x.end()), 1, 48000);
                       },
                       "", "has 1 channels: a recording is stereo"},
        RecordingFault{"another rate",
                       [](LogsweepRecordingFaultTest& t, const std::vector<double>& x) {
                           // The samples are unchanged and only the rate stated in the file
                           // differs, so the refusal rests on the file's header.
                           return t.WriteStereo("r.wav", x, x, 44100);
                       },
                       "", "is at 44100 Hz, the sweep at 48000 Hz: give --rate 44100"},
        RecordingFault{"cut short",
                       [](LogsweepRecordingFaultTest& t, const std::vector<double>& x) {
                           // Keeps the first half of the signal, so the sweep starts but the
                           // recording ends before the signal does.
                           const std::vector<double> part(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(x.size() / 2));
                           return t.WriteStereo("r.wav", part, part);
                       },
                       "", "the recording ends after"},
        RecordingFault{"no sound file",
                       [](LogsweepRecordingFaultTest& t, const std::vector<double>&) {
                           // Starts like a WAV file but has no valid header behind it, so opening
                           // it must fail although the file exists.
                           return t.WriteBytes("r.wav", "RIFF? not really");
                       },
                       "", "cannot read '"},
        RecordingFault{"missing", [](LogsweepRecordingFaultTest& t, const std::vector<double>&) {
                           // Writes nothing and returns a path with no file behind it.
                           return t.Path("none.wav");
                       },
                       "", "cannot read '"}),
    [](const testing::TestParamInfo<RecordingFault>& info) {
        std::string name;
        for (const char ch : info.param.what)
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

} // namespace
