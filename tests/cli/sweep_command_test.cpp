// kalvox-cli sweep. In the process on the loopback card with its instant
// clock (behind the analyser tests' tap, so a test can fail a device), each
// line checked against the card's right path, an RC low-pass whose H(f) is
// known exactly; and as a program, for the refused arguments and a real-time
// run.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <regex>
#include <sstream>
#include <streambuf>
#include <string>
#include <variant>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/SweepCommand.h"
#include "correction/CorrectionFile.h"
#include "platform/Profile.h"
#include "platform/wave/WaveServices.h"
#include "sound/Capture.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sweep/SweepSteps.h"
#include "tests/analyser/TapCard.h"
#include "RcLowPassResponse.h"
#include "RunProgram.h"
#include "TappedCommandTest.h"
#include "sound_file_fixture.h"

namespace {

// What a sweep on the loopback card ends with on stderr.
const std::string LoopbackDevicesLine =
    "kalvox-cli sweep: devices: wave-in device 0 (Kalvox Loopback In), wave-out device 0 (Kalvox Loopback Out)\n";

struct Line {
    int frequencyHz = 0;
    double a = 0; // level (reference), right level (stereo), magnitude (frd)
    double b = 0; // phase, left level, phase
};

struct Table {
    std::vector<std::string> comments; // frd '*' lines
    std::string header;                // csv
    std::vector<Line> lines;
    std::vector<std::string> texts;    // the lines as written
};

// Splits the output and checks every line's shape: integer frequency, two
// or three fields, four decimals.
Table ParseCsv(const std::string& text, int fields)
{
    Table table;
    std::istringstream lines(text);
    std::getline(lines, table.header);
    const std::regex pattern(fields == 2 ? R"((\d+),(-?\d+\.\d{4}))" : R"((\d+),(-?\d+\.\d{4}),(-?\d+\.\d{4}))");
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, pattern)) {
            ADD_FAILURE() << "malformed line " << table.lines.size() << ": '" << line << "'";
            break;
        }
        table.lines.push_back({std::stoi(m[1]), std::stod(m[2]), fields == 3 ? std::stod(m[3]) : 0.0});
        table.texts.push_back(line);
    }
    return table;
}

// frd points: a whole frequency, then two numbers in the correction files'
// shortest exact form.
Table ParseFrd(const std::string& text)
{
    Table table;
    std::istringstream lines(text);
    const std::regex pattern(R"((\d+) (-?\d+(?:\.\d+)?(?:e[-+]?\d+)?) (-?\d+(?:\.\d+)?(?:e[-+]?\d+)?))");
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind('*', 0) == 0) {
            EXPECT_TRUE(table.lines.empty()) << "comment after the points: " << line;
            table.comments.push_back(line);
            continue;
        }
        std::smatch m;
        if (!std::regex_match(line, m, pattern)) {
            ADD_FAILURE() << "malformed line " << table.lines.size() << ": '" << line << "'";
            break;
        }
        table.lines.push_back({std::stoi(m[1]), std::stod(m[2]), std::stod(m[3])});
        table.texts.push_back(line);
    }
    return table;
}

std::vector<int> Frequencies(const Table& table)
{
    std::vector<int> frequencies;
    for (const Line& line : table.lines)
        frequencies.push_back(line.frequencyHz);
    return frequencies;
}

std::vector<int> StepFrequencies(bool linear, int fromHz, int toHz, int steps)
{
    std::vector<int> frequencies;
    for (int i = 0; i <= steps; ++i)
        frequencies.push_back(SweepStepFrequency(linear, fromHz, toHz, steps, i));
    return frequencies;
}

using Result = CommandResult;

// The sweep in this process on a fresh tapped loopback card, instant clock,
// with a private program directory (no settings file unless a test writes
// one).
class SweepCommandTest : public TappedCommandTest {
protected:
    // The loopback card's key stem in section "SDSOUND".
    void Setting(const std::string& key, const std::string& value)
    {
        ASSERT_TRUE(WritePrivateProfileString("SDSOUND", key, value, SettingsFile()));
    }

    // 16 bits both ways, as the page's tests run: a fresh machine's 8-bit
    // output would add its quantisation to the strongly damped high steps.
    void SixteenBits()
    {
        Setting("Kalvox_Loopback_Indb", "16");
        Setting("Kalvox_Loopback_Outdb", "16");
    }

    Result Sweep(const CommandArgs& args, bool progress = false)
    {
        return RunCaught(
            [&](std::ostream& out, std::ostream& err) { return RunSweepCommand(args, out, err, progress); });
    }

    // The right input hears signal(w) in each step's block, w the phase of
    // the step's frequency at each frame; blocks beyond the steps keep the
    // last one.
    void RightInputPerStep(const std::vector<int>& steps,
                           std::function<double(double w, double f, double rateHz)> signal)
    {
        auto block = std::make_shared<std::size_t>(0);
        tap->onBlock = [block, steps, signal](WAVEHDR& header, const PCMWAVEFORMAT& format) {
            const double f = steps.at(std::min(*block, steps.size() - 1));
            ++*block;
            auto* samples = reinterpret_cast<std::int16_t*>(header.lpData);
            const std::size_t frames = header.dwBytesRecorded / 4;
            for (std::size_t n = 0; n < frames; ++n) {
                const double w = 2 * std::numbers::pi * f * static_cast<double>(n) / format.nSamplesPerSec;
                const double x = signal(w, f, format.nSamplesPerSec);
                samples[2 * n + 1] = static_cast<std::int16_t>(std::lround(x * 32767));
            }
        };
    }
};

// Level: two tone components over the same whole half periods of the same tone;
// what is left is the card's quantisation and its -100 dBFS noise on a
// -22 dBFS tone (0.05 dB). Phase: the correlation of the band-passed
// channels, within 2 degrees up to 15 kHz.
TEST_F(SweepCommandTest, Csv_ReferenceMode_LevelAndPhaseFollowTheRcLowPass)
{
    struct Case {
        CommandArgs args;
        double rateHz;
    };
    const Case cases[] = {
        {{"--phase"}, 44100},
        {{"--phase", "--rate", "48000"}, 48000},
    };
    SixteenBits();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        FreshCard();
        const Result r = Sweep(c.args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, LoopbackDevicesLine);
        const Table table = ParseCsv(r.out, 3);
        EXPECT_EQ(table.header, "frequency_hz,level_db,phase_deg");
        EXPECT_EQ(Frequencies(table), StepFrequencies(false, 20, 20000, 50));
        for (const Line& line : table.lines) {
            if (line.frequencyHz < 100)
                continue;
            EXPECT_NEAR(line.a, LowPassGainDb(line.frequencyHz, c.rateHz), 0.05) << line.frequencyHz << " Hz";
            if (line.frequencyHz <= 15000) {
                EXPECT_NEAR(line.b, LowPassPhaseDeg(line.frequencyHz, c.rateHz), 2.0) << line.frequencyHz << " Hz";
            }
        }
    }
}

TEST_F(SweepCommandTest, Csv_WithoutPhase_HasTheLevelAlone_OnTheLinearSteps)
{
    SixteenBits();
    const Result r = Sweep({"--lin", "--from", "10", "--to", "20000", "--steps", "2"});
    ASSERT_EQ(r.code, 0) << r.err;
    const Table table = ParseCsv(r.out, 2);
    EXPECT_EQ(table.header, "frequency_hz,level_db");
    EXPECT_EQ(Frequencies(table), (std::vector<int>{10, 10005, 20000}));
    ASSERT_EQ(table.lines.size(), 3u);
    EXPECT_NEAR(table.lines[1].a, LowPassGainDb(10005, 44100), 0.05);
}

TEST_F(SweepCommandTest, Csv_Stereo_LeftMinusRightIsTheRcLoss_AndTheLeftIsFlatAtTheLevel)
{
    struct Case {
        CommandArgs args;
        double toneDb;
        double rcToleranceDb; // on left - right
    };
    // 10 dB lower, the right input at 20 kHz is a sine of under two 16-bit
    // steps' peak (-86 dBFS): its quantisation, not the measurement, sets
    // what is left.
    const Case cases[] = {
        {{"--stereo"}, -10.0, 0.05},
        {{"--stereo", "--level", "-20.4"}, -20.0, 0.1},
    };
    SixteenBits();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        FreshCard();
        const Result r = Sweep(c.args);
        ASSERT_EQ(r.code, 0) << r.err;
        const Table table = ParseCsv(r.out, 3);
        EXPECT_EQ(table.header, "frequency_hz,right_dbfs,left_dbfs");
        ASSERT_EQ(table.lines.size(), 51u);
        double low = 0.0, high = -1000.0, low500 = 0.0, high500 = -1000.0;
        for (const Line& line : table.lines) {
            EXPECT_NEAR(line.b - line.a, -LowPassGainDb(line.frequencyHz, 44100), c.rcToleranceDb)
                << line.frequencyHz << " Hz";
            low = std::min(low, line.b);
            high = std::max(high, line.b);
            if (line.frequencyHz >= 500) {
                low500 = std::min(low500, line.b);
                high500 = std::max(high500, line.b);
            }
        }
        EXPECT_LE(high - low, 0.1);
        EXPECT_LE(high500 - low500, 0.02);
        // The tone level rounded to whole dB, the master 12 dB down (16384),
        // the output level at 20 % (65535 - 655 * 80 on the wave-out device).
        const double peakCode = std::nearbyint(32767.0 * std::pow(10.0, c.toneDb / 20.0));
        const double expected =
            20.0 * std::log10(peakCode / 32767.0 * 16384.0 / 65535.0 * 13135.0 / 65535.0);
        EXPECT_NEAR(table.lines.front().b, expected, 0.05);
    }
}

TEST_F(SweepCommandTest, Frd_CarriesDateDevicesRateAndMode_ThenTheCsvValues)
{
    struct Case {
        CommandArgs args; // the csv run's; frd adds --format frd
        std::string mode;
        bool phase;
    };
    const Case cases[] = {
        {{"--steps", "8", "--phase"}, "* mode: reference", true},
        {{"--steps", "8"}, "* mode: reference", false},
        {{"--steps", "8", "--stereo", "--rate", "48000"}, "* mode: stereo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        FreshCard();
        const Result csv = Sweep(c.args);
        ASSERT_EQ(csv.code, 0) << csv.err;
        FreshCard();
        CommandArgs frdArgs = c.args;
        frdArgs.insert(frdArgs.end(), {"--format", "frd"});
        const Result frd = Sweep(frdArgs);
        ASSERT_EQ(frd.code, 0) << frd.err;

        const Table table = ParseFrd(frd.out);
        const std::string comments = [&] {
            std::string all;
            for (const std::string& comment : table.comments)
                all += comment + "\n";
            return all;
        }();
        EXPECT_TRUE(std::regex_search(comments, std::regex(R"(^\* .*\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
            << comments;
        EXPECT_NE(comments.find("Kalvox Loopback In"), std::string::npos) << comments;
        EXPECT_NE(comments.find("Kalvox Loopback Out"), std::string::npos) << comments;
        const bool at48k = std::find(c.args.begin(), c.args.end(), "48000") != c.args.end();
        EXPECT_NE(comments.find(at48k ? "48000 Hz" : "44100 Hz"), std::string::npos) << comments;
        EXPECT_NE(comments.find(c.mode), std::string::npos) << comments;

        // Same card, same steps: the frd lines are the csv values, exact
        // where the csv rounds them to four decimals.
        const Table values = ParseCsv(csv.out, c.phase || c.mode == "* mode: stereo" ? 3 : 2);
        ASSERT_EQ(table.lines.size(), 9u);
        ASSERT_EQ(values.lines.size(), 9u);
        for (std::size_t i = 0; i < table.lines.size(); ++i) {
            const std::string& csvText = values.texts[i];
            std::string expected = csvText.substr(0, csvText.find(',', csvText.find(',') + 1));
            std::replace(expected.begin(), expected.end(), ',', ' ');
            expected += ' ' + (c.phase ? csvText.substr(csvText.rfind(',') + 1) : "0.0000");
            const Line& point = table.lines[i];
            EXPECT_EQ(std::to_string(point.frequencyHz) + ' ' + FixedText(point.a, 4) + ' ' + FixedText(point.b, 4),
                      expected);
            // Each number is a single's value, as the block gives it.
            EXPECT_EQ(point.a, static_cast<double>(static_cast<float>(point.a))) << table.texts[i];
            EXPECT_EQ(point.b, static_cast<double>(static_cast<float>(point.b))) << table.texts[i];
        }
    }
}

TEST_F(SweepCommandTest, Defaults_TakeTheOutputEntrysRateFromTheSettingsFile)
{
    const Result fresh = Sweep({"--steps", "2", "--format", "frd"});
    ASSERT_EQ(fresh.code, 0) << fresh.err;
    EXPECT_NE(fresh.out.find("* rate: 44100 Hz\n"), std::string::npos) << fresh.out;

    Setting("Kalvox_Loopback_Outsf", "48000");
    FreshCard();
    const Result stored = Sweep({"--steps", "2", "--format", "frd"});
    ASSERT_EQ(stored.code, 0) << stored.err;
    EXPECT_NE(stored.out.find("* rate: 48000 Hz\n"), std::string::npos) << stored.out;
    // 48 kHz on the stored entry: the steps keep their frequencies and
    // the levels follow the low-pass at that rate.
    const Table table = ParseFrd(stored.out);
    ASSERT_EQ(table.lines.size(), 3u);
    EXPECT_NEAR(table.lines[1].a, LowPassGainDb(table.lines[1].frequencyHz, 48000), 0.05);

    // Half of that rate bounds the end.
    Setting("Kalvox_Loopback_Outsf", "22050");
    FreshCard();
    const Result refused = Sweep({});
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "kalvox-cli sweep: bad --to '20000': above half the rate (11025 Hz at 22050 Hz)\n");
}

TEST_F(SweepCommandTest, Output_GoesToTheFile_AndProgressToErr)
{
    const std::string file = (dir / "sweep.csv").string();
    const Result r = Sweep({"--steps", "2", "--output", file}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const Table table = ParseCsv(ReadAll(file), 2);
    EXPECT_EQ(table.header, "frequency_hz,level_db");
    EXPECT_EQ(Frequencies(table), (std::vector<int>{20, 632, 20000}));
    EXPECT_EQ(r.err, "\rstep 1/3, 20 Hz   \rstep 2/3, 632 Hz   \rstep 3/3, 20000 Hz   \n" + LoopbackDevicesLine);
}

// The right input replaced, block by block, by a tone at the step's
// frequency with its second harmonic at -50 dBc (16 bits): each step with
// that harmonic below half the rate reads THD -50 dB, THD+N a little above;
// a step whose harmonics all lie above it has empty THD fields. The columns
// come last in every mode.
TEST_F(SweepCommandTest, Csv_Thd_ReadsEachStepsHarmonics_InTheLastTwoColumns)
{
    struct Case {
        CommandArgs args;
        std::string header;
        std::size_t fields;
    };
    const Case cases[] = {
        {{"--thd"}, "frequency_hz,level_db,thd_db,thdn_db", 4},
        {{"--thd", "--phase"}, "frequency_hz,level_db,phase_deg,thd_db,thdn_db", 5},
        {{"--stereo", "--thd"}, "frequency_hz,right_dbfs,left_dbfs,thd_db,thdn_db", 5},
    };
    SixteenBits();
    const std::vector<int> steps = StepFrequencies(true, 1000, 15000, 2); // 1000, 8000, 15000 Hz
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        FreshCard();
        RightInputPerStep(steps, [](double w, double, double) {
            return 0.25 * std::sin(w) + 0.25 * std::pow(10.0, -50.0 / 20) * std::sin(2 * w + 0.4);
        });
        CommandArgs args = {"--lin", "--from", "1000", "--to", "15000", "--steps", "2", "--rate", "44100"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Sweep(args);
        ASSERT_EQ(r.code, 0) << r.err;
        std::istringstream lines(r.out);
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, c.header);
        std::vector<std::vector<std::string>> rows;
        while (std::getline(lines, line)) {
            std::vector<std::string> fields;
            std::size_t start = 0;
            for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
                fields.push_back(line.substr(start, comma - start));
            fields.push_back(line.substr(start));
            ASSERT_EQ(fields.size(), c.fields) << line;
            rows.push_back(fields);
        }
        ASSERT_EQ(rows.size(), 3u);
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& row = rows[i];
            EXPECT_NEAR(std::stod(row[c.fields - 2]), -50.0, 0.5) << row[0] << " Hz";
            EXPECT_GT(std::stod(row[c.fields - 1]), std::stod(row[c.fields - 2]));
            EXPECT_LT(std::stod(row[c.fields - 1]), -49.0);
        }
        // 15 kHz at 44.1 kHz: the second harmonic at 30 kHz lies above 22.05.
        EXPECT_EQ(rows[2][c.fields - 2], "");
        EXPECT_EQ(rows[2][c.fields - 1], "");
    }
}

// Harmonics below the noise: a tone with a comb of weak tones half a
// fundamental apart from its harmonics. The comb sets the floor the
// harmonics are read against, and where the harmonics lie there is nothing
// above it: a THD of 0, printed as -200.0000, where THD+N holds the comb.
TEST_F(SweepCommandTest, Csv_Thd_BelowTheNoise_PrintsMinus200)
{
    SixteenBits();
    FreshCard();
    const std::vector<int> steps = StepFrequencies(true, 1000, 1100, 2);
    RightInputPerStep(steps, [](double w, double f, double rateHz) {
        double x = 0.25 * std::sin(w);
        for (int k = 1; (k + 0.5) * f < rateHz / 2.0; ++k)
            x += 0.0003 * std::sin((k + 0.5) * w + k);
        return x;
    });
    const Result r = Sweep({"--lin", "--from", "1000", "--to", "1100", "--steps", "2", "--rate", "44100", "--thd"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    ASSERT_EQ(line, "frequency_hz,level_db,thd_db,thdn_db");
    int rows = 0;
    while (std::getline(lines, line)) {
        ++rows;
        const std::size_t thd = line.find(',', line.find(',') + 1) + 1;
        const std::size_t thdn = line.find(',', thd) + 1;
        EXPECT_EQ(line.substr(thd, thdn - 1 - thd), "-200.0000") << line;
        const double thdnDb = std::stod(line.substr(thdn));
        EXPECT_GT(thdnDb, -70.0) << line;
        EXPECT_LT(thdnDb, -40.0) << line;
    }
    EXPECT_EQ(rows, 3);
}

TEST_F(SweepCommandTest, SilentInput_GivesZeroLines)
{
    tap->onBlock = [](WAVEHDR& header, const PCMWAVEFORMAT&) {
        std::fill(header.lpData, header.lpData + header.dwBytesRecorded, 0);
    };
    const Result r = Sweep({"--steps", "3", "--stereo"});
    ASSERT_EQ(r.code, 0) << r.err;
    const Table table = ParseCsv(r.out, 3);
    ASSERT_EQ(table.lines.size(), 4u);
    for (const std::string& text : table.texts)
        EXPECT_EQ(text.substr(text.find(',')), ",0.0000,0.0000");
}

// A correction file of the RC's exact response at the sweep's step
// frequencies, plus offsetDb.
std::string RcCorrectionFile(const std::filesystem::path& dir, double offsetDb)
{
    const std::string path = (dir / "rc.txt").string();
    std::ofstream file(path);
    file << "* the loopback card's RC\n";
    for (const int f : StepFrequencies(false, 20, 20000, 50))
        file << f << '\t' << LowPassGainDb(f, 44100) + offsetDb << '\n';
    return path;
}

// The output correction takes the right input's path out in stereo mode:
// right then reads as the flat left does (same tolerance as the RC test).
// In reference mode the left input is the reference: nothing changes.
TEST_F(SweepCommandTest, OutputCorrection_FlattensTheStereoRight_AndLeavesReferenceModeAsItWas)
{
    SixteenBits();
    const std::string rc = RcCorrectionFile(dir, 0.0);
    FreshCard();
    const Result stereo = Sweep({"--stereo", "--output-correction", rc});
    ASSERT_EQ(stereo.code, 0) << stereo.err;
    const Table table = ParseCsv(stereo.out, 3);
    ASSERT_EQ(table.lines.size(), 51u);
    for (const Line& line : table.lines)
        EXPECT_NEAR(line.a, line.b, 0.05) << line.frequencyHz << " Hz";

    FreshCard();
    const Result plain = Sweep({"--phase"});
    FreshCard();
    const Result corrected = Sweep({"--phase", "--output-correction", rc});
    ASSERT_EQ(corrected.code, 0) << corrected.err;
    EXPECT_EQ(corrected.out, plain.out);
}

// The input correction on the right input: in reference mode the level
// less the file's value, at every step.
TEST_F(SweepCommandTest, InputCorrection_IsTakenOffTheReferenceLevel)
{
    SixteenBits();
    const std::string rc = RcCorrectionFile(dir, 3.0);
    FreshCard();
    const Result plain = Sweep({});
    FreshCard();
    const Result corrected = Sweep({"--input-correction", rc, "--format", "frd"});
    ASSERT_EQ(corrected.code, 0) << corrected.err;
    const Table before = ParseCsv(plain.out, 2);
    const Table after = ParseFrd(corrected.out);
    ASSERT_EQ(after.lines.size(), before.lines.size());
    for (std::size_t i = 0; i < after.lines.size(); ++i) {
        const int f = after.lines[i].frequencyHz;
        EXPECT_NEAR(after.lines[i].a, before.lines[i].a - LowPassGainDb(f, 44100) - 3.0, 1e-3) << f << " Hz";
    }
    EXPECT_TRUE(std::any_of(after.comments.begin(), after.comments.end(), [](const std::string& c) {
        return c.rfind("* corrected: input ", 0) == 0;
    }));
}

TEST_F(SweepCommandTest, BadCorrectionFile_Exits2_WithTheLineAndTheProblem)
{
    struct Case {
        const char* option;
        const char* text;
        std::string message; // after "bad OPTION 'FILE': "
    };
    const Case cases[] = {
        {"--input-correction", "20 0\n100 1\n50 2\n", "line 3: frequency does not rise"},
        {"--output-correction", "* x\n20 nan\n100 1\n", "line 2: value not finite"},
        {"--input-correction", "20 0\n", "fewer than two points"},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / "bad.txt").string();
        std::ofstream(path) << c.text;
        const Result r = Sweep({c.option, path});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "kalvox-cli sweep: bad " + std::string(c.option) + " '" + path + "': " + c.message + "\n");
    }
    const Result missing = Sweep({"--input-correction", (dir / "none.txt").string()});
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("cannot be read"), std::string::npos) << missing.err;
}

// The card measured relative to the played level into an frd file, which
// as output correction makes the same chain read 0 dB: what "Karte
// einmessen..." and "Teste Korrekturdateien" do in the program. The two
// runs hit the same frequencies; the card's noise on the damped high steps
// is what is left.
TEST_F(SweepCommandTest, RelativeFrd_IsACorrectionFile_ThatTestsTheSameCardFlat)
{
    SixteenBits();
    const std::string karte = (dir / "karte.frd").string();
    FreshCard();
    const Result measured = Sweep({"--stereo", "--relative", "--format", "frd", "--output", karte});
    ASSERT_EQ(measured.code, 0) << measured.err;
    FreshCard();
    const Result tested = Sweep({"--stereo", "--relative", "--output-correction", karte});
    ASSERT_EQ(tested.code, 0) << tested.err;
    const Table table = ParseCsv(tested.out, 3);
    EXPECT_EQ(table.header, "frequency_hz,right_db,left_db");
    ASSERT_EQ(table.lines.size(), 51u);
    for (const Line& line : table.lines) {
        if (line.frequencyHz >= 100 && line.frequencyHz <= 15000) {
            EXPECT_NEAR(line.a, 0.0, 0.02) << line.frequencyHz << " Hz";
        }
    }
}

// Dense low log steps round to the same whole frequency: the frd file has
// each frequency once, with its first step's values, and loads as a
// correction file in every mode.
TEST_F(SweepCommandTest, Frd_WithRepeatedStepFrequencies_LoadsAsCorrectionFile_WithEachFrequencyOnce)
{
    struct Case {
        CommandArgs args;
        bool phase;
    };
    const Case cases[] = {
        {{"--stereo", "--relative"}, false},
        {{"--stereo"}, false},
        {{}, false},
        {{"--phase"}, true},
    };
    const CommandArgs steps = {"--from", "20", "--to", "30", "--steps", "40"};
    std::vector<int> distinct = StepFrequencies(false, 20, 30, 40);
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    ASSERT_LT(distinct.size(), 41u) << "the steps must repeat a frequency";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "reference" : c.args.back());
        CommandArgs args = steps;
        args.insert(args.end(), c.args.begin(), c.args.end());
        FreshCard();
        const Result csv = Sweep(args);
        ASSERT_EQ(csv.code, 0) << csv.err;
        const Table values = ParseCsv(csv.out, c.args.empty() ? 2 : 3);
        ASSERT_EQ(values.lines.size(), 41u);

        const std::string path = (dir / "dense.frd").string();
        args.insert(args.end(), {"--format", "frd", "--output", path});
        FreshCard();
        const Result frd = Sweep(args);
        ASSERT_EQ(frd.code, 0) << frd.err;
        const CorrectionReadResult read = ReadCorrectionFile(path);
        ASSERT_TRUE(std::holds_alternative<CorrectionCurve>(read))
            << "line " << std::get<CorrectionError>(read).line << ": "
            << CorrectionProblemTextEnglish(std::get<CorrectionError>(read).problem);
        const CorrectionCurve& curve = std::get<CorrectionCurve>(read);
        EXPECT_TRUE(curve.hasPhase);
        EXPECT_EQ(curve.comments.size(), 5u);
        std::vector<int> frequencies;
        for (const CorrectionPoint& point : curve.points)
            frequencies.push_back(static_cast<int>(point.frequencyHz));
        EXPECT_EQ(frequencies, distinct);
        // The first csv line of each frequency holds its values.
        std::size_t first = 0;
        for (const CorrectionPoint& point : curve.points) {
            while (first < values.lines.size() && values.lines[first].frequencyHz != point.frequencyHz)
                ++first;
            ASSERT_LT(first, values.lines.size()) << point.frequencyHz;
            EXPECT_EQ(FixedText(point.levelDb, 4), FixedText(values.lines[first].a, 4)) << point.frequencyHz;
            EXPECT_EQ(FixedText(point.phaseDeg, 4), c.phase ? FixedText(values.lines[first].b, 4) : "0.0000")
                << point.frequencyHz;
        }
    }
}

// A device name is outside text: whatever it holds, each '*' line stays
// one line, for this program's reader and for one that also ends lines at
// CR, a form feed or a vertical tab.
TEST_F(SweepCommandTest, Frd_KeepsItsLines_WhenADeviceNameHoldsControlCharacters)
{
    tap->inName = "Line\rIn\nTwo\f\vthree\x1b[2J\x7f";
    const Result r = Sweep({"--steps", "2", "--format", "frd"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char c : r.out) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(c == '\n' || (byte >= 0x20 && byte != 0x7f)) << "control character " << int(byte);
    }
    const Table table = ParseFrd(r.out);
    ASSERT_EQ(table.comments.size(), 5u) << r.out;
    EXPECT_EQ(table.comments[1], "* input: Line In Two  three [2J , output: Kalvox Loopback Out");
    EXPECT_EQ(table.lines.size(), 3u);
}

// A streambuf that takes limit characters, then fails like a full disk.
class LimitedBuffer : public std::streambuf {
public:
    explicit LimitedBuffer(std::size_t limit) : limit(limit) {}
    std::string text;

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        if (text.size() >= limit)
            return traits_type::eof();
        text += traits_type::to_char_type(c);
        return c;
    }

private:
    std::size_t limit;
};

// Standard output that cannot be written: exit 1 with one line, and the
// sweep stops at once instead of measuring on into nothing.
TEST_F(SweepCommandTest, UnwritableStandardOutput_Exits1_WithOneLine_AndStopsTheSweep)
{
    struct Case {
        const char* format;
        std::size_t limit;   // characters that can be written
        int captures;        // steps measured before the sweep stops
    };
    const Case cases[] = {
        {"csv", 0, 0},   // not even the header
        {"csv", 25, 1},  // the header and part of the first line
        {"frd", 0, 0},
        {"frd", 220, 1}, // the comments and part of the first point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + ", " + std::to_string(c.limit));
        FreshCard();
        LimitedBuffer buffer(c.limit);
        std::ostream out(&buffer);
        std::ostringstream err;
        const int code = RunSweepCommand({"--steps", "10", "--format", c.format}, out, err, false);
        EXPECT_EQ(code, ExitFailure);
        EXPECT_EQ(err.str(), "kalvox-cli sweep: cannot write the result to standard output\n");
        EXPECT_EQ(tap->inStarts, c.captures);
    }
}

TEST_F(SweepCommandTest, DeviceErrorDuringTheRun_Exits2AfterThePointsMeasuredSoFar)
{
    struct Case {
        MMRESULT openCode;
        MMRESULT closeCode;
        std::size_t points;
        std::string message;
    };
    const Case cases[] = {
        // The fourth capture cannot open its device.
        {MMSYSERR_ALLOCATED, 0, 3, "kalvox-cli sweep: Fehler bei Frequenzausgabe (" + WaveErrorText(MMSYSERR_ALLOCATED) + ")\n"},
        // The first block's device does not close: no block is taken.
        {0, MMSYSERR_ERROR, 0, "kalvox-cli sweep: wave-in device 0 (Kalvox Loopback In): the block could not be taken ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        FreshCard();
        tap->failInOpen = c.openCode;
        tap->allowedOpens = 3;
        tap->failInClose = c.closeCode;
        const Result r = Sweep({"--steps", "10"});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        const Table table = ParseCsv(r.out, 2);
        EXPECT_EQ(table.header, "frequency_hz,level_db");
        std::vector<int> measured = StepFrequencies(false, 20, 20000, 10);
        measured.resize(c.points);
        EXPECT_EQ(Frequencies(table), measured);
        // The tone is stopped on the way out, and an input that can close
        // is closed.
        EXPECT_FALSE(ToneRunning());
        if (c.closeCode == 0) {
            EXPECT_FALSE(CaptureOpen());
        }
    }
}

// A path with a long latency, as through a sound server: the tone reaches
// the input well after the block's first fifth. Every step reads what it
// reads on the card's own 5 ms while half the block holds the tone; where
// it cannot, the sweep ends with exit 2 and the latency.
TEST_F(SweepCommandTest, LongLatency_GivesTheSameLevels_OrExits2WhereTheBlockCannotHoldTheTone)
{
    SixteenBits();
    const CommandArgs args = {"--stereo", "--steps", "10"};
    const auto sweep = [&](double latencySeconds) {
        FreshCard();
        tap->Card().setLatency(latencySeconds);
        return Sweep(args);
    };
    const Result near = sweep(0.005);
    ASSERT_EQ(near.code, 0) << near.err;
    const Table reference = ParseCsv(near.out, 3);
    ASSERT_EQ(reference.lines.size(), 11u);
    for (const double latency : {0.040, 0.080}) {
        SCOPED_TRACE(latency);
        const Result late = sweep(latency);
        ASSERT_EQ(late.code, 0) << late.err;
        const Table table = ParseCsv(late.out, 3);
        ASSERT_EQ(table.lines.size(), reference.lines.size());
        // The same whole half periods of the same steady tone, a little
        // later in the block: the card's noise is what differs.
        for (std::size_t i = 0; i < table.lines.size(); ++i) {
            EXPECT_NEAR(table.lines[i].a, reference.lines[i].a, 0.02) << table.lines[i].frequencyHz << " Hz";
            EXPECT_NEAR(table.lines[i].b, reference.lines[i].b, 0.02) << table.lines[i].frequencyHz << " Hz";
        }
    }
    // 120 ms of a 185 ms block; the first step at 1 kHz arrives within a
    // twelfth of its period.
    FreshCard();
    tap->Card().setLatency(0.120);
    const Result far = Sweep({"--stereo", "--steps", "10", "--from", "1000"});
    EXPECT_EQ(far.code, 2);
    EXPECT_EQ(far.err, "kalvox-cli sweep: wave-in device 0 (Kalvox Loopback In): Latenz zu groß: 120 ms\n");
    EXPECT_TRUE(ParseCsv(far.out, 3).lines.empty());
    EXPECT_FALSE(ToneRunning());

    // Longer than the block: the first block holds only the card's noise,
    // the second the first step's tone; the sweep stops there, naming at
    // least the block's 185 ms.
    FreshCard();
    tap->Card().setLatency(0.300);
    const Result beyond = Sweep({"--stereo", "--steps", "10", "--from", "1000"});
    EXPECT_EQ(beyond.code, 2);
    EXPECT_EQ(beyond.err, "kalvox-cli sweep: wave-in device 0 (Kalvox Loopback In): Latenz zu groß: 185 ms\n");
    EXPECT_EQ(ParseCsv(beyond.out, 3).lines.size(), 1u);
}

// As a program on device 0: each refused argument gives exit status 2, one
// line on stderr and nothing on stdout or in the output file.
class SweepCliProgramTest : public SoundFileTest {
protected:
    ProgramResult Run(const std::string& arguments) { return RunProgram(dir, "sweep " + arguments); }
};

TEST_F(SweepCliProgramTest, Sweep_RefusesBadArguments_WithOneLine)
{
    struct Case {
        std::string arguments;
        std::string message; // stderr without "kalvox-cli sweep: " and the newline
    };
    const Case cases[] = {
        {"--from 9", "bad --from '9': a whole number from 10 to 22000"},
        {"--to 22001", "bad --to '22001': a whole number from 10 to 22000"},
        {"--rate 32000 --to 16001", "bad --to '16001': above half the rate (16000 Hz at 32000 Hz)"},
        {"--from 1000 --to 1000", "--from 1000 must lie below --to 1000"},
        {"--from 2000 --to 1000", "--from 2000 must lie below --to 1000"},
        {"--steps 1", "bad --steps '1': a whole number from 2 to 8180"},
        {"--steps 8181", "bad --steps '8181': a whole number from 2 to 8180"},
        {"--format wav", "bad --format 'wav': use csv or frd"},
        {"--level 1", "bad --level '1': a level from -100 to 0 dB"},
        {"--level loud", "bad --level 'loud': a finite decimal number"},
        {"--stereo --phase", "--phase needs the left input as reference: not with --stereo"},
        {"--relative", "--relative needs --stereo: the reference mode is a ratio already"},
        {"--output-correction none.frd", "bad --output-correction 'none.frd': cannot be read"},
        {"--lin=yes", "option --lin takes no value"},
        {"--thd=yes", "option --thd takes no value"},
        {"--colour red", "unknown option '--colour'"},
        {"out.csv", "unexpected argument 'out.csv'"},
        {"--steps", "option --steps needs a value"},
        {"--in 7", "no wave-in device 7 (see kalvox-cli devices)"},
        {"--out 3", "no wave-out device 3 (see kalvox-cli devices)"},
        {"--output missing-dir/x.csv", "cannot write 'missing-dir/x.csv'"},
    };
    for (const Case& c : cases) {
        // Every case names an output file; the last one its own.
        const bool ownOutput = c.arguments.find("--output") != std::string::npos;
        const ProgramResult r = Run(ownOutput ? c.arguments : "--output out.csv " + c.arguments);
        EXPECT_EQ(r.code, 2) << c.arguments;
        EXPECT_EQ(r.out, "") << c.arguments;
        EXPECT_EQ(r.err, "kalvox-cli sweep: " + c.message + "\n") << c.arguments;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.csv")) << c.arguments;
    }
}

// The real clock, with the capture started before the tone: the block's
// first fifth, which the level skips, covers the tone's start.
TEST_F(SweepCliProgramTest, Sweep_RunsInRealTime_CaptureFirst_WithoutProgressWhenStderrIsAFile)
{
    const ProgramResult r = Run("--rate 48000 --steps 4 --phase --capture-first --format frd");
    ASSERT_EQ(r.code, 0) << r.err;
    // No progress: only the closing line.
    EXPECT_EQ(r.err, LoopbackDevicesLine);
    const Table table = ParseFrd(r.out);
    EXPECT_FALSE(table.comments.empty());
    EXPECT_EQ(Frequencies(table), StepFrequencies(false, 20, 20000, 4));
    if (r.out.find("Kalvox Loopback In, output: Kalvox Loopback Out") == std::string::npos)
        GTEST_SKIP() << "device 0 is a real sound card here; the expected levels are the loopback card's";
    // The widths come from the program's settings file (8-bit output on a
    // fresh machine): the steps up to 5 kHz lie far enough above the
    // output's quantisation.
    for (const Line& line : table.lines) {
        if (line.frequencyHz > 5000)
            continue;
        EXPECT_NEAR(line.a, LowPassGainDb(line.frequencyHz, 48000), 0.05) << line.frequencyHz << " Hz";
        EXPECT_NEAR(line.b, LowPassPhaseDeg(line.frequencyHz, 48000), 2.0) << line.frequencyHz << " Hz";
    }
}

TEST_F(SweepCliProgramTest, Sweep_PrintsUsage_ForHelp)
{
    const ProgramResult r = Run("--help");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("Usage: kalvox-cli sweep", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
}

} // namespace
