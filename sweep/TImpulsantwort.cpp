/*
 * Turns a sweep measurement into a picture of its impulse response and lets the mouse move the two
 * edges of a gate in it. SetResponse cuts the shown stretch out of the measurement and fills three
 * parallel vectors (times, amplitudes, envelope) that DrawCurves later walks with one index.
 * LayOut works out the geometry and clears drawn; Draw renders into the bitmap only when Picture
 * or paintEvent finds it stale. Mouse events pass through GateMouseDown, GateMouseMove and
 * GateMouseUp, which use the same layout to turn pixels into ms and report the new spans by
 * signal.
 */
#include "sweep/TImpulsantwort.h"

#include "diagram/DiagramDrawing.h"
#include "dsp/logsweep/ImpulseEnvelope.h"
#include "dsp/logsweep/ImpulseWindow.h"
#include "platform/ui/Colors.h"
#include "platform/ui/HelpViewer.h"
#include "sweep/LogSweepParams.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

constexpr int FontSize = 8;

// A span's edge as the gate takes it, within the view.
double HeldSpan(double ms, double viewMs)
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow: a view shorter than the shortest gate gives the shortest gate.
    return std::clamp(ms, LogSweepGateShortestMs, std::max(LogSweepGateShortestMs, std::min(viewMs, LogSweepGateLongestMs)));
}

} // namespace

TImpulsantwort::TImpulsantwort(const DiagramSettings& colours, QWidget* parent)
    : QWidget(parent, Qt::Window), colours(colours)
{
    setObjectName(QStringLiteral("Impulsantwort"));
    setWindowTitle(QStringLiteral("Impulsantwort"));
    SetHelpContext(this, HelpContext);
    // Room for the names of both curves over the plot beside the unit.
    setMinimumSize(360, 200);
    resize(InitialWidth, InitialHeight);
    // Moves must arrive with no button held too, or GateMouseMove could not change the cursor over
    // an edge.
    setMouseTracking(true);
    // A hidden widget gets its resize event only when it is about to be shown, so the layout is
    // worked out here for a Picture or Layout call before that.
    LayOut();
}

void TImpulsantwort::SetResponse(const LogSweepMeasurement& measurement, double rateHz, bool on, double before,
                                 double after)
{
    // The rate divides here, so it must be above zero.
    const double msPerFrame = 1000.0 / rateHz;
    const double linearBeforeMs = static_cast<double>(measurement.linearBefore) * msPerFrame;
    const double linearAfterMs = static_cast<double>(measurement.linearAfter - 1) * msPerFrame;
    // A little before time zero, well after it, so both edges show.
    const double firstMs = -std::min(linearBeforeMs, std::max(5.0, 2.0 * before));
    // With a gate of 1 ms before and 10 ms after, the view runs from -5 to 50 ms; a gate of 40 ms
    // after widens it to 80 ms. The measurement's own lags limit both ends.
    const double lastMs = std::min(linearAfterMs, std::max(50.0, 2.0 * after));
    const auto firstLag = static_cast<std::int64_t>(std::floor(firstMs / msPerFrame));
    // Rounded outwards to whole frames, both ends counted: at 8000 Hz a view of -5 to 50 ms is
    // lags -40 to 400, so 441 samples. At least two are asked for, so that the time axis has a
    // length.
    const auto count = std::max<std::int64_t>(2, static_cast<std::int64_t>(std::ceil(lastMs / msPerFrame)) - firstLag + 1);
    const std::vector<double> samples = LinearImpulse(measurement, firstLag, count);
    amplitudes = samples;
    timesMs.resize(samples.size());
    largest = 0.0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        timesMs[n] = static_cast<double>(firstLag + static_cast<std::int64_t>(n)) * msPerFrame;
        if (std::isfinite(samples[n]))
            largest = std::max(largest, std::fabs(samples[n]));
    }
    // The :: is needed, as the member EnvelopeDb would otherwise hide the free function.
    envelopeDb = ::EnvelopeDb(ImpulseEnvelope(samples), FloorDb);
    if (!(largest > 0.0))
        largest = 1.0;
    // LayOut reads the view's ends back out of layout before it replaces it, so they must be
    // stored first. The gate's spans below are held to them as well.
    layout.firstMs = timesMs.front();
    layout.lastMs = timesMs.back();
    gateOn = on;
    // Both spans are positive numbers; the view starts at a negative time, hence the sign.
    beforeMs = HeldSpan(before, -layout.firstMs);
    afterMs = HeldSpan(after, layout.lastMs);
    LayOut();
    update();
}

// Changes the edges alone: the view stays, so no new layout is needed, and no signal goes out.
// Without a response there is no view to hold the spans to, and they are taken as given.
void TImpulsantwort::SetGate(bool on, double before, double after)
{
    gateOn = on;
    beforeMs = timesMs.empty() ? before : HeldSpan(before, -layout.firstMs);
    afterMs = timesMs.empty() ? after : HeldSpan(after, layout.lastMs);
    drawn = false;
    update();
}

void TImpulsantwort::ClearResponse()
{
    timesMs.clear();
    amplitudes.clear();
    envelopeDb.clear();
    largest = 1.0;
    LayOut();
    update();
}

// Keeps the time range across a resize by carrying it from the old layout into the new one; an
// empty plot shows -5 to 50 ms. The bitmap is stale afterwards, whatever changed.
void TImpulsantwort::LayOut()
{
    const QFontMetrics metrics(DiagramFont(FontSize), &MetricsDevice());
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("-0.000"));
    const double first = timesMs.empty() ? -5.0 : layout.firstMs;
    const double last = timesMs.empty() ? 50.0 : layout.lastMs;
    // A tenth over the peak, so the peak does not touch the frame.
    layout = LayOutImpulsePlot(width(), height(), labelWidth, metrics.height(), first, last, 1.1 * largest, FloorDb);
    drawn = false;
}

const QImage& TImpulsantwort::Picture()
{
    if (!drawn)
        Draw();
    return bitmap;
}

void TImpulsantwort::Draw()
{
    // The bitmap is reused until the window's size changes. At least 1 x 1, because a QPainter
    // cannot draw on an empty image.
    if (bitmap.size() != size()) {
        bitmap = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
        bitmap.setDotsPerMeterX(BitmapDotsPerMeter);
        bitmap.setDotsPerMeterY(BitmapDotsPerMeter);
    }
    QPainter p(&bitmap);
    p.setFont(DiagramFont(FontSize));
    const QFontMetrics metrics = p.fontMetrics();
    const QRect& plot = layout.plot;
    p.fillRect(bitmap.rect(), ColorFromBgr(colours.ColMargin));
    p.fillRect(plot, ColorFromBgr(colours.ColDia));
    const int labelHalf = metrics.height() / 2;

    // Time axis: grid and labels under the plot, the unit at its end.
    SetPenColour(p, colours.ColGrid);
    // Asks for about one tick per 60 pixels: 7 for a plot 420 wide.
    const std::vector<PlotTick> times = LinearTicks(layout.firstMs, layout.lastMs, std::max(2, plot.width() / 60));
    for (const PlotTick& tick : times) {
        const int x = static_cast<int>(std::lround(TimeToX(layout, tick.value)));
        SetPenColour(p, colours.ColGrid);
        VerticalLine(p, x, plot.top(), plot.bottom() + 4);
        SetPenColour(p, colours.ColText);
        TextAt(p, x - metrics.horizontalAdvance(tick.label) / 2, plot.bottom() + 5, tick.label);
    }
    // The unit under the last label, so the two never meet.
    const QString msUnit = QStringLiteral("ms");
    TextAt(p, plot.right() - metrics.horizontalAdvance(msUnit), plot.bottom() + 5 + metrics.height(), msUnit);

    // Amplitude at the left, envelope in dB at the right, one grid.
    const std::vector<PlotTick> amplitudeTicks = LinearTicks(-layout.amplitude, layout.amplitude, 4);
    for (const PlotTick& tick : amplitudeTicks) {
        // Lines and labels of the grid come from the amplitude ticks alone; the dB ticks further
        // down add only labels.
        const int y = static_cast<int>(std::lround(AmplitudeToY(layout, tick.value)));
        SetPenColour(p, colours.ColGrid);
        HorizontalLine(p, plot.left(), plot.right() + 1, y);
        SetPenColour(p, colours.ColLine1);
        TextAt(p, plot.left() - 4 - metrics.horizontalAdvance(tick.label), y - labelHalf, tick.label);
    }
    for (const PlotTick& tick : LinearTicks(layout.floorDb, 0.0, 5)) {
        const int y = static_cast<int>(std::lround(DbToY(layout, tick.value)));
        SetPenColour(p, colours.ColLine2);
        TextAt(p, plot.right() + 4, y - labelHalf, tick.label);
    }
    SetPenColour(p, colours.ColLine2);
    TextAt(p, plot.right() + 4, plot.top() - labelHalf - metrics.height() - 1, QStringLiteral("dB"));
    // What the two curves are, in their colours, over the plot's left end.
    const QString amplitudeName = QStringLiteral("Amplitude (linear)");
    SetPenColour(p, colours.ColLine1);
    TextAt(p, plot.left(), 2, amplitudeName);
    SetPenColour(p, colours.ColLine2);
    TextAt(p, plot.left() + metrics.horizontalAdvance(amplitudeName + QStringLiteral("    ")), 2,
           QStringLiteral("Hüllkurve (dB)"));

    DrawCurves(p);
    p.end();
    drawn = true;
}

void TImpulsantwort::DrawCurves(QPainter& p)
{
    const QRect& plot = layout.plot;
    p.save();
    p.setClipRect(plot);
    if (!timesMs.empty()) {
        QPainterPath amplitude;
        QPainterPath envelope;
        for (std::size_t n = 0; n < timesMs.size(); ++n) {
            const double x = TimeToX(layout, timesMs[n]);
            // A sample that is not finite is drawn at zero, since such a coordinate would spoil
            // the path.
            const QPointF a(x, AmplitudeToY(layout, std::isfinite(amplitudes[n]) ? amplitudes[n] : 0.0));
            const QPointF e(x, DbToY(layout, envelopeDb[n]));
            if (n == 0) {
                amplitude.moveTo(a);
                envelope.moveTo(e);
            } else {
                amplitude.lineTo(a);
                envelope.lineTo(e);
            }
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        QPen envelopePen(ColorFromBgr(colours.ColLine2), 1);
        envelopePen.setCosmetic(true);
        // The envelope goes first, so the amplitude lies on top where they cross.
        p.strokePath(envelope, envelopePen);
        QPen amplitudePen(ColorFromBgr(colours.ColLine1), 1);
        amplitudePen.setCosmetic(true);
        p.strokePath(amplitude, amplitudePen);
    }
    // The gate's edges: solid while it cuts, dashed while it is off.
    QPen edge(ColorFromBgr(colours.ColCur), 2, gateOn ? Qt::SolidLine : Qt::DashLine);
    p.setPen(edge);
    // The span before time zero becomes a negative time again.
    for (const double ms : {-beforeMs, afterMs}) {
        const int x = static_cast<int>(std::lround(TimeToX(layout, ms)));
        p.drawLine(x, plot.top(), x, plot.bottom());
    }
    p.restore();
}

void TImpulsantwort::paintEvent(QPaintEvent*)
{
    // The size is compared too, so a bitmap of the wrong size is never copied.
    if (!drawn || bitmap.size() != size())
        Draw();
    QPainter p(this);
    p.drawImage(0, 0, bitmap);
}

void TImpulsantwort::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

void TImpulsantwort::GateMouseDown(int x)
{
    // Only x counts, so an edge can be caught at any height. A press beside both edges, or in an
    // empty plot, leaves no drag to follow.
    dragging = timesMs.empty() ? GateEdge::None : GateEdgeAt(layout, x, beforeMs, afterMs);
}

void TImpulsantwort::GateMouseMove(int x)
{
    if (dragging == GateEdge::None) {
        const bool over = !timesMs.empty() && GateEdgeAt(layout, x, beforeMs, afterMs) != GateEdge::None;
        setCursor(over ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    // To a hundredth of a ms: finer than a pixel, and a number the dialog
    // shows as it is.
    const double ms = std::round(XToTime(layout, x) * 100.0) / 100.0;
    // The pointer at -3.2 ms gives a span of 3.2. Pulled across time zero to 4 ms it gives -4,
    // which HeldSpan raises to the shortest span, so the edges cannot swap sides.
    if (dragging == GateEdge::Before)
        beforeMs = HeldSpan(-ms, -layout.firstMs);
    else
        afterMs = HeldSpan(ms, layout.lastMs);
    gateOn = true;
    drawn = false;
    update();
    // Sent after the members are set, so a receiver that asks GateBeforeMs or GateAfterMs gets the
    // same numbers.
    emit GateDragged(beforeMs, afterMs);
}

void TImpulsantwort::GateMouseUp()
{
    if (dragging == GateEdge::None)
        return;
    // Cleared before the signal, so the drag is over for whatever the receiver does. A click on an
    // edge without a move also ends here and reports the unchanged spans.
    dragging = GateEdge::None;
    emit GateDropped(beforeMs, afterMs);
}

void TImpulsantwort::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        GateMouseDown(static_cast<int>(event->position().x()));
}

void TImpulsantwort::mouseMoveEvent(QMouseEvent* event)
{
    GateMouseMove(static_cast<int>(event->position().x()));
}

void TImpulsantwort::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        GateMouseUp();
}
