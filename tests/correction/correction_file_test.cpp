/*
 * Checks reading, checking and writing of correction curves, in memory and on disk. Text goes
 * through ParseCorrectionText, files through ReadCorrectionFile; both give a variant of a curve or
 * an error, which the tests take apart with std::get_if or CurveOf. Tables of cases pin the
 * accepted forms, the line and problem of each refusal, and the makers' header, also on very long
 * first lines. The disk tests write a curve, read it back and compare, so they hold the writer and
 * the reader to the same rules.
 */
#include "correction/CorrectionFile.h"
#include "TempDir.h"
#include "LineEnds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Returns a copy, so the caller may pass a temporary result. On an error it records a failure but
// goes on with an empty curve; a test that indexes points must therefore assert their number
// first.
CorrectionCurve CurveOf(const CorrectionReadResult& result)
{
    const auto* curve = std::get_if<CorrectionCurve>(&result);
    // EXPECT, not ASSERT: gtest's fatal assertions return without a value and do not compile in a
    // function that returns one.
    EXPECT_NE(curve, nullptr) << "expected a curve, got an error";
    return curve != nullptr ? *curve : CorrectionCurve{};
}

// One accepted text and what its second point must hold. The name becomes part of the test's name,
// so it keeps to letters, digits and underscores. A text without a phase column expects a phase of
// 0.
struct GoodCase {
    const char* name;
    const char* text;
    std::size_t points;
    bool hasPhase;
    double secondFrequency;
    double secondLevel;
    double secondPhase;
};

class CorrectionParse_Good : public testing::TestWithParam<GoodCase> {};

TEST_P(CorrectionParse_Good, ReadsEveryPoint)
{
    const GoodCase& c = GetParam();
    const CorrectionCurve curve = CurveOf(ParseCorrectionText(c.text));
    // Fatal, because the lines below read points[1]; with fewer than two points that would be out
    // of bounds.
    ASSERT_EQ(curve.points.size(), c.points);
    EXPECT_EQ(curve.hasPhase, c.hasPhase);
    EXPECT_DOUBLE_EQ(curve.points[1].frequencyHz, c.secondFrequency);
    EXPECT_DOUBLE_EQ(curve.points[1].levelDb, c.secondLevel);
    EXPECT_DOUBLE_EQ(curve.points[1].phaseDeg, c.secondPhase);
}

// A run of separators counts as one: "20 ,\t-1.5" is two columns, not four. A semicolon separates
// between numbers but opens a comment at the start of a line. In range_limits the bounds
// themselves are accepted: a level of -300 or 300, a phase of -3600 or 3600 and a frequency of
// 1e6.
INSTANTIATE_TEST_SUITE_P(
    Separators_Comments, CorrectionParse_Good,
    testing::Values(
        GoodCase{"spaces", "20 -1.5\n1000 0.25\n", 2, false, 1000, 0.25, 0},
        GoodCase{"tabs", "20\t-1.5\n1000\t0.25\n", 2, false, 1000, 0.25, 0},
        GoodCase{"commas", "20,-1.5\n1000,0.25\n", 2, false, 1000, 0.25, 0},
        GoodCase{"semicolons", "20;-1.5\n1000;0.25\n", 2, false, 1000, 0.25, 0},
        GoodCase{"mixed_runs", "20 ,\t-1.5\n1000 ; 0.25\n", 2, false, 1000, 0.25, 0},
        GoodCase{"crlf_and_phase", "20 -1.5 3\r\n1000 0.25 -45.5\r\n", 2, true, 1000, 0.25, -45.5},
        GoodCase{"star_comment", "* made by hand\n20 -1.5\n1000 0.25\n", 2, false, 1000, 0.25, 0},
        GoodCase{"hash_comment", "# made by hand\n20 -1.5\n# between\n1000 0.25\n", 2, false, 1000, 0.25, 0},
        GoodCase{"semicolon_comment", "; made by hand\n20 -1.5\n1000 0.25\n", 2, false, 1000, 0.25, 0},
        GoodCase{"quote_comment", "\"Sens Factor =-1.23dB, SERNO: 7001234\"\n20 -1.5\n1000 0.25\n", 2,
                 false, 1000, 0.25, 0},
        GoodCase{"blank_lines_exponent", "\n  20 -1.5  \n\n1e3 2.5e-1\n\n", 2, false, 1000, 0.25, 0},
        GoodCase{"leading_plus", "+20 +1.5 +3\n+1e3 -2 -4\n", 2, true, 1000, -2, -4},
        GoodCase{"range_limits", "1e-3 -300 -3600\n1e6 300 3600\n", 2, true, 1e6, 300, 3600},
        GoodCase{"frd_of_the_cli", "* Kalvox sweep 2026-01-01 00:00:00 UTC\n* rate: 44100 Hz\n"
                                   "20 -10.0100 0.0000\n25 -10.0200 0.0000\n31 -10.0300 0.0000\n",
                 3, true, 25, -10.02, 0}),
    [](const testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.name); });

TEST(CorrectionParse, KeepsTheMakersSensitivityAndSerial_WithoutApplyingIt)
{
    // CurveOf returns by value; binding the result to a const reference keeps that temporary alive
    // to the end of the test.
    const CorrectionCurve& curve =
        CurveOf(ParseCorrectionText("\"Sens Factor =-1.23dB, SERNO: 7001234\"\n20 -1.5\n1000 0.25\n"));
    ASSERT_TRUE(curve.sensitivityDb.has_value());
    EXPECT_DOUBLE_EQ(*curve.sensitivityDb, -1.23);
    EXPECT_EQ(curve.serialNumber, "7001234");
    // The level is still the -1.5 of the text: the sensitivity of -1.23 is handed on beside the
    // points and neither added to nor taken from them.
    EXPECT_DOUBLE_EQ(curve.points[0].levelDb, -1.5);
}

TEST(CorrectionParse, ReadsNoSensitivity_WhenTheHeaderIsNotOnTheFirstLine)
{
    const CorrectionCurve& curve =
        CurveOf(ParseCorrectionText("* x\n\"Sens Factor =-1.23dB, SERNO: 7001234\"\n20 -1.5\n1000 0.25\n"));
    EXPECT_FALSE(curve.sensitivityDb.has_value());
}

// One refused text with the line, counted from 1, and the problem the reader must name. For too
// few points it is the last line: "* a\n# b\n" gives 2, as the final line end opens no third line,
// and an empty text gives 1.
struct BadCase {
    const char* name;
    const char* text;
    int line;
    CorrectionProblem problem;
};

class CorrectionParse_Bad : public testing::TestWithParam<BadCase> {};

TEST_P(CorrectionParse_Bad, NamesLineAndProblem)
{
    const BadCase& c = GetParam();
    const CorrectionReadResult result = ParseCorrectionText(c.text);
    // get_if points into result, so the result needs a variable that outlives the checks; a null
    // pointer means the text was accepted.
    const auto* error = std::get_if<CorrectionError>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->line, c.line);
    EXPECT_EQ(error->problem, c.problem);
}

INSTANTIATE_TEST_SUITE_P(
    Invalid, CorrectionParse_Bad,
    testing::Values(
        BadCase{"empty", "", 1, CorrectionProblem::TooFewPoints},
        BadCase{"comments_only", "* a\n# b\n", 2, CorrectionProblem::TooFewPoints},
        BadCase{"one_point", "* a\n100 1\n", 2, CorrectionProblem::TooFewPoints},
        BadCase{"falling", "20 0\n100 1\n50 2\n", 3, CorrectionProblem::FrequencyNotRising},
        BadCase{"repeated", "20 0\n100 1\n100 2\n", 3, CorrectionProblem::FrequencyNotRising},
        BadCase{"zero_frequency", "0 0\n100 1\n", 1, CorrectionProblem::FrequencyNotPositive},
        BadCase{"negative_frequency", "-20 0\n100 1\n", 1, CorrectionProblem::FrequencyNotPositive},
        BadCase{"nan_level", "20 0\n100 nan\n", 2, CorrectionProblem::NotFinite},
        BadCase{"inf_phase", "20 0 0\n100 1 inf\n", 2, CorrectionProblem::NotFinite},
        BadCase{"missing_column", "20 0\n100\n", 2, CorrectionProblem::MissingColumn},
        BadCase{"extra_column", "20 0 0 1\n100 1 0 1\n", 1, CorrectionProblem::ExtraColumn},
        BadCase{"phase_on_some_lines", "20 0 0\n100 1\n", 2, CorrectionProblem::ColumnsChange},
        BadCase{"letters", "20 0\n100 1dB\n", 2, CorrectionProblem::NotANumber},
        BadCase{"plus_alone", "20 0\n100 +\n", 2, CorrectionProblem::NotANumber},
        BadCase{"plus_before_minus", "20 0\n100 +-1\n", 2, CorrectionProblem::NotANumber},
        BadCase{"two_plus", "++20 0\n100 1\n", 1, CorrectionProblem::NotANumber},
        BadCase{"level_above_300_db", "20 0\n100 300.001\n", 2, CorrectionProblem::LevelOutOfRange},
        BadCase{"level_below_300_db", "20 -1e60\n100 0\n", 1, CorrectionProblem::LevelOutOfRange},
        BadCase{"phase_above_3600_deg", "20 0 0\n100 1 3600.5\n", 2, CorrectionProblem::PhaseOutOfRange},
        BadCase{"phase_below_3600_deg", "20 0 -1e300\n100 1 0\n", 1, CorrectionProblem::PhaseOutOfRange},
        BadCase{"frequency_above_1_mhz", "20 0\n1000000.5 1\n", 2, CorrectionProblem::FrequencyTooHigh},
        BadCase{"frequency_far_above_1_mhz", "20 0\n1e300 1\n2e300 1\n", 2, CorrectionProblem::FrequencyTooHigh},
        BadCase{"decimal_comma_as_extra_columns", "20 0,5 1,5\n100 1,0 2,5\n", 1,
                CorrectionProblem::ExtraColumn}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// The windows and kalvox-cli say what the range is.
TEST(CorrectionProblemTexts, NameTheRangeOfARefusedValue)
{
    struct Case {
        CorrectionProblem problem;
        const char* german;
        const char* english;
    };
    const Case cases[] = {
        {CorrectionProblem::FrequencyTooHigh, "Frequenz über 1 MHz", "frequency above 1 MHz"},
        {CorrectionProblem::LevelOutOfRange, "Pegel außerhalb ±300 dB", "level outside -300 to 300 dB"},
        {CorrectionProblem::PhaseOutOfRange, "Phase außerhalb ±3600°", "phase outside -3600 to 3600 degrees"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CorrectionProblemText(c.problem), c.german);
        EXPECT_EQ(CorrectionProblemTextEnglish(c.problem), c.english);
        EXPECT_TRUE(CorrectionErrorHasLine({3, c.problem}));
    }
}

// The makers' header on a first line far longer than any maker writes: read
// in one pass (a recursive matcher ran out of stack at about 25 KB and took
// the program down at every start).
struct LongLineCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything. It builds
    // the line on demand, for each length the test asks for.
    std::string (*line)(std::size_t length);
    std::optional<double> sensitivity;
    const char* serial;
};

// Appends whole copies of fill while they fit into length, then the tail on top. The result can be
// shorter than length by up to one character less than fill: "*" filled with "SERNO:" to 30720
// takes 5119 copies and ends at 30715. The tail is not counted in length, so the result can also
// be longer by the tail's size.
std::string Filled(std::string head, std::size_t length, std::string_view fill, std::string_view tail = {})
{
    head.reserve(length + tail.size());
    // fill must not be empty: the head would stop growing and the loop would not end.
    while (head.size() + fill.size() <= length)
        head += fill;
    return head += tail;
}

class CorrectionParse_LongFirstLine : public testing::TestWithParam<LongLineCase> {};

TEST_P(CorrectionParse_LongFirstLine, ReadsTheHeaderAndThePoints_UpToTheSizeLimit)
{
    const LongLineCase& c = GetParam();
    const std::string points = "\n20 -1.5\n1000 0.25\n";
    // 30 KB, 1 MB and just under the limit. The 64 bytes kept free hold the 19 bytes of points and
    // the longest tail the table adds beyond length, the 6 of "Factor"; the assertion on
    // text.size() guards this if a case grows.
    for (const std::size_t length : {std::size_t{30} << 10, std::size_t{1} << 20, MaxCorrectionFileBytes - 64}) {
        const std::string line = c.line(length);
        const std::string text = line + points;
        ASSERT_LE(text.size(), MaxCorrectionFileBytes);
        const CorrectionReadResult result = ParseCorrectionText(text);
        const auto* curve = std::get_if<CorrectionCurve>(&result);
        // The length goes into the message because one case runs three sizes, and the test's name
        // does not tell which of them failed.
        ASSERT_NE(curve, nullptr) << length;
        EXPECT_EQ(curve->points.size(), 2u) << length;
        EXPECT_EQ(curve->sensitivityDb, c.sensitivity) << length;
        EXPECT_EQ(curve->serialNumber, c.serial) << length;
        // Fatal before comments[0] is read; the header line is the one comment in the text.
        ASSERT_EQ(curve->comments.size(), 1u);
        // Kept for a save, without the trailing blanks.
        EXPECT_TRUE(curve->comments[0] == line.substr(0, line.find_last_not_of(" \t") + 1)) << length;
    }
}

// A run of blanks inside the header is skipped at any length, so "Sens Factor =", a megabyte of
// tabs and "1 dB" still give 1.0. Digits without a following dB give no sensitivity, however many
// there are, and an overlong serial without a stop gives none either. In all these cases the two
// points must still be read.
INSTANTIATE_TEST_SUITE_P(
    Patterns, CorrectionParse_LongFirstLine,
    testing::Values(
        LongLineCase{"serno_without_a_stop", [](std::size_t n) { return Filled("* SERNO:", n, "x"); },
                     std::nullopt, ""},
        LongLineCase{"blanks_after_sens", [](std::size_t n) { return Filled("* Sens", n, " ", "Factor"); },
                     std::nullopt, ""},
        LongLineCase{"blanks_after_the_equals_sign",
                     [](std::size_t n) { return Filled("* Sens Factor =", n, "\t", "1 dB"); }, 1.0, ""},
        LongLineCase{"digits_of_a_factor", [](std::size_t n) { return Filled("* Sens Factor =", n, "1"); },
                     std::nullopt, ""},
        // Every "SERNO:" starts a candidate; the first whose number is short
        // enough is the ten before the end.
        LongLineCase{"serno_repeated", [](std::size_t n) { return Filled("*", n, "SERNO:"); }, std::nullopt,
                     "SERNO:SERNO:SERNO:SERNO:SERNO:SERNO:SERNO:SERNO:SERNO:SERNO:"},
        LongLineCase{"factor_without_db_repeated", [](std::size_t n) { return Filled("*", n, "Sens Factor = 1 "); },
                     std::nullopt, ""},
        LongLineCase{"header_then_blanks",
                     [](std::size_t n) { return Filled("\"Sens Factor =-1.23dB, SERNO: 7001234\"", n, " "); },
                     -1.23, "7001234"},
        LongLineCase{"blanks_then_header",
                     [](std::size_t n) {
                         // Built inside the lambda, which may not capture it. Its 33 characters
                         // are taken off n before filling and come back as the tail, so the line
                         // is exactly n long: 30687 and 33 for 30720.
                         const std::string header = "Sens Factor =+1.5e0 dB; serno:A-7";
                         return Filled("#", n - header.size(), "\t", header);
                     },
                     1.5, "A-7"}),
    [](const testing::TestParamInfo<LongLineCase>& info) { return std::string(info.param.name); });

// The header's forms: blanks and case as the makers vary them; a text that
// only looks like one gives nothing.
TEST(CorrectionParse, ReadsTheHeadersForms)
{
    struct Case {
        const char* line;
        std::optional<double> sensitivity;
        const char* serial;
    };
    // The number may start with its decimal point (.5) but not end with it (1.e3), and one too
    // large for a double counts as none. A candidate that fails does not end the search: "Sens
    // Factor = dB" is passed over and the -3 after it taken, and an empty serial gives way to the
    // later 42. A comma, a semicolon or a quote ends the serial.
    const Case cases[] = {
        {"\"Sens Factor =-1.23dB, SERNO: 7001234\"", -1.23, "7001234"},
        {"* sens   factor\t=  .5 DB serno :\tAB12;x", 0.5, "AB12"},
        {"* SensFactor=+2.5E-1dB SERNO:x,y", 0.25, "x"},
        {"* Sens Factor =1.e3dB", std::nullopt, ""},
        {"* Sens Factor =1.5 d B", std::nullopt, ""},
        {"* Sens Factor =1e999dB", std::nullopt, ""},
        {"* Sens Factor = dB, Sens Factor = -3dB", -3.0, ""},
        {"* SERNO: , SERNO: 42", std::nullopt, "42"},
        {"* SERNO:\"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // Two points follow each header, since a text with fewer is refused and would give no
        // curve to look at.
        const CorrectionCurve curve = CurveOf(ParseCorrectionText(std::string(c.line) + "\n20 0\n100 1\n"));
        EXPECT_EQ(curve.sensitivityDb, c.sensitivity) << c.line;
        EXPECT_EQ(curve.serialNumber, c.serial) << c.line;
    }
}

TEST(CorrectionFile, ReadsAHundredThousandPoints)
{
    std::string text;
    // Frequencies run from 10 to 20009.8 Hz in steps of 0.2, rising and below the limit of 1 MHz,
    // so that no rule refuses the text.
    for (int i = 0; i < 100000; ++i)
        text += std::to_string(10.0 + i * 0.2) + '\t' + std::to_string(std::sin(i * 0.001)) + '\n';
    const CorrectionCurve curve = CurveOf(ParseCorrectionText(text));
    ASSERT_EQ(curve.points.size(), 100000u);
    // std::to_string writes six decimals, which is off by at most 0.0000005; the tolerance of 1e-6
    // covers that rounding.
    EXPECT_NEAR(curve.points.back().levelDb, std::sin(99999 * 0.001), 1e-6);
}

class CorrectionFileOnDisk : public testing::Test {
protected:
    // Must stay above dir: members are initialised in the order they are declared, and dir copies
    // its path from temp.
    TempDir temp;
    const std::filesystem::path dir = temp.path;
};

TEST_F(CorrectionFileOnDisk, WriteThenRead_GivesTheSameCurveAndComments)
{
    CorrectionCurve curve;
    curve.hasPhase = true;
    // The curve's own sensitivityDb stays unset. The -1.23 expected below can only come from this
    // comment, written out as the first line and read again as the makers' header.
    curve.comments = {"\"Sens Factor =-1.23dB, SERNO: 7001234\""};
    // The two middle frequencies lie 0.000125 Hz apart. With three decimals both would be written
    // as 1000.000, and the reader refuses a repeated frequency.
    curve.points = {{20.0, -1.25, 3.5}, {1000.000125, 0.0, -2.0}, {1000.00025, 0.5, -2.5}, {20000.0, -3.0, 0.0}};
    const std::string path = (dir / "mic.txt").string();
    ASSERT_TRUE(WriteCorrectionFile(path, curve, {"written by a test"}));
    const CorrectionCurve back = CurveOf(ReadCorrectionFile(path));
    ASSERT_EQ(back.points.size(), curve.points.size());
    for (std::size_t i = 0; i < curve.points.size(); ++i) {
        EXPECT_DOUBLE_EQ(back.points[i].frequencyHz, curve.points[i].frequencyHz);
        EXPECT_DOUBLE_EQ(back.points[i].levelDb, curve.points[i].levelDb);
        EXPECT_DOUBLE_EQ(back.points[i].phaseDeg, curve.points[i].phaseDeg);
    }
    EXPECT_TRUE(back.hasPhase);
    ASSERT_TRUE(back.sensitivityDb.has_value());
    EXPECT_DOUBLE_EQ(*back.sensitivityDb, -1.23);
    // The curve's own comment comes first, so that the header keeps the first line, then the added
    // one with "* " put before it.
    ASSERT_EQ(back.comments.size(), 2u);
    EXPECT_EQ(back.comments[1], "* written by a test");
    // No temporary file may be left beside the finished one.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// Every value a file can hold comes back to the last bit: neighbouring
// doubles stay two points, levels and phases keep all their digits.
TEST_F(CorrectionFileOnDisk, WrittenNumbers_ReadBackBitForBit)
{
    CorrectionCurve curve;
    curve.hasPhase = true;
    // The extremes of what is accepted: the smallest positive double, the bounds of level and
    // phase and values one step inside them, a negative zero, and 1000 with its next neighbour,
    // about 1.1e-13 away.
    curve.points = {
        {5e-324, -300.0, -3600.0},
        {1.0 / 3.0, 1.0 / 3.0, -1.0 / 7.0},
        {1000.0, -0.0, 1e-300},
        {std::nextafter(1000.0, 2000.0), 299.99999999999994, 3599.9999999999995},
        {123456.78901234567, -1.2345678901234567e-5, 0.1},
        {1e6, 300.0, 3600.0},
    };
    const std::string path = (dir / "exact.frd").string();
    ASSERT_TRUE(WriteCorrectionFile(path, curve));
    const CorrectionCurve back = CurveOf(ReadCorrectionFile(path));
    ASSERT_EQ(back.points.size(), curve.points.size());
    for (std::size_t i = 0; i < curve.points.size(); ++i) {
        // Exact comparison on purpose: EXPECT_DOUBLE_EQ lets values pass that are up to four steps
        // of a double apart, and neighbours would then count as equal.
        EXPECT_EQ(back.points[i].frequencyHz, curve.points[i].frequencyHz) << i;
        EXPECT_EQ(back.points[i].levelDb, curve.points[i].levelDb) << i;
        // -0.0 and 0.0 compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(back.points[i].levelDb), std::signbit(curve.points[i].levelDb)) << i;
        EXPECT_EQ(back.points[i].phaseDeg, curve.points[i].phaseDeg) << i;
    }
}

// What the reader would refuse is not written: the file stays as it was.
TEST_F(CorrectionFileOnDisk, Write_RefusesACurveNoFileCanHold)
{
    const std::string path = (dir / "kept.frd").string();
    {
        // The stream is a temporary, destroyed at the end of this statement; the text is thus
        // flushed and the file closed before the writer is tried on it.
        std::ofstream(path) << "20 0\n100 1\n";
    }
    // Each of these, placed after a point at 20 Hz, breaks one rule: level too high, phase too
    // low, frequency above 1 MHz, frequency repeated, level not a number.
    const CorrectionPoint bad[] = {
        {100.0, 1e60, 0.0},
        {100.0, 0.0, -4000.0},
        {2e6, 0.0, 0.0},
        {20.0, 0.0, 0.0},
        {100.0, std::nan(""), 0.0},
    };
    for (const CorrectionPoint& p : bad) {
        CorrectionCurve curve;
        curve.hasPhase = true;
        curve.points = {{20.0, 0.0, 0.0}, p};
        EXPECT_TRUE(CheckCorrectionCurve(curve).has_value()) << p.frequencyHz << ' ' << p.levelDb;
        EXPECT_FALSE(WriteCorrectionFile(path, curve)) << p.frequencyHz << ' ' << p.levelDb;
        // Still the two points written at the start: the refused write neither emptied nor
        // replaced the file.
        EXPECT_EQ(CurveOf(ReadCorrectionFile(path)).points.size(), 2u);
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    }
    CorrectionCurve falling;
    falling.points = {{20.0, 0.0, 0.0}, {10.0, 0.0, 0.0}};
    const std::optional<CorrectionError> error = CheckCorrectionCurve(falling);
    ASSERT_TRUE(error.has_value());
    // A curve in memory has no file lines; here the 2 stands for the second point, counted from 1.
    EXPECT_EQ(error->line, 2);
    EXPECT_EQ(error->problem, CorrectionProblem::FrequencyNotRising);
}

// Only the first line is a maker's header; a "* SERNO:" further down stays
// a comment through a save, and the save keeps it off the first line.
TEST_F(CorrectionFileOnDisk, SernoCommentOnALaterLine_DoesNotBecomeTheSerialAfterASave)
{
    for (const char* text : {"20 1\n* SERNO: 99 Sens Factor = 3 dB\n100 2\n",
                             "\n* SERNO: 99 Sens Factor = 3 dB\n20 1\n100 2\n"}) {
        const CorrectionCurve curve = CurveOf(ParseCorrectionText(text));
        ASSERT_EQ(curve.serialNumber, "");
        const std::string path = (dir / "later.txt").string();
        ASSERT_TRUE(WriteCorrectionFile(path, curve));
        // The second round starts from what the first one read and saved, so the protection has to
        // survive a repeated save as well.
        for (int save = 0; save < 2; ++save) {
            const CorrectionCurve back = CurveOf(ReadCorrectionFile(path));
            EXPECT_EQ(back.serialNumber, "") << text;
            EXPECT_FALSE(back.sensitivityDb.has_value()) << text;
            // Equal lists also show that whatever keeps the comment off the first line does not
            // come back as a comment of its own and pile up with each save.
            EXPECT_EQ(back.comments, curve.comments) << text;
            EXPECT_EQ(back.points.size(), 2u);
            ASSERT_TRUE(WriteCorrectionFile(path, back));
        }
    }
    // The same for a comment the writer adds to a file without comments.
    CorrectionCurve plain = CurveOf(ParseCorrectionText("20 1\n100 2\n"));
    const std::string path = (dir / "added.txt").string();
    ASSERT_TRUE(WriteCorrectionFile(path, plain, {"Eingang: SERNO:7"}));
    const CorrectionCurve back = CurveOf(ReadCorrectionFile(path));
    EXPECT_EQ(back.serialNumber, "");
    EXPECT_EQ(back.comments, std::vector<std::string>{"* Eingang: SERNO:7"});
}

// An added comment is outside text (a device or file name): written, it
// stays one comment line even for a reader that also ends lines at CR, a
// form feed or a vertical tab; tabs are kept. (The file's own comments are
// written as they were read.)
TEST(CorrectionFile, AddedComments_StayOneLineEach_WhateverControlCharactersTheyHold)
{
    CorrectionCurve curve = CurveOf(ParseCorrectionText("* read back\n20 1\n100 2\n"));
    // Each control character but the tab becomes one blank, so "\f\v" leaves two. The length 7 is
    // given because a string built from the bare literal would end at its NUL.
    const std::string text =
        CorrectionFileText(curve, {"Eingang: Line\rIn\nTwo\f\vx\x1b[2J\x7f\ttab", std::string("nul\0end", 7)});
    std::string line;
    const std::vector<std::string> lines = LinesAtEveryLineEnd(text, line);
    // Nothing is left over, so the text ends with a line end and the last point is a complete
    // line.
    EXPECT_EQ(line, "");
    const std::vector<std::string> expected = {"* read back", "* Eingang: Line In Two  x [2J \ttab", "* nul end",
                                               "20 1", "100 2"};
    EXPECT_EQ(lines, expected);
    // The cast matters where char is signed: a byte above 0x7f would be negative there and pass
    // for a control character.
    for (const char c : text)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') << int(c);

    // A line at a time, as a file written while it is measured.
    EXPECT_EQ(CorrectionCommentLine("a\r\nb"), "* a  b\n");
    // The flag decides on the third column, not the value: 45 is written with true, and with false
    // the phase is left out.
    EXPECT_EQ(CorrectionPointLine({20, -0.1, 45}, true) + CorrectionPointLine({1000, 2.5, 0}, false),
              "20 -0.1 45\n1000 2.5\n");
}

// What is not a plain file of sensible size is refused before it is read:
// a folder, a device that never ends, a huge file chosen by mistake.
TEST_F(CorrectionFileOnDisk, RefusesFoldersDevicesAndHugeFiles_WithoutReadingThem)
{
    struct Case {
        std::string path;
        CorrectionProblem problem;
    };
    const std::string huge = (dir / "huge.txt").string();
    {
        // The start is a valid file, and growing it to one byte over the limit leaves its size as
        // the reason for the refusal.
        std::ofstream(huge) << "20 0\n100 1\n";
    }
    std::filesystem::resize_file(huge, MaxCorrectionFileBytes + 1);
    const Case cases[] = {
        {dir.string(), CorrectionProblem::CannotRead},
        {"/dev/zero", CorrectionProblem::CannotRead},
        {huge, CorrectionProblem::TooLarge},
    };
    for (const Case& c : cases) {
        const CorrectionReadResult result = ReadCorrectionFile(c.path);
        const auto* error = std::get_if<CorrectionError>(&result);
        ASSERT_NE(error, nullptr) << c.path;
        EXPECT_EQ(error->problem, c.problem) << c.path;
        // These errors concern the path as a whole, so a message must not quote a line number.
        EXPECT_FALSE(CorrectionErrorHasLine(*error));
    }
}

TEST(CorrectionParse, SkipsAByteOrderMark)
{
    // The three bytes of a UTF-8 byte order mark stand before the quote. They must not hide the
    // header, which counts on the first line only.
    const CorrectionReadResult result = ParseCorrectionText("\xEF\xBB\xBF\"Sens Factor =-1.5dB\"\n20 0\n100 1\n");
    const auto* curve = std::get_if<CorrectionCurve>(&result);
    ASSERT_NE(curve, nullptr);
    ASSERT_TRUE(curve->sensitivityDb.has_value());
    EXPECT_DOUBLE_EQ(*curve->sensitivityDb, -1.5);
}

TEST_F(CorrectionFileOnDisk, ReportsAMissingFile_AndAnUnwritableOneLeavesNothing)
{
    const CorrectionReadResult missing = ReadCorrectionFile((dir / "none.txt").string());
    const auto* error = std::get_if<CorrectionError>(&missing);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->problem, CorrectionProblem::CannotRead);

    CorrectionCurve curve;
    // A curve the writer would accept, so the refusal below comes from the folder that does not
    // exist.
    curve.points = {{20.0, 0.0, 0.0}, {100.0, 1.0, 0.0}};
    EXPECT_FALSE(WriteCorrectionFile((dir / "no-such-dir" / "x.txt").string(), curve));
}

} // namespace
