#pragma once
// The pieces one diagram picture is drawn from, for the painter
// (DiagramPainter.h): the frame with its scales, the legend, the curves, the
// measuring cursors and the line with title and tag; the font and the
// measures the layout takes from it. Bitmap pixels; colours 0x00BBGGRR.
// GUI thread only.
#include "diagram/DiagramLayout.h"
#include "diagram/DiagramModel.h"
#include "diagram/DiagramReadout.h"

#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

class QPainter;
struct DistortionBand;

// What the curves hold where an instrument names them (a sweep with THD):
// the legend under the frequency labels names each curve that has a name,
// the exports name their columns so, and curve 2's own scale counts in its
// unit. Empty names: no legend, the exports' generic column names.
struct CurveLegend {
    struct Entry {
        QString name;      // in the legend, "" for none
        QByteArray column; // the export's column name, "" for the generic one
        bool operator==(const Entry&) const = default;
    };
    Entry curve1;
    Entry curve2;
    Entry peak2; // the dotted curve over curve 2
    Curve2Unit unit = Curve2Unit::Degrees;
    bool operator==(const CurveLegend&) const = default;
};

// The bitmaps measure fonts at 96 dots per inch, screen and printer alike:
// font sizes are points of the screen.
inline constexpr int BitmapDotsPerMeter = 3780;

// The diagram's face (DejaVu Sans) at pointSize, at least 1.
QFont DiagramFont(int pointSize);
// A 1 x 1 bitmap at BitmapDotsPerMeter, for measuring without a picture.
const QImage& MetricsDevice();
// What the layout takes from the font of a size, measured once per size.
FontMetricsInput LayoutFontMetrics(int fontSize);
// Rows per channel of the distortion band at a width and font size.
int BandRowsFor(const DistortionBand& band, int width, int fontSize);

// The band's text runs from this column to as far from the right edge.
inline constexpr int BandTextInset = 5;

QRect ToQRect(const PixelRect& r);
// Lines end one pixel before their end point, as the rectangles do.
void HorizontalLine(QPainter& p, int left, int right, int y);
void VerticalLine(QPainter& p, int x, int top, int bottom);
// Text with its top-left corner at (x, y).
void TextAt(QPainter& p, int x, int y, const QString& text);
// A cosmetic one-pixel pen.
void SetPenColour(QPainter& p, std::uint32_t bgr);
// Where a text drawn with its top-left corner at (x, y) can leave ink, with
// a margin for hinting and antialiasing.
QRect TextInk(const QFontMetrics& metrics, int x, int y, const QString& text);
// The pixels a line from a to b can set, with a pixel to spare.
QRect LineArea(QPoint a, QPoint b);

// How the frame draws its grid and tick lines. Lines: pen lines, which a
// vector device (an SVG) keeps as lines. Pixels: the same pixels as
// axis-parallel one-pixel rectangles, which the raster engine fills
// without a pen.
enum class FrameStrokes { Lines, Pixels };

// Plot and margin fills, the Y scales with their grid and the frequency
// axis, for a device deviceWidth pixels wide.
void DrawFrame(QPainter& p, FrameStrokes strokes, const DiagramLayout& layout, const CurveData& curves,
               const DiagramSettings& settings, bool axis1, bool axis2, Curve2Unit unit, int deviceWidth);

// The named curves under the frequency labels, centred under the plot.
void DrawLegend(QPainter& p, const DiagramLayout& layout, const DiagramSettings& settings,
                const CurveLegend& legend);

// One curve's polyline in colour and style, through points (reused);
// false on an arithmetic fault. With weak (one flag per point, as many as
// the curve's points or more) the line is solid between points that are
// both not weak and dotted wherever it touches a weak one.
bool DrawCurve(QPainter& p, const DiagramLayout& layout, const CurveData& curves, bool xLog,
               const std::vector<float>& values, float yMin, float yScale, std::uint32_t colour,
               Qt::PenStyle style, std::vector<PixelPoint>& points);
bool DrawCurve(QPainter& p, const DiagramLayout& layout, const CurveData& curves, bool xLog,
               const std::vector<float>& values, float yMin, float yScale, std::uint32_t colour,
               const std::vector<std::uint8_t>& weak, std::vector<PixelPoint>& points);

// The measuring cursors and their readout text.
void DrawReadout(QPainter& p, const DiagramLayout& layout, const DiagramSettings& settings,
                 const ReadoutState& readout);
// The pixels DrawReadout can set, measured with metrics.
QRect ReadoutInk(const QFontMetrics& metrics, const DiagramLayout& layout, const ReadoutState& readout);

// The line above the plot as drawn, and where its two texts left ink.
struct TitleDrawing {
    TitleLine line;
    QRect titleInk;
    QRect tagInk;
};
// The title, so that prints and copies carry it, and the program tag
// ("KALVOX1", "KALVOX1 korr." while corrected), with the painter's font.
TitleDrawing DrawTitleAndTag(QPainter& p, const DiagramLayout& layout, const DiagramSettings& settings,
                             const QString& title, int editHeight, bool corrected);
