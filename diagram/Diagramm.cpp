#include "diagram/Diagramm.h"

#include "diagram/DiagPriv.h"
#include "sound/SoundState.h"

#include "platform/ui/Colors.h"
#include "platform/ui/SpinButton.h"

#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace {

// The bitmaps measure fonts at 96 dots per inch, screen and printer alike:
// font sizes are points of the screen.
constexpr int BitmapDotsPerMeter = 3780;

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

[[noreturn]] void FatalDiagramExit(const char* reason)
{
    std::fprintf(stderr, "kalvox: %s\n", reason);
    std::fflush(stderr);
    std::exit(1);
}

std::int32_t ClampToInt32(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

QRect ToQRect(const PixelRect& r)
{
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Lines end one pixel before their end point, as the rectangles do.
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

// Text with its top-left corner at (x, y).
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

// The band's text runs from this column to as far from the right edge.
constexpr int BandTextInset = 5;

} // namespace

TDiagramm::TDiagramm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // The bitmap copy covers the whole client area: no background erase.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowTitle(QStringLiteral("Kalvox V 1.2d Diagramm"));
    setToolTip(QStringLiteral("Click, Bedienung in Front"));
    setMouseTracking(true);
    setFont(DiagramFont(8));
    setMinimumSize(MinimumWidth, MinimumHeight);
    resize(InitialWidth, InitialHeight);

    SpinButton1 = new SpinButton(this);
    SpinButton1->setGeometry(1, 1, 24, 32);
    SpinButton2 = new SpinButton(this);
    SpinButton2->setGeometry(0, 309, 27, 32);
    Edit1 = new QLineEdit(QStringLiteral("Edit1"), this);
    Edit1->setFrame(false);
    Edit1->setGeometry(32, 4, 397, 14);
    ScrollBarLF = new QScrollBar(Qt::Horizontal, this);
    ScrollBarLF->setGeometry(28, 328, 25, 14);
    ScrollBarHF = new QScrollBar(Qt::Horizontal, this);
    ScrollBarHF->setGeometry(524, 328, 29, 14);
    for (QScrollBar* bar : {ScrollBarLF, ScrollBarHF}) {
        // Only the arrows matter: the thumb rests in the middle so both stay live.
        bar->setRange(0, 2);
        bar->setValue(1);
        bar->setSingleStep(1);
        bar->setPageStep(1);
        bar->setFocusPolicy(Qt::NoFocus);
    }

    connect(SpinButton1, &SpinButton::upClicked, this, &TDiagramm::SpinButton1UpClick);
    connect(SpinButton1, &SpinButton::downClicked, this, &TDiagramm::SpinButton1DownClick);
    connect(SpinButton2, &SpinButton::upClicked, this, &TDiagramm::SpinButton2UpClick);
    connect(SpinButton2, &SpinButton::downClicked, this, &TDiagramm::SpinButton2DownClick);
    connect(ScrollBarLF, &QScrollBar::actionTriggered, this, [this](int action) {
        ScrollBarLFScroll(static_cast<QAbstractSlider::SliderAction>(action));
        ScrollBarLF->setSliderPosition(1);
    });
    connect(ScrollBarHF, &QScrollBar::actionTriggered, this, [this](int action) {
        ScrollBarHFScroll(static_cast<QAbstractSlider::SliderAction>(action));
        ScrollBarHF->setSliderPosition(1);
    });

    // Readout state, the curve axes and the settings record have their
    // creation values from their declarations; the colours and the axis
    // mode come from the settings file.
    LoadDiagPriv(SettingsFile());
    SaveScreenColours();
    ApplyControlColours();

    // The frequency array first, then the two curves, all at full capacity.
    try {
        Curves.XValues.assign(CurveCapacity, 0.0F);
        Curves.Curve1.assign(CurveCapacity, 0.0F);
        Curves.Curve2.assign(CurveCapacity, 0.0F);
        for (std::vector<float>& peak : PeakCurves)
            peak.assign(CurveCapacity, 0.0F);
    } catch (const std::bad_alloc&) {
        FatalDiagramExit("no memory for the diagram's point arrays");
    }
    ClearCurves();

    // Leaves the ranges as they are; its layout does nothing before the
    // first activation.
    float yMax = Curves.YMax1;
    float yMin = Curves.YMin1;
    std::int32_t xMax = Curves.FreqMax;
    std::int32_t xMin = Curves.FreqMin;
    SetupDiagram(QString(), 50, yMax, yMin, xMax, xMin, 0.0F);
}

TDiagramm::~TDiagramm()
{
    SaveDiagPriv(SettingsFile());
}

std::int16_t TDiagramm::SetupDiagram(const QString& title, std::int16_t lastIndex, float& yMax,
                                     float& yMin, std::int32_t& xMax, std::int32_t& xMin, float yStep)
{
    Edit1->setText(title);
    if (Curves.YMax1 == UnsetLevel && Curves.YMin1 == UnsetLevel) {
        Curves.YMax1 = yMax;
        Curves.YMin1 = yMin;
        if (Axis1 && !Axis2) {
            Curves.YMax2 = yMax;
            Curves.YMin2 = yMin;
        }
    }
    yMax = Curves.YMax1;
    yMin = Curves.YMin1;
    if (xMin != Curves.FreqMin || xMax != Curves.FreqMax)
        ClearCurves();
    if (Curves.FreqMax == UnsetFrequency && Curves.FreqMin == UnsetFrequency) {
        Curves.FreqMin = xMin;
        Curves.FreqMax = xMax;
    }
    Curves.YStep = yStep;
    const int count = static_cast<int>(lastIndex) + 1;
    if (count > CurveCapacity) {
        std::fprintf(stderr, "kalvox: %d diagram points asked for, at most %d fit\n", count,
                     CurveCapacity);
        FatalDiagramExit("diagram point count above capacity");
    }
    Curves.PointCount = static_cast<std::int16_t>(count);
    return LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, true) ? 0 : 1;
}

std::int16_t TDiagramm::SetPoint(const float* values, float x, std::int16_t mode, std::int16_t index)
{
    return StorePoint(Curves, Settings, values, x, mode, index);
}

void TDiagramm::ClearCurves()
{
    Corrected = false;
    ClearCurveArrays(Curves);
    ShowPeaks = {};
    update();
}

std::int16_t TDiagramm::ResetDiagram()
{
    Corrected = false;
    Legend = {};
    Curves.YMax1 = Curves.YMin1 = UnsetLevel;
    Curves.YMax2 = Curves.YMin2 = UnsetLevel;
    Curves.FreqMax = Curves.FreqMin = UnsetFrequency;
    ClearCurves();
    return 0;
}

void TDiagramm::SetCurveVisibility(bool show1, bool show2)
{
    Settings.Show1 = show1;
    Settings.Show2 = show2;
    LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, false);
}

void TDiagramm::SetCurveAxes(bool axis1, bool axis2)
{
    Axis1 = axis1;
    Axis2 = axis2;
    LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, true);
}

void TDiagramm::SetCurveDisplay(bool show1, bool show2, bool axis1, bool axis2)
{
    // The visibility does not enter the layout, so the axes' layout (which
    // also moves the controls) serves both.
    Settings.Show1 = show1;
    Settings.Show2 = show2;
    SetCurveAxes(axis1, axis2);
}

void TDiagramm::GetXRange(std::int32_t& xMin, std::int32_t& xMax) const
{
    xMin = Curves.FreqMin;
    xMax = Curves.FreqMax;
}

void TDiagramm::SetYRange1(float yMin, float yMax)
{
    Curves.YMin1 = yMin;
    Curves.YMax1 = yMax;
    LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, false);
}

void TDiagramm::GetYRange1(float& yMin, float& yMax) const
{
    yMin = Curves.YMin1;
    yMax = Curves.YMax1;
}

void TDiagramm::SetYRange2(float yMin2, float yMax2)
{
    Curves.YMin2 = yMin2;
    Curves.YMax2 = yMax2;
    LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, false);
}

void TDiagramm::ShowDistortionBand(bool shown)
{
    if (Band.Shown == shown)
        return;
    Band.Shown = shown;
    LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, true);
    update();
}

QString TDiagramm::GetTitle() const
{
    return Edit1->text();
}

bool TDiagramm::LayoutDiagram(QImage& bitmap, int width, int height, int fontSize, bool moveControls)
{
    if (!Activated)
        return false;
    const int w = std::max(0, width);
    const int h = std::max(0, height);
    if (bitmap.width() != w || bitmap.height() != h) {
        bitmap = QImage(w, h, QImage::Format_RGB32);
        bitmap.setDotsPerMeterX(BitmapDotsPerMeter);
        bitmap.setDotsPerMeterY(BitmapDotsPerMeter);
        bitmap.fill(ColorFromBgr(Settings.ColMargin));
    }
    const FontMetricsInput fontInput = LayoutFontMetrics(fontSize);
    // The distortion band takes the bottom rows; plot and controls sit above.
    BandRows = Band.Shown ? BandRowsFor(Band, w - 2 * BandTextInset, fontSize) : 1;
    BandHeight = std::min(DistortionBandHeight(Band, fontInput.labelHeight, BandRows), h / 2);
    const int above = height - BandHeight;
    const bool ok = ComputeDiagramLayout(width, above, fontSize, Axis1, Axis2, fontInput, Curves, Layout);
    if (moveControls) {
        const ControlPlacement place = PlaceDiagramControls(Layout, width, above);
        const auto put = [](QWidget* control, const ControlBox& box) {
            control->setGeometry(box.x, box.y, std::max(0, box.width), std::max(0, box.height));
        };
        put(SpinButton1, place.spinButton1);
        put(SpinButton2, place.spinButton2);
        put(ScrollBarLF, place.scrollBarLF);
        put(ScrollBarHF, place.scrollBarHF);
    }
    Settings.SetFreqMin = Curves.FreqMin;
    Settings.SetFreqMax = Curves.FreqMax;
    return ok;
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

// Plot and margin fills, the Y scales with their grid and the frequency axis.
template <typename Lines>
void DrawFrame(QPainter& p, Lines& lines, const DiagramLayout& layout, const CurveData& curves,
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
    for (const ScaleLine& line : Curve2Scale(layout, curves, axis2, unit)) {
        lines.Text(plot.right, line.y - labelHalf, line.label, settings.ColLine2);
        if (!axis1)
            lines.Horizontal(plot.left, plot.right, line.y, settings.ColGrid);
    }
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

// Where a text drawn with its top-left corner at (x, y) can leave ink, with
// a margin for hinting and antialiasing.
QRect TextInk(const QFontMetrics& metrics, int x, int y, const QString& text)
{
    if (text.isEmpty())
        return {};
    return metrics.boundingRect(text).translated(x, y + metrics.ascent()).adjusted(-2, -2, 2, 2);
}

// The pixels a line from a to b can set, with a pixel to spare.
QRect LineArea(QPoint a, QPoint b)
{
    return QRect(a, b).normalized().adjusted(-1, -1, 1, 1);
}

} // namespace

void TDiagramm::DrawDiagram(QPaintDevice& device)
{
    const PixelRect& plot = Layout.PlotRect;
    if (plot.bottom < plot.top || device.width() <= 0 || device.height() <= 0)
        return;
    QPainter p(&device);
    p.setFont(DiagramFont(Layout.FontSize));
    p.setBackgroundMode(Qt::TransparentMode);
    PenLines lines(p);
    DrawFrame(p, lines, Layout, Curves, Settings, Axis1, Axis2, Legend.unit, device.width());
    DrawLegend(p, Layout, Settings, Legend);
    DrawCurvesAndReadout(p);
    const int editWidth = DrawTitleAndTag(p).line.editWidth;
    p.end();

    PlaceTitleEdit(editWidth);
}

void TDiagramm::DrawCurvesAndReadout(QPainter& p)
{
    const PixelRect& plot = Layout.PlotRect;
    // Curves; a fault in the first ends the step.
    const auto drawCurve = [&](const std::vector<float>& values, float yMin, float yScale, std::uint32_t colour,
                               Qt::PenStyle style = Qt::SolidLine) {
        const bool ok = CurvePolyline(Layout, Curves, Settings.XLog, values, yMin, yScale, CurvePoints);
        SetPenColour(p, colour);
        if (style != Qt::SolidLine) {
            // A dotted line costs its points; where they crowd a column it
            // looks no different with four of them.
            MergePixelColumns(CurvePoints);
            QPen pen = p.pen();
            pen.setStyle(style);
            p.setPen(pen);
        }
        if (CurvePoints.size() >= 2)
            p.drawPolyline(reinterpret_cast<const QPoint*>(CurvePoints.data()),
                           static_cast<int>(CurvePoints.size()));
        return ok;
    };
    static_assert(sizeof(PixelPoint) == sizeof(QPoint));
    bool curvesOk = true;
    if (Settings.Show1)
        curvesOk = drawCurve(Curves.Curve1, Curves.YMin1, Layout.YScale1, Settings.ColLine1);
    if (curvesOk && Settings.Show2)
        drawCurve(Curves.Curve2, Curves.YMin2, Layout.YScale2, Settings.ColLine2);
    // Peak hold: dotted, so a black-and-white print tells it from the curve.
    if (curvesOk && ShowPeaks[0])
        drawCurve(PeakCurves[0], Curves.YMin1, Layout.YScale1, Settings.ColLine1, Qt::DotLine);
    if (curvesOk && ShowPeaks[1])
        drawCurve(PeakCurves[1], Curves.YMin2, Layout.YScale2, Settings.ColLine2, Qt::DotLine);

    // The distortion band changes with every block, so it is drawn here, on
    // the rows under the layout.
    if (Band.Shown && p.device() != nullptr) {
        const QPaintDevice& device = *p.device();
        const int bandTop = device.height() - BandHeight;
        p.fillRect(0, bandTop, device.width(), device.height() - bandTop, ColorFromBgr(Settings.ColMargin));
        DrawDistortionBand(p, Band, BandTextInset, bandTop + 2, device.width() - BandTextInset, BandRows,
                           plot.left, plot.right, plot.bottom,
                           {Settings.ColLine1, Settings.ColLine2}, [this](float f) { return FrequencyToX(f); });
    }

    // Measuring cursors and their readout.
    const auto readoutText = [&](const QString& text, int dy) {
        SetPenColour(p, Settings.ColText);
        TextAt(p, Readout.MouseX - p.fontMetrics().horizontalAdvance(text) - 2, Readout.MouseY + dy, text);
    };
    switch (static_cast<ReadoutMode>(Readout.ReadoutMode)) {
    case ReadoutMode::Frequency:
        SetPenColour(p, Settings.ColCur);
        VerticalLine(p, Readout.Cursor2X, plot.top, plot.bottom);
        readoutText(Readout.FreqText, 1);
        break;
    case ReadoutMode::Level:
        SetPenColour(p, Settings.ColCur);
        HorizontalLine(p, plot.left, plot.right, Readout.Cursor1Y);
        HorizontalLine(p, plot.left, plot.right, Readout.Cursor2Y);
        readoutText(Readout.LevelText, 2);
        break;
    case ReadoutMode::Slope:
        SetPenColour(p, Settings.ColCur);
        p.drawLine(Readout.Cursor1X, Readout.Cursor1Y, Readout.Cursor2X, Readout.Cursor2Y);
        readoutText(Readout.FreqText, 1);
        break;
    case ReadoutMode::None:
        break;
    }
}

TDiagramm::TitleDrawing TDiagramm::DrawTitleAndTag(QPainter& p)
{
    // Title, so that prints and copies carry it, and the program tag, which
    // gives way to a title it would cover.
    const int s = Layout.FontSize;
    const QString title = Edit1->text();
    const QFontMetrics titleMetrics = p.fontMetrics();
    QFont tagFont = DiagramFont(2 * s);
    tagFont.setBold(true);
    tagFont.setItalic(true);
    const QString tag = Corrected ? QStringLiteral("KALVOX1 korr.") : QStringLiteral("KALVOX1");
    const QFontMetrics tagMetrics(tagFont, p.device());
    TitleDrawing drawn;
    const TitleLine& line = drawn.line = PlaceTitleLine(
        Layout, Edit1->height(), QSize(titleMetrics.horizontalAdvance(title), titleMetrics.height()),
        QSize(tagMetrics.horizontalAdvance(tag), tagMetrics.height()), Corrected);
    SetPenColour(p, Settings.ColText);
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

TDiagramm::BackgroundKey TDiagramm::CurrentBackgroundKey() const
{
    return {DiagramBitmap.size(),
            DiagramBitmap.format(),
            Layout,
            Curves.PointCount != 0,
            Curves.YMax1,
            Curves.YMin1,
            Curves.YMax2,
            Curves.YMin2,
            Curves.FreqMin,
            Curves.FreqMax,
            {Settings.ColDia, Settings.ColGrid, Settings.ColLine1, Settings.ColLine2, Settings.ColMargin,
             Settings.ColText},
            Settings.XLog,
            Axis1,
            Axis2,
            Edit1->text(),
            Edit1->height(),
            Corrected,
            Band.Shown,
            BandHeight,
            Legend};
}

void TDiagramm::DrawBackground(const BackgroundKey& key)
{
    Background = QImage(DiagramBitmap.size(), DiagramBitmap.format());
    Background.setDotsPerMeterX(DiagramBitmap.dotsPerMeterX());
    Background.setDotsPerMeterY(DiagramBitmap.dotsPerMeterY());
    BackgroundFont = DiagramFont(Layout.FontSize);
    QPainter p(&Background);
    p.setFont(BackgroundFont);
    p.setBackgroundMode(Qt::TransparentMode);
    PixelRects lines(p);
    DrawFrame(p, lines, Layout, Curves, Settings, Axis1, Axis2, Legend.unit, Background.width());
    DrawLegend(p, Layout, Settings, Legend);
    BackgroundTitle = DrawTitleAndTag(p);
    p.end();
    BackgroundDrawnFor = key;
    BackgroundValid = true;
}

QRect TDiagramm::CurvesArea() const
{
    // Curves keep to the plot's columns and overshoot it by 3 rows.
    const PixelRect& plot = Layout.PlotRect;
    return QRect(QPoint(plot.left, plot.top - 3), QPoint(plot.right - 1, plot.bottom + 3)).adjusted(-1, -1, 1, 1);
}

QRect TDiagramm::ReadoutArea() const
{
    if (static_cast<ReadoutMode>(Readout.ReadoutMode) == ReadoutMode::None)
        return {};
    const PixelRect& plot = Layout.PlotRect;
    const QFontMetrics metrics(BackgroundFont, &DiagramBitmap);
    const auto textArea = [&](const QString& text, int dy) {
        return TextInk(metrics, Readout.MouseX - metrics.horizontalAdvance(text) - 2, Readout.MouseY + dy, text);
    };
    switch (static_cast<ReadoutMode>(Readout.ReadoutMode)) {
    case ReadoutMode::Frequency:
        return LineArea({Readout.Cursor2X, plot.top}, {Readout.Cursor2X, plot.bottom}) | textArea(Readout.FreqText, 1);
    case ReadoutMode::Level:
        return LineArea({plot.left, Readout.Cursor1Y}, {plot.right, Readout.Cursor1Y}) |
               LineArea({plot.left, Readout.Cursor2Y}, {plot.right, Readout.Cursor2Y}) |
               textArea(Readout.LevelText, 2);
    case ReadoutMode::Slope:
        return LineArea({Readout.Cursor1X, Readout.Cursor1Y}, {Readout.Cursor2X, Readout.Cursor2Y}) |
               textArea(Readout.FreqText, 1);
    case ReadoutMode::None:
        break;
    }
    return {};
}

void TDiagramm::ComposeDiagram()
{
    const PixelRect& plot = Layout.PlotRect;
    if (plot.bottom < plot.top || DiagramBitmap.isNull())
        return;
    // A layout for another size (the printer's, just before the screen's
    // comes back) does not cover the bitmap with the distortion band's rows
    // under it: drawn as it always was.
    if (Layout.TopBand.right != DiagramBitmap.width() ||
        Layout.BottomBand.bottom + BandHeight != DiagramBitmap.height()) {
        DrawDiagram(DiagramBitmap);
        return;
    }
    const BackgroundKey key = CurrentBackgroundKey();
    if (!BackgroundValid || !(key == BackgroundDrawnFor))
        DrawBackground(key);
    // The title and the tag are drawn over the curves and the readout; the
    // picture from the background is the same only where they do not meet.
    const QRect moving = CurvesArea() | ReadoutArea();
    if (moving.intersects(BackgroundTitle.titleInk) || moving.intersects(BackgroundTitle.tagInk)) {
        DrawDiagram(DiagramBitmap);
        return;
    }
    std::memcpy(DiagramBitmap.bits(), Background.constBits(), static_cast<std::size_t>(Background.sizeInBytes()));
    QPainter p(&DiagramBitmap);
    p.setFont(BackgroundFont);
    p.setBackgroundMode(Qt::TransparentMode);
    DrawCurvesAndReadout(p);
    p.end();
    PlaceTitleEdit(BackgroundTitle.line.editWidth);
}

void TDiagramm::UpdateCurves()
{
    if (PaintedBackgroundValid && CurrentBackgroundKey() == PaintedBackground)
        // A region: the rectangle around the two would take in the margins.
        update(Band.Shown ? QRegion(CurvesArea()) + QRect(0, height() - BandHeight, width(), BandHeight)
                          : QRegion(CurvesArea()));
    else
        update();
}

void TDiagramm::PlaceTitleEdit(int editWidth)
{
    const PixelRect& plot = Layout.PlotRect;
    const QRect place(plot.left, (Layout.TopMargin - Edit1->height()) / 2, editWidth, Edit1->height());
    if (Edit1->geometry() != place)
        Edit1->setGeometry(place);
    const QColor margin = ColorFromBgr(Settings.ColMargin);
    if (Edit1->palette().color(QPalette::Base) != margin) {
        QPalette palette = Edit1->palette();
        palette.setColor(QPalette::Base, margin);
        palette.setColor(QPalette::Text, ColorFromBgr(Settings.ColText));
        Edit1->setPalette(palette);
    }
}

float TDiagramm::FrequencyToX(float f) const
{
    return ::FrequencyToX(Layout, Curves, Settings.XLog, f);
}

float TDiagramm::XToFrequency(std::int16_t x) const
{
    return ::XToFrequency(Layout, Curves, Settings.XLog, x);
}

float TDiagramm::NiceStep(float x)
{
    return ::NiceStep(x);
}

std::int16_t TDiagramm::FirstTickIndex() const
{
    return ::FirstTickIndex(Curves.FreqMin);
}

void TDiagramm::SetOptionsDialog(DiagramOptionsLink* dialog)
{
    OptionsDialog = dialog;
}

void TDiagramm::SaveScreenColours()
{
    ScreenColours = {Settings.ColDia,  Settings.ColGrid,   Settings.ColLine1,
                     Settings.ColLine2, Settings.ColMargin, Settings.ColText};
}

void TDiagramm::PutScreenColours(DiagramSettings& settings) const
{
    settings.ColDia = ScreenColours[0];
    settings.ColGrid = ScreenColours[1];
    settings.ColLine1 = ScreenColours[2];
    settings.ColLine2 = ScreenColours[3];
    settings.ColMargin = ScreenColours[4];
    settings.ColText = ScreenColours[5];
}

void TDiagramm::SetPrintColours(bool on)
{
    if (on) {
        SaveScreenColours();
        Settings.ColDia = 16777215;
        Settings.ColGrid = 0;
        Settings.ColLine1 = 0;
        Settings.ColLine2 = 8421504;
        Settings.ColMargin = 16777215;
        Settings.ColText = 0;
    } else {
        PutScreenColours(Settings);
    }
    ApplyControlColours();
}

void TDiagramm::LoadDiagPriv(const std::string& fileName)
{
    LoadDiagPrivSettings(fileName, Settings);
}

void TDiagramm::SaveDiagPriv(const std::string& fileName)
{
    // The file keeps the screen colours, also while the black-and-white set
    // is shown; the window goes on showing what it shows.
    DiagramSettings saved = Settings;
    if (PreviousPrintBW)
        PutScreenColours(saved);
    SaveDiagPrivSettings(fileName, saved);
}

void TDiagramm::ApplyControlColours()
{
    const QColor face = ColorFromBgr(Settings.ColMargin);
    const QColor arrow = ColorFromBgr(Settings.ColText);
    SpinButton1->SetColors(face, arrow);
    SpinButton2->SetColors(face, arrow);
}

void TDiagramm::FormActivate()
{
    Activated = true;
    FormResize();
}

bool TDiagramm::FormCloseQuery()
{
    SaveDiagPriv(SettingsFile());
    return true;
}

void TDiagramm::FormResize()
{
    if (!Activated)
        return;
    const int w = std::max(width(), MinimumWidth);
    const int h = std::max(height(), MinimumHeight);
    if (w != width() || h != height())
        resize(w, h);
    if (LayoutDiagram(DiagramBitmap, w, h, ScreenFontSize, true))
        update();
}

void TDiagramm::AfterSpin()
{
    if (LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, false))
        update();
}

void TDiagramm::SpinButton1UpClick()
{
    Curves.YMax1 += Curves.YStep;
    if (Axis1 && !Axis2)
        Curves.YMax2 = Curves.YMax1;
    AfterSpin();
}

void TDiagramm::SpinButton1DownClick()
{
    if (Curves.YMin1 + Curves.YStep < Curves.YMax1)
        Curves.YMax1 -= Curves.YStep;
    if (Axis1 && !Axis2)
        Curves.YMax2 = Curves.YMax1;
    AfterSpin();
}

void TDiagramm::SpinButton2UpClick()
{
    if (Curves.YMax1 - Curves.YStep > Curves.YMin1)
        Curves.YMin1 += Curves.YStep;
    if (Axis1 && !Axis2)
        Curves.YMin2 = Curves.YMin1;
    AfterSpin();
}

void TDiagramm::SpinButton2DownClick()
{
    Curves.YMin1 -= Curves.YStep;
    if (Axis1 && !Axis2)
        Curves.YMin2 = Curves.YMin1;
    AfterSpin();
}

namespace {

int ScrollDirection(QAbstractSlider::SliderAction action)
{
    if (action == QAbstractSlider::SliderSingleStepSub)
        return -1;
    if (action == QAbstractSlider::SliderSingleStepAdd)
        return 1;
    return 0;
}

} // namespace

void TDiagramm::ScrollBarLFScroll(QAbstractSlider::SliderAction action)
{
    std::int64_t freqMin = static_cast<std::int64_t>(Curves.FreqMin) + 10 * ScrollDirection(action);
    if (freqMin < 1)
        freqMin = 1;
    if (freqMin > 1)
        freqMin = (freqMin / 10) * 10;
    if (freqMin > Curves.FreqMax)
        freqMin = static_cast<std::int64_t>(Curves.FreqMax) - 10;
    Curves.FreqMin = ClampToInt32(freqMin);
    Settings.SetFreqMin = Curves.FreqMin;
    AfterScroll();
}

void TDiagramm::ScrollBarHFScroll(QAbstractSlider::SliderAction action)
{
    std::int64_t freqMax = static_cast<std::int64_t>(Curves.FreqMax) + 100 * ScrollDirection(action);
    if (freqMax > 24000)
        freqMax = 24000;
    if (freqMax < Curves.FreqMin)
        freqMax = static_cast<std::int64_t>(Curves.FreqMin) + 100;
    Curves.FreqMax = ClampToInt32(freqMax);
    Settings.SetFreqMax = Curves.FreqMax;
    AfterScroll();
}

void TDiagramm::AfterScroll()
{
    if (OptionsDialog != nullptr)
        OptionsDialog->SetSettings(Settings);
    if (LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, false))
        update();
}

void TDiagramm::FormMouseDown(Qt::MouseButton button, int x, int y)
{
    if (button == Qt::LeftButton) {
        ReadoutPress(Readout, x, y);
        emit frontRequested();
    } else {
        ReadoutPointerAt(Readout, x, y);
    }
    update();
}

void TDiagramm::FormMouseMove(int x, int y)
{
    if (ReadoutMove(Readout, x, y, Settings, Layout, Curves))
        update();
}

void TDiagramm::FormMouseUp(Qt::MouseButton button)
{
    if (button == Qt::LeftButton) {
        ReadoutRelease(Readout);
    } else if (button == Qt::RightButton && OptionsDialog != nullptr) {
        OptionsDialog->SetSettings(Settings);
        OptionsDialog->ShowOptions();
    }
    update();
}

void TDiagramm::SettingsMessage()
{
    if (OptionsDialog == nullptr)
        return;
    OptionsDialog->GetSettings(Settings);
    // While the black-and-white set is on, the record the dialog hands back
    // carries it (a scroll or a right click gave it the window's record):
    // the screen colours kept from before it must survive.
    if (!PreviousPrintBW)
        SaveScreenColours();
    const bool setSwitched = Settings.PrintBW != PreviousPrintBW;
    if (setSwitched)
        SetPrintColours(Settings.PrintBW);
    PreviousPrintBW = Settings.PrintBW;
    ApplyControlColours();
    emit curveColoursChanged(ColorFromBgr(Settings.ColLine1), ColorFromBgr(Settings.ColLine2));
    Curves.FreqMin = Settings.SetFreqMin;
    Curves.FreqMax = Settings.SetFreqMax;
    // The dialog's copy still has the colours of before the switch: its
    // next message must not bring them back (nor take the set for the
    // screen colours).
    if (setSwitched)
        OptionsDialog->SetSettings(Settings);
    LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, false);
    update();
}

void TDiagramm::paintEvent(QPaintEvent* event)
{
    ComposeDiagram();
    // A block repaints only its curves (UpdateCurves), and only over a
    // background this paint showed everywhere; the region leaves out what
    // the controls cover.
    QRegion unpainted = QRegion(rect()).subtracted(event->region());
    for (const QWidget* control : {static_cast<QWidget*>(SpinButton1), static_cast<QWidget*>(SpinButton2),
                                   static_cast<QWidget*>(Edit1), static_cast<QWidget*>(ScrollBarLF),
                                   static_cast<QWidget*>(ScrollBarHF)})
        unpainted -= control->geometry();
    if (unpainted.isEmpty()) {
        PaintedBackground = BackgroundDrawnFor;
        PaintedBackgroundValid = BackgroundValid;
    } else if (!(BackgroundDrawnFor == PaintedBackground)) {
        PaintedBackgroundValid = false;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, DiagramBitmap);
    // Before the first layout, or while a resize is on its way, the bitmap may
    // not cover the window.
    const QColor margin = ColorFromBgr(Settings.ColMargin);
    if (DiagramBitmap.width() < width())
        painter.fillRect(DiagramBitmap.width(), 0, width() - DiagramBitmap.width(), height(), margin);
    if (DiagramBitmap.height() < height())
        painter.fillRect(0, DiagramBitmap.height(), width(), height() - DiagramBitmap.height(), margin);
}

void TDiagramm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TDiagramm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window manager need not activate a window shown behind the main
    // window; being shown is activation enough for the first layout.
    if (!Activated)
        FormActivate();
}

void TDiagramm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TDiagramm::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    FormMouseDown(event->button(), pos.x(), pos.y());
}

void TDiagramm::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    FormMouseMove(pos.x(), pos.y());
}

void TDiagramm::mouseReleaseEvent(QMouseEvent* event)
{
    FormMouseUp(event->button());
}

void TDiagramm::customEvent(QEvent* event)
{
    const MessageEvent* message = AsMessage(event);
    if (message != nullptr && message->message == DiagramSettingsMessage) {
        SettingsMessage();
        return;
    }
    QWidget::customEvent(event);
}

void TDiagramm::closeEvent(QCloseEvent* event)
{
    // The window has no close command: the instruments show and hide it. A
    // close asked for by the window manager is refused; the program's own
    // close (at its end) goes through.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
