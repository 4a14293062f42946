#include "diagram/DiagramDrawing.h"

#include "diagram/DistortionBand.h"

#include "platform/ui/Colors.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <utility>

QFont DiagramFont(int pointSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(std::max(1, pointSize));
    return font;
}

const QImage& MetricsDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(BitmapDotsPerMeter);
        image.setDotsPerMeterY(BitmapDotsPerMeter);
        return image;
    }();
    return device;
}

QRect ToQRect(const PixelRect& r)
{
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void HorizontalLine(QPainter& p, int left, int right, int y)
{
    if (right > left)
        p.drawLine(left, y, right - 1, y);
}

void VerticalLine(QPainter& p, int x, int top, int bottom)
{
    if (bottom > top)
        p.drawLine(x, top, x, bottom - 1);
}

void TextAt(QPainter& p, int x, int y, const QString& text)
{
    p.drawText(x, y + p.fontMetrics().ascent(), text);
}

void SetPenColour(QPainter& p, std::uint32_t bgr)
{
    QPen pen(ColorFromBgr(bgr), 1);
    pen.setCosmetic(true);
    p.setPen(pen);
}

// What the layout takes from the font of a size, measured once per size: a
// layout runs with every block, and a font and its shaping cost a dozen
// allocations. GUI thread only.
FontMetricsInput LayoutFontMetrics(int fontSize)
{
    static std::vector<std::pair<int, FontMetricsInput>> measured;
    for (const auto& [size, input] : measured)
        if (size == fontSize)
            return input;
    const QFontMetrics metrics(DiagramFont(fontSize), &MetricsDevice());
    const FontMetricsInput input{metrics.height(), metrics.horizontalAdvance(QStringLiteral("20.00k"))};
    measured.emplace_back(fontSize, input);
    return input;
}

// Rows per channel of the distortion band at a width and font size. The
// layout runs with every block: the rows of a WidestLine are measured once
// per line, width and size.
int BandRowsFor(const DistortionBand& band, int width, int fontSize)
{
    struct Measured {
        QString line;
        int width = -1;
        int fontSize = -1;
        int rows = 1;
    };
    static Measured last;
    if (!band.WidestLine.isEmpty() && band.WidestLine == last.line && width == last.width &&
        fontSize == last.fontSize)
        return last.rows;
    const QFontMetrics metrics(DiagramFont(fontSize), &MetricsDevice());
    const int rows = DistortionBandRows(band, width, BandRowIndentLines * metrics.height(),
                                        [&metrics](const QString& text) { return metrics.horizontalAdvance(text); });
    if (!band.WidestLine.isEmpty())
        last = {band.WidestLine, width, fontSize, rows};
    return rows;
}

namespace {

// How the frame draws its texts and its grid and tick lines. PenLines sets
// the pen for every item and draws lines, which a vector device (an SVG)
// keeps as lines. PixelRects draws the same pixels as axis-parallel
// one-pixel rectangles, which the raster engine fills without a pen, and
// sets the text pen only when its colour changes.
class PenLines {
public:
    explicit PenLines(QPainter& painter) : p(painter) {}
    void Text(int x, int y, const QString& text, std::uint32_t colour)
    {
        SetPenColour(p, colour);
        TextAt(p, x, y, text);
    }
    void Horizontal(int left, int right, int y, std::uint32_t colour)
    {
        SetPenColour(p, colour);
        HorizontalLine(p, left, right, y);
    }
    void Vertical(int x, int top, int bottom, std::uint32_t colour)
    {
        SetPenColour(p, colour);
        VerticalLine(p, x, top, bottom);
    }

private:
    QPainter& p;
};

class PixelRects {
public:
    explicit PixelRects(QPainter& painter) : p(painter) {}
    void Text(int x, int y, const QString& text, std::uint32_t colour)
    {
        if (!penSet || colour != penColour) {
            SetPenColour(p, colour);
            penColour = colour;
            penSet = true;
        }
        TextAt(p, x, y, text);
    }
    void Horizontal(int left, int right, int y, std::uint32_t colour)
    {
        if (right > left)
            p.fillRect(left, y, right - left, 1, ColorFromBgr(colour));
    }
    void Vertical(int x, int top, int bottom, std::uint32_t colour)
    {
        if (bottom > top)
            p.fillRect(x, top, 1, bottom - top, ColorFromBgr(colour));
    }

private:
    QPainter& p;
    std::uint32_t penColour = 0;
    bool penSet = false;
};

template <typename Lines>
void DrawFrameWith(QPainter& p, Lines& lines, const DiagramLayout& layout, const CurveData& curves,
               const DiagramSettings& settings, bool axis1, bool axis2, Curve2Unit unit, int deviceWidth)
{
    const PixelRect& plot = layout.PlotRect;
    const int labelHalf = layout.LabelHeight / 2;

    p.fillRect(ToQRect(plot), ColorFromBgr(settings.ColDia));
    const QColor margin = ColorFromBgr(settings.ColMargin);
    for (const PixelRect* band : {&layout.TopBand, &layout.BottomBand, &layout.LeftBand, &layout.RightBand})
        p.fillRect(ToQRect(*band), margin);

    // Scale of curve 1: labels at the left, grid across the plot.
    for (const ScaleLine& line : Curve1Scale(layout, curves, axis1)) {
        lines.Text(5, line.y - labelHalf, line.label, settings.ColLine1);
        lines.Horizontal(plot.left, plot.right, line.y, settings.ColGrid);
    }
    // Scale of curve 2 at the right; its own grid only without curve 1's.
    const std::vector<ScaleLine> scale2 = Curve2Scale(layout, curves, axis2, unit);
    for (const ScaleLine& line : scale2) {
        lines.Text(plot.right, line.y - labelHalf, line.label, settings.ColLine2);
        if (!axis1)
            lines.Horizontal(plot.left, plot.right, line.y, settings.ColGrid);
    }
    // The unit over the top label, right of the tag.
    if (const QString caption = Curve2UnitCaption(unit); !scale2.empty() && !caption.isEmpty())
        lines.Text(plot.right, plot.top - labelHalf - layout.LabelHeight - 1, caption, settings.ColLine2);
    // Frequency axis; the end labels stay, an inner one that would run into
    // its neighbours is left out.
    const QFontMetrics labelMetrics = p.fontMetrics();
    const auto labelWidth = [&labelMetrics](const QString& label) { return labelMetrics.horizontalAdvance(label); };
    std::vector<FrequencyTick> ticks = FrequencyTicks(layout, curves, settings.XLog);
    LeaveOutCrowdedLabels(ticks, deviceWidth, labelMetrics.horizontalAdvance(u' '), labelWidth);
    for (const FrequencyTick& tick : ticks) {
        if (!tick.label.isEmpty())
            lines.Text(tick.labelLeft, plot.bottom + 5, tick.label, settings.ColText);
        lines.Vertical(tick.x, plot.top, tick.lineEnd, settings.ColGrid);
    }
}


} // namespace

void DrawFrame(QPainter& p, FrameStrokes strokes, const DiagramLayout& layout, const CurveData& curves,
               const DiagramSettings& settings, bool axis1, bool axis2, Curve2Unit unit, int deviceWidth)
{
    if (strokes == FrameStrokes::Pixels) {
        PixelRects lines(p);
        DrawFrameWith(p, lines, layout, curves, settings, axis1, axis2, unit, deviceWidth);
    } else {
        PenLines lines(p);
        DrawFrameWith(p, lines, layout, curves, settings, axis1, axis2, unit, deviceWidth);
    }
}

// The named curves under the frequency labels, centred under the plot: a
// short line in the curve's colour and style, then its name.
void DrawLegend(QPainter& p, const DiagramLayout& layout, const DiagramSettings& settings,
                const CurveLegend& legend)
{
    struct Item {
        const QString& name;
        std::uint32_t colour;
        Qt::PenStyle style;
    };
    const Item items[] = {{legend.curve1.name, settings.ColLine1, Qt::SolidLine},
                          {legend.curve2.name, settings.ColLine2, Qt::SolidLine},
                          {legend.peak2.name, settings.ColLine2, Qt::DotLine}};
    const QFontMetrics metrics = p.fontMetrics();
    const int sample = 3 * layout.FontSize;
    const int gap = metrics.horizontalAdvance(u' ');
    int width = 0;
    for (const Item& item : items)
        if (!item.name.isEmpty())
            width += (width > 0 ? 3 * gap : 0) + sample + gap + metrics.horizontalAdvance(item.name);
    if (width == 0)
        return;
    const PixelRect& plot = layout.PlotRect;
    const int top = plot.bottom + 5 + layout.LabelHeight;
    const int middle = top + layout.LabelHeight / 2;
    int x = plot.left + std::max(0, (plot.Width() - width) / 2);
    p.save();
    p.setClipRect(QRect(plot.left, top, plot.Width(), layout.BottomBand.bottom - top));
    for (const Item& item : items) {
        if (item.name.isEmpty())
            continue;
        QPen pen(ColorFromBgr(item.colour), 1, item.style);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawLine(x, middle, x + sample - 1, middle);
        x += sample + gap;
        SetPenColour(p, settings.ColText);
        TextAt(p, x, top, item.name);
        x += metrics.horizontalAdvance(item.name) + 3 * gap;
    }
    p.restore();
}

QRect TextInk(const QFontMetrics& metrics, int x, int y, const QString& text)
{
    if (text.isEmpty())
        return {};
    return metrics.boundingRect(text).translated(x, y + metrics.ascent()).adjusted(-2, -2, 2, 2);
}

QRect LineArea(QPoint a, QPoint b)
{
    return QRect(a, b).normalized().adjusted(-1, -1, 1, 1);
}

bool DrawCurve(QPainter& p, const DiagramLayout& layout, const CurveData& curves, bool xLog,
               const std::vector<float>& values, float yMin, float yScale, std::uint32_t colour,
               Qt::PenStyle style, std::vector<PixelPoint>& points)
{
    static_assert(sizeof(PixelPoint) == sizeof(QPoint));
    const bool ok = CurvePolyline(layout, curves, xLog, values, yMin, yScale, points);
    SetPenColour(p, colour);
    // Where points crowd a column (the large FFT sizes put up to 32768 bins
    // on a few hundred columns) the line looks no different with four of
    // them, and a dotted line costs its points.
    MergePixelColumns(points);
    if (style != Qt::SolidLine) {
        QPen pen = p.pen();
        pen.setStyle(style);
        p.setPen(pen);
    }
    if (points.size() >= 2)
        p.drawPolyline(reinterpret_cast<const QPoint*>(points.data()), static_cast<int>(points.size()));
    return ok;
}

bool DrawCurve(QPainter& p, const DiagramLayout& layout, const CurveData& curves, bool xLog,
               const std::vector<float>& values, float yMin, float yScale, std::uint32_t colour,
               const std::vector<std::uint8_t>& weak, std::vector<PixelPoint>& points)
{
    const bool ok = CurvePolyline(layout, curves, xLog, values, yMin, yScale, points);
    SetPenColour(p, colour);
    const QPen solid = p.pen();
    QPen dotted = solid;
    dotted.setStyle(Qt::DotLine);
    // Point i of the polyline is point i of the curve; each run of segments
    // of one kind is drawn as one thinned line.
    const auto isWeak = [&](std::size_t i) { return i < weak.size() && weak[i] != 0; };
    std::vector<PixelPoint> run;
    std::size_t start = 0;
    while (start + 1 < points.size()) {
        const bool dots = isWeak(start) || isWeak(start + 1);
        std::size_t end = start + 1;
        while (end + 1 < points.size() && (isWeak(end) || isWeak(end + 1)) == dots)
            ++end;
        run.assign(points.begin() + static_cast<std::ptrdiff_t>(start),
                   points.begin() + static_cast<std::ptrdiff_t>(end + 1));
        MergePixelColumns(run);
        p.setPen(dots ? dotted : solid);
        p.drawPolyline(reinterpret_cast<const QPoint*>(run.data()), static_cast<int>(run.size()));
        start = end;
    }
    p.setPen(solid);
    return ok;
}

void DrawReadout(QPainter& p, const DiagramLayout& layout, const DiagramSettings& settings,
                 const ReadoutState& readout)
{
    const PixelRect& plot = layout.PlotRect;
    const auto readoutText = [&](const QString& text, int dy) {
        SetPenColour(p, settings.ColText);
        TextAt(p, readout.MouseX - p.fontMetrics().horizontalAdvance(text) - 2, readout.MouseY + dy, text);
    };
    switch (static_cast<ReadoutMode>(readout.ReadoutMode)) {
    case ReadoutMode::Frequency:
        SetPenColour(p, settings.ColCur);
        VerticalLine(p, readout.Cursor2X, plot.top, plot.bottom);
        readoutText(readout.FreqText, 1);
        break;
    case ReadoutMode::Level:
        SetPenColour(p, settings.ColCur);
        HorizontalLine(p, plot.left, plot.right, readout.Cursor1Y);
        HorizontalLine(p, plot.left, plot.right, readout.Cursor2Y);
        readoutText(readout.LevelText, 2);
        break;
    case ReadoutMode::Slope:
        SetPenColour(p, settings.ColCur);
        p.drawLine(readout.Cursor1X, readout.Cursor1Y, readout.Cursor2X, readout.Cursor2Y);
        readoutText(readout.FreqText, 1);
        break;
    case ReadoutMode::None:
        break;
    }
}

QRect ReadoutInk(const QFontMetrics& metrics, const DiagramLayout& layout, const ReadoutState& readout)
{
    const PixelRect& plot = layout.PlotRect;
    const auto textArea = [&](const QString& text, int dy) {
        return TextInk(metrics, readout.MouseX - metrics.horizontalAdvance(text) - 2, readout.MouseY + dy, text);
    };
    switch (static_cast<ReadoutMode>(readout.ReadoutMode)) {
    case ReadoutMode::Frequency:
        return LineArea({readout.Cursor2X, plot.top}, {readout.Cursor2X, plot.bottom}) | textArea(readout.FreqText, 1);
    case ReadoutMode::Level:
        return LineArea({plot.left, readout.Cursor1Y}, {plot.right, readout.Cursor1Y}) |
               LineArea({plot.left, readout.Cursor2Y}, {plot.right, readout.Cursor2Y}) |
               textArea(readout.LevelText, 2);
    case ReadoutMode::Slope:
        return LineArea({readout.Cursor1X, readout.Cursor1Y}, {readout.Cursor2X, readout.Cursor2Y}) |
               textArea(readout.FreqText, 1);
    case ReadoutMode::None:
        break;
    }
    return {};
}

TitleDrawing DrawTitleAndTag(QPainter& p, const DiagramLayout& layout, const DiagramSettings& settings,
                             const QString& title, int editHeight, bool corrected)
{
    // The tag gives way to a title it would cover.
    const int s = layout.FontSize;
    const QFontMetrics titleMetrics = p.fontMetrics();
    QFont tagFont = DiagramFont(2 * s);
    tagFont.setBold(true);
    tagFont.setItalic(true);
    const QString tag = corrected ? QStringLiteral("KALVOX1 korr.") : QStringLiteral("KALVOX1");
    const QFontMetrics tagMetrics(tagFont, p.device());
    TitleDrawing drawn;
    const TitleLine& line = drawn.line = PlaceTitleLine(
        layout, editHeight, QSize(titleMetrics.horizontalAdvance(title), titleMetrics.height()),
        QSize(tagMetrics.horizontalAdvance(tag), tagMetrics.height()), corrected);
    SetPenColour(p, settings.ColText);
    drawn.titleInk = TextInk(titleMetrics, line.title.left, line.title.top, title);
    // A title longer than its line ends with the edit, not beside it.
    if (line.title.Width() < titleMetrics.horizontalAdvance(title)) {
        p.setClipRect(ToQRect(line.title));
        drawn.titleInk &= ToQRect(line.title);
    }
    TextAt(p, line.title.left, line.title.top, title);
    p.setClipping(false);
    if (line.showTag) {
        p.setFont(tagFont);
        p.setPen(ColorFromBgr(65535));
        TextAt(p, line.tag.left, line.tag.top, tag);
        drawn.tagInk = TextInk(tagMetrics, line.tag.left, line.tag.top, tag);
    }
    return drawn;
}
