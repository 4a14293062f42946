// kalvox-cli scope. In the process on the loopback card with its instant
// clock (behind the analyser tests' tap, so a test can fail a device): the
// left output reaches the left input (trace 2) straight, the right one
// (trace 1) through the card's RC low-pass; and as a program, for the
// refused arguments and one real-time block.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ScopeCommand.h"
#include "platform/Profile.h"
#include "platform/wave/WaveServices.h"
#include "scope/ScopeTables.h"
#include "sound/Capture.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "tests/analyser/TapCard.h"
#include "RunProgram.h"
#include "TappedCommandTest.h"
#include "sound_file_fixture.h"

namespace {

struct Point {
    double t = 0;
    double trace1 = 0;
    double trace2 = 0;
};

struct Block {
    std::string header;
    std::vector<Point> points;
};

// Every line checked for its shape: 7 decimals of time, 4 of each trace.
Block ParseBlock(const std::string& text)
{
    Block block;
    std::istringstream lines(text);
    std::getline(lines, block.header);
    const std::regex pattern(R"((\d+\.\d{7}),(-?\d+\.\d{4}),(-?\d+\.\d{4}))");
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, pattern)) {
            ADD_FAILURE() << "malformed line " << block.points.size() << ": '" << line << "'";
            break;
        }
        block.points.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3])});
    }
    return block;
}

// Amplitude of the sine of frequencyHz in one trace: the least-squares fit
// of a sin(wt) + b cos(wt) + c over the points' own times.
double SineAmplitude(const std::vector<Point>& points, double Point::*trace, double frequencyHz)
{
    double m[3][4] = {};
    for (const Point& p : points) {
        const double w = 2.0 * std::numbers::pi * frequencyHz * p.t;
        const double row[3] = {std::sin(w), std::cos(w), 1.0};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                m[i][j] += row[i] * row[j];
            m[i][3] += row[i] * (p.*trace);
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int k = i + 1; k < 3; ++k) {
            const double f = m[k][i] / m[i][i];
            for (int j = i; j < 4; ++j)
                m[k][j] -= f * m[i][j];
        }
    }
    double x[3];
    for (int i = 2; i >= 0; --i) {
        x[i] = m[i][3];
        for (int j = i + 1; j < 3; ++j)
            x[i] -= m[i][j] * x[j];
        x[i] /= m[i][i];
    }
    return std::hypot(x[0], x[1]);
}

// The loopback card's RC low-pass (1 kHz corner, bilinear, prewarped) as a
// factor on the amplitude.
double LowPassFactor(double frequencyHz, double rateHz)
{
    const double ratio =
        std::tan(std::numbers::pi * frequencyHz / rateHz) / std::tan(std::numbers::pi * 1000.0 / rateHz);
    return 1.0 / std::sqrt(1.0 + ratio * ratio);
}

// A 0 dB tone's left input in divisions at 100 mV per division with the
// built-in 268.0 mV: the output's peak code 32767 of 32768 (without a
// settings file it plays 16 bits), the master at 16384 of 65535,
// 0.0015 * 268.0 V at full scale.
const double ToneDivisions = 32767.0 / 32768.0 * 16384.0 / 65535.0 * 0.0015 * 268.0 / 0.1;

using Result = CommandResult;

class ScopeCommandTest : public TappedCommandTest {
protected:
    // Each case as a new run of the program finds the machine: a new card
    // (its noise from its seed again), no settings file.
    void Fresh()
    {
        SetWaveServices(NewCard());
        std::filesystem::remove(SettingsFile());
    }

    void Setting(const std::string& section, const std::string& key, const std::string& value)
    {
        ASSERT_TRUE(WritePrivateProfileString(section, key, value, SettingsFile()));
    }

    Result Scope(const CommandArgs& args)
    {
        return RunCaught([&](std::ostream& out, std::ostream& err) { return RunScopeCommand(args, out, err); });
    }
};

// The trigger line's frame, or -1 for "free run"; fails on anything else
// than that line and the closing line naming the loopback card's devices.
int TriggerFrame(const std::string& err)
{
    const std::string closing =
        "kalvox-cli scope: devices: wave-in device 0 (Kalvox Loopback In), wave-out device 0 (Kalvox Loopback Out)\n";
    const std::size_t end = err.find('\n') + 1;
    if (end == 0 || err.substr(end) != closing) {
        ADD_FAILURE() << "stderr '" << err << "'";
        return -2;
    }
    const std::string line = err.substr(0, end);
    if (line == "free run\n")
        return -1;
    std::smatch m;
    if (!std::regex_match(line, m, std::regex("triggered at frame (\\d+)\n"))) {
        ADD_FAILURE() << "trigger line '" << line << "'";
        return -2;
    }
    return std::stoi(m[1]);
}

TEST_F(ScopeCommandTest, Output_HasTheTimeBasesPoints_AtItsSamplePeriod)
{
    for (const std::int16_t timeBase : {1, 5, 6, 7, 8, 9, 16}) {
        SCOPED_TRACE(timeBase);
        const TimeBaseEntry& entry = TimeBaseSeconds(timeBase);
        const Result r = Scope({"--timebase", std::to_string(timeBase), "--tone", "200"});
        ASSERT_EQ(r.code, 0) << r.err;
        const Block block = ParseBlock(r.out);
        EXPECT_EQ(block.header, "time_s,trace1_div,trace2_div");
        ASSERT_EQ(block.points.size(), static_cast<std::size_t>(entry.points));
        EXPECT_EQ(block.points.front().t, 0.0);
        for (std::size_t i = 1; i < block.points.size(); ++i) {
            ASSERT_NEAR(block.points[i].t - block.points[i - 1].t, 1.0 / entry.rateHz, 1.5e-7) << i;
        }
        EXPECT_NEAR(block.points.back().t, (entry.points - 1.0) / entry.rateHz, 1e-7);
        // Triggered inside the half block searched.
        const int frame = TriggerFrame(r.err);
        EXPECT_GE(frame, 0);
        EXPECT_LE(frame, entry.frames / 2 - 1);
    }
}

// A 1 kHz tone at 44.1 kHz: trace 2 is the tone on its zero line 3.0, trace
// 1 the tone through the low-pass on 5.0; each scaled by the calibration and
// the channel's volts per division.
TEST_F(ScopeCommandTest, ToneAmplitude_InDivisions_FollowsCalibrationAndVoltsPerDivision)
{
    struct Case {
        CommandArgs args;
        std::string input; // EICH INPUT, "" for none
        double factor1;    // on ToneDivisions
        double factor2;
    };
    const double rc = LowPassFactor(1000.0, 44100.0);
    const Case cases[] = {
        {{}, "", rc, 1.0},
        {{"--level", "-6"}, "", rc * std::nearbyint(127.0 * std::pow(10.0, -0.3)) / 127.0,
         std::nearbyint(127.0 * std::pow(10.0, -0.3)) / 127.0},
        {{"--div1", "9", "--div2", "11"}, "", rc * 2.0, 0.5},
        {{}, "536.0", rc * 2.0, 2.0},
        {{}, "-1", rc, 1.0}, // -1 keeps the built-in 268.0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " " + (c.args.empty() ? "" : c.args.front()));
        Fresh();
        if (!c.input.empty())
            Setting("EICH", "INPUT", c.input);
        CommandArgs args = {"--timebase", "5", "--tone", "1000"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Scope(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const Block block = ParseBlock(r.out);
        ASSERT_EQ(block.points.size(), 512u);
        const double expected1 = ToneDivisions * c.factor1;
        const double expected2 = ToneDivisions * c.factor2;
        EXPECT_NEAR(SineAmplitude(block.points, &Point::trace1, 1000.0), expected1, 0.01 * expected1);
        EXPECT_NEAR(SineAmplitude(block.points, &Point::trace2, 1000.0), expected2, 0.01 * expected2);
        double mean1 = 0, mean2 = 0;
        for (const Point& p : block.points) {
            mean1 += p.trace1 / block.points.size();
            mean2 += p.trace2 / block.points.size();
        }
        // 11.6 periods: the mean is the zero line within a period's part.
        EXPECT_NEAR(mean1, 5.0, 0.1 * expected1);
        EXPECT_NEAR(mean2, 3.0, 0.1 * expected2);
    }
}

// Each block starts where its trigger channel passes the level on its slope.
TEST_F(ScopeCommandTest, Trigger_StartsAtTheLevelOnTheSlopeOfTheSource)
{
    struct Case {
        CommandArgs args;
        double Point::*trace;
        double zeroLine;
        double level;
        bool rising;
    };
    const Case cases[] = {
        {{}, &Point::trace1, 5.0, 0.0, true},
        {{"--falling"}, &Point::trace1, 5.0, 0.0, false},
        {{"--source", "2"}, &Point::trace2, 3.0, 0.0, true},
        {{"--source", "2", "--falling", "--trigger-level", "-0.5"}, &Point::trace2, 3.0, -0.5, false},
        {{"--source=1", "--trigger-level=0.4"}, &Point::trace1, 5.0, 0.4, true},
    };
    // A 1 kHz sine of about one division moves at most 0.15 divisions a
    // sample at 44.1 kHz: the first point lies that close past the level.
    const double step = 2.0 * std::numbers::pi * 1000.0 / 44100.0 * ToneDivisions;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Fresh();
        CommandArgs args = {"--timebase", "5", "--tone", "1000"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Scope(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_GE(TriggerFrame(r.err), 0);
        const Block block = ParseBlock(r.out);
        ASSERT_GE(block.points.size(), 2u);
        const double first = block.points[0].*c.trace - c.zeroLine;
        const double second = block.points[1].*c.trace - c.zeroLine;
        if (c.rising) {
            EXPECT_GT(first, c.level - 1e-4);
            EXPECT_LT(first, c.level + step);
            EXPECT_GT(second, first);
        } else {
            EXPECT_LT(first, c.level + 1e-4);
            EXPECT_GT(first, c.level - step);
            EXPECT_LT(second, first);
        }
    }
}

// Without a tone the loopback input is its -100 dBFS noise, a few 16-bit
// steps: a level away from zero is never reached (free run from the middle
// of the block, both traces on their zero lines); at level 0 the noise's
// steps across zero are crossings and trigger.
TEST_F(ScopeCommandTest, WithoutTone_TheNoiseRunsFree_ButCrossesLevelZero)
{
    struct Case {
        CommandArgs args;
        bool triggered;
    };
    const Case cases[] = {
        {{"--trigger-level", "0.1"}, false},
        {{"--trigger-level", "-0.1", "--falling"}, false},
        {{"--source", "2", "--trigger-level", "1"}, false},
        {{}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Fresh();
        const Result r = Scope(c.args);
        ASSERT_EQ(r.code, 0) << r.err;
        const int frame = TriggerFrame(r.err);
        if (c.triggered) {
            EXPECT_GE(frame, 0);
        } else {
            EXPECT_EQ(frame, -1);
        }
        const Block block = ParseBlock(r.out);
        ASSERT_EQ(block.points.size(), 512u);
        for (const Point& p : block.points) {
            ASSERT_NEAR(p.trace1, 5.0, 0.001) << p.t;
            ASSERT_NEAR(p.trace2, 3.0, 0.001) << p.t;
        }
    }
}

// The page's settings from section OSZI, clamped into the tables as the
// page does; an option overrides its key. A 200 Hz tone at 0 dB: the output
// plays at 44.1 kHz, where the low-pass works, whatever the capture's rate.
TEST_F(ScopeCommandTest, Defaults_ComeFromTheSettingsFile_Clamped_AndOptionsOverride)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> keys;
        CommandArgs args;
        std::int16_t timeBase; // what the block is taken with
        double volts1;         // volts per division
        double volts2;
        double Point::*source;
        bool rising;
    };
    const Case cases[] = {
        {{{"TB", "8"}, {"DIV1", "99"}, {"DIV2", "12"}, {"TRIPOS", "FALSE"}, {"TRICH1", "FALSE"}},
         {}, 8, 2.0, 0.5, &Point::trace2, false},
        {{{"TB", "-3"}, {"DIV1", "0"}, {"TRIPOS", "yes"}}, {}, 1, 0.0001, 0.1, &Point::trace1, true},
        {{{"TB", "40"}, {"DIV2", "x"}, {"TRICH1", "no"}}, {}, 16, 0.1, 0.1, &Point::trace1, true},
        {{{"TB", "8"}, {"DIV2", "12"}, {"TRIPOS", "FALSE"}, {"TRICH1", "FALSE"}},
         {"--timebase", "6", "--div2", "9", "--source", "1"}, 6, 0.1, 0.05, &Point::trace1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.front().second);
        Fresh();
        for (const auto& [key, value] : c.keys)
            Setting("OSZI", key, value);
        CommandArgs args = {"--tone", "200"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Scope(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const TimeBaseEntry& entry = TimeBaseSeconds(c.timeBase);
        const Block block = ParseBlock(r.out);
        ASSERT_EQ(block.points.size(), static_cast<std::size_t>(entry.points));
        EXPECT_NEAR(block.points[1].t, 1.0 / entry.rateHz, 1e-7);
        const double expected1 = ToneDivisions * 0.1 / c.volts1 * LowPassFactor(200.0, 44100.0);
        const double expected2 = ToneDivisions * 0.1 / c.volts2;
        EXPECT_NEAR(SineAmplitude(block.points, &Point::trace1, 200.0), expected1, 0.01 * expected1);
        EXPECT_NEAR(SineAmplitude(block.points, &Point::trace2, 200.0), expected2, 0.01 * expected2);

        EXPECT_GE(TriggerFrame(r.err), 0);
        const double zeroLine = c.source == &Point::trace1 ? 5.0 : 3.0;
        const double first = block.points[0].*c.source - zeroLine;
        const double second = block.points[1].*c.source - zeroLine;
        // The start is the first sample past 0 on the slope.
        EXPECT_LT(std::fabs(first), std::fabs(second - first) + 1e-4);
        EXPECT_EQ(second > first, c.rising);
    }
}

// A tone at or above half the output rate is no tone: refused before
// anything plays.
TEST_F(ScopeCommandTest, ToneAtHalfTheOutputRate_IsRefused)
{
    struct Case {
        const char* rate;
        const char* tone;
        int code;
    };
    const Case cases[] = {{"8000", "4000", 2}, {"8000", "5000", 2}, {"8000", "3999", 0}, {"44100", "22050", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " Hz, tone " + c.tone);
        Fresh();
        Setting("SDSOUND", "Kalvox_Loopback_Outsf", c.rate);
        const Result r = Scope({"--tone", c.tone});
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.code != 0) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string("kalvox-cli scope: bad --tone '") + c.tone +
                                 "': below half the output rate (" + c.rate + " Hz)\n");
        }
    }
}

// The block taken, but standard output cannot take it: exit 1 with that
// line alone (no trigger or device line after it).
TEST_F(ScopeCommandTest, UnwritableStandardOutput_Exits1_WithOneLine)
{
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    std::ostringstream err;
    EXPECT_EQ(RunScopeCommand({"--tone", "1000"}, out, err), ExitFailure);
    EXPECT_EQ(err.str(), "kalvox-cli scope: cannot write the result to standard output\n");
}

TEST_F(ScopeCommandTest, DeviceErrors_Exit2_WithOneLineNamingTheDevice)
{
    struct Case {
        std::function<void()> arrange; // after the fresh card
        CommandArgs args;
        std::string message; // the start of stderr
    };
    const std::string in = "kalvox-cli scope: wave-in device 0 (Kalvox Loopback In): ";
    const std::string out = "kalvox-cli scope: wave-out device 0 (Kalvox Loopback Out): ";
    const Case cases[] = {
        {[this] { tap->failInOpen = MMSYSERR_ALLOCATED; }, {},
         in + "Problem beim Start Samplen (" + WaveErrorText(MMSYSERR_ALLOCATED) + ")\n"},
        // The lead-in opens, the block does not.
        {[this] {
             tap->failInOpen = MMSYSERR_ALLOCATED;
             tap->allowedOpens = 1;
         },
         {"--tone", "1000"}, in + "Problem beim Start Samplen (" + WaveErrorText(MMSYSERR_ALLOCATED) + ")\n"},
        {[this] { tap->failInClose = MMSYSERR_ERROR; }, {},
         in + "the block could not be taken ("},
        {[this] { Setting("SDSOUND", "Kalvox_Loopback_Outsf", "2000"); }, {"--tone", "500"},
         out + "Fehler bei Frequenzausgabe ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Fresh();
        c.arrange();
        const Result r = Scope(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(ToneRunning());
    }
}

class ScopeCliProgramTest : public SoundFileTest {
protected:
    ProgramResult Run(const std::string& arguments) { return RunProgram(dir, arguments); }
};

TEST_F(ScopeCliProgramTest, Scope_RefusesBadArguments_WithOneLine)
{
    struct Case {
        std::string arguments;
        std::string message; // stderr without "kalvox-cli scope: " and the newline
    };
    const Case cases[] = {
        {"--timebase 0", "bad --timebase '0': a whole number from 1 to 16"},
        {"--timebase 17", "bad --timebase '17': a whole number from 1 to 16"},
        {"--div1 0", "bad --div1 '0': a whole number from 1 to 14"},
        {"--div2 15", "bad --div2 '15': a whole number from 1 to 14"},
        {"--div1 1.5", "bad --div1 '1.5': a whole number from 1 to 14"},
        {"--trigger-level 2.01", "bad --trigger-level '2.01': a level from -2 to 2 divisions"},
        {"--trigger-level=-2.5", "bad --trigger-level '-2.5': a level from -2 to 2 divisions"},
        {"--trigger-level up", "bad --trigger-level 'up': a finite decimal number"},
        {"--source 3", "bad --source '3': use 1 or 2"},
        {"--tone 0", "bad --tone '0': a whole number from 1 to 24000"},
        {"--tone 1000 --level 1", "bad --level '1': a whole number from -100 to 0"},
        {"--level -6", "--level is the tone's: give --tone too"},
        {"--falling=1", "option --falling takes no value"},
        {"--rising", "unknown option '--rising'"},
        {"block.csv", "unexpected argument 'block.csv'"},
        {"--timebase", "option --timebase needs a value"},
        {"--in 7", "no wave-in device 7 (see kalvox-cli devices)"},
        {"--out 3", "no wave-out device 3 (see kalvox-cli devices)"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Run("scope " + c.arguments);
        EXPECT_EQ(r.code, 2) << c.arguments;
        EXPECT_EQ(r.out, "") << c.arguments;
        EXPECT_EQ(r.err, "kalvox-cli scope: " + c.message + "\n") << c.arguments;
    }
}

// The real clock on device 0; the levels are checked in the process.
TEST_F(ScopeCliProgramTest, Scope_TakesOneBlockInRealTime_AndIsListedInTheHelp)
{
    const ProgramResult r = Run("scope --timebase 6 --tone 500 --source 2");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_GE(TriggerFrame(r.err), 0);
    const Block block = ParseBlock(r.out);
    EXPECT_EQ(block.header, "time_s,trace1_div,trace2_div");
    EXPECT_EQ(block.points.size(), 512u);

    const ProgramResult help = Run("--help");
    EXPECT_NE(help.out.find("\n  scope       one triggered oscilloscope block as CSV\n"), std::string::npos)
        << help.out;
    const ProgramResult usage = Run("scope --help");
    EXPECT_EQ(usage.code, 0);
    EXPECT_EQ(usage.out.rfind("Usage: kalvox-cli scope", 0), 0u) << usage.out;
}

} // namespace
