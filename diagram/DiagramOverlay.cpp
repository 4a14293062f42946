/*
 * Draws the kept reference curves behind the diagram's live curves and the two markers over them,
 * through two layers and an event filter set on the diagram. Each curve goes by a number: 0 and 1
 * are the live ones, from 2 on come two for each reference slot. ViewOf turns a number into data,
 * scale and unit, and placing, following and drawing the markers all go through it. A double click
 * places a marker, Escape clears both, and a paint event moves them to their peaks before the
 * layers draw. The marker texts are laid out around the curves' pixel lines; those of the
 * references are cached.
 */
#include "diagram/DiagramOverlay.h"

#include "diagram/Diagramm.h"
#include "diagram/FloatGuard.h"
#include "diagram/MarkerLabels.h"
#include "diagram/ReferenceSettings.h"
#include "platform/ui/Colors.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Curve k of reference slot s has the number 2 + 2 * s + k, so the second curve of slot 1 is 5.
// Markers store these numbers, so the scheme must stay the same wherever it is encoded or decoded.
constexpr int FirstReferenceId = 2;

Qt::PenStyle PenStyleOf(ReferenceDash dash)
{
    switch (dash) {
    case ReferenceDash::Dash: return Qt::DashLine;
    case ReferenceDash::Dot: return Qt::DotLine;
    case ReferenceDash::DashDot: return Qt::DashDotLine;
    case ReferenceDash::DashDotDot: return Qt::DashDotDotLine;
    }
    return Qt::DashLine;
}

// Lines and signs grow with the font, so a print keeps the screen's look.
int StrokeScale(const DiagramLayout& layout)
{
    // Whole-number division: a font one and a half times the screen's still gives 1, one twice as
    // large gives 2. A smaller font is held at 1.
    return std::max(1, layout.FontSize / ScreenFontSize);
}

// Projects p on the line through a and b and holds the foot between the two ends; length is the
// squared length. From (0,0) to (10,0) with p at (13,4), t is 1.3, held at 1, and the distance is
// 5. When both ends are the same pixel, t stays 0 and the distance to a is returned, without a
// division by zero.
double DistanceToSegment(PixelPoint p, PixelPoint a, PixelPoint b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    double t = length > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// An empty line gives infinity, which no search radius reaches. A single point has no segment and
// is measured directly.
double DistanceToLine(PixelPoint p, const std::vector<PixelPoint>& line)
{
    double best = std::numeric_limits<double>::infinity();
    if (line.size() == 1)
        return std::hypot(p.x - line.front().x, p.y - line.front().y);
    for (std::size_t i = 1; i < line.size(); ++i)
        best = std::min(best, DistanceToSegment(p, line[i - 1], line[i]));
    return best;
}

// The live curve ends at the first point after the first whose frequency
// is 0 (the drawing stops there).
int LiveCount(const CurveData& curves)
{
    // Takes the smallest of the point count and the three array sizes, so that readers of the live
    // curve stay inside each array; a negative count becomes 0.
    const int count = std::min({static_cast<int>(std::max<std::int32_t>(curves.PointCount, 0)),
                                static_cast<int>(curves.XValues.size()), static_cast<int>(curves.Curve1.size()),
                                static_cast<int>(curves.Curve2.size())});
    // Starts at 1 because the first point may itself lie at 0 Hz, as the lowest bin of a spectrum
    // does.
    for (int i = 1; i < count; ++i)
        if (curves.XValues[static_cast<std::size_t>(i)] == 0.0F)
            return i;
    return count;
}

MarkerUnit UnitOf(Curve2Unit unit)
{
    switch (unit) {
    case Curve2Unit::Degrees: return MarkerUnit::Degrees;
    case Curve2Unit::Decibels: return MarkerUnit::Decibels;
    case Curve2Unit::Milliseconds: return MarkerUnit::Milliseconds;
    // A ratio has no marker unit of its own and falls through to decibels.
    case Curve2Unit::Ratio: break;
    }
    return MarkerUnit::Decibels;
}

// A marker on the plot's columns; one a rounding puts on the right edge
// itself is shown on its last column, as the curves' points are.
bool InsideColumns(const PixelRect& plot, PixelPoint at)
{
    return at.x >= plot.left && at.x <= plot.right;
}

QRect ToRect(const PixelRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

PixelRect FromRect(const QRect& r)
{
    // QRect::right() and bottom() name the last pixel inside, while PixelRect's edges lie one past
    // it, so they are computed from width and height.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

} // namespace

// The diagram is the QObject parent and so deletes the overlay with itself. Both layer callbacks
// hold this and can be called only while the overlay lives.
DiagramOverlay::DiagramOverlay(TDiagramm& diagram) : QObject(&diagram), diagram(diagram)
{
    diagram.SetLayers(
        {{DiagramLayer::Place::Background,
          [this](QPainter& p, const DiagramPicture& picture) { DrawReferences(p, picture); }, {}},
         {DiagramLayer::Place::OverCurves,
          [this](QPainter& p, const DiagramPicture& picture) { DrawMarkers(p, picture); }, {}}});
    diagram.installEventFilter(this);
}

ReferenceTrace DiagramOverlay::ShownCurves() const
{
    return TraceFromDiagram(diagram.Curves, diagram.Settings.Show1, diagram.Settings.Show2, diagram.Axis2,
                            diagram.Legend.unit, diagram.Origin, diagram.GetTitle().toStdString());
}

int DiagramOverlay::KeepShownCurves()
{
    return KeepReference(ShownCurves());
}

// A negative slot means that the store kept nothing, and then neither markers nor picture change.
// Otherwise the slot may have held an older trace, and markers on that one are dropped.
int DiagramOverlay::KeepReference(ReferenceTrace trace)
{
    const int slot = references.Keep(std::move(trace));
    if (slot >= 0)
        ReferencesChanged(slot);
    return slot;
}

void DiagramOverlay::ForgetReferences()
{
    // The store is emptied first, then each slot is reported, so no marker keeps the number of a
    // reference curve. Markers on the live curves stay.
    references.Forget();
    for (int slot = 0; slot < ReferenceStore::Capacity; ++slot)
        ReferencesChanged(slot);
}

const ReferenceTrace* DiagramOverlay::NewestReference() const
{
    const std::vector<int> order = references.SlotsOldestFirst();
    return order.empty() ? nullptr : references.At(order.back());
}

// The test against FirstReferenceId is needed because whole-number division rounds towards zero:
// for live curve 1, (1 - 2) / 2 is 0 and would pass for slot 0.
void DiagramOverlay::ReferencesChanged(int slot)
{
    // A marker on the trace that went stays on nothing.
    for (DiagramMarker& m : markers.markers)
        if (m.set && (m.curve - FirstReferenceId) / 2 == slot && m.curve >= FirstReferenceId)
            m = {};
    diagram.LayersChanged();
}

void DiagramOverlay::ClearMarkers()
{
    // Escape arrives here even when no marker is set; returning early saves a repaint.
    if (!markers.Any())
        return;
    markers.Clear();
    diagram.update();
}

// Returns false when the curve does not exist or is not shown at present, and leaves view
// untouched then, so callers must not read it. The view holds pointers into the picture's curves
// or the reference store, so it must not outlive either or be kept across a change of the
// references.
bool DiagramOverlay::ViewOf(const DiagramPicture& picture, int id, CurveView& view) const
{
    const Curve2Unit unit = picture.legend != nullptr ? picture.legend->unit : Curve2Unit::Degrees;
    if (id == 0 || id == 1) {
        if (!(id == 0 ? picture.settings.Show1 : picture.settings.Show2))
            return false;
        const std::vector<float>& values = id == 0 ? picture.curves.Curve1 : picture.curves.Curve2;
        view.frequencies = &picture.curves.XValues;
        view.values = &values;
        view.live = true;
        view.secondScale = id == 1;
        // Without a second axis, curve 2 is a second channel and counts in decibels; with one, the
        // legend's unit decides.
        view.curve = {picture.curves.XValues.data(), values.data(), LiveCount(picture.curves), diagram.Origin,
                      id == 1 && picture.axis2 ? UnitOf(unit) : MarkerUnit::Decibels};
        return true;
    }
    // Undoes the numbering: 5 gives slot 1 and k 1. A slot may hold a trace with fewer than two
    // curves, hence the check of k against the number of curves.
    const ReferenceTrace* trace = references.At((id - FirstReferenceId) / 2);
    const auto k = static_cast<std::size_t>((id - FirstReferenceId) % 2);
    if (id < FirstReferenceId || trace == nullptr || k >= trace->curves.size())
        return false;
    const ReferenceCurve& curve = trace->curves[k];
    if (!ReferenceAxisShown(curve.axis, picture.axis1, picture.axis2, unit))
        return false;
    view.frequencies = &trace->frequencies;
    view.values = &curve.values;
    view.live = false;
    // Whatever is not a level is drawn against curve 2's range, as ViewOf's callers choose YMin2
    // and YScale2 by this flag.
    view.secondScale = curve.axis != ReferenceAxis::Level;
    view.curve = {trace->frequencies.data(), curve.values.data(),
                  static_cast<int>(std::min(trace->frequencies.size(), curve.values.size())), trace->origin,
                  curve.axis == ReferenceAxis::Phase   ? MarkerUnit::Degrees
                  : curve.axis == ReferenceAxis::Delay ? MarkerUnit::Milliseconds
                                                       : MarkerUnit::Decibels};
    return true;
}

// Numbers come in rising order, live curves first; PlaceMarker relies on this when two curves are
// equally near.
std::vector<int> DiagramOverlay::DrawnCurves(const DiagramPicture& picture) const
{
    std::vector<int> ids;
    CurveView view;
    for (int id = 0; id < FirstReferenceId + 2 * ReferenceStore::Capacity; ++id)
        if (ViewOf(picture, id, view))
            ids.push_back(id);
    return ids;
}

bool DiagramOverlay::Polyline(const DiagramPicture& picture, const CurveView& view,
                              std::vector<PixelPoint>& points) const
{
    const DiagramLayout& layout = picture.layout;
    const CurveData& c = picture.curves;
    const float yMin = view.secondScale ? c.YMin2 : c.YMin1;
    const float yScale = view.secondScale ? layout.YScale2 : layout.YScale1;
    // A live curve uses the diagram's own frequency array, a reference brings its own. Both are
    // mapped with the diagram's present ranges, so a kept curve moves along when the user zooms.
    // False tells the caller to skip the curve.
    if (view.live)
        return CurvePolyline(layout, c, picture.settings.XLog, *view.values, yMin, yScale, points);
    return ReferencePolyline(layout, c, picture.settings.XLog, *view.frequencies, *view.values, yMin, yScale, points);
}

PixelPoint DiagramOverlay::MarkerPixel(const DiagramPicture& picture, const DiagramMarker& marker) const
{
    const DiagramLayout& layout = picture.layout;
    const PixelRect& plot = layout.PlotRect;
    CurveView view;
    // If the curve is not shown, the first scale is used; && keeps the unfilled view from being
    // read.
    const bool second = ViewOf(picture, marker.curve, view) && view.secondScale;
    const float yMin = second ? picture.curves.YMin2 : picture.curves.YMin1;
    const float yScale = second ? layout.YScale2 : layout.YScale1;
    // The bottom left corner stands in when a conversion raises FloatFault. x is assigned first,
    // so a fault in y alone keeps the right column.
    PixelPoint p{plot.left, plot.bottom - 1};
    try {
        p.x = CheckedRound(FrequencyToX(layout, picture.curves, picture.settings.XLog,
                                        static_cast<float>(marker.frequencyHz)));
        p.y = ValueToY(layout, static_cast<float>(marker.value), yMin, yScale);
    } catch (const FloatFault&) {
    }
    return p;
}

// Finds the drawn curve nearest to the click, reads the peak close to the click's column and puts
// it in the slot that MarkerSlotFor names. Returns false, with the markers unchanged, when no
// curve is near enough.
bool DiagramOverlay::PlaceMarker(int x, int y)
{
    const DiagramPicture picture = diagram.Picture();
    const PixelPoint click{x, y};
    int nearest = -1;
    // The half pixel lets a curve exactly NearPixels away still count, since the comparison below
    // is strict. The same strictness gives a tie to the lower number, so a live curve wins over a
    // reference lying on it.
    double nearestDistance = NearPixels + 0.5;
    std::vector<PixelPoint> line;
    CurveView view;
    for (const int id : DrawnCurves(picture)) {
        if (!ViewOf(picture, id, view) || !Polyline(picture, view, line))
            continue;
        const double d = DistanceToLine(click, line);
        if (d < nearestDistance) {
            nearestDistance = d;
            nearest = id;
        }
    }
    // The loop has left view on the last curve it looked at, so it is filled again for the nearest
    // one.
    if (nearest < 0 || !ViewOf(picture, nearest, view))
        return false;
    const bool xLog = picture.settings.XLog;
    // The search reaches NearPixels to both sides in pixels, not in Hz, so zooming in narrows the
    // band that is searched.
    const double low = XToFrequency(picture.layout, picture.curves, xLog, x - NearPixels);
    const double high = XToFrequency(picture.layout, picture.curves, xLog, x + NearPixels);
    const DiagramMarker marker = ReadMarker(view.curve, nearest, PeakIndexIn(view.curve, low, high));
    // An unset marker must not be stored, as it would wipe the one already in that slot.
    if (!marker.set)
        return false;
    // Pixels are computed for an unset marker too, but they do not matter: MarkerSlotFor fills
    // free slots before it compares distances.
    const int slot = MarkerSlotFor(markers, {MarkerPixel(picture, markers.markers[0]), MarkerPixel(picture, markers.markers[1])},
                                   click);
    markers.markers[static_cast<std::size_t>(slot)] = marker;
    diagram.update();
    return true;
}

void DiagramOverlay::FollowMarkers()
{
    const DiagramPicture picture = diagram.Picture();
    const DiagramLayout& layout = picture.layout;
    // Not laid out (yet): no pixels to look around in.
    if (layout.PlotRect.Width() <= 0 || (picture.settings.XLog ? layout.LogXScale : layout.LinXScale) == 0.0F)
        return;
    CurveView view;
    for (DiagramMarker& m : markers.markers) {
        // A marker whose curve is hidden keeps its last reading and is followed again once the
        // curve is shown.
        if (!m.set || !ViewOf(picture, m.curve, view))
            continue;
        // The window is centred on the marker's last place, so from one block to the next it can
        // follow a tone only within NearPixels columns.
        const int x = MarkerPixel(picture, m).x;
        const double low = XToFrequency(layout, picture.curves, picture.settings.XLog, x - NearPixels);
        const double high = XToFrequency(layout, picture.curves, picture.settings.XLog, x + NearPixels);
        FollowMarker(m, view.curve, low, high);
    }
}

void DiagramOverlay::DrawReferences(QPainter& p, const DiagramPicture& picture) const
{
    const int scale = StrokeScale(picture.layout);
    std::vector<PixelPoint> line;
    CurveView view;
    // Oldest first, so that a newer reference lies on top where lines cross.
    for (const int slot : references.SlotsOldestFirst()) {
        const ReferenceLook look = ReferenceLookOf(slot);
        QPen pen(ColorFromBgr(picture.settings.PrintBW ? look.printColour : look.colour));
        pen.setWidth(scale);
        pen.setStyle(PenStyleOf(look.dash));
        // Qt's default square cap lengthens each dash by half the pen width at both ends, which
        // would eat into the gaps of a wide pen.
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        for (int k = 0; k < 2; ++k) {
            if (!ViewOf(picture, FirstReferenceId + 2 * slot + k, view) || !Polyline(picture, view, line))
                continue;
            MergePixelColumns(line);
            std::vector<QPoint> points;
            points.reserve(line.size());
            for (const PixelPoint& pt : line)
                points.emplace_back(pt.x, pt.y);
            p.drawPolyline(points.data(), static_cast<int>(points.size()));
        }
    }
}

// Works in two passes. The first collects the signs of both markers, so that the text of marker 1
// already keeps clear of the sign of marker 2. The second places the texts one after another, each
// joining the taken areas for the next. Nothing is painted here; DrawMarkers paints the result.
DiagramOverlay::MarkerDrawing DiagramOverlay::MarkerPlaces(const QFontMetrics& metrics,
                                                          const DiagramPicture& picture) const
{
    MarkerDrawing drawing;
    const PixelRect& plot = picture.layout.PlotRect;
    if (plot.Width() <= 0 || plot.Height() <= 0 || !markers.Any())
        return drawing;
    const int sign = 4 * StrokeScale(picture.layout);
    const auto boxOf = [&](const QStringList& lines) {
        int width = 0;
        for (const QString& text : lines)
            width = std::max(width, metrics.horizontalAdvance(text));
        // One spare pixel on each side of the widest line; DrawMarkers starts the text one pixel
        // in from the left.
        return QSize(width + 2, static_cast<int>(lines.size()) * metrics.height());
    };
    // The curves near each text, cut to the columns a text can take there.
    std::vector<PixelRect> taken;
    std::vector<PixelPoint> anchors;
    for (std::size_t i = 0; i < markers.markers.size(); ++i) {
        const DiagramMarker& m = markers.markers[i];
        CurveView view;
        if (!m.set || !ViewOf(picture, m.curve, view))
            continue;
        PixelPoint at = MarkerPixel(picture, m);
        if (!InsideColumns(plot, at))
            continue; // zoomed away
        at.x = std::min(at.x, plot.right - 1);
        // A value above or below the range leaves its marker on the plot's edge rather than hiding
        // it; only a marker outside the columns is dropped.
        at.y = std::clamp(at.y, plot.top, plot.bottom - 1);
        // At column 200 with a sign of 4 the rectangle runs from 196 to 205, nine pixels with the
        // marker in the middle. At an edge it is cut, and the bounds for the far sides keep at
        // least one pixel.
        const QRect signRect = ToRect(
            {std::clamp(at.x - sign, plot.left, plot.right - 1), std::clamp(at.y - sign, plot.top, plot.bottom - 1),
             std::clamp(at.x + sign + 1, plot.left + 1, plot.right), std::clamp(at.y + sign + 1, plot.top + 1, plot.bottom)});
        drawing.points.push_back(signRect);
        taken.push_back(FromRect(signRect));
        anchors.push_back(at);
    }
    const std::vector<std::vector<PixelPoint>>& kept = ReferenceLines(picture);
    std::vector<std::vector<PixelPoint>> live;
    std::vector<const std::vector<PixelPoint>*> linePointers;
    // The lines over the columns a text of width can take about x.
    const auto linesNear = [&](int x, int width) -> const std::vector<const std::vector<PixelPoint>*>& {
        // Refills live, so the pointers handed out last until the next call. Each call must be
        // used up before the following one, as the calls to PlaceMarkerLabel do.
        LiveLinesNear(picture, x - width - 16, x + width + 16, live);
        linePointers.clear();
        for (const auto& l : kept)
            linePointers.push_back(&l);
        for (const auto& l : live)
            linePointers.push_back(&l);
        return linePointers;
    };
    CurveView view;
    // A text that would cover an earlier one is left out, while its marker's sign stays. The order
    // of the calls therefore sets the rank: marker 1, marker 2, then the difference.
    const auto add = [&](const PixelRect& text, const QStringList& lines) {
        const QRect rect = ToRect(text);
        for (const QRect& before : drawing.texts)
            if (before.intersects(rect))
                return;
        taken.push_back(text);
        drawing.texts.push_back(rect);
        drawing.lines.push_back(lines);
    };

    // Walks anchors in step with the markers that the first pass accepted. Both passes must skip
    // by the same tests, or a text would land at the other marker's place.
    std::size_t anchor = 0;
    for (std::size_t i = 0; i < markers.markers.size(); ++i) {
        const DiagramMarker& m = markers.markers[i];
        if (!m.set || !ViewOf(picture, m.curve, view))
            continue;
        if (!InsideColumns(plot, MarkerPixel(picture, m)))
            continue;
        const QStringList lines = MarkerLabelLines(m, static_cast<int>(i) + 1);
        const QSize box = boxOf(lines);
        const PixelPoint at = anchors[anchor++];
        add(PlaceMarkerLabel(plot, at, box.width(), box.height(), linesNear(at.x, box.width()), taken), lines);
    }
    // Built from the stored markers, so the difference can still be shown while one of them is
    // zoomed out of the plot.
    const QStringList difference = DifferenceLabelLines(DifferenceOf(markers), markers.markers[0].unit);
    if (!difference.isEmpty()) {
        const QSize box = boxOf(difference);
        // Anchored to the top right corner of the plot instead of a marker.
        add(PlaceMarkerLabel(plot, {plot.right - 1, plot.top}, box.width(), box.height(),
                             linesNear(plot.right - 1, box.width()), taken),
            difference);
    }
    return drawing;
}

const std::vector<std::vector<PixelPoint>>& DiagramOverlay::ReferenceLines(const DiagramPicture& picture) const
{
    // The key must hold whatever ViewOf and Polyline read for a reference curve; a new input there
    // has to be added here, or old lines would be reused. The scales come in with the layout, and
    // the store's generation stands for the traces themselves.
    const ReferenceLinesKey key{picture.layout,
                                picture.curves.FreqMin,
                                picture.curves.FreqMax,
                                picture.curves.YMin1,
                                picture.curves.YMin2,
                                picture.settings.XLog,
                                picture.axis1,
                                picture.axis2,
                                picture.legend != nullptr ? static_cast<int>(picture.legend->unit) : 0,
                                references.Generation()};
    // The flag covers the first call, when no lines have been built to go with the stored key.
    if (referenceLinesValid && key == referenceLinesKey)
        return referenceLines;
    referenceLines.clear();
    CurveView view;
    for (int id = FirstReferenceId; id < FirstReferenceId + 2 * ReferenceStore::Capacity; ++id) {
        if (!ViewOf(picture, id, view))
            continue;
        referenceLines.emplace_back();
        // The result is not needed: a curve that gives no line only adds nothing for the texts to
        // avoid.
        Polyline(picture, view, referenceLines.back());
        MergePixelColumns(referenceLines.back());
    }
    referenceLinesKey = key;
    referenceLinesValid = true;
    return referenceLines;
}

// Builds the live curves' pixel lines for just the columns a text could cover. Live values change
// with each block, so unlike the reference lines these are not cached. The frequencies must not
// fall, since the start is found by binary search.
void DiagramOverlay::LiveLinesNear(const DiagramPicture& picture, int fromX, int toX,
                                   std::vector<std::vector<PixelPoint>>& lines) const
{
    lines.clear();
    const DiagramLayout& layout = picture.layout;
    const CurveData& ranges = picture.curves;
    const bool xLog = picture.settings.XLog;
    fromX = std::max(fromX, layout.PlotRect.left);
    toX = std::min(toX, layout.PlotRect.right - 1);
    if (toX < fromX)
        return;
    CurveView view;
    for (int id = 0; id < FirstReferenceId; ++id) {
        if (!ViewOf(picture, id, view) || view.curve.count <= 0)
            continue;
        const float yMin = view.secondScale ? ranges.YMin2 : ranges.YMin1;
        const float yScale = view.secondScale ? layout.YScale2 : layout.YScale1;
        lines.emplace_back();
        std::vector<PixelPoint>& line = lines.back();
        // Column by column, the highest and lowest point in each: a block's
        // thousands of bins cost a logarithm per column, not per bin.
        const float* f = view.curve.frequencies;
        const float* v = view.curve.values;
        const int count = view.curve.count;
        const double fromHz = XToFrequency(layout, ranges, xLog, fromX);
        // Steps back one point from the first at or above fromHz, so that the line enters the
        // window from its left. With points at 0, 10, 20 and 30 Hz and fromHz 15, the search finds
        // index 2 and the line starts at index 1.
        int k = std::max(0, static_cast<int>(std::lower_bound(f, f + count, fromHz) - f) - 1);
        try {
            while (k < count) {
                const int column = CheckedRound(FrequencyToX(layout, ranges, xLog, f[k]));
                // The bins up to the next column's start share this one.
                const double nextHz = XToFrequency(layout, ranges, xLog, column + 1);
                float high = v[k];
                float low = v[k];
                // Moves on before the first test, so each round uses up at least one point and the
                // loop ends even if rounding puts nextHz at or below f[k].
                for (++k; k < count && f[k] < nextHz; ++k) {
                    high = std::max(high, v[k]);
                    low = std::min(low, v[k]);
                }
                // Values far outside the range end three pixels beyond the plot, so their line
                // stays out of the plot without running to extreme coordinates.
                const auto row = [&](float value) {
                    return std::clamp(ValueToY(layout, value, yMin, yScale), layout.PlotRect.top - 3,
                                      layout.PlotRect.bottom + 3);
                };
                line.push_back({column, row(high)});
                // A column with a single point or equal values needs one entry; otherwise high and
                // low together span the vertical stroke.
                if (low != high)
                    line.push_back({column, row(low)});
                // Tested after the points are stored, so the line includes one column past toX and
                // the segment leaving the window is not lost.
                if (column > toX)
                    break;
            }
        } catch (const FloatFault&) {
        }
    }
}

void DiagramOverlay::DrawMarkers(QPainter& p, const DiagramPicture& picture) const
{
    if (!markers.Any())
        return;
    // Measures with the painter's own font metrics, so the boxes fit the device being drawn on,
    // screen or print.
    const MarkerDrawing drawing = MarkerPlaces(p.fontMetrics(), picture);
    const PixelRect& plot = picture.layout.PlotRect;
    p.setClipRect(ToRect(plot));
    QPen pen(ColorFromBgr(picture.settings.ColCur));
    pen.setWidth(StrokeScale(picture.layout));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (const QRect& sign : drawing.points) {
        const QPoint c = sign.center();
        // A nine-pixel sign gives a radius of 4; one cut at the plot's edge gives a smaller
        // diamond.
        const int r = std::min(sign.width(), sign.height()) / 2;
        const QPoint diamond[] = {{c.x(), c.y() - r}, {c.x() + r, c.y()}, {c.x(), c.y() + r}, {c.x() - r, c.y()}};
        p.drawPolygon(diamond, 4);
    }
    p.setPen(ColorFromBgr(picture.settings.ColText));
    // Must be the same height that MarkerPlaces used for its boxes, or the lines would run out of
    // them.
    const int lineHeight = p.fontMetrics().height();
    for (std::size_t t = 0; t < drawing.texts.size(); ++t)
        for (int l = 0; l < drawing.lines[t].size(); ++l)
            p.drawText(QRect(drawing.texts[t].left() + 1, drawing.texts[t].top() + l * lineHeight,
                             drawing.texts[t].width(), lineHeight),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, drawing.lines[t][l]);
}

void DiagramOverlay::LoadReferences(const std::string& settingsFile)
{
    // This fills the store without going through KeepReference, so the diagram has to be told here
    // that its layers changed.
    LoadReferenceSettings(settingsFile, references);
    diagram.LayersChanged();
}

bool DiagramOverlay::SaveReferences(const std::string& settingsFile) const
{
    return SaveReferenceSettings(settingsFile, references);
}

// Sees the diagram's events before the diagram does. It consumes none of them: the base class
// returns false, so clicks, keys and paints still reach the diagram.
bool DiagramOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &diagram) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick: {
            // Let through: the diagram's own handling of the click (its
            // readout) stays as it is.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                PlaceMarker(mouse->position().toPoint().x(), mouse->position().toPoint().y());
            break;
        }
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                ClearMarkers();
            break;
        case QEvent::Paint:
            // Runs ahead of the diagram's own painting, so the layers drawn in this same paint
            // show the new readings. FollowMarkers must not ask for an update, as each paint would
            // then cause the next.
            if (markers.Any())
                FollowMarkers();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
