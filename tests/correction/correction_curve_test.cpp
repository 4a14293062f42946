/*
 * Pins down how a correction curve is evaluated at, between and beyond its points, and how
 * Corrections treats the file, the switch and the revision of a side. The evaluation cases work on
 * curves built in memory. The others write small text files into a folder of their own or name a
 * missing one, load them through Load or LoadFromSettings, and then check both the curve in use
 * and the stored settings.
 */
#include "correction/CorrectionCurve.h"
#include "correction/Corrections.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

CorrectionCurve ThreePoints()
{
    CorrectionCurve curve;
    curve.hasPhase = true;
    curve.points = {{100.0, 0.0, 0.0}, {1000.0, -10.0, -90.0}, {10000.0, 2.0, 30.0}};
    return curve;
}

struct AtCase {
    double frequencyHz;
    double levelDb;
    double phaseDeg;
};

class CorrectionInterpolation : public testing::TestWithParam<AtCase> {};

TEST_P(CorrectionInterpolation, IsLinearOverLogFrequency_AndHoldsTheEnds)
{
    const CorrectionCurve curve = ThreePoints();
    EXPECT_NEAR(CorrectionLevelAt(curve, GetParam().frequencyHz), GetParam().levelDb, 1e-12);
    EXPECT_NEAR(CorrectionPhaseAt(curve, GetParam().frequencyHz), GetParam().phaseDeg, 1e-12);
}

// Values run straight over log frequency. 100 * sqrt(10), about 316.2 Hz, is half of the decade
// from 100 to 1000, so half of -10 dB. 10^3.25, about 1778 Hz, is a quarter of the next one: -10 +
// 12 / 4 = -7 dB and -90 + 120 / 4 = -60 degrees. 0 and -5 Hz have no finite logarithm, yet must
// give the first point.
INSTANTIATE_TEST_SUITE_P(
    Points_Between_Outside, CorrectionInterpolation,
    testing::Values(AtCase{100.0, 0.0, 0.0},       // at the first point
                    AtCase{1000.0, -10.0, -90.0},  // at a middle point
                    AtCase{10000.0, 2.0, 30.0},    // at the last point
                    AtCase{std::sqrt(10.0) * 100.0, -5.0, -45.0}, // half a decade: halfway
                    AtCase{std::pow(10.0, 3.25), -7.0, -60.0},    // a quarter of the upper decade
                    AtCase{20.0, 0.0, 0.0},        // below: the first point holds
                    AtCase{0.0, 0.0, 0.0},         // 0 Hz (an FFT's first bin)
                    AtCase{-5.0, 0.0, 0.0},
                    AtCase{24000.0, 2.0, 30.0}));  // above: the last point holds

TEST(CorrectionInterpolation, GivesNoPhase_WhenTheFileHasNone)
{
    // The point at 1000 Hz still stores -90 degrees, so a result of 0 shows that hasPhase decides,
    // not the stored value.
    CorrectionCurve curve = ThreePoints();
    curve.hasPhase = false;
    EXPECT_EQ(CorrectionPhaseAt(curve, 1000.0), 0.0);
    EXPECT_EQ(CorrectionLevelAt(CorrectionCurve{}, 1000.0), 0.0);
}

class CorrectionsTest : public testing::Test {
protected:
    // Must stay before dir, which copies its path: members are initialised in the order of
    // declaration.
    TempDir temp;
    const std::filesystem::path dir = temp.path;
    std::string Write(const char* name, const char* text)
    {
        const std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(CorrectionsTest, BadFile_LeavesTheActiveCorrectionActive)
{
    Corrections corrections;
    const std::string good = Write("good.txt", "100 1\n1000 2\n");
    ASSERT_TRUE(std::holds_alternative<CorrectionCurve>(corrections.Load(CorrectionSide::Input, good)));
    const auto revision = corrections.Revision();
    // 50 after 100 breaks the rising order, so this load fails after a good one; curve, file name,
    // switch and revision must all stay as they were.
    const std::string bad = Write("bad.txt", "100 1\n50 2\n");
    EXPECT_TRUE(std::holds_alternative<CorrectionError>(corrections.Load(CorrectionSide::Input, bad)));
    EXPECT_TRUE(corrections.Applies(CorrectionSide::Input));
    EXPECT_EQ(corrections.Settings.InFile, good);
    EXPECT_DOUBLE_EQ(CorrectionLevelAt(corrections.Curve(CorrectionSide::Input), 1000.0), 2.0);
    EXPECT_EQ(corrections.Revision(), revision);
}

TEST_F(CorrectionsTest, StartUp_LeavesAMissingFileOff_WithItsNameKept)
{
    Corrections corrections;
    corrections.Settings.InFile = (dir / "gone.txt").string();
    corrections.Settings.InActive = true;
    corrections.Settings.OutFile = Write("out.txt", "100 1\n1000 2\n");
    corrections.Settings.OutActive = false;
    const Corrections::StartupProblems problems = corrections.LoadFromSettings();
    ASSERT_TRUE(problems.input.has_value());
    EXPECT_EQ(problems.input->problem, CorrectionProblem::CannotRead);
    EXPECT_FALSE(problems.output.has_value());
    EXPECT_FALSE(corrections.Applies(CorrectionSide::Input));
    // Only the switch is cleared; the output side shows the opposite case, a file loaded although
    // it is stored as off.
    EXPECT_FALSE(corrections.Settings.InActive);
    EXPECT_EQ(corrections.Settings.InFile, (dir / "gone.txt").string());
    EXPECT_TRUE(corrections.Loaded(CorrectionSide::Output));
    EXPECT_FALSE(corrections.Applies(CorrectionSide::Output)); // stored switched off
}

TEST_F(CorrectionsTest, SwitchesOnlyALoadedSide_AndCountsChanges)
{
    Corrections corrections;
    corrections.SetActive(CorrectionSide::Output, true);
    EXPECT_FALSE(corrections.Applies(CorrectionSide::Output));
    // Taken after the SetActive without effect, so only the channel change is measured; it counts
    // although no file is loaded.
    const auto revision = corrections.Revision();
    corrections.SetInputChannels(CorrectionChannels::Both);
    EXPECT_GT(corrections.Revision(), revision);
}

} // namespace
