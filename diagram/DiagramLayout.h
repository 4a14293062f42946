#pragma once
// Layout geometry, axis mapping and tick placement of the diagram: plain
// functions of the model and the bitmap's font metrics, so they are tested
// without a window. Pixels are bitmap pixels; rectangles are half-open
// (right and bottom are the first pixel outside). GUI thread.
#include "diagram/DiagramModel.h"

#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// The diagram font size on screen, in points.
inline constexpr int ScreenFontSize = 8;

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const PixelRect&) const = default;
};

struct PixelPoint {
    int x = 0;
    int y = 0;
};

// What the layout needs to know of the bitmap's font at the layout's size.
struct FontMetricsInput {
    int labelHeight = 0;    // text height of "8"
    int wideLabelWidth = 0; // text width of "20.00k"
};

struct DiagramLayout {
    int FontSize = ScreenFontSize; // canvas font size of the last layout (points)
    int TopMargin = 0;
    int BottomMargin = 0;
    int LeftMargin = 0;
    int RightMargin = 0;
    PixelRect PlotRect;
    PixelRect TopBand;
    PixelRect BottomBand;
    PixelRect LeftBand;
    PixelRect RightBand;
    float YScale1 = 0.0F;   // pixels per unit of curve 1
    float YScale2 = 0.0F;   // pixels per unit of curve 2
    float LogXScale = 0.0F; // pixels per natural-log unit of frequency
    float LinXScale = 0.0F; // pixels per Hz
    float PointPitch = 0.0F; // plot width / point count
    std::int16_t LabelHeight = 0;
    std::int16_t FirstTickIndex = 0;
    std::int32_t XLabelStep = 0; // Hz between linear axis labels
    float YGridStep1 = 0.0F;
    float YGridStep2 = 0.0F;
    bool operator==(const DiagramLayout&) const = default;
};

// Margins, bands, plot rectangle, label height, then the scales and grid
// steps. Returns false on an arithmetic fault in the scales; what was
// computed before the fault stays in layout. The two scales are laid out
// alike when curve 1's range is empty (no divisions, no fault).
bool ComputeDiagramLayout(int width, int height, int fontSize, bool axis1, bool axis2,
                          const FontMetricsInput& metrics, const CurveData& curves,
                          DiagramLayout& layout);

// Places of the window's own controls for a layout of width x height.
struct ControlBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
struct ControlPlacement {
    ControlBox spinButton1; // moves YMax1
    ControlBox spinButton2; // moves YMin1
    ControlBox scrollBarLF; // moves FreqMin
    ControlBox scrollBarHF; // moves FreqMax
};
ControlPlacement PlaceDiagramControls(const DiagramLayout& layout, int width, int height);

// Frequency in Hz to a pixel column (not rounded). Logarithmic: unlimited;
// linear: held to the plot. A fault gives the plot's left edge.
float FrequencyToX(const DiagramLayout& layout, const CurveData& curves, bool xLog, float f);
// The inverse for a pixel column; a fault gives FreqMin.
float XToFrequency(const DiagramLayout& layout, const CurveData& curves, bool xLog, int x);

// A curve value to its row without clipping (grid and labels); throws
// FloatFault (see FloatGuard.h) when it cannot be computed.
int ValueToY(const DiagramLayout& layout, float value, float yMin, float yScale);

// One Y scale line: its row and its label.
struct ScaleLine {
    int y = 0;
    QString label;
};
// Curve 1's labels and grid lines, bottom up; empty when the scale is not
// drawn (no points, empty range, axis off, no grid step). Lines before an
// arithmetic fault are kept.
std::vector<ScaleLine> Curve1Scale(const DiagramLayout& layout, const CurveData& curves,
                                   bool axis1);
// What curve 2's own scale counts: a phase, a level (THD in a sweep) or a
// time (a log sweep's group delay).
// Ratio: a bare number without a unit (the transfer view's coherence, 0 ... 1).
enum class Curve2Unit { Degrees, Decibels, Milliseconds, Ratio };
// Curve 2's own scale with as many divisions as curve 1's: degrees as
// "-90.0°", " 45.0°"; decibels and milliseconds as bare numbers like curve
// 1's, with the decimals their step needs ("-120", "-12", "0.25"), so they
// fit the right margin; Curve2UnitCaption names their unit.
std::vector<ScaleLine> Curve2Scale(const DiagramLayout& layout, const CurveData& curves, bool axis2,
                                   Curve2Unit unit = Curve2Unit::Degrees);

// The unit written over curve 2's scale where its labels carry none: "dB",
// "ms"; "" for degrees.
QString Curve2UnitCaption(Curve2Unit unit);

// One frequency axis tick: its column, label ("" for an unlabelled log
// tick), the row below its last pixel, and the label's left column (set by
// LeaveOutCrowdedLabels).
struct FrequencyTick {
    int x = 0;
    QString label;
    int lineEnd = 0;
    int labelLeft = 0;
};
std::vector<FrequencyTick> FrequencyTicks(const DiagramLayout& layout, const CurveData& curves,
                                          bool xLog);

// Places the labels and leaves out those that would run together: a label
// is drawn from x - its width div 2. The first and the last label of the
// axis are always kept, moved inwards where they would reach outside the
// columns 0 ... diagramWidth - 1 (the ends say what the axis spans); an
// inner label is emptied when it would begin less than gap pixels after the
// end of the label kept before it, end less than gap pixels before the last
// label, or reach outside the columns. Where even the first and the last
// collide, the first stays. Its tick keeps its length. widthOf gives a
// label's text width in pixels.
void LeaveOutCrowdedLabels(std::vector<FrequencyTick>& ticks, int diagramWidth, int gap,
                           const std::function<int(const QString&)>& widthOf);

// The line above the plot: the title from the plot's left edge on the
// edit's row (top margin - edit height) div 2, the program tag right-aligned
// at the plot's right edge 4 x FontSize above the plot. Where the tag would
// cover the title it gives way and is not drawn: the title is what the user
// typed, the tag only decoration. The edit over the title ends 8 pixels
// before the tag, or before the plot's right edge without it.
struct TitleLine {
    PixelRect title; // the title text, cut at the edit's end when the tag gave way
    PixelRect tag;
    bool showTag = true;
    int editWidth = 0;
};
// keepTag: the tag never gives way (it marks corrected curves); the title
// is cut at the edit's end instead.
TitleLine PlaceTitleLine(const DiagramLayout& layout, int editHeight, QSize titleSize, QSize tagSize,
                         bool keepTag = false);

// The polyline of one curve, clipped to the plot with a 3-pixel overshoot
// above and below. Filled into points (cleared first) up to the first
// frequency 0.0 or an arithmetic fault; returns false on a fault.
bool CurvePolyline(const DiagramLayout& layout, const CurveData& curves, bool xLog,
                   const std::vector<float>& values, float yMin, float yScale,
                   std::vector<PixelPoint>& points);

// Thins a polyline where runs of its points share a pixel column (many bins
// per column at the high end of a log axis): each run keeps its first, its
// highest, its lowest and its last point, in their order. Every column keeps
// its vertical extent and the line between columns is unchanged, so the
// curve looks the same with a fraction of the points. In place; allocates
// nothing.
void MergePixelColumns(std::vector<PixelPoint>& points);
