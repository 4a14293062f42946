// The measuring cursors' texts and modes, without a window.
#include "DiagramTestSupport.h"
#include "diagram/DiagramReadout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A plot at (40, 32) ... (440, 332): 3 pixels per dB over 0 ... -100 dB, and
// on the log axis 100 pixels per octave from 1000 Hz.
class Readout : public testing::Test {
protected:
    void SetUp() override
    {
        // The arrays are filled to CurveCapacity, while only the first 100 entries count as
        // points.
        curves.XValues.assign(CurveCapacity, 0.0F);
        curves.Curve1.assign(CurveCapacity, 0.0F);
        curves.Curve2.assign(CurveCapacity, 0.0F);
        curves.FreqMin = 1000;
        curves.FreqMax = 16000;
        curves.YMax1 = 0.0F;
        curves.YMin1 = -100.0F;
        curves.PointCount = 100;
        // The scales have to agree with this rectangle: 300 pixels of height at 3 per dB span the
        // 100 dB from YMax1 to YMin1, and 400 pixels of width hold the four octaves from 1000 to
        // 16000 Hz.
        layout.PlotRect = {40, 32, 440, 332};
        layout.YScale1 = 3.0F;
        // Pixels per unit of natural logarithm: an octave is ln 2, which this scale turns into 100
        // pixels.
        layout.LogXScale = static_cast<float>(100.0 / std::log(2.0));
        layout.LinXScale = 1.0F;
        layout.PointPitch = 4.0F;
    }

    // Presses at the first point and makes one move to the second, keeping that move's result. It
    // does not release the button, so the state stays pressed until a test calls ReadoutRelease.
    void Drag(int x1, int y1, int x2, int y2)
    {
        ReadoutPress(state, x1, y1);
        repainted = ReadoutMove(state, x2, y2, settings, layout, curves);
    }

    CurveData curves;
    DiagramLayout layout;
    DiagramSettings settings; // measures level, as at creation
    ReadoutState state;
    bool repainted = false;
};

} // namespace

TEST_F(Readout, Level_ReadsMinus20dBAnd10Percent_WhenMouse60PixelsBelowPressPoint)
{
    // y grows downwards, so 60 pixels lower at 3 pixels per dB is -20 dB, and 10^(-20/20) = 0.1
    // gives 10.0%.
    Drag(100, 100, 100, 160);
    EXPECT_TRUE(repainted);
    EXPECT_EQ(state.LevelText, QStringLiteral("-20.0dB / 10.0%"));
    EXPECT_EQ(state.ReadoutMode, 2);
    EXPECT_EQ(state.Cursor1Y, 100);
    EXPECT_EQ(state.Cursor2Y, 160);
}

TEST_F(Readout, Level_Reads20dBAnd10Fold_WhenMouse60PixelsAbovePressPoint)
{
    Drag(100, 100, 100, 40);
    EXPECT_EQ(state.LevelText, QStringLiteral("20.0dB / 10.0fach"));
    EXPECT_EQ(state.ReadoutMode, 2);
}

TEST(ReadoutText, LevelDifference_UsesFoldAbovePercentBelowAndFiveDecimalsUnderOnePercent)
{
    // The factor is 10^(dB/20): 6 dB gives 1.995, shown as 2.0, and -39 dB gives 1.12%, shown with
    // one decimal.
    const std::pair<double, const char*> cases[] = {
        {6.0, "6.0dB / 2.0fach"},
        {-6.0, "-6.0dB / 50.1%"},
        {-60.0, "-60.0dB / 0.10000%"},
        {-39.0, "-39.0dB / 1.1%"},
        {0.3, "0.3dB / 1.0fach"},
    };
    for (const auto& [dB, text] : cases)
        EXPECT_EQ(LevelDifferenceText(dB), QString::fromUtf8(text)) << dB;
}

TEST_F(Readout, Frequency_ReadsWholeHertzAtTheMouse)
{
    settings.MeasureLevel = false;
    settings.MeasureFrequency = true;
    // The mouse ends on the plot's left edge, where the log axis starts at FreqMin; the press at x
    // = 200 has no part in the text.
    Drag(200, 100, 40, 150);
    EXPECT_EQ(state.FreqText, QStringLiteral("1000Hz"));
    EXPECT_EQ(state.ReadoutMode, 1);
    EXPECT_EQ(state.Cursor2X, 40);
    Drag(40, 100, 140, 150);
    EXPECT_EQ(state.FreqText, QStringLiteral("2000Hz"));
}

TEST_F(Readout, Slope_Reads6dBPerOctave_InEitherDragDirection)
{
    settings.MeasureLevel = false;
    settings.MeasureSlope = true;
    Drag(40, 200, 140, 182); // 1 kHz to 2 kHz, 6 dB up
    EXPECT_EQ(state.FreqText, QStringLiteral("6.0dB/Okt"));
    EXPECT_EQ(state.ReadoutMode, 3);
    EXPECT_EQ(state.LevelText, QStringLiteral("6.0dB / 2.0fach"));
    // Swapping the ends negates both the level difference and the octave count, so their quotient
    // keeps its sign.
    Drag(140, 182, 40, 200);
    EXPECT_EQ(state.FreqText, QStringLiteral("6.0dB/Okt"));
    EXPECT_EQ(state.ReadoutMode, 3);
}

TEST_F(Readout, Slope_ReportsFPErrorWithoutReadout_WhenBothEndsHaveOneFrequency)
{
    settings.MeasureLevel = false;
    settings.MeasureSlope = true;
    // Equal x leaves zero octaves to divide the 10 dB by. The move still returns true, so the
    // error texts get painted.
    Drag(100, 200, 100, 170);
    EXPECT_TRUE(repainted);
    EXPECT_EQ(state.FreqText, QStringLiteral("FP error"));
    EXPECT_EQ(state.LevelText, QStringLiteral("FP error"));
    EXPECT_EQ(state.ReadoutMode, 0);
}

TEST_F(Readout, Move_StopsWithoutRepaint_WhenNothingCanBeMeasured)
{
    Drag(100, 100, 120, 100); // no level difference
    EXPECT_FALSE(repainted);
    EXPECT_EQ(state.ReadoutMode, 0);

    // Without a vertical scale the 30 pixels cannot be turned into dB, so the move is refused
    // although the points differ in height.
    layout.YScale1 = 0.0F;
    Drag(100, 100, 120, 130);
    EXPECT_FALSE(repainted);

    settings.MeasureLevel = false;
    settings.MeasureFrequency = true;
    layout.PointPitch = 0.0F;
    Drag(100, 100, 120, 130);
    EXPECT_FALSE(repainted);
}

TEST_F(Readout, Move_WithoutPressedButton_OnlyRepaints)
{
    // No ReadoutPress comes first: the mouse position is recorded, but the cursors keep -1, the
    // value for no cursor.
    repainted = ReadoutMove(state, 200, 200, settings, layout, curves);
    EXPECT_TRUE(repainted);
    EXPECT_EQ(state.ReadoutMode, 0);
    EXPECT_EQ(state.Cursor2Y, -1);
    EXPECT_EQ(state.MouseX, 200);
    EXPECT_TRUE(state.LevelText.isEmpty());
}

TEST_F(Readout, Release_ClearsCursorsAndTexts)
{
    Drag(100, 100, 100, 160);
    ReadoutRelease(state);
    EXPECT_EQ(state.Cursor1X, -1);
    EXPECT_EQ(state.Cursor1Y, -1);
    EXPECT_EQ(state.Cursor2X, -1);
    EXPECT_EQ(state.Cursor2Y, -1);
    EXPECT_EQ(state.ReadoutMode, 0);
    EXPECT_TRUE(state.LevelText.isEmpty());
    EXPECT_TRUE(state.FreqText.isEmpty());
}
