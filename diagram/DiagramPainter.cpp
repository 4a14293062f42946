/*
 * Draws one diagram picture in two ways that must give the same pixels. Draw paints everything in
 * order: frame, legend, background layers, curves with what lies on them, and the title last.
 * Compose keeps the steps that rarely change in a background image, copies it and paints only the
 * moving part over it. Both go through DrawOverBackground, so a change there reaches both, while a
 * change to the fixed steps must be made in Draw and in DrawBackground alike. Anything new that
 * the background shows also has to enter KeyOf, or Compose goes on copying an outdated image.
 */
#include "diagram/DiagramPainter.h"

#include "platform/ui/Colors.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstddef>
#include <cstring>

bool DiagramPainter::LayOut(int width, int height, int fontSize, const CurveData& curves, bool axis1, bool axis2,
                            const DistortionBand* band, DiagramLayout& layout, int& bandHeight, int& bandRows)
{
    const int w = std::max(0, width);
    const int h = std::max(0, height);
    const FontMetricsInput fontInput = LayoutFontMetrics(fontSize);
    // The distortion band takes the bottom rows; plot and controls sit above.
    const bool bandShown = band != nullptr && band->Shown;
    // The rows come first because the band's height depends on them. With h = 300, a band that
    // needs 200 pixels is cut to 150, and the layout gets the remaining 150.
    bandRows = bandShown ? BandRowsFor(*band, w - 2 * BandTextInset, fontSize) : 1;
    bandHeight = bandShown ? std::min(DistortionBandHeight(*band, fontInput.labelHeight, bandRows), h / 2) : 0;
    return ComputeDiagramLayout(width, height - bandHeight, fontSize, axis1, axis2, fontInput, curves, layout);
}

void DiagramPainter::SizeBitmap(QImage& bitmap, int width, int height, const QColor& fill)
{
    const int w = std::max(0, width);
    const int h = std::max(0, height);
    // An unchanged size returns before the fill, so the bitmap keeps its last picture; fill shows
    // only in a newly made one.
    if (bitmap.width() == w && bitmap.height() == h)
        return;
    bitmap = QImage(w, h, QImage::Format_RGB32);
    bitmap.setDotsPerMeterX(BitmapDotsPerMeter);
    bitmap.setDotsPerMeterY(BitmapDotsPerMeter);
    bitmap.fill(fill);
}

std::optional<TitleLine> DiagramPainter::Draw(QPaintDevice& device, const DiagramPicture& picture)
{
    const DiagramLayout& layout = picture.layout;
    const PixelRect& plot = layout.PlotRect;
    if (plot.bottom < plot.top || device.width() <= 0 || device.height() <= 0)
        return std::nullopt;
    QPainter p(&device);
    p.setFont(DiagramFont(layout.FontSize));
    p.setBackgroundMode(Qt::TransparentMode);
    // A named object, so that both branches of the choice below are lvalues and the reference
    // binds without copying a legend.
    const CurveLegend noLegend;
    const CurveLegend& legend = picture.legend != nullptr ? *picture.legend : noLegend;
    DrawFrame(p, FrameStrokes::Lines, layout, picture.curves, picture.settings, picture.axis1, picture.axis2,
              legend.unit, device.width());
    DrawLegend(p, layout, picture.settings, legend);
    DrawLayers(p, picture, DiagramLayer::Place::Background);
    DrawOverBackground(p, picture);
    const TitleLine line = DrawTitleAndTag(p, layout, picture.settings, picture.title, picture.titleEditHeight,
                                           picture.corrected)
                               .line;
    p.end();
    return line;
}

void DiagramPainter::DrawLayers(QPainter& p, const DiagramPicture& picture, DiagramLayer::Place place) const
{
    for (const DiagramLayer& layer : picture.layers) {
        // An empty draw is skipped, since calling an empty std::function throws.
        if (layer.place != place || !layer.draw)
            continue;
        // Each layer works between save and restore, so a pen, font or clip it sets does not reach
        // the next layer or the drawing that follows.
        p.save();
        layer.draw(p, picture);
        p.restore();
    }
}

void DiagramPainter::DrawOverBackground(QPainter& p, const DiagramPicture& picture)
{
    const DiagramLayout& layout = picture.layout;
    const CurveData& curves = picture.curves;
    const DiagramSettings& settings = picture.settings;
    const PixelRect& plot = layout.PlotRect;
    // Curves; a fault in the first ends the step.
    const auto drawCurve = [&](const std::vector<float>& values, float yMin, float yScale, std::uint32_t colour,
                               Qt::PenStyle style = Qt::SolidLine) {
        // Weak points apply to solid curves only: a peak-hold curve asks for DotLine and takes the
        // other call, dotted along its whole length.
        if (picture.weakPoints != nullptr && style == Qt::SolidLine)
            return DrawCurve(p, layout, curves, settings.XLog, values, yMin, yScale, colour, *picture.weakPoints,
                             CurvePoints);
        return DrawCurve(p, layout, curves, settings.XLog, values, yMin, yScale, colour, style, CurvePoints);
    };
    // Stays true when curve 1 is hidden, so curve 2 is still drawn. A fault in curve 1 skips curve
    // 2 and both peak curves, but not the layers, band and cursors further down; the result of
    // curve 2 is not looked at.
    bool curvesOk = true;
    if (settings.Show1)
        curvesOk = drawCurve(curves.Curve1, curves.YMin1, layout.YScale1, settings.ColLine1);
    if (curvesOk && settings.Show2)
        drawCurve(curves.Curve2, curves.YMin2, layout.YScale2, settings.ColLine2);
    // Peak hold: dotted, so a black-and-white print tells it from the curve.
    if (picture.peakCurves != nullptr) {
        // Each peak curve uses the minimum, scale and colour of its live curve, so the two can be
        // compared on one axis. It depends on showPeaks alone and can appear while the live curve
        // is hidden.
        if (curvesOk && picture.showPeaks[0])
            drawCurve((*picture.peakCurves)[0], curves.YMin1, layout.YScale1, settings.ColLine1, Qt::DotLine);
        if (curvesOk && picture.showPeaks[1])
            drawCurve((*picture.peakCurves)[1], curves.YMin2, layout.YScale2, settings.ColLine2, Qt::DotLine);
    }
    DrawLayers(p, picture, DiagramLayer::Place::OverCurves);

    // The distortion band changes with every block, so it is drawn here, on
    // the rows under the layout.
    if (picture.band != nullptr && picture.band->Shown && p.device() != nullptr) {
        const QPaintDevice& device = *p.device();
        // Counted from the device's lower edge: with a height of 400 and a bandHeight of 60 the
        // fill covers rows 340 to 399.
        const int bandTop = device.height() - picture.bandHeight;
        p.fillRect(0, bandTop, device.width(), device.height() - bandTop, ColorFromBgr(settings.ColMargin));
        DrawDistortionBand(p, *picture.band, BandTextInset, bandTop + 2, device.width() - BandTextInset,
                           picture.bandRows, plot.left, plot.right, plot.bottom, {settings.ColLine1, settings.ColLine2},
                           [&](float f) { return FrequencyToX(layout, curves, settings.XLog, f); });
    }

    if (picture.readout != nullptr)
        DrawReadout(p, layout, settings, *picture.readout);
}

DiagramPainter::BackgroundKey DiagramPainter::KeyOf(const QImage& bitmap, const DiagramPicture& picture)
{
    const CurveData& curves = picture.curves;
    const DiagramSettings& s = picture.settings;
    const bool bandShown = picture.band != nullptr && picture.band->Shown;
    // The order must match the members of BackgroundKey, as this is aggregate initialisation.
    // Layers count only through layersRevision, and the points only as none or some. The band's
    // content is left out because it is drawn with the curves, so new band values alone keep the
    // background.
    return {bitmap.size(),
            bitmap.format(),
            picture.layout,
            curves.PointCount != 0,
            curves.YMax1,
            curves.YMin1,
            curves.YMax2,
            curves.YMin2,
            curves.FreqMin,
            curves.FreqMax,
            {s.ColDia, s.ColGrid, s.ColLine1, s.ColLine2, s.ColMargin, s.ColText},
            s.XLog,
            picture.axis1,
            picture.axis2,
            picture.title,
            picture.titleEditHeight,
            picture.corrected,
            bandShown,
            picture.bandHeight,
            picture.legend != nullptr ? *picture.legend : CurveLegend{},
            picture.layersRevision};
}

void DiagramPainter::DrawBackground(const QImage& bitmap, const DiagramPicture& picture, const BackgroundKey& key)
{
    const DiagramLayout& layout = picture.layout;
    Background = QImage(bitmap.size(), bitmap.format());
    // Font sizes in points turn into pixels through the image's resolution, so it is taken over
    // from bitmap; otherwise texts here and in Draw could differ in size.
    Background.setDotsPerMeterX(bitmap.dotsPerMeterX());
    Background.setDotsPerMeterY(bitmap.dotsPerMeterY());
    BackgroundFont = DiagramFont(layout.FontSize);
    QPainter p(&Background);
    p.setFont(BackgroundFont);
    p.setBackgroundMode(Qt::TransparentMode);
    DrawFrame(p, FrameStrokes::Pixels, layout, picture.curves, picture.settings, picture.axis1, picture.axis2,
              key.legend.unit, Background.width());
    DrawLegend(p, layout, picture.settings, key.legend);
    DrawLayers(p, picture, DiagramLayer::Place::Background);
    BackgroundTitle = DrawTitleAndTag(p, layout, picture.settings, picture.title, picture.titleEditHeight,
                                      picture.corrected);
    p.end();
    BackgroundDrawnFor = key;
    BackgroundValid = true;
}

QRect DiagramPainter::CurvesArea(const DiagramLayout& layout)
{
    const PixelRect& plot = layout.PlotRect;
    // QRect takes both corners as inside, hence right - 1. A plot with left 50, right 450, top 20
    // and bottom 300 gives columns 50 to 449 and rows 17 to 303; the last step adds one pixel on
    // each side.
    return QRect(QPoint(plot.left, plot.top - 3), QPoint(plot.right - 1, plot.bottom + 3)).adjusted(-1, -1, 1, 1);
}

QRect DiagramPainter::OverCurvesArea(const DiagramPicture& picture)
{
    // The curves' area is the least returned, so a layer without an area function counts as
    // staying within it.
    QRect area = CurvesArea(picture.layout);
    for (const DiagramLayer& layer : picture.layers)
        if (layer.place == DiagramLayer::Place::OverCurves && layer.area)
            area |= layer.area(picture);
    return area;
}

QRect DiagramPainter::ReadoutArea(const QImage& bitmap, const DiagramPicture& picture) const
{
    if (picture.readout == nullptr || static_cast<ReadoutMode>(picture.readout->ReadoutMode) == ReadoutMode::None)
        return {};
    // Measures with BackgroundFont, which DrawBackground sets; Compose therefore calls this only
    // after the background has been brought up to date.
    return ReadoutInk(QFontMetrics(BackgroundFont, &bitmap), picture.layout, *picture.readout);
}

std::optional<TitleLine> DiagramPainter::Compose(QImage& bitmap, const DiagramPicture& picture)
{
    const DiagramLayout& layout = picture.layout;
    const PixelRect& plot = layout.PlotRect;
    if (plot.bottom < plot.top || bitmap.isNull())
        return std::nullopt;
    // A layout for another size (the printer's, just before the screen's
    // comes back) does not cover the bitmap with the distortion band's rows
    // under it: drawn as it always was.
    if (layout.TopBand.right != bitmap.width() || layout.BottomBand.bottom + picture.bandHeight != bitmap.height())
        return Draw(bitmap, picture);
    const BackgroundKey key = KeyOf(bitmap, picture);
    if (!BackgroundValid || !(key == BackgroundDrawnFor))
        DrawBackground(bitmap, picture, key);
    // The title and the tag are drawn over the curves and the readout; the
    // picture from the background is the same only where they do not meet.
    const QRect moving = OverCurvesArea(picture) | ReadoutArea(bitmap, picture);
    // Drawing in full leaves the kept background valid, so the next picture without an overlap can
    // copy it again. An empty readout area intersects nothing.
    if (moving.intersects(BackgroundTitle.titleInk) || moving.intersects(BackgroundTitle.tagInk))
        return Draw(bitmap, picture);
    // One block copy is enough because DrawBackground made Background with this bitmap's size and
    // format, and KeyOf compares both; the line lengths therefore agree.
    std::memcpy(bitmap.bits(), Background.constBits(), static_cast<std::size_t>(Background.sizeInBytes()));
    QPainter p(&bitmap);
    p.setFont(BackgroundFont);
    p.setBackgroundMode(Qt::TransparentMode);
    DrawOverBackground(p, picture);
    p.end();
    return BackgroundTitle.line;
}
