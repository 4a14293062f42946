// The diagram window: set-up, ranges, its controls and the mouse readout.
#include "DiagramTestSupport.h"
#include "platform/ui/Colors.h"
#include "platform/ui/SpinButton.h"
#include "PaintCounter.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Gives each test its own activated window that is never shown. Activation comes first because a
// set-up fails without it; the tests then call the handlers directly or send events to the
// widgets, and no paint is needed for the model and the layout to change.
class DiagramWindow : public testing::Test {
protected:
    // 3 pixels per dB over 0 ... -100 dB: the plot is 300 rows high.
    void SetUp() override { diagram = MakeActiveDiagram(566, 364); }

    std::unique_ptr<TDiagramm> diagram;
};

} // namespace

// Looks at a window that has been neither activated nor shown, so all values checked here come
// from its construction, including the set-up that runs during it.
TEST(DiagramCreation, Window_HasItsCaptionHintAndCreationValues)
{
    TDiagramm diagram;
    EXPECT_EQ(diagram.windowTitle(), QStringLiteral("Kalvox V 1.2d Diagramm"));
    EXPECT_EQ(diagram.toolTip(), QStringLiteral("Click, Bedienung in Front"));
    EXPECT_FALSE(diagram.isVisible());
    EXPECT_FALSE(diagram.Activated);
    EXPECT_EQ(diagram.size(), QSize(566, 371));
    EXPECT_FALSE(diagram.windowFlags() & Qt::WindowCloseButtonHint);

    const DiagramSettings& s = diagram.Settings;
    EXPECT_FALSE(s.PrintBW);
    EXPECT_TRUE(s.Write1);
    EXPECT_FALSE(s.Write2);
    EXPECT_TRUE(s.Show1);
    EXPECT_FALSE(s.Show2);
    EXPECT_TRUE(s.MeasureLevel);
    EXPECT_FALSE(s.MeasureFrequency);
    EXPECT_FALSE(s.MeasureSlope);
    EXPECT_TRUE(s.XLog);
    EXPECT_EQ(ColorFromBgr(s.ColDia), QColor(0, 255, 255));
    EXPECT_EQ(ColorFromBgr(s.ColGrid), QColor(255, 255, 0));
    EXPECT_EQ(ColorFromBgr(s.ColLine1), QColor(255, 0, 0));
    EXPECT_EQ(ColorFromBgr(s.ColLine2), QColor(0, 0, 255));
    EXPECT_EQ(ColorFromBgr(s.ColMargin), QColor(192, 192, 192));
    EXPECT_EQ(Value(s.ColText), 0U);
    EXPECT_EQ(Value(s.ColCur), 0U);

    EXPECT_TRUE(diagram.Axis1);
    EXPECT_FALSE(diagram.Axis2);
    // 99 marks a range as not set. A set-up that finds it takes the caller's limits; once real
    // limits are stored, the diagram keeps its own. ResetDiagram brings the mark back.
    EXPECT_EQ(diagram.Curves.YMax1, 99.0F);
    EXPECT_EQ(diagram.Curves.YMin1, 99.0F);
    // The creation set-up takes the unset curve-1 range over to curve 2.
    EXPECT_EQ(diagram.Curves.YMax2, 99.0F);
    EXPECT_EQ(diagram.Curves.YMin2, 99.0F);
    EXPECT_EQ(diagram.Curves.FreqMax, 99);
    EXPECT_EQ(diagram.Curves.FreqMin, 99);
    EXPECT_EQ(diagram.Curves.PointCount, 51) << "the creation set-up with LastIndex 50";
    EXPECT_EQ(diagram.Curves.YStep, 0.0F);
    ASSERT_EQ(diagram.Curves.XValues.size(), static_cast<std::size_t>(CurveCapacity));
    EXPECT_TRUE(std::all_of(diagram.Curves.Curve1.begin(), diagram.Curves.Curve1.end(),
                            [](float v) { return v == 0.0F; }));
    EXPECT_EQ(diagram.GetTitle(), QString()) << "the creation set-up sets an empty title";
    // -1 stands for no cursor. Releasing the left button puts cursor 1 back to this value.
    EXPECT_EQ(diagram.Readout.Cursor1X, -1);
    EXPECT_EQ(diagram.Readout.Cursor2Y, -1);
}

// The layout needs an activated window, so the first call returns 1, yet it has already stored the
// ranges. The same call returns 0 once FormActivate has run.
TEST(DiagramCreation, SetupDiagram_Fails_UntilTheWindowHasBeenActivated)
{
    TDiagramm diagram;
    float yMax = 0.0F, yMin = -100.0F;
    std::int32_t xMax = 22050, xMin = 1;
    EXPECT_EQ(diagram.SetupDiagram(QStringLiteral("a"), 511, yMax, yMin, xMax, xMin, 5.0F), 1);
    EXPECT_EQ(diagram.Curves.FreqMax, 22050) << "the data stays although the layout failed";
    diagram.FormActivate();
    EXPECT_EQ(diagram.SetupDiagram(QStringLiteral("a"), 511, yMax, yMin, xMax, xMin, 5.0F), 0);
}

// Nothing calls FormActivate here: showing the window and letting the events run must do it, and
// the bitmap must then have the window's size.
TEST(DiagramCreation, Show_ActivatesTheWindowForItsFirstLayout)
{
    TDiagramm diagram;
    diagram.show();
    QApplication::processEvents();
    EXPECT_TRUE(diagram.Activated);
    EXPECT_EQ(diagram.DiagramBitmap.size(), diagram.size());
}

// Covers both directions of the level range. After a reset the caller's limits go into the
// diagram; on a second set-up the diagram's limits go back into the caller's variables.
TEST_F(DiagramWindow, SetupDiagram_TakesRangesAfterResetAndHandsItsOwnBack)
{
    diagram->ResetDiagram();
    float yMax = 0.0F, yMin = -100.0F;
    std::int32_t xMax = 22050, xMin = 1;
    ASSERT_EQ(diagram->SetupDiagram(QStringLiteral("Kommentar:"), 511, yMax, yMin, xMax, xMin, 5.0F), 0);
    EXPECT_EQ(diagram->Curves.YMax1, 0.0F);
    EXPECT_EQ(diagram->Curves.YMin1, -100.0F);
    EXPECT_EQ(diagram->Curves.YMax2, 0.0F) << "curve 2 follows curve 1's scale";
    EXPECT_EQ(diagram->Curves.YMin2, -100.0F);
    EXPECT_EQ(diagram->Curves.FreqMin, 1);
    EXPECT_EQ(diagram->Curves.FreqMax, 22050);
    EXPECT_EQ(diagram->Curves.PointCount, 512);
    EXPECT_EQ(diagram->Curves.YStep, 5.0F);
    EXPECT_EQ(diagram->GetTitle(), QStringLiteral("Kommentar:"));
    EXPECT_EQ(yMax, 0.0F);
    EXPECT_EQ(yMin, -100.0F);

    // The diagram holds 0 to -100 by now, so 10 and -50 are not taken: the call overwrites both
    // variables with 0 and -100.
    yMax = 10.0F;
    yMin = -50.0F;
    ASSERT_EQ(diagram->SetupDiagram(QStringLiteral("x"), 511, yMax, yMin, xMax, xMin, 5.0F), 0);
    EXPECT_EQ(diagram->Curves.YMax1, 0.0F);
    EXPECT_EQ(diagram->Curves.YMin1, -100.0F);
    EXPECT_EQ(yMax, 0.0F) << "the caller learns the diagram's range";
    EXPECT_EQ(yMin, -100.0F);
}

// The second flag of SetCurveAxes gives curve 2 a scale of its own. The set-up then no longer
// copies curve 1's limits, so YMax2 stays at the unset 99 until SetYRange2 stores degrees or
// another unit.
TEST_F(DiagramWindow, SetupDiagram_LeavesCurve2Range_WhenCurve2HasItsOwnAxis)
{
    diagram->SetCurveAxes(true, true);
    diagram->ResetDiagram();
    float yMax = 0.0F, yMin = -100.0F;
    std::int32_t xMax = 20000, xMin = 20;
    diagram->SetupDiagram(QString(), 50, yMax, yMin, xMax, xMin, 2.0F);
    EXPECT_EQ(diagram->Curves.YMax2, 99.0F);
    diagram->SetYRange2(-180.0F, 180.0F);
    EXPECT_EQ(diagram->Curves.YMin2, -180.0F);
    EXPECT_EQ(diagram->Curves.YMax2, 180.0F);
}

// Stored points survive a set-up only if it asks for the frequency range the diagram already has.
// Another range clears them, although the diagram goes on using its old range.
TEST_F(DiagramWindow, SetupDiagram_ClearsPoints_OnlyWhenTheFrequencyRangeDiffers)
{
    ASSERT_EQ(SetUpRanges(*diagram, 0.0F, -100.0F, 22050, 20), 0);
    const float values[2] = {-3.0F, -4.0F};
    ASSERT_EQ(diagram->SetPoint(values, 1000.0F, 2, 10), 0);

    float yMax = 0.0F, yMin = -100.0F;
    std::int32_t xMax = 22050, xMin = 20;
    diagram->SetupDiagram(QString(), 511, yMax, yMin, xMax, xMin, 5.0F);
    EXPECT_EQ(diagram->Curves.XValues[10], 1000.0F) << "same range: points stay";

    // Asking for 40 where the diagram holds 20 is enough to clear all three arrays at index 10.
    xMin = 40;
    diagram->SetupDiagram(QString(), 511, yMax, yMin, xMax, xMin, 5.0F);
    EXPECT_EQ(diagram->Curves.XValues[10], 0.0F);
    EXPECT_EQ(diagram->Curves.Curve1[10], 0.0F);
    EXPECT_EQ(diagram->Curves.Curve2[10], 0.0F);
    EXPECT_EQ(diagram->Curves.FreqMin, 20) << "the diagram keeps its own range";
    EXPECT_EQ(xMin, 40) << "frequencies are not written back";
}

// The set-up takes the last index, not the number of points, so CurveCapacity - 1 is the largest
// index that fits and fills the arrays exactly.
TEST_F(DiagramWindow, SetupDiagram_AcceptsFullCapacity)
{
    EXPECT_EQ(SetUpRanges(*diagram, 0.0F, -100.0F, 22050, 20, CurveCapacity - 1), 0);
    EXPECT_EQ(diagram->Curves.PointCount, CurveCapacity);
    // The analyser's largest size: 65536 points set up bins 0 ... 32768.
    EXPECT_EQ(SetUpRanges(*diagram, 0.0F, -100.0F, 24000, 1, 65536 / 2), 0);
    EXPECT_EQ(diagram->Curves.PointCount, 32769);
}

// A last index of CurveCapacity would need one point more than the arrays hold. The program has to
// end there with exit code 1 and a message containing "capacity", instead of returning an error as
// it does for a window that is not activated.
TEST(DiagramDeathTest, SetupDiagram_EndsProgramWithCode1_AboveCapacity)
{
    // The threadsafe style starts the test program afresh for the child process. A plain fork
    // would copy only the calling thread, which is risky once a GUI library is running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto diagram = MakeActiveDiagram(566, 371);
    EXPECT_EXIT(SetUpRanges(*diagram, 0.0F, -100.0F, 22050, 20, CurveCapacity), testing::ExitedWithCode(1),
                "capacity");
}

// The reset has to undo both halves of the state: the limits return to the unset mark 99, and the
// point stored at index 0 is zeroed.
TEST_F(DiagramWindow, ResetDiagram_UnsetsRangesAndClearsPoints)
{
    SetUpRanges(*diagram, 0.0F, -100.0F, 22050, 20);
    const float values[2] = {1.0F, 2.0F};
    diagram->SetPoint(values, 500.0F, 2, 0);
    EXPECT_EQ(diagram->ResetDiagram(), 0);
    EXPECT_EQ(diagram->Curves.YMax1, 99.0F);
    EXPECT_EQ(diagram->Curves.YMin1, 99.0F);
    EXPECT_EQ(diagram->Curves.YMax2, 99.0F);
    EXPECT_EQ(diagram->Curves.YMin2, 99.0F);
    EXPECT_EQ(diagram->Curves.FreqMax, 99);
    EXPECT_EQ(diagram->Curves.FreqMin, 99);
    EXPECT_EQ(diagram->Curves.XValues[0], 0.0F);
    EXPECT_EQ(diagram->Curves.Curve1[0], 0.0F);
}

TEST_F(DiagramWindow, RangeAccessors_ReadAndStoreTheModel)
{
    SetUpRanges(*diagram, 0.0F, -100.0F, 22050, 20);
    // The accessors take the minimum first, while SetupDiagram and SetUpRanges take the maximum
    // first. Swapped arguments would compile, as both are plain floats.
    diagram->SetYRange1(-80.0F, -10.0F);
    float yMin = 0.0F, yMax = 0.0F;
    diagram->GetYRange1(yMin, yMax);
    EXPECT_EQ(yMin, -80.0F);
    EXPECT_EQ(yMax, -10.0F);
    std::int32_t xMin = 0, xMax = 0;
    diagram->GetXRange(xMin, xMax);
    EXPECT_EQ(xMin, 20);
    EXPECT_EQ(xMax, 22050);
    diagram->SetCurveVisibility(false, true);
    EXPECT_FALSE(diagram->Settings.Show1);
    EXPECT_TRUE(diagram->Settings.Show2);
    diagram->SetCurveAxes(true, true);
    EXPECT_EQ(diagram->Layout.RightMargin, 32) << "a second scale widens the right margin";
}

// One click on a half of a spin button: the level range and step before it, and the range expected
// after it. The handler is a member pointer, so one loop can run them all.
struct SpinCase {
    const char* name;
    void (TDiagramm::*click)();
    float yMax1, yMin1, yStep;
    float expectMax, expectMin;
};

// Button 1 moves the upper limit and button 2 the lower one, each by YStep. A click that would
// leave no span between the limits does nothing: with 0 and -4, a step of 5 down from 0 would pass
// the bottom, and with 0 and -5 it would land on it. A step of 0 changes nothing either.
TEST_F(DiagramWindow, SpinButtons_MoveTheLimitsWithinTheRange)
{
    const SpinCase cases[] = {
        {"1 up", &TDiagramm::SpinButton1UpClick, 0, -100, 5, 5, -100},
        {"1 down", &TDiagramm::SpinButton1DownClick, 0, -100, 5, -5, -100},
        {"1 down at the bottom", &TDiagramm::SpinButton1DownClick, 0, -4, 5, 0, -4},
        {"1 down to one step", &TDiagramm::SpinButton1DownClick, 0, -5, 5, 0, -5},
        {"2 up", &TDiagramm::SpinButton2UpClick, 0, -100, 5, 0, -95},
        {"2 up at the top", &TDiagramm::SpinButton2UpClick, 0, -4, 5, 0, -4},
        {"2 down", &TDiagramm::SpinButton2DownClick, 0, -100, 5, 0, -105},
        {"step 0", &TDiagramm::SpinButton1UpClick, 0, -100, 0, 0, -100},
        {"step 0 down", &TDiagramm::SpinButton2DownClick, 0, -100, 0, 0, -100},
    };
    for (const SpinCase& c : cases) {
        // SetUpRanges resets the diagram first, so each case starts from its own limits and not
        // from the result of the case before.
        SetUpRanges(*diagram, c.yMax1, c.yMin1, 20000, 20, 511, c.yStep);
        (diagram.get()->*c.click)();
        EXPECT_EQ(diagram->Curves.YMax1, c.expectMax) << c.name;
        EXPECT_EQ(diagram->Curves.YMin1, c.expectMin) << c.name;
        EXPECT_EQ(diagram->Curves.YMax2, c.expectMax) << c.name << ": curve 2 follows";
        EXPECT_EQ(diagram->Curves.YMin2, c.expectMin) << c.name << ": curve 2 follows";
    }
}

// With a separate scale, curve 2 must keep its -90 to 90 while both buttons widen curve 1's range.
// The range becomes 5 to -105, which is 110 dB over the same 300 rows, and YScale1 shows that the
// layout was computed again.
TEST_F(DiagramWindow, SpinButtons_LeaveCurve2_WhenItHasItsOwnAxis)
{
    diagram->SetCurveAxes(true, true);
    SetUpRanges(*diagram, 0.0F, -100.0F, 20000, 20);
    diagram->SetYRange2(-90.0F, 90.0F);
    diagram->SpinButton1UpClick();
    diagram->SpinButton2DownClick();
    EXPECT_EQ(diagram->Curves.YMax2, 90.0F);
    EXPECT_EQ(diagram->Curves.YMin2, -90.0F);
    EXPECT_FLOAT_EQ(diagram->Layout.YScale1, 300.0F / 110.0F) << "the layout follows the spin";
}

// Sends real mouse events to the controls, since the other spin tests call the handlers directly
// and would not notice a wrong connection. A press near the top edge must raise the upper limit
// from 0 to 5; one near the bottom edge must lower the lower limit from -100 to -105.
TEST_F(DiagramWindow, SpinButtonHalves_AreWiredToTheirLimits)
{
    SetUpRanges(*diagram, 0.0F, -100.0F, 20000, 20);
    SpinButton* top = diagram->SpinButton1;
    SendMouse(top, QEvent::MouseButtonPress, QPoint(top->width() / 2, 2), Qt::LeftButton, Qt::LeftButton);
    SendMouse(top, QEvent::MouseButtonRelease, QPoint(top->width() / 2, 2), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(diagram->Curves.YMax1, 5.0F);
    SpinButton* bottom = diagram->SpinButton2;
    SendMouse(bottom, QEvent::MouseButtonPress, QPoint(2, bottom->height() - 2), Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(bottom, QEvent::MouseButtonRelease, QPoint(2, bottom->height() - 2), Qt::LeftButton,
              Qt::NoButton);
    EXPECT_EQ(diagram->Curves.YMin1, -105.0F);
}

// One scroll action: low picks the bar of the lower frequency end, otherwise the upper one is
// moved. The frequencies are given as minimum, then maximum.
struct ScrollCase {
    const char* name;
    bool low;
    QAbstractSlider::SliderAction action;
    std::int32_t freqMin, freqMax;
    std::int32_t expectMin, expectMax;
};

// The low end moves by 10 Hz and comes out as a whole ten but not below 1: 1 + 10 = 11 becomes 10,
// and 10 - 10 = 0 becomes 1. The high end moves by 100 Hz and stops at 24000. If the ends would
// cross, the moved one is placed one step away from the other: 1000 - 10 = 990 for the low end,
// 1000 + 100 = 1100 for the high end.
TEST_F(DiagramWindow, ScrollBars_MoveTheFrequencyEndsWithTheirClamps)
{
    using A = QAbstractSlider;
    const ScrollCase cases[] = {
        {"low from 1 right", true, A::SliderSingleStepAdd, 1, 20000, 10, 20000},
        {"low from 10 left", true, A::SliderSingleStepSub, 10, 20000, 1, 20000},
        {"low from 20 right", true, A::SliderSingleStepAdd, 20, 20000, 30, 20000},
        {"low page: only rounded", true, A::SliderPageStepAdd, 25, 20000, 20, 20000},
        {"low above high", true, A::SliderSingleStepAdd, 1000, 1000, 990, 1000},
        {"high at 24000 right", false, A::SliderSingleStepAdd, 20, 24000, 20, 24000},
        {"high from 20000 right", false, A::SliderSingleStepAdd, 20, 20000, 20, 20100},
        {"high from 20000 left", false, A::SliderSingleStepSub, 20, 20000, 20, 19900},
        {"high below low", false, A::SliderSingleStepSub, 1000, 1000, 1000, 1100},
    };
    for (const ScrollCase& c : cases) {
        SetUpRanges(*diagram, 0.0F, -100.0F, c.freqMax, c.freqMin);
        if (c.low)
            diagram->ScrollBarLFScroll(c.action);
        else
            diagram->ScrollBarHFScroll(c.action);
        EXPECT_EQ(diagram->Curves.FreqMin, c.expectMin) << c.name;
        EXPECT_EQ(diagram->Curves.FreqMax, c.expectMax) << c.name;
        // The settings carry a copy of the range, which is what the options dialog gets to see. It
        // has to change together with the model.
        EXPECT_EQ(Value(diagram->Settings.SetFreqMin), c.expectMin) << c.name;
        EXPECT_EQ(Value(diagram->Settings.SetFreqMax), c.expectMax) << c.name;
    }
}

// Triggers the actions on the scroll bars themselves, so the connection to the handlers is tested
// too. Three steps take the low end from 20 over 30 and 40 to 50.
TEST_F(DiagramWindow, ScrollBarArrows_ReachTheHandlersAndStayUsable)
{
    SetUpRanges(*diagram, 0.0F, -100.0F, 20000, 20);
    const float values[2] = {-10.0F, -20.0F};
    diagram->SetPoint(values, 1000.0F, 2, 3);
    for (int i = 0; i < 3; ++i)
        diagram->ScrollBarLF->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    diagram->ScrollBarHF->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(diagram->Curves.FreqMin, 50);
    EXPECT_EQ(diagram->Curves.FreqMax, 19900);
    EXPECT_EQ(diagram->ScrollBarLF->value(), 1) << "the thumb returns to the middle";
    // On the logarithmic axis the scale is the plot width divided by ln(max / min), so it has to
    // follow both moved ends.
    EXPECT_NEAR(diagram->Layout.LogXScale, diagram->Layout.PlotRect.Width() / std::log(19900.0 / 50.0), 1e-3);
    EXPECT_EQ(diagram->Curves.XValues[3], 1000.0F) << "scrolling changes only the view";
}

// The level is measured from the point of the press, at 3 rows per dB. From row 100 to row 160 is
// 60 rows down, so -20 dB, shown as 10 %. From row 100 to row 40 is 20 dB up, shown as a factor of
// 10.
TEST_F(DiagramWindow, MouseReadout_ShowsLevelWhileHeldAndClearsOnRelease)
{
    SetUpRanges(*diagram, 0.0F, -100.0F, 20000, 20);
    ASSERT_FLOAT_EQ(diagram->Layout.YScale1, 3.0F);
    int fronts = 0;
    QObject::connect(diagram.get(), &TDiagramm::frontRequested, [&] { ++fronts; });

    SendMouse(diagram.get(), QEvent::MouseButtonPress, QPoint(200, 100), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(fronts, 1);
    // During a move Qt reports no changed button, only the held ones. The readout is active just
    // while the left button is among these.
    SendMouse(diagram.get(), QEvent::MouseMove, QPoint(210, 160), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(diagram->Readout.LevelText, QStringLiteral("-20.0dB / 10.0%"));
    EXPECT_EQ(diagram->Readout.ReadoutMode, 2);
    SendMouse(diagram.get(), QEvent::MouseMove, QPoint(210, 40), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(diagram->Readout.LevelText, QStringLiteral("20.0dB / 10.0fach"));

    SendMouse(diagram.get(), QEvent::MouseButtonRelease, QPoint(210, 40), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(diagram->Readout.ReadoutMode, 0);
    EXPECT_TRUE(diagram->Readout.LevelText.isEmpty());
    EXPECT_EQ(diagram->Readout.Cursor1X, -1);
    EXPECT_EQ(diagram->Readout.Cursor1Y, -1);
}

// Frequency is read at the pointer itself, so the left edge of the plot gives the lower end, 1000
// Hz. Slope is read between the press and the pointer. ReadoutMode tells the kinds apart: 1 for
// frequency, 2 for level, 3 for slope.
TEST_F(DiagramWindow, MouseReadout_MeasuresFrequencyAndSlope)
{
    SetUpRanges(*diagram, 0.0F, -100.0F, 20000, 1000);
    diagram->Settings.MeasureLevel = false;
    diagram->Settings.MeasureFrequency = true;
    const int left = diagram->Layout.PlotRect.left;
    SendMouse(diagram.get(), QEvent::MouseButtonPress, QPoint(left + 50, 100), Qt::LeftButton, Qt::LeftButton);
    SendMouse(diagram.get(), QEvent::MouseMove, QPoint(left, 120), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(diagram->Readout.FreqText, QStringLiteral("1000Hz"));
    EXPECT_EQ(diagram->Readout.ReadoutMode, 1);
    SendMouse(diagram.get(), QEvent::MouseButtonRelease, QPoint(left, 120), Qt::LeftButton, Qt::NoButton);

    diagram->Settings.MeasureFrequency = false;
    diagram->Settings.MeasureSlope = true;
    // The press lies at 1000 Hz, so the column of 2000 Hz is one octave to the right. Rising from
    // row 200 to row 182 is 18 rows, or 6 dB at 3 rows per dB, hence 6 dB per octave.
    const int octave = static_cast<int>(std::lround(diagram->FrequencyToX(2000.0F)));
    SendMouse(diagram.get(), QEvent::MouseButtonPress, QPoint(left, 200), Qt::LeftButton, Qt::LeftButton);
    SendMouse(diagram.get(), QEvent::MouseMove, QPoint(octave, 182), Qt::NoButton, Qt::LeftButton);
    // One pixel of the octave's column is 0.23 % of an octave: still 6.0.
    EXPECT_EQ(diagram->Readout.FreqText, QStringLiteral("6.0dB/Okt"));
    EXPECT_EQ(diagram->Readout.ReadoutMode, 3);
}

// A right click during a held left button must not move the cursors: they stay at 100, not 120. It
// hands the current settings to the dialog once and opens it once.
TEST_F(DiagramWindow, RightClick_LeavesTheCursorsAndOpensTheOptions)
{
    // Stands in for the options dialog: it keeps the last record it was given and counts the
    // calls, so the test sees both the content and the number of hand-overs.
    struct Options final : DiagramOptionsLink {
        void SetSettings(const DiagramSettings& s) override { received = s; ++sets; }
        void GetSettings(DiagramSettings& s) const override { s = own; }
        void ShowOptions() override { ++shows; }
        DiagramSettings received, own;
        int sets = 0, shows = 0;
    } options;
    diagram->SetOptionsDialog(&options);
    SetUpRanges(*diagram, 0.0F, -100.0F, 20000, 20);

    SendMouse(diagram.get(), QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    SendMouse(diagram.get(), QEvent::MouseButtonPress, QPoint(120, 120), Qt::RightButton,
              Qt::LeftButton | Qt::RightButton);
    SendMouse(diagram.get(), QEvent::MouseButtonRelease, QPoint(120, 120), Qt::RightButton, Qt::LeftButton);
    EXPECT_EQ(diagram->Readout.Cursor1X, 100);
    EXPECT_EQ(diagram->Readout.Cursor1Y, 100);
    EXPECT_EQ(options.sets, 1);
    EXPECT_EQ(options.shows, 1);
    EXPECT_EQ(Value(options.received.SetFreqMax), 20000);

    // The scroll bars hand their new range to the dialog as well.
    diagram->ScrollBarHFScroll(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(options.sets, 2);
    EXPECT_EQ(Value(options.received.SetFreqMax), 20100);
    diagram->SetOptionsDialog(nullptr);
}

// The dialog announces a change with a message, and the diagram then fetches the record through
// GetSettings. Colours, axis type and frequency range must all arrive from there, and the new line
// colours are passed on by a signal.
TEST_F(DiagramWindow, SettingsMessage_TakesTheDialogRecordOverAndRecoloursTheCheckBoxes)
{
    struct Options final : DiagramOptionsLink {
        void SetSettings(const DiagramSettings&) override {}
        void GetSettings(DiagramSettings& s) const override { s = own; }
        void ShowOptions() override {}
        DiagramSettings own;
    } options;
    diagram->SetOptionsDialog(&options);
    SetUpRanges(*diagram, 0.0F, -100.0F, 20000, 20);
    QColor line1, line2;
    QObject::connect(diagram.get(), &TDiagramm::curveColoursChanged, [&](const QColor& a, const QColor& b) {
        line1 = a;
        line2 = b;
    });

    // Starts from the diagram's present settings, so that only the fields changed below differ.
    options.own = diagram->Settings;
    // The lowest byte is red and the third one blue: 16711680 is 255 * 65536 and arrives as pure
    // blue, while 255 arrives as pure red.
    options.own.ColLine1 = 16711680;
    options.own.ColLine2 = 255;
    options.own.XLog = false;
    options.own.SetFreqMin = 100;
    options.own.SetFreqMax = 10000;
    PostMessage(diagram.get(), DiagramSettingsMessage, 0, 0);
    // The message is only queued by PostMessage. Nothing has changed until the event loop delivers
    // it.
    QApplication::processEvents();
    EXPECT_EQ(line1, QColor(0, 0, 255));
    EXPECT_EQ(line2, QColor(255, 0, 0));
    EXPECT_FALSE(diagram->Settings.XLog);
    EXPECT_EQ(diagram->Curves.FreqMin, 100);
    EXPECT_EQ(diagram->Curves.FreqMax, 10000);
    // With XLog off the scale is linear: the plot width over 10000 - 100 = 9900 Hz.
    EXPECT_FLOAT_EQ(diagram->Layout.LinXScale, diagram->Layout.PlotRect.Width() / 9900.0F);

    // The black-and-white set and back.
    const DiagramSettings screen = options.own;
    options.own.PrintBW = true;
    diagram->SettingsMessage();
    EXPECT_EQ(Value(diagram->Settings.ColDia), 16777215U);
    EXPECT_EQ(Value(diagram->Settings.ColLine2), 8421504U);
    EXPECT_EQ(line1, QColor(0, 0, 0));
    options.own = screen;
    diagram->SettingsMessage();
    EXPECT_EQ(Value(diagram->Settings.ColDia), Value(screen.ColDia));
    EXPECT_EQ(Value(diagram->Settings.ColLine1), 16711680U);
    diagram->SetOptionsDialog(nullptr);
}

// The window is hidden, and Qt holds back resize events until a widget is shown, so FormResize is
// called by hand. A size of 100 x 50 grows to 170 x 120, and the bitmap, plot and controls must
// fit that size, not the requested one.
TEST_F(DiagramWindow, Resize_EnlargesToTheMinimumAndLaysOutAgain)
{
    diagram->resize(100, 50);
    diagram->FormResize();
    EXPECT_GE(diagram->width(), 170);
    EXPECT_GE(diagram->height(), 120);
    EXPECT_EQ(diagram->DiagramBitmap.width(), 170);
    EXPECT_EQ(diagram->DiagramBitmap.height(), 120);
    EXPECT_EQ(diagram->Layout.PlotRect.right, 170 - 8);
    EXPECT_EQ(diagram->SpinButton2->y(), 120 - 21);

    // A size above the minimum is taken as it is. The scroll bar stays 26 columns from the right
    // edge, so it moves to 774.
    diagram->resize(800, 500);
    diagram->FormResize();
    EXPECT_EQ(diagram->DiagramBitmap.size(), QSize(800, 500));
    EXPECT_EQ(diagram->ScrollBarHF->x(), 800 - 26);
}

namespace {

// A shown 566 x 371 window as the analyser leaves it, painted once; counters
// on the window and on each of its controls.
class DiagramRepaint : public testing::Test {
protected:
    // Brings the window to rest before counting. The counters for the tests are created last, so
    // they start at zero and see no paint caused by showing, setting up or exposing the window.
    void SetUp() override
    {
        diagram = MakeActiveDiagram(566, 371);
        diagram->show();
        ASSERT_EQ(SetUpRanges(*diagram, 0.0F, -110.0F, 22050, 20), 0);
        StorePoints(-60.0F);
        {
            // A temporary counter waits for the first paint, which the platform may deliver late.
            // The limit of 100 rounds keeps the test from hanging if none comes.
            const PaintCounter exposed({diagram.get()});
            for (int i = 0; i < 100 && exposed.paints == 0; ++i)
                QApplication::processEvents();
        }
        // One whole paint after the window settled: the picture a run starts from.
        PaintAll();
        diagram->update();
        PaintAll();
        window = std::make_unique<PaintCounter>(std::vector<QWidget*>{diagram.get()});
        controls = std::make_unique<PaintCounter>(std::vector<QWidget*>{
            diagram->SpinButton1, diagram->SpinButton2, diagram->Edit1, diagram->ScrollBarLF, diagram->ScrollBarHF});
    }

    // Fills all 512 points with flat curves, curve 2 lying 10 dB below curve 1. The frequencies
    // stay the same from call to call, so only the levels change between blocks.
    void StorePoints(float level)
    {
        for (std::int16_t i = 0; i < 512; ++i) {
            const float values[2] = {level, level - 10.0F};
            diagram->SetPoint(values, 22050.0F * static_cast<float>(i) / 512.0F, 2, i);
        }
    }

    static QRect ToRect(const PixelRect& r) { return {r.left, r.top, r.Width(), r.Height()}; }

    // Handling one event can queue another, such as the paint that follows an update, so several
    // rounds are run.
    static void PaintAll()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // Declared before the counters and therefore destroyed after them, so the widgets outlive the
    // counters that were given pointers to them.
    std::unique_ptr<TDiagramm> diagram;
    std::unique_ptr<PaintCounter> window;
    std::unique_ptr<PaintCounter> controls;
};

} // namespace

// New levels leave the scales and the title as they were, so each block should cost one paint of
// the window and none of its controls. The range is 0 to -110 dB: -130 and 20 lie outside it and
// make the curves overshoot the plot at the bottom and at the top.
TEST_F(DiagramRepaint, NewPoints_RepaintThePlotAndTheOvershoot_NotTheControls)
{
    for (const float level : {-30.0F, -80.0F, -130.0F, 20.0F}) {
        StorePoints(level);
        diagram->UpdateCurves();
        PaintAll();
    }
    EXPECT_EQ(window->paints, 4) << "one paint per block";
    EXPECT_EQ(controls->paints, 0);
    const PixelRect& plot = diagram->Layout.PlotRect;
    // QRect built from two points includes the second one, while the plot's right edge does not
    // belong to the plot, hence right - 1.
    const QRect curves(QPoint(plot.left, plot.top - 3), QPoint(plot.right - 1, plot.bottom + 3));
    for (const QRegion& region : window->regions) {
        EXPECT_TRUE(region.contains(curves)) << "the curves and their overshoot";
        EXPECT_FALSE(region.intersects(diagram->Edit1->geometry()));
    }
    // What was painted is what a full redraw gives.
    const QImage shown = diagram->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The comparison image takes the bitmap's size and its resolution, since the resolution
    // decides how large text given in points is drawn.
    QImage full(diagram->DiagramBitmap.size(), QImage::Format_RGB32);
    full.setDotsPerMeterX(diagram->DiagramBitmap.dotsPerMeterX());
    full.setDotsPerMeterY(diagram->DiagramBitmap.dotsPerMeterY());
    diagram->DrawDiagram(full);
    // Only the curve area is compared, because grab also draws the child controls, which
    // DrawDiagram does not paint.
    EXPECT_EQ(shown.copy(curves), full.copy(curves));
}

// With the distortion band the plot ends above the band's rows: a block
// still composes over the kept background and repaints only the curves and
// the band.
TEST_F(DiagramRepaint, NewPoints_RepaintTheCurvesAndTheBand_WhenTheBandShows)
{
    diagram->Band.Lines[0] = QStringLiteral("links: 1000.00 Hz  -12.04 dBFS  THD 0.001114 % (-99.1 dB)");
    diagram->ShowDistortionBand(true);
    PaintAll();
    ASSERT_GT(diagram->BandHeight, 0);
    for (const float level : {-30.0F, -80.0F}) {
        StorePoints(level);
        // The text changes with every block, so a band that was not repainted would show the old
        // level in the comparison at the end.
        diagram->Band.Lines[0] = QStringLiteral("links: 1000.00 Hz  %1 dBFS").arg(static_cast<double>(level));
        // Showing the band has already been counted, so the test looks at the increase from here:
        // exactly one paint per block.
        const int before = window->paints;
        diagram->UpdateCurves();
        PaintAll();
        ASSERT_EQ(window->paints, before + 1);
        const QRegion& region = window->regions.back();
        const QRect band(0, diagram->height() - diagram->BandHeight, diagram->width(), diagram->BandHeight);
        EXPECT_TRUE(region.contains(band)) << level;
        // QRegion::contains(QRect) means "overlaps": a point inside the left
        // scale's labels says whether the margins were repainted.
        const PixelRect& left = diagram->Layout.LeftBand;
        EXPECT_FALSE(region.contains(QPoint(left.left + 5, left.top + 10))) << level << ": the margins repainted";
    }
    const QImage shown = diagram->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage full(diagram->DiagramBitmap.size(), QImage::Format_RGB32);
    full.setDotsPerMeterX(diagram->DiagramBitmap.dotsPerMeterX());
    full.setDotsPerMeterY(diagram->DiagramBitmap.dotsPerMeterY());
    diagram->DrawDiagram(full);
    const QRect band(0, diagram->height() - diagram->BandHeight, diagram->width(), diagram->BandHeight);
    EXPECT_EQ(shown.copy(band), full.copy(band));
}

// The labels and the title belong to the kept background. When one of the changes makes it
// outdated, the next block must renew the margins too, not just the curves. The changes add up,
// since all run on the same diagram.
TEST_F(DiagramRepaint, NewPointsAfterABackgroundChange_RepaintTheWholeWindow)
{
    struct Change {
        const char* what;
        std::function<void(TDiagramm&)> apply;
    };
    const Change changes[] = {
        {"the curves' scales", [](TDiagramm& d) { d.SetCurveDisplay(true, true, true, true); }},
        {"the title", [](TDiagramm& d) { d.Edit1->setText(QStringLiteral("Messung 3")); }},
        {"the level range", [](TDiagramm& d) { d.SetYRange1(-100.0F, 10.0F); }},
    };
    for (const Change& change : changes) {
        change.apply(*diagram);
        StorePoints(-40.0F);
        // No events have run since the change was applied, so the paints it causes itself are
        // counted as well.
        const int before = window->paints;
        diagram->UpdateCurves();
        PaintAll();
        ASSERT_GT(window->paints, before) << change.what;
        // The window may be renewed in more than one paint, so the regions of all paints since the
        // change are joined before the check.
        QRegion painted;
        for (std::size_t i = static_cast<std::size_t>(before); i < window->regions.size(); ++i)
            painted += window->regions[i];
        EXPECT_TRUE(painted.contains(ToRect(diagram->Layout.LeftBand))) << change.what << ": the scale's labels";
        // The frequency label area is checked without 60 columns at either end and without its
        // lowest 16 rows.
        EXPECT_TRUE(painted.contains(ToRect(diagram->Layout.BottomBand).adjusted(60, 0, -60, -16)))
            << change.what << ": the frequency labels";
    }
}
