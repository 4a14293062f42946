// Layout geometry, axis mapping and tick placement, without a window.
#include "DiagramTestSupport.h"
#include "diagram/DiagramLayout.h"
#include "diagram/DiagramModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace {

// Round font metrics, so the expected numbers can be worked out by hand.
constexpr FontMetricsInput Metrics{13, 40};

// Builds the common starting data: both curves flat at zero, every X value zero, and the same
// level range for both curves. Tests overwrite just the fields they are about, so a zero read back
// later means that nothing was stored there.
CurveData Curves(std::int32_t freqMin, std::int32_t freqMax, float yMax1 = 0.0F, float yMin1 = -100.0F,
                 std::int16_t points = 512)
{
    CurveData c;
    // The arrays get the full capacity whatever the point count is, so a test may write by index,
    // up to CurveCapacity - 1, without resizing first.
    c.Curve1.assign(CurveCapacity, 0.0F);
    c.Curve2.assign(CurveCapacity, 0.0F);
    c.XValues.assign(CurveCapacity, 0.0F);
    c.FreqMin = freqMin;
    c.FreqMax = freqMax;
    c.YMax1 = c.YMax2 = yMax1;
    c.YMin1 = c.YMin2 = yMin1;
    c.PointCount = points;
    return c;
}

// Curve 2 holding a phase in degrees, -90 ... 90, as the sweep gives it.
CurveData PhaseCurves(float yMin1)
{
    // Curve 1 runs from yMin1 to 0 and sets the number of grid divisions; curve 2 then has to fit
    // its 180 degrees into that same number.
    CurveData c = Curves(20, 20000, 0.0F, yMin1);
    c.YMax2 = 90.0F;
    c.YMin2 = -90.0F;
    return c;
}

// A layout whose plot is plotWidth x plotHeight at the screen font size with
// one axis (margins 40 left, 8 right, 32 above and below).
DiagramLayout LayoutFor(const CurveData& c, int plotWidth, int plotHeight, bool* ok = nullptr)
{
    // A fresh layout for each call keeps values of an earlier call out of the result. It is
    // returned even when the computation fails, because the fault test looks at what was filled in
    // before the failure.
    DiagramLayout layout;
    // The margins are added back to get the window size: 40 + 8 = 48 across and 32 + 32 = 64 down.
    // A plot of 400 x 300 therefore comes from a window of 448 x 364. The sums hold only for the
    // screen font size with the second axis off.
    const bool result = ComputeDiagramLayout(plotWidth + 48, plotHeight + 64, ScreenFontSize, true, false,
                                             Metrics, c, layout);
    // A caller that passes no pointer gets no sign of a failed layout, so tests that expect a
    // fault or want to rule one out must pass ok.
    if (ok != nullptr)
        *ok = result;
    return layout;
}

} // namespace

// One font size and second-axis setting, with the four margins expected for them in pixels.
struct MarginCase {
    int fontSize;
    bool axis2;
    int top, bottom, left, right;
};

class LayoutMargins : public testing::TestWithParam<MarginCase> {};

// Checks that the plot rectangle and the four bands share their edges: each band ends exactly
// where the plot begins, so no pixel row or column is left between them. The 2200 x 1650 window
// leaves a positive plot even with the largest margins, 2200 - 160 - 128 = 1912 across.
TEST_P(LayoutMargins, Layout_SetsMarginsAndBands_ForFontSize)
{
    const MarginCase m = GetParam();
    const CurveData c = Curves(20, 20000);
    DiagramLayout layout;
    ASSERT_TRUE(ComputeDiagramLayout(2200, 1650, m.fontSize, true, m.axis2, Metrics, c, layout));
    EXPECT_EQ(layout.TopMargin, m.top);
    EXPECT_EQ(layout.BottomMargin, m.bottom);
    EXPECT_EQ(layout.LeftMargin, m.left);
    EXPECT_EQ(layout.RightMargin, m.right);
    EXPECT_EQ(layout.PlotRect.left, m.left);
    EXPECT_EQ(layout.PlotRect.top, m.top);
    EXPECT_EQ(layout.PlotRect.right, 2200 - m.right);
    EXPECT_EQ(layout.PlotRect.bottom, 1650 - m.bottom);
    EXPECT_EQ(layout.TopBand.bottom, m.top);
    EXPECT_EQ(layout.BottomBand.top, 1650 - m.bottom);
    EXPECT_EQ(layout.LeftBand.right, m.left);
    EXPECT_EQ(layout.RightBand.left, 2200 - m.right);
    EXPECT_EQ(layout.LabelHeight, Metrics.labelHeight);
}

// Going from font size 8 to 32 multiplies each margin by four, for example 40 to 160 on the left.
// The second axis changes just the right margin, from 8 to 32 or from 32 to 128, to make room for
// its labels.
INSTANTIATE_TEST_SUITE_P(ScreenAndPrinter, LayoutMargins,
                         testing::Values(MarginCase{8, false, 32, 32, 40, 8},
                                         MarginCase{8, true, 32, 32, 40, 32},
                                         MarginCase{32, false, 128, 128, 160, 32},
                                         MarginCase{32, true, 128, 128, 160, 128}));

TEST(Layout, LogScale_MapsOneKilohertzTo227_For20To20000HzOver400Pixels)
{
    const CurveData c = Curves(20, 20000);
    bool ok = false;
    const DiagramLayout layout = LayoutFor(c, 400, 300, &ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(layout.LogXScale, 400.0 / std::log(1000.0), 1e-4);
    const float x = FrequencyToX(layout, c, true, 1000.0F) - layout.PlotRect.left;
    EXPECT_NEAR(x, 226.53, 0.01);
    EXPECT_EQ(std::lround(FrequencyToX(layout, c, true, 1000.0F)) - layout.PlotRect.left, 227);
    // The upper end is reached through a logarithm and a multiplication in floating point, so it
    // is compared with a tolerance. At the lower end the logarithm is that of 1, which is 0, and
    // the left edge comes out exactly.
    EXPECT_NEAR(FrequencyToX(layout, c, true, 20000.0F), layout.PlotRect.right, 1e-3);
    EXPECT_FLOAT_EQ(FrequencyToX(layout, c, true, 20.0F), layout.PlotRect.left);
}

TEST(Layout, XToFrequency_InvertsFrequencyToX_OnBothAxes)
{
    const CurveData c = Curves(20, 20000);
    const DiagramLayout layout = LayoutFor(c, 400, 300);
    for (const bool xLog : {true, false}) {
        for (const float f : {20.0F, 100.0F, 1000.0F, 5000.0F, 20000.0F}) {
            // Rounding to a whole column is what limits the way back. On the log axis half a pixel
            // is 0.5 / 57.91 = 0.0086 of the frequency; on the linear axis one pixel is 19980 /
            // 400 = 49.95 Hz, so half of it stays just under 25 Hz.
            const int x = static_cast<int>(std::lround(FrequencyToX(layout, c, xLog, f)));
            // Half a pixel of rounding: 0.9 % of the frequency on the log axis,
            // 25 Hz on the linear one.
            const float tolerance = xLog ? f * 0.009F : 25.0F;
            EXPECT_NEAR(XToFrequency(layout, c, xLog, x), f, tolerance) << f << (xLog ? " log" : " lin");
        }
    }
}

// The linear mapping is limited at both ends: 20000 Hz lies above the maximum of 10000 and lands
// on the right edge, 50 Hz lies below 100 and lands on the left. In between, 5050 Hz is the middle
// of 100 ... 10000 and falls 200 pixels into the plot.
TEST(Layout, LinearAxis_HoldsFrequenciesOutsideTheRangeAtThePlotEdges)
{
    const CurveData c = Curves(100, 10000);
    const DiagramLayout layout = LayoutFor(c, 400, 300);
    EXPECT_FLOAT_EQ(FrequencyToX(layout, c, false, 20000.0F), layout.PlotRect.right);
    EXPECT_FLOAT_EQ(FrequencyToX(layout, c, false, 50.0F), layout.PlotRect.left);
    EXPECT_NEAR(FrequencyToX(layout, c, false, 5050.0F), layout.PlotRect.left + 200.0F, 1e-3);
}

TEST(Layout, FrequencyToX_GivesLeftEdge_ForZeroFrequencyOrZeroFreqMin)
{
    CurveData c = Curves(20, 20000);
    const DiagramLayout layout = LayoutFor(c, 400, 300);
    EXPECT_FLOAT_EQ(FrequencyToX(layout, c, true, 0.0F), layout.PlotRect.left);
    // A negative frequency has no logarithm: the fault gives the left edge.
    EXPECT_FLOAT_EQ(FrequencyToX(layout, c, true, -5.0F), layout.PlotRect.left);
    // The layout was computed for 20 Hz and keeps its scales. Clearing FreqMin afterwards shows
    // that the mapping reads the lower frequency from the curve data on each call and falls back
    // to the left edge when it can't divide by it.
    c.FreqMin = 0;
    EXPECT_FLOAT_EQ(FrequencyToX(layout, c, true, 1000.0F), layout.PlotRect.left);
}

struct NiceCase {
    float in;
    float out;
};

// The next value is strictly above the input: 0.2 gives 0.5 and 5 gives 10, not the value itself.
// From 20000 up the input comes back unchanged, and zero or a negative input gives 0.2, so these
// cases still return a positive step.
TEST(Layout, NiceStep_GivesNextTableValueAboveInput)
{
    const NiceCase cases[] = {{0.1F, 0.2F},     {0.2F, 0.5F},     {1.0F, 2.0F},       {3.0F, 5.0F},
                              {5.0F, 10.0F},    {6.875F, 10.0F},  {2399.0F, 5000.0F}, {15000.0F, 20000.0F},
                              {20000.0F, 20000.0F}, {30000.0F, 30000.0F}, {-7.0F, 0.2F}, {0.0F, 0.2F}};
    for (const NiceCase& n : cases)
        EXPECT_FLOAT_EQ(NiceStep(n.in), n.out) << n.in;
}

// The search gives the first table entry not below FreqMin, so 11 and 20 both give index 11 (20
// Hz) and 25 gives 12 (30 Hz). It goes no further than index 22 (400 Hz): 401 and 1000 give 22 as
// well, and so do zero and negative values. The index can therefore point at a tick left of the
// plot, which FrequencyTicks has to skip.
TEST(Layout, FirstTickIndex_FindsTheTickAtOrAboveFreqMin)
{
    const std::pair<std::int32_t, int> cases[] = {{25, 12}, {30, 12}, {1000, 22}, {1, 1},   {2, 2},
                                                  {10, 10}, {11, 11}, {20, 11},   {400, 22}, {401, 22},
                                                  {0, 22},  {-5, 22}};
    for (const auto& [freqMin, index] : cases)
        EXPECT_EQ(FirstTickIndex(freqMin), index) << freqMin;
}

TEST(Layout, TickTables_HoldDecadesAndTheirLabels)
{
    EXPECT_EQ(TickFrequencies[0], 0);
    EXPECT_EQ(TickFrequencies[9], 9);
    EXPECT_EQ(TickFrequencies[10], 10);
    EXPECT_EQ(TickFrequencies[22], 400);
    EXPECT_EQ(TickFrequencies[28], 1000);
    EXPECT_EQ(TickFrequencies[45], 90000);
    // The table must rise strictly, or the first entry at or above a frequency would not be the
    // nearest one.
    for (int i = 1; i < TickCount; ++i)
        EXPECT_LT(TickFrequencies[i - 1], TickFrequencies[i]);
    EXPECT_EQ(TickLabels[28], "1k");
    EXPECT_EQ(TickLabels[41], "50k");
    // An empty text marks a tick that is drawn without a label; index 13 is 40 Hz.
    EXPECT_EQ(TickLabels[13], "");
}

// With equal limits the frequency span is 0 and so is the logarithm of their ratio. Both scales
// then become 1 and the layout still succeeds. The label step stays 0, and the linear axis must
// return no ticks for it, since a step of 0 could not advance along the axis.
TEST(Layout, DegenerateFrequencyRange_GivesUnitScalesWithoutFault)
{
    const CurveData c = Curves(1000, 1000);
    bool ok = false;
    const DiagramLayout layout = LayoutFor(c, 400, 300, &ok);
    EXPECT_TRUE(ok);
    EXPECT_FLOAT_EQ(layout.LogXScale, 1.0F);
    EXPECT_FLOAT_EQ(layout.LinXScale, 1.0F);
    EXPECT_EQ(layout.XLabelStep, 0);
    EXPECT_TRUE(FrequencyTicks(layout, c, false).empty()) << "no linear labels without a step";
}

// Both curves get the same empty level range here. The scales fall back to 1, and so does the
// point pitch, although the frequency range and the 512 points are in order. The result still
// counts as success, but the level scale has no lines.
TEST(Layout, DegenerateLevelRange_GivesUnitScalesWithoutFaultAndNoGrid)
{
    const CurveData c = Curves(20, 20000, 99.0F, 99.0F);
    bool ok = false;
    const DiagramLayout layout = LayoutFor(c, 400, 300, &ok);
    EXPECT_TRUE(ok);
    EXPECT_FLOAT_EQ(layout.YScale1, 1.0F);
    EXPECT_FLOAT_EQ(layout.YScale2, 1.0F);
    EXPECT_FLOAT_EQ(layout.PointPitch, 1.0F);
    EXPECT_TRUE(Curve1Scale(layout, c, true).empty());
}

TEST(Layout, Faults_ReturnFalseAndKeepTheFrameComputedBefore)
{
    // No lower frequency: the frequency ratio divides by zero.
    CurveData c = Curves(0, 20000);
    bool ok = true;
    DiagramLayout layout = LayoutFor(c, 400, 300, &ok);
    EXPECT_FALSE(ok);
    // The frame is set before the frequency scales, so the right edge of 40 + 400 = 440 is already
    // there when the fault occurs.
    EXPECT_EQ(layout.PlotRect.right, 440);

    // A plot lower than one grid division (19 pixels for a label of 13).
    c = Curves(20, 20000);
    // 18 rows divided by 19 per division gives 0 divisions, and the level range can't be divided
    // by that. The frequency scales come earlier in the computation and keep their values.
    layout = LayoutFor(c, 400, 18, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NEAR(layout.LogXScale, 400.0 / std::log(1000.0), 1e-4) << "scales before the fault stay";

    // No points: the point pitch divides by zero.
    c = Curves(20, 20000, 0.0F, -100.0F, 0);
    layout = LayoutFor(c, 400, 300, &ok);
    EXPECT_FALSE(ok);

    // A window smaller than its margins lays out without crashing.
    c = Curves(20, 20000);
    // The left margin of 40 and the right one of 32 leave a plot from 40 to 10 - 32 = -22, so its
    // width is negative. The return value is left open here; what counts is that the call comes
    // back and leaves a layout that can still be used.
    ComputeDiagramLayout(10, 10, ScreenFontSize, true, true, Metrics, c, layout);
    EXPECT_LT(layout.PlotRect.Width(), 0);
    // Even with an upside-down plot the scale must end: the number of its lines is bounded.
    EXPECT_LE(Curve1Scale(layout, c, true).size(), 501U);
}

// Curve 1 picks a round step and its number of divisions is then forced on curve 2, so that one
// set of grid lines serves both scales. 307 / 19 gives 16 divisions, 110 / 16 = 6.875 is raised to
// 10 dB, which makes 11 divisions. Curve 2 gets 180 / 11 = 16.36 degrees per line, which need not
// be round.
TEST(Layout, GridSteps_GiveBothScalesTheSameDivisions)
{
    const CurveData c = PhaseCurves(-110.0F);
    // 307 rows, 19 per label: 16 divisions would be 6.875 dB, so 10 dB.
    const DiagramLayout layout = LayoutFor(c, 400, 307);
    EXPECT_FLOAT_EQ(layout.YScale1, 307.0F / 110.0F);
    EXPECT_FLOAT_EQ(layout.YGridStep1, 10.0F);
    EXPECT_FLOAT_EQ(layout.YGridStep2, 180.0F / 11.0F);

    const std::vector<ScaleLine> lines = Curve1Scale(layout, c, true);
    // Eleven divisions have twelve lines, because both ends are included. The list runs from the
    // lowest level at the plot's bottom to the highest at its top.
    ASSERT_EQ(lines.size(), 12U);
    EXPECT_EQ(lines.front().label, "-110.0");
    EXPECT_EQ(lines.front().y, layout.PlotRect.bottom);
    EXPECT_EQ(lines[11].label, "0.0");
    EXPECT_EQ(lines[11].y, layout.PlotRect.top);
    EXPECT_EQ(lines[1].y, layout.PlotRect.bottom - 28); // 10 dB at 2.79 rows per dB
    EXPECT_TRUE(Curve1Scale(layout, c, false).empty()) << "axis off";
    EXPECT_EQ(Curve2Scale(layout, c, true).size(), 12U);
}

// Without a unit argument curve 2 is labelled in degrees. The number is padded to five characters
// before the degree sign, so 0.0 gets two blanks and 90.0 one, and the decimal points line up
// below each other.
TEST(Layout, Curve2Scale_LabelsDegreesRightAlignedInFiveCharacters)
{
    const CurveData c = PhaseCurves(-100.0F);
    // 300 rows / 19 = 15 divisions, 6.67 dB, so 10 dB: ten divisions of 18°.
    const DiagramLayout layout = LayoutFor(c, 400, 300);
    const std::vector<ScaleLine> lines = Curve2Scale(layout, c, true);
    ASSERT_EQ(lines.size(), 11U);
    EXPECT_EQ(lines[0].label, QStringLiteral("-90.0°"));
    EXPECT_EQ(lines[5].label, QStringLiteral("  0.0°"));
    EXPECT_EQ(lines[10].label, QStringLiteral(" 90.0°"));
    EXPECT_EQ(lines[10].y, layout.PlotRect.top);
    EXPECT_TRUE(Curve2Scale(layout, c, false).empty());
}

// Curve 1 still spans 100 dB and gives ten divisions, so -120 ... 0 makes steps of 12 dB, a whole
// number that needs no decimals. The numbers are not padded, unlike the degrees.
TEST(Layout, Curve2Scale_LabelsDecibelsAsBareNumbers_WholeWhereTheStepIs)
{
    CurveData c = Curves(20, 20000);
    c.YMax2 = 0.0F;
    c.YMin2 = -120.0F;
    const DiagramLayout layout = LayoutFor(c, 400, 300);
    const std::vector<ScaleLine> lines = Curve2Scale(layout, c, true, Curve2Unit::Decibels);
    ASSERT_EQ(lines.size(), 11U);
    EXPECT_EQ(lines[0].label, QStringLiteral("-120"));
    EXPECT_EQ(lines[5].label, QStringLiteral("-60"));
    EXPECT_EQ(lines[10].label, QStringLiteral("0"));
    // The step decides the decimals for the whole scale, not each value on its own: with 10.5 dB
    // per line even the lowest label is written with one, as -105.0.
    c.YMin2 = -105.0F; // ten steps of 10.5 dB
    const DiagramLayout uneven = LayoutFor(c, 400, 300);
    const std::vector<ScaleLine> tenths = Curve2Scale(uneven, c, true, Curve2Unit::Decibels);
    ASSERT_EQ(tenths.size(), 11U);
    EXPECT_EQ(tenths[0].label, QStringLiteral("-105.0"));
    EXPECT_EQ(tenths[1].label, QStringLiteral("-94.5"));
}

// Each range is divided by the ten divisions of curve 1, and the step sets the number of decimals:
// 0.2 / 10 = 0.02 needs two, 10 / 10 = 1 none, and 2.5 / 10 = 0.25 two again. The first label
// follows the same rule, so zero reads 0.00 or 0.
TEST(Layout, Curve2Scale_LabelsMillisecondsWithTheDecimalsTheirStepNeeds_UnderTheirUnit)
{
    struct Case {
        float min;
        float max;
        const char* first;
        const char* second;
    };
    const Case cases[] = {{0.0F, 0.2F, "0.00", "0.02"}, {-2.0F, 8.0F, "-2", "-1"}, {0.0F, 2.5F, "0.00", "0.25"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        CurveData curves = Curves(20, 20000);
        curves.YMin2 = c.min;
        curves.YMax2 = c.max;
        const DiagramLayout layout = LayoutFor(curves, 400, 300);
        const std::vector<ScaleLine> lines = Curve2Scale(layout, curves, true, Curve2Unit::Milliseconds);
        ASSERT_GE(lines.size(), 2U);
        EXPECT_EQ(lines[0].label, QString::fromLatin1(c.first));
        EXPECT_EQ(lines[1].label, QString::fromLatin1(c.second));
    }
    EXPECT_EQ(Curve2UnitCaption(Curve2Unit::Milliseconds), QStringLiteral("ms"));
    EXPECT_EQ(Curve2UnitCaption(Curve2Unit::Decibels), QStringLiteral("dB"));
    // The degree sign is already part of each label, so degrees have no caption, while dB and ms
    // are named once for the whole scale.
    EXPECT_TRUE(Curve2UnitCaption(Curve2Unit::Degrees).isEmpty());
}

// Walks the tick table from 20 Hz and stops at the maximum, so 30k and above are missing. A
// labelled tick reaches 3 pixels below the plot, an unlabelled one ends at the plot's bottom edge.
// The count is 8 + 9 + 9 + 2 = 28, of which 13 carry a label.
TEST(Layout, LogAxis_LabelsAndTickLengths_For20To20000Hz)
{
    const CurveData c = Curves(20, 20000);
    const DiagramLayout layout = LayoutFor(c, 400, 300);
    const std::vector<FrequencyTick> ticks = FrequencyTicks(layout, c, true);
    QStringList labels;
    for (const FrequencyTick& t : ticks) {
        if (!t.label.isEmpty())
            labels << t.label;
        EXPECT_EQ(t.lineEnd, layout.PlotRect.bottom + (t.label.isEmpty() ? 0 : 3)) << t.label.toStdString();
        EXPECT_GE(t.x, layout.PlotRect.left);
        EXPECT_LE(t.x, layout.PlotRect.right);
    }
    EXPECT_EQ(labels, QStringList({"20", "30", "50", "100", "200", "300", "500", "1k", "2k", "3k", "5k",
                                   "10k", "20k"}));
    // 20 ... 90, 100 ... 900, 1k ... 9k, 10k, 20k.
    EXPECT_EQ(ticks.size(), 28U);
    EXPECT_EQ(ticks.front().x, layout.PlotRect.left);
    EXPECT_EQ(ticks[2].label, "");      // 40 Hz
    EXPECT_EQ(ticks[10].label, "300");
    EXPECT_EQ(ticks[17].label, "1k");
    EXPECT_EQ(ticks[17].x - layout.PlotRect.left, 227);
}

TEST(Layout, LogAxis_SkipsTicksLeftOfThePlot_WhenFreqMinIsHigh)
{
    const CurveData c = Curves(1000, 20000);
    const DiagramLayout layout = LayoutFor(c, 400, 300);
    // Index 22 is 400 Hz, so the six ticks 400 ... 900 Hz lie left of the plot and must be
    // dropped. The first one returned is 1 kHz, exactly on the left edge.
    EXPECT_EQ(layout.FirstTickIndex, 22);
    const std::vector<FrequencyTick> ticks = FrequencyTicks(layout, c, true);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().label, "1k");
    EXPECT_EQ(ticks.front().x, layout.PlotRect.left);
}

// The span of 23999 Hz over ten labels is 2399 in whole numbers, and the next round step is 5000.
// The first tick stands at FreqMin itself, the others at multiples of the step rather than at
// FreqMin plus the step, which would give 5001. The multiple 25000 lies beyond the maximum and is
// left out.
TEST(Layout, LinearAxis_StepsOf5000Hz_For1To24000HzWithTenLabelWidths)
{
    const CurveData c = Curves(1, 24000);
    // Label space (40 x 3) div 2 = 60 pixels: 600 pixels hold ten.
    const DiagramLayout layout = LayoutFor(c, 600, 300);
    EXPECT_EQ(layout.XLabelStep, 5000);
    const std::vector<FrequencyTick> ticks = FrequencyTicks(layout, c, false);
    QStringList labels;
    for (const FrequencyTick& t : ticks) {
        labels << t.label;
        EXPECT_EQ(t.lineEnd, layout.PlotRect.bottom + 3);
    }
    EXPECT_EQ(labels, QStringList({"1", "5.00k", "10.00k", "15.00k", "20.00k"}));
    EXPECT_EQ(ticks.front().x, layout.PlotRect.left);
    // Distances count from FreqMin, not from zero: 10000 - 1 = 9999 Hz, which comes to 249.98 and
    // rounds to 250 pixels.
    EXPECT_EQ(ticks[2].x, layout.PlotRect.left + std::lround(9999.0 * 600.0 / 23999.0));
}

// From 1000 Hz on the label changes to thousands with two decimals; below that it is a whole
// number of hertz. The range starts between two multiples, so 100 and 200 are half a step apart.
TEST(Layout, LinearAxis_LabelsBelow1000HzAsWholeHertz)
{
    const CurveData c = Curves(100, 1500);
    const DiagramLayout layout = LayoutFor(c, 600, 300);
    // 1400 div 10 = 140, so 200 Hz steps.
    EXPECT_EQ(layout.XLabelStep, 200);
    QStringList labels;
    for (const FrequencyTick& t : FrequencyTicks(layout, c, false))
        labels << t.label;
    EXPECT_EQ(labels, QStringList({"100", "200", "400", "600", "800", "1.00k", "1.20k", "1.40k"}));
}

// Labels 6 pixels per character, drawn from x - width div 2; 3 pixels gap.
struct CrowdCase {
    // Printed with each failure, since the parameter itself would be hard to read.
    const char* what;
    std::vector<std::pair<int, const char*>> ticks; // column, label
    int diagramWidth;
    // One entry for each tick, in order; the entry is empty for a label left out and for a tick
    // that had none.
    QStringList kept;
    std::vector<int> lefts; // of the labels kept, 0 for one left out
};

// GoogleTest finds this function by the type of its argument and prints the case by its name.
// Without it the bytes of the struct would be shown. It has to stay in the same namespace as
// CrowdCase to be found.
void PrintTo(const CrowdCase& cc, std::ostream* os)
{
    *os << cc.what;
}

class CrowdedLabels : public testing::TestWithParam<CrowdCase> {};

// Crowding empties labels in place and leaves the ticks themselves alone: their number, columns
// and lengths must come out as they went in. Only because of that can results and expectations be
// compared index by index.
TEST_P(CrowdedLabels, KeepsTheEndLabels_AndLeavesOutInnerOnesThatRunIntoTheirNeighboursOrOffTheDiagram)
{
    const CrowdCase& cc = GetParam();
    std::vector<FrequencyTick> ticks;
    // The line ends follow the rule of FrequencyTicks, 3 pixels longer for a labelled tick, with
    // 100 standing in for the bottom of the plot.
    for (const auto& [x, label] : cc.ticks)
        ticks.push_back({x, QString::fromLatin1(label), 100 + (label[0] == 0 ? 0 : 3)});
    // The width comes in as a function, so the rule can be checked without a real font: three
    // characters are 18 pixels wide and start 9 left of their tick.
    LeaveOutCrowdedLabels(ticks, cc.diagramWidth, 3, [](const QString& label) { return 6 * static_cast<int>(label.size()); });
    ASSERT_EQ(ticks.size(), cc.ticks.size());
    ASSERT_EQ(cc.lefts.size(), cc.ticks.size()) << cc.what;
    QStringList kept;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i].x, cc.ticks[i].first) << cc.what;
        // A left-out label's tick keeps the length of a labelled one.
        EXPECT_EQ(ticks[i].lineEnd, 100 + (cc.ticks[i].second[0] == 0 ? 0 : 3)) << cc.what;
        kept << ticks[i].label;
        // The left position is compared just for labels that are kept; the 0 listed for the others
        // is a placeholder.
        if (!ticks[i].label.isEmpty()) {
            EXPECT_EQ(ticks[i].labelLeft, cc.lefts[i]) << cc.what << ": " << ticks[i].label.toStdString();
        }
    }
    EXPECT_EQ(kept, cc.kept) << cc.what;
}

// The two end labels are settled first, then the inner ones from left to right, each against the
// last label kept and against the end label. In the jumble "20" covers 34 ... 45, so the next may
// start at 49: "30" (40) and "50" (46) go, "100" starts at 49 and stays, and "200" (55) runs into
// it.
INSTANTIATE_TEST_SUITE_P(
    Axis, CrowdedLabels,
    testing::Values(
        CrowdCase{"spaced labels all stay", {{50, "20"}, {80, "30"}, {120, "100"}}, 400, {"20", "30", "100"},
                  {44, 74, 111}},
        // "200" covers 91 ... 108; "300" would start at 101.
        CrowdCase{"a label touching the one before goes", {{100, "200"}, {110, "300"}, {125, "500"}}, 400,
                  {"200", "", "500"}, {91, 0, 116}},
        // "500" from 112 starts 3 after the end of "200", and is measured
        // against "200", not against the left-out "300".
        CrowdCase{"exactly the gap is enough", {{100, "200"}, {110, "300"}, {121, "500"}}, 400,
                  {"200", "", "500"}, {91, 0, 112}},
        CrowdCase{"one pixel short of the gap is not", {{100, "200"}, {120, "500"}}, 400, {"200", ""}, {91, 0}},
        CrowdCase{"unlabelled ticks neither count nor change", {{100, "200"}, {104, ""}, {125, "500"}}, 400,
                  {"200", "", "500"}, {91, 0, 116}},
        // "100" moves to 0 ... 17, "20k" to 382 ... 399; "5k" (382 ... 393)
        // would run into the last label, "200" (21 ... 38) keeps the gap.
        CrowdCase{"the end labels move inside, the inner ones beside them give way",
                  {{5, "100"}, {30, "200"}, {388, "5k"}, {395, "20k"}}, 400, {"100", "200", "", "20k"},
                  {0, 21, 0, 382}},
        CrowdCase{"an inner label cut off at an edge goes", {{100, "200"}, {397, "5k"}, {350, "20k"}}, 400,
                  {"200", "", "20k"}, {91, 0, 341}},
        CrowdCase{"a label ending on the last column stays", {{391, "20k"}}, 400, {"20k"}, {382}},
        CrowdCase{"a jumble keeps both ends, then the first inner label that fits",
                  {{40, "20"}, {46, "30"}, {52, "50"}, {58, "100"}, {64, "200"}, {90, "300"}}, 170,
                  {"20", "", "", "100", "", "300"}, {34, 0, 0, 49, 0, 81}},
        CrowdCase{"where the two ends collide the first stays", {{20, "20"}, {30, "20k"}}, 400, {"20", ""},
                  {14, 0}},
        CrowdCase{"a label wider than the diagram goes", {{20, "100000"}}, 30, {""}, {0}}));

// Title line of a 400-pixel plot from 40 to 440, a 14-pixel edit, a tag 80
// pixels wide (from 360) and 25 high on the top row, title 14 high.
struct TitleCase {
    // Width of the title text in pixels, 0 for no title; the other three fields are the results
    // expected for it.
    int titleWidth;
    bool showTag;
    int editWidth;
    int titleRight;
};

class TitleLines : public testing::TestWithParam<TitleCase> {};

// The tag is hidden when the title would reach under it, and the edit then gains its width: 400 -
// 8 = 392 instead of 400 - 80 - 8 = 312. The title is centred in the top margin on rows 9 ... 22
// and the tag covers 0 ... 24, so they share rows and the widths decide.
TEST_P(TitleLines, TagGivesWayWhereItWouldCoverTheTitle)
{
    const TitleCase& tc = GetParam();
    const CurveData c = Curves(20, 20000);
    const DiagramLayout layout = LayoutFor(c, 400, 300);
    const TitleLine line = PlaceTitleLine(layout, 14, QSize(tc.titleWidth, 14), QSize(80, 25));
    EXPECT_EQ(line.showTag, tc.showTag) << tc.titleWidth;
    EXPECT_EQ(line.editWidth, tc.editWidth) << tc.titleWidth;
    EXPECT_EQ(line.title.left, 40);
    EXPECT_EQ(line.title.top, (32 - 14) / 2);
    EXPECT_EQ(line.title.right, tc.titleRight) << tc.titleWidth;
    // The rectangle of the tag is filled in whether or not the tag is shown.
    EXPECT_EQ(line.tag.left, 440 - 80);
    EXPECT_EQ(line.tag.top, 0);
    EXPECT_EQ(line.tag.bottom, 25);
}

// Right edges are exclusive: a title of 320 ends at 360, where the tag begins, and both stay,
// although the edit itself ends at 352. One pixel more hides the tag. A title of 600 is cut at 40
// + 392 = 432.
INSTANTIATE_TEST_SUITE_P(
    Widths, TitleLines,
    testing::Values(TitleCase{0, true, 400 - 80 - 8, 40},       // no title
                    TitleCase{200, true, 400 - 80 - 8, 240},    // short title: as it always was
                    TitleCase{320, true, 400 - 80 - 8, 360},    // ends where the tag begins
                    TitleCase{321, false, 400 - 8, 361},        // one pixel under the tag
                    TitleCase{600, false, 400 - 8, 40 + 392})); // longer than the plot: cut at the edit's end

TEST(Layout, TitleLine_KeepsTheTag_WhenTheyShareNoRow)
{
    const CurveData c = Curves(20, 20000);
    const DiagramLayout layout = LayoutFor(c, 400, 300);
    // A title on row 9 ... 22 and a tag of 9 rows (0 ... 8) above it.
    const TitleLine line = PlaceTitleLine(layout, 14, QSize(600, 14), QSize(80, 9));
    EXPECT_TRUE(line.showTag);
    EXPECT_EQ(line.editWidth, 400 - 80 - 8);
}

// The mark of corrected curves never gives way: a title it would cover is
// cut at the edit's end before the tag instead.
TEST(Layout, TitleLine_KeepsTheCorrectionTag_AndCutsTheTitle_WhenTheyWouldCover)
{
    const CurveData c = Curves(20, 20000);
    const DiagramLayout layout = LayoutFor(c, 400, 300);
    // The last argument makes the tag fixed. The title of 600 is then cut at 40 + 312 = 352, 8
    // pixels before the tag at 360, instead of running on to 432.
    const TitleLine line = PlaceTitleLine(layout, 14, QSize(600, 14), QSize(80, 25), true);
    EXPECT_TRUE(line.showTag);
    EXPECT_EQ(line.editWidth, 400 - 80 - 8);
    EXPECT_EQ(line.title.right, 40 + 400 - 80 - 8);
    EXPECT_LE(line.title.right, line.tag.left);
}

// Levels outside the range are held 3 pixels beyond the frame, so the line visibly leaves the plot
// instead of running along its edge. A frequency above the maximum is held on the last column
// inside. The fifth point has frequency 0 and ends the curve, so the valid sixth one is not
// reached.
TEST(Layout, CurvePolyline_ClipsWithThreePixelOvershootAndStopsAtZeroFrequency)
{
    CurveData c = Curves(20, 20000, 0.0F, -100.0F, 6);
    const float values[] = {-50.0F, 20.0F, -150.0F, -50.0F, -50.0F, -50.0F};
    const float freqs[] = {500.0F, 1000.0F, 2000.0F, 30000.0F, 0.0F, 5000.0F};
    for (int i = 0; i < 6; ++i) {
        c.Curve1[i] = values[i];
        c.XValues[i] = freqs[i];
    }
    const DiagramLayout layout = LayoutFor(c, 400, 300);
    std::vector<PixelPoint> points;
    // The samples, their lower level and their scale are passed separately from the curve data.
    // Ending at a zero frequency counts as success.
    ASSERT_TRUE(CurvePolyline(layout, c, true, c.Curve1, c.YMin1, layout.YScale1, points));
    ASSERT_EQ(points.size(), 4U) << "the zero frequency ends the curve";
    EXPECT_EQ(points[0].x, layout.PlotRect.left) << "the first point sits at the left edge";
    // The level -50 lies 50 dB above the minimum, at 300 / 100 = 3 rows per dB.
    EXPECT_EQ(points[0].y, layout.PlotRect.bottom - 150);
    EXPECT_EQ(points[1].x, layout.PlotRect.left + 227);
    EXPECT_EQ(points[1].y, layout.PlotRect.top - 3);
    EXPECT_EQ(points[2].y, layout.PlotRect.bottom + 3);
    EXPECT_EQ(points[3].x, layout.PlotRect.right - 1);
}

TEST(Layout, CurvePolyline_PointAtTheFrequencyMaximum_IsDrawnInsideTheFrame)
{
    for (const bool xLog : {true, false}) {
        // Two points are needed, because the first one is put on the left edge whatever its
        // frequency is.
        CurveData c = Curves(20, 20000, 0.0F, -100.0F, 2);
        c.XValues[0] = 1000.0F;
        c.XValues[1] = 20000.0F;
        const DiagramLayout layout = LayoutFor(c, 400, 300);
        ASSERT_EQ(std::lround(FrequencyToX(layout, c, xLog, 20000.0F)), layout.PlotRect.right)
            << "the maximum maps onto the frame itself";
        std::vector<PixelPoint> points;
        ASSERT_TRUE(CurvePolyline(layout, c, xLog, c.Curve1, c.YMin1, layout.YScale1, points));
        ASSERT_EQ(points.size(), 2U);
        EXPECT_EQ(points[1].x, layout.PlotRect.right - 1) << (xLog ? "log" : "linear");
    }
}

TEST(Layout, CurvePolyline_EndsAtAValueThatCannotBeDrawn)
{
    CurveData c = Curves(20, 20000, 0.0F, -100.0F, 4);
    // The X values start out as zero, and a zero frequency would end the curve before the value
    // under test is reached.
    for (int i = 0; i < 4; ++i)
        c.XValues[i] = 100.0F * (i + 1);
    c.Curve1[2] = std::nanf("");
    const DiagramLayout layout = LayoutFor(c, 400, 300);
    std::vector<PixelPoint> points;
    // A value that is not a number is reported as a failure, unlike a zero frequency, but the two
    // points before it stay in the list.
    EXPECT_FALSE(CurvePolyline(layout, c, true, c.Curve1, c.YMin1, layout.YScale1, points));
    EXPECT_EQ(points.size(), 2U);
}

// The controls sit in the margins outside the plot. The scroll bars start 5 pixels below the
// labels, at 371 - 32 + 13 + 5 = 357, and take the 14 rows left down to the window's edge. The
// right one ends at the window's edge too, 566 - 26 = 540.
TEST(Layout, ControlPlacement_FollowsTheMargins)
{
    const CurveData c = Curves(20, 20000);
    DiagramLayout layout;
    ComputeDiagramLayout(566, 371, ScreenFontSize, true, false, Metrics, c, layout);
    const ControlPlacement p = PlaceDiagramControls(layout, 566, 371);
    EXPECT_EQ(p.spinButton1.x, 0);
    EXPECT_EQ(p.spinButton1.y, 0);
    EXPECT_EQ(p.spinButton1.width, 26);
    EXPECT_EQ(p.spinButton1.height, 21);
    EXPECT_EQ(p.spinButton2.y, 371 - 21);
    EXPECT_EQ(p.spinButton2.height, 21);
    EXPECT_EQ(p.scrollBarLF.x, 26);
    EXPECT_EQ(p.scrollBarLF.y, 371 - 32 + 13 + 5);
    EXPECT_EQ(p.scrollBarLF.height, 32 - 13 - 5);
    EXPECT_EQ(p.scrollBarLF.width, 26);
    EXPECT_EQ(p.scrollBarHF.x, 540);
    EXPECT_EQ(p.scrollBarHF.y, p.scrollBarLF.y);
}

// A mode with the two write flags, and what the slot must hold after the values 3 and 4 were
// stored at 440 Hz; 0 means untouched.
struct StoreCase {
    std::int16_t mode;
    bool write1, write2;
    float curve1, curve2, x;
};

// Mode 1 has one value and writes it to the curve its flag selects, so curve 2 also receives the
// 3, not the 4. With no flag set, not even the frequency is stored. Mode 2 stores both values
// without looking at the flags. The modes 0 and 3 store nothing.
TEST(Model, StorePoint_WritesTheCurvesItsModeSelects)
{
    const StoreCase cases[] = {
        {1, true, false, 3.0F, 0.0F, 440.0F},  // the creation flags: curve 1 only
        {1, false, true, 0.0F, 3.0F, 440.0F},
        {1, false, false, 0.0F, 0.0F, 0.0F},
        {2, false, false, 3.0F, 4.0F, 440.0F}, // both values, whatever the flags
        {0, true, true, 0.0F, 0.0F, 0.0F},
        {3, true, true, 0.0F, 0.0F, 0.0F},
    };
    for (const StoreCase& s : cases) {
        CurveData c = Curves(20, 20000);
        DiagramSettings settings;
        settings.Write1 = s.write1;
        settings.Write2 = s.write2;
        const float values[2] = {3.0F, 4.0F};
        // The return value says whether the arguments were usable, not whether something was
        // written: modes that store nothing also give 0.
        EXPECT_EQ(StorePoint(c, settings, values, 440.0F, s.mode, 7), 0);
        EXPECT_EQ(c.Curve1[7], s.curve1) << s.mode;
        EXPECT_EQ(c.Curve2[7], s.curve2) << s.mode;
        EXPECT_EQ(c.XValues[7], s.x) << s.mode;
    }
}

// The valid indexes are 0 ... CurveCapacity - 1. One past the end, a negative index and missing
// values each give 1 instead of 0.
TEST(Model, StorePoint_RefusesIndexesOutsideTheArrays)
{
    CurveData c = Curves(20, 20000);
    const DiagramSettings settings;
    const float values[2] = {1.0F, 2.0F};
    EXPECT_EQ(StorePoint(c, settings, values, 1.0F, 2, CurveCapacity - 1), 0);
    EXPECT_EQ(StorePoint(c, settings, values, 1.0F, 2, CurveCapacity), 1);
    EXPECT_EQ(StorePoint(c, settings, values, 1.0F, 2, -1), 1);
    EXPECT_EQ(StorePoint(c, settings, nullptr, 1.0F, 2, 0), 1);
}

namespace {
std::vector<PixelPoint> Points(std::initializer_list<std::pair<int, int>> xy)
{
    std::vector<PixelPoint> points;
    for (const auto& [x, y] : xy)
        points.push_back({x, y});
    return points;
}

bool SamePoints(const std::vector<PixelPoint>& a, const std::vector<PixelPoint>& b)
{
    // The sizes must be compared first, because std::equal with three iterators reads as many
    // elements from b as a holds.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](PixelPoint p, PixelPoint q) { return p.x == q.x && p.y == q.y; });
}
} // namespace

// Up to four points stay for each column, in their original order. From 5, 9, 2, 7, 6 the first 5,
// the extremes 9 and 2 and the last 6 remain, and 7 goes. A point with two roles is kept once, so
// 0, 5, 6, 9 shrinks to its two ends. A flat run still keeps its first and last point.
TEST(Layout, MergePixelColumns_KeepsFirstHighestLowestAndLastOfEachColumn)
{
    struct Case {
        const char* name;
        std::vector<PixelPoint> in;
        std::vector<PixelPoint> out;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"one point per column", Points({{1, 5}, {2, 9}, {3, 1}}), Points({{1, 5}, {2, 9}, {3, 1}})},
        {"a crowded column", Points({{4, 5}, {4, 9}, {4, 2}, {4, 7}, {4, 6}}), Points({{4, 5}, {4, 9}, {4, 2}, {4, 6}})},
        {"the low point first", Points({{4, 5}, {4, 1}, {4, 8}, {4, 3}}), Points({{4, 5}, {4, 1}, {4, 8}, {4, 3}})},
        {"extremes at the ends", Points({{4, 0}, {4, 5}, {4, 6}, {4, 9}}), Points({{4, 0}, {4, 9}})},
        {"a flat run", Points({{4, 3}, {4, 3}, {4, 3}}), Points({{4, 3}, {4, 3}})},
        {"columns apart", Points({{1, 1}, {1, 8}, {1, 4}, {2, 2}, {3, 7}, {3, 0}, {3, 5}, {3, 6}}),
         Points({{1, 1}, {1, 8}, {1, 4}, {2, 2}, {3, 7}, {3, 0}, {3, 6}})},
    };
    for (const Case& c : cases) {
        std::vector<PixelPoint> points = c.in;
        MergePixelColumns(points);
        EXPECT_TRUE(SamePoints(points, c.out)) << c.name;
    }
}

// A noisy curve of many points over few columns: every column keeps its
// vertical extent, its way in and its way out, so the line looks the same.
TEST(Layout, MergePixelColumns_LeavesEachColumnsExtentAndTheLinksBetweenColumns)
{
    std::vector<PixelPoint> points;
    // A fixed seed and unsigned arithmetic, which wraps around by definition, give the same curve
    // on each run and platform with 32-bit unsigned.
    unsigned seed = 12345;
    for (int i = 0; i < 4096; ++i) {
        seed = seed * 1103515245U + 12345U;
        // Nine points share each column. The height is taken from the upper bits, since the low
        // bits of such a generator repeat after a short period.
        points.push_back({i / 9, static_cast<int>((seed >> 16) % 300)});
    }
    std::vector<PixelPoint> merged = points;
    MergePixelColumns(merged);
    // 4096 points at nine per column fill 455 + 1 = 456 columns, the last one partly, so at most
    // 1824 points may remain.
    EXPECT_LE(merged.size(), 4 * (4096 / 9 + 1));
    // Reduces a line to what decides how each column looks. Two lines with equal maps cover the
    // same rows in each column and are joined to the neighbouring columns at the same heights.
    const auto columns = [](const std::vector<PixelPoint>& line) {
        std::map<int, std::array<int, 4>> c; // first y, min, max, last y
        for (const PixelPoint& p : line) {
            // try_emplace inserts just for a new column, so the first y is set once; the update
            // after it leaves that entry alone, widens the extremes and overwrites the last y.
            auto [it, fresh] = c.try_emplace(p.x, std::array<int, 4>{p.y, p.y, p.y, p.y});
            it->second = {it->second[0], std::min(it->second[1], p.y), std::max(it->second[2], p.y), p.y};
        }
        return c;
    };
    EXPECT_EQ(columns(merged), columns(points));
}
