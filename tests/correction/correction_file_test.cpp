/*
 * Checks the reading and writing of correction files, first from text in memory and then on disk.
 * A read gives a CorrectionReadResult, which holds either a curve or an error with a problem and a
 * line; the tests unwrap it with CurveOf where a curve is expected and with std::get_if where an
 * error is. Two tables cover accepted and refused text, and the disk tests work in a folder of
 * their own.
 */
#include "correction/CorrectionFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Returns an empty curve after a failed expectation, so the caller goes on running. EXPECT is
// needed here because gtest's ASSERT macros work only in functions that return void. Callers must
// check the number of points before they index into them.
CorrectionCurve CurveOf(const CorrectionReadResult& result)
{
    const auto* curve = std::get_if<CorrectionCurve>(&result);
    EXPECT_NE(curve, nullptr) << "expected a curve, got an error";
    return curve != nullptr ? *curve : CorrectionCurve{};
}

struct GoodCase {
    // Becomes part of the test's name through the generator of the suite, so it must be unique in
    // the table and free of spaces.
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
    // Has to stop the test on a mismatch: points[1] below would be out of range on the empty curve
    // that CurveOf gives for an error.
    ASSERT_EQ(curve.points.size(), c.points);
    EXPECT_EQ(curve.hasPhase, c.hasPhase);
    EXPECT_DOUBLE_EQ(curve.points[1].frequencyHz, c.secondFrequency);
    EXPECT_DOUBLE_EQ(curve.points[1].levelDb, c.secondLevel);
    EXPECT_DOUBLE_EQ(curve.points[1].phaseDeg, c.secondPhase);
}

// A semicolon starts a comment at the head of a line but separates columns between numbers, and a
// run such as " ,\t" counts as one separator. hasPhase follows the number of columns, not the
// values: the last case has a third column of zeros and still expects true.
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
    // The level stays as written in the file, with the -1.23 dB neither added nor subtracted.
    EXPECT_DOUBLE_EQ(curve.points[0].levelDb, -1.5);
}

TEST(CorrectionParse, ReadsNoSensitivity_WhenTheHeaderIsNotOnTheFirstLine)
{
    const CorrectionCurve& curve =
        CurveOf(ParseCorrectionText("* x\n\"Sens Factor =-1.23dB, SERNO: 7001234\"\n20 -1.5\n1000 0.25\n"));
    EXPECT_FALSE(curve.sensitivityDb.has_value());
}

struct BadCase {
    const char* name;
    const char* text;
    // Counted from 1, with comment lines included. For TooFewPoints it is the last line, and a
    // newline at the end starts no further one: "* a\n# b\n" gives 2, while empty text gives 1.
    int line;
    CorrectionProblem problem;
};

class CorrectionParse_Bad : public testing::TestWithParam<BadCase> {};

TEST_P(CorrectionParse_Bad, NamesLineAndProblem)
{
    const BadCase& c = GetParam();
    const CorrectionReadResult result = ParseCorrectionText(c.text);
    const auto* error = std::get_if<CorrectionError>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->line, c.line);
    EXPECT_EQ(error->problem, c.problem);
}

// The expected problem also fixes which check wins. "100 nan" is read as a number and then refused
// as not finite, whereas "100 1dB" is no number. A lone "100" is a missing column, not a change of
// columns. With decimal commas, "20 0,5 1,5" splits into 20, 0, 5, 1 and 5, so it fails for its
// extra columns instead of being misread.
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
        BadCase{"decimal_comma_as_extra_columns", "20 0,5 1,5\n100 1,0 2,5\n", 1,
                CorrectionProblem::ExtraColumn}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(CorrectionFile, ReadsAHundredThousandPoints)
{
    std::string text;
    // std::to_string writes six decimals: enough to keep steps of 0.2 Hz rising, but the levels
    // are rounded by up to 0.0000005, hence the tolerance of 1e-6 below.
    for (int i = 0; i < 100000; ++i)
        text += std::to_string(10.0 + i * 0.2) + '\t' + std::to_string(std::sin(i * 0.001)) + '\n';
    const CorrectionCurve curve = CurveOf(ParseCorrectionText(text));
    ASSERT_EQ(curve.points.size(), 100000u);
    EXPECT_NEAR(curve.points.back().levelDb, std::sin(99999 * 0.001), 1e-6);
}

class CorrectionFileOnDisk : public testing::Test {
protected:
    TempDir temp;
    const std::filesystem::path dir = temp.path;
};

TEST_F(CorrectionFileOnDisk, WriteThenRead_GivesTheSameCurveAndComments)
{
    CorrectionCurve curve;
    curve.hasPhase = true;
    curve.comments = {"\"Sens Factor =-1.23dB, SERNO: 7001234\""};
    // The two middle frequencies lie only 0.000125 Hz apart. Written with three decimals, both
    // would become 1000.000 and the file would be refused on reading as not rising.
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
    // The curve written had no sensitivityDb set, so the value comes from parsing its quoted
    // comment again. That works only if the curve's own comments go before the added one, as the
    // header counts on the first line alone.
    ASSERT_TRUE(back.sensitivityDb.has_value());
    EXPECT_DOUBLE_EQ(*back.sensitivityDb, -1.23);
    ASSERT_EQ(back.comments.size(), 2u);
    EXPECT_EQ(back.comments[1], "* written by a test");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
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
        std::ofstream(huge) << "20 0\n100 1\n";
    }
    // One byte over the limit. Resizing sets the length without the test having to write that much
    // data.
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
        // These problems concern the file as a whole, so there is no line to show to the user.
        EXPECT_FALSE(CorrectionErrorHasLine(*error));
    }
}

TEST(CorrectionParse, SkipsAByteOrderMark)
{
    // The mark stands before the quote, so a parser that kept it would not find the header at the
    // start of the first line. In the literal, the backslash of the escaped quote ends the \xBF
    // escape; a hex digit there would be taken into it.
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
    // A valid curve, so that the failure comes from the missing folder and not from the data.
    curve.points = {{20.0, 0.0, 0.0}, {100.0, 1.0, 0.0}};
    EXPECT_FALSE(WriteCorrectionFile((dir / "no-such-dir" / "x.txt").string(), curve));
}

} // namespace
