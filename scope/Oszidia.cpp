/*
 * Sets up, lays out and paints the oscilloscope window. SetupScope sizes the point arrays and
 * takes over the ranges, LayoutScope turns ranges and client size into areas and scales, and
 * SetScopePoint fills the arrays without drawing. Painting works from these stored values, so a
 * handler that changes one only calls update(), and paintEvent then redraws the picture and copies
 * it to the window. The scales are stale until LayoutScope has run again after a change of size or
 * range. Docking runs beside this and may be repeated from later window events.
 */
#include "scope/Oszidia.h"

#include "diagram/DiagramDrawing.h"
#include "diagram/FloatGuard.h"

#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

const QString InitialTimeCaption = QStringLiteral("      Time / Frequ.      ");
const QString InitialVoltCaption = QStringLiteral("      Volt      ");
const QString TimeCaption = QStringLiteral("Time / Frequ.");
const QString VoltCaption = QStringLiteral("Volt");

const QColor Teal(0, 128, 128);
const QColor Aqua(0, 255, 255);
const QColor Maroon(128, 0, 0);

// A clipped trace runs this far outside the plot.
constexpr int ClipOffset = 3;

// Beyond this many pixels a row is outside the plot whatever its rounding.
constexpr double FarOutside = 1.0e9;

QFont WindowFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

[[noreturn]] void FatalScopeExit()
{
    std::fprintf(stderr, "kalvox: no memory for the oscilloscope's point arrays\n");
    std::fflush(stderr);
    std::exit(1);
}

// Saturates instead of wrapping, so a mouse dragged far outside the window cannot flip the sign of
// a cursor: 40000 becomes 32767. Negative positions stay negative and thus count as no cursor when
// painting.
std::int16_t ToInt16(int v)
{
    return static_cast<std::int16_t>(
        std::clamp(v, int{std::numeric_limits<std::int16_t>::min()}, int{std::numeric_limits<std::int16_t>::max()}));
}

void SetPen(QPainter& p, const QColor& colour)
{
    // A cosmetic pen keeps its width of one pixel whatever transformation the painter has.
    QPen pen(colour, 1);
    pen.setCosmetic(true);
    p.setPen(pen);
}

// The frame a window manager has put round a top-level window; null while
// the window is not mapped or on a platform without decoration.
QMargins FrameMarginsOf(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

} // namespace

// --- Geometry ------------------------------------------------------------------

ScopeAreas ScopeAreasOf(int clientWidth, int clientHeight)
{
    // Only the header height is fixed; the plot takes the rest. A client area of 260 by 252 gives
    // a plot of 222 rows, from 30 up to 252.
    ScopeAreas areas;
    areas.Header = {0, 0, clientWidth, ScopeHeaderHeight};
    areas.Plot = {0, ScopeHeaderHeight, clientWidth, clientHeight};
    return areas;
}

int ScopeTraceY(const PixelRect& plot, float value, float yMin, float pixPerDiv)
{
    // With a plot from 30 to 252 and 27.75 pixels per division, the value 4 over yMin 0 gives
    // offset 111 and row 141. The value 9 gives 250 after rounding, so row 2, which lies above the
    // plot and becomes 27.
    const double offset = Checked((static_cast<double>(value) - yMin) * pixPerDiv);
    // Both far tests must come before the rounding: they keep the offset within what an int can
    // hold, as well as the subtraction from plot.bottom.
    if (offset > FarOutside)
        return plot.top - ClipOffset;
    if (offset < -FarOutside)
        return plot.bottom + ClipOffset;
    const int y = plot.bottom - CheckedRound(offset);
    if (y > plot.bottom)
        return plot.bottom + ClipOffset;
    if (y < plot.top)
        return plot.top - ClipOffset;
    return y;
}

int ScopeTraceX(const PixelRect& plot, float time, float pixPerSecond)
{
    const double offset = Checked(static_cast<double>(time) * pixPerSecond);
    // Limited before rounding for the same reason as in ScopeTraceY; the second clamp then brings
    // the column into the plot. Unlike rows, columns too far out stick to the edge itself.
    const double column = std::clamp(offset, -FarOutside, FarOutside);
    return std::clamp(plot.left + CheckedRound(column), plot.left, plot.right);
}

int ScopeGridX(const PixelRect& plot, int i)
{
    return static_cast<int>(std::lround(static_cast<double>(i) * plot.Width() / 10.0));
}

int ScopeGridY(const PixelRect& plot, int i, float pixPerDiv)
{
    return plot.top + CheckedRound(static_cast<double>(i) * pixPerDiv);
}

// The reciprocal of milliseconds is directly kilohertz. The argument must not be zero;
// FormMouseMove returns before calling this when the cursors coincide.
QString ScopeTimeReadout(double milliseconds)
{
    return QString::number(milliseconds, 'f', 3) + QStringLiteral("ms / ") +
           QString::number(1.0 / milliseconds, 'f', 3) + QStringLiteral("kHz");
}

QString ScopeVoltReadout(double millivolts)
{
    return QString::number(millivolts, 'f', 3) + QStringLiteral("mV");
}

ScopeDockPlaces DockScopeLeftOf(const QRect& mainFrame, int scopeFrameWidth, const QRect& screen)
{
    ScopeDockPlaces places;
    QRect main = mainFrame;
    // With the screen at 0, a main window at 100 and a scope frame 268 wide, the main window moves
    // to 269 and the scope covers 1 to 268. A main window already at 268 stays, and the scope
    // starts at 0.
    if (main.left() - screen.left() < scopeFrameWidth) {
        main.moveLeft(screen.left() + scopeFrameWidth + 1);
        places.MainWindow = main.topLeft();
    }
    places.Scope = QRect(main.left() - scopeFrameWidth, main.top(), scopeFrameWidth, main.height());
    return places;
}

// --- The window ----------------------------------------------------------------

TOszidia::TOszidia(QWidget* parent) : QWidget(parent, Qt::Window)
{
    // No border icons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The picture covers the whole client area: no background erase.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowTitle(QStringLiteral("Kalvox V1.2d Oszilloscope"));
    setObjectName(QStringLiteral("Oszidia"));
    setFont(WindowFont());
    // The window is still hidden here, so Qt holds the resize event back until it is shown. That
    // is why the header controls, not yet created, are placed by an explicit call further down.
    resize(InitialWidth, InitialHeight);

    CursorColor = Qt::black;
    ScreenColor = Teal;
    GridColor = QColor(255, 255, 0);
    Trace1Color = QColor(255, 0, 0);
    Trace2Color = QColor(0, 0, 255);
    HeaderColor = QColor(192, 192, 192);

    IllumBut = new QPushButton(QStringLiteral("Illum."), this);
    IllumBut->setObjectName(QStringLiteral("IllumBut"));
    IllumBut->setAutoDefault(false);
    IllumBut->setFocusPolicy(Qt::NoFocus);
    Bevel1 = new QFrame(this);
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Bevel1->setLineWidth(1);
    Label1 = new QLabel(InitialTimeCaption, Bevel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Sized in pixels rather than points, so the readouts keep fitting the header strip, whose
    // height is fixed in pixels.
    QFont labelFont(QStringLiteral("DejaVu Sans"));
    labelFont.setStyleHint(QFont::SansSerif);
    labelFont.setPixelSize(13);
    Label1->setFont(labelFont);
    Label2 = new QLabel(InitialVoltCaption, this);
    Label2->setObjectName(QStringLiteral("Label2"));
    for (QLabel* label : {Label1, Label2})
        label->setAlignment(Qt::AlignCenter);
    QPalette palette1 = Label1->palette();
    palette1.setColor(QPalette::WindowText, Maroon);
    Label1->setPalette(palette1);
    QPalette palette2 = Label2->palette();
    palette2.setColor(QPalette::WindowText, Qt::black);
    Label2->setPalette(palette2);
    connect(IllumBut, &QPushButton::clicked, this, &TOszidia::IllumButClick);
    PlaceHeaderControls();

    // SetupScope takes the range by reference, hence the variables. The members are still unset at
    // this point, so 8 and 0 are adopted, and later calls get them back instead of setting their
    // own.
    float yMax = 8.0F;
    float yMin = 0.0F;
    SetupScope(512, yMax, yMin, 10.0F, 0.0F);
    update();
}

TOszidia::~TOszidia() = default;

std::int16_t TOszidia::SetupScope(std::int16_t count, float& yMax, float& yMin, float xMax, float xMin)
{
    // A negative count drops the arrays but leaves ranges, scales and the caller's yMax and yMin
    // as they were.
    if (count < 0) {
        Trace1.clear();
        Trace2.clear();
        Times.clear();
        LastIndex = -1;
        return 1;
    }
    try {
        Trace1.assign(static_cast<std::size_t>(count), 0.0F);
        Trace2.assign(static_cast<std::size_t>(count), 0.0F);
        Times.assign(static_cast<std::size_t>(count), 0.0F);
    } catch (const std::bad_alloc&) {
        FatalScopeExit();
    }
    // A count of 0 is accepted: the arrays are empty and LastIndex is -1, which paints a plain
    // screen.
    LastIndex = static_cast<std::int16_t>(count - 1);
    if (YMax == UnsetRange && YMin == UnsetRange) {
        YMax = yMax;
        YMin = yMin;
    }
    // Written back in either case, so the caller goes on with the range the window really uses.
    yMax = YMax;
    yMin = YMin;
    XMax = xMax;
    XMin = xMin;
    return LayoutScope() ? 0 : 1;
}

std::int16_t TOszidia::SetScopePoint(float trace1, float trace2, float time, std::int16_t index,
                                     float voltsDiv1, float voltsDiv2, bool onCh1)
{
    // Stored ahead of the checks, so the voltage readout follows the settings even when the point
    // itself is not kept.
    ReadoutVoltsDiv1 = voltsDiv1;
    ReadoutVoltsDiv2 = voltsDiv2;
    ReadoutOnCh1 = onCh1;
    // Without arrays any index counts as success; the range check applies only when there is
    // something to store into.
    if (Trace1.empty())
        return 0;
    if (index < 0 || index > LastIndex)
        return 1;
    const auto i = static_cast<std::size_t>(index);
    Trace1[i] = trace1;
    Trace2[i] = trace2;
    Times[i] = time;
    return 0;
}

void TOszidia::ShowDocked(QWidget& mainWindow)
{
    // Shown first, because the frame margins that Dock needs exist only once the window is mapped.
    show();
    Dock(mainWindow);
}

void TOszidia::Hide()
{
    // Forgets a docking still waiting for its frame, so that later events cannot carry it out for
    // a page that has been left.
    PendingDock = nullptr;
    hide();
}

void TOszidia::Dock(QWidget& mainWindow)
{
    // Until the window manager has framed this window, its frame is taken to
    // be that of the main window, which the same manager decorates alike; the
    // docking is repeated once the real frame is known.
    QMargins frame = FrameMarginsOf(*this);
    // Must be settled before setGeometry below, whose move and resize events lead back here
    // through RedockWhenFrameKnown. With the real frame known it is null, which ends the
    // repetition.
    PendingDock = frame.isNull() ? &mainWindow : nullptr;
    if (frame.isNull())
        frame = FrameMarginsOf(mainWindow);
    const QScreen* screen = mainWindow.screen();
    // Without a screen the empty rectangle stands in, whose left edge is 0.
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    const int frameWidth = width() + frame.left() + frame.right();
    const ScopeDockPlaces places = DockScopeLeftOf(mainWindow.frameGeometry(), frameWidth, available);
    if (places.MainWindow)
        mainWindow.move(*places.MainWindow);
    // The docking place is a frame, but setGeometry expects the client area, so the margins come
    // off. The move of the main window above needs no such step, since move() takes the frame
    // position.
    setGeometry(places.Scope.marginsRemoved(frame));
}

// Called from the move, resize and activation events, as any of them may be the first to arrive
// after the window has been framed. It does nothing unless a docking is pending.
void TOszidia::RedockWhenFrameKnown()
{
    if (PendingDock == nullptr || !isVisible() || FrameMarginsOf(*this).isNull())
        return;
    QWidget* mainWindow = PendingDock;
    Dock(*mainWindow);
}

void TOszidia::PlaceHeaderControls()
{
    // At the window's 260 pixels the bevel holds "100.000ms / 0.010kHz" and
    // the voltage readout "800.000mV"; a wider window gives the voltage more.
    constexpr int Top = 3;
    constexpr int Height = ScopeHeaderHeight - 2 * Top;
    constexpr int VoltMinimumWidth = 66;
    constexpr int BevelMaximumWidth = 160;
    const int buttonWidth = QFontMetrics(IllumBut->font()).horizontalAdvance(IllumBut->text()) + 8;
    IllumBut->setGeometry(2, Top, buttonWidth, Height);
    const int bevelLeft = IllumBut->geometry().right() + 3;
    // The voltage readout is served first: the bevel gets what is left after its 66 pixels and the
    // gaps, up to 160. With a button 40 wide, a 260 pixel window gives 260 - 44 - 69 = 147 for the
    // bevel and 66 for the voltage; at 400 pixels the bevel stops at 160 and the voltage gets 193.
    const int bevelWidth = std::clamp(width() - bevelLeft - 2 - VoltMinimumWidth - 1, 0, BevelMaximumWidth);
    Bevel1->setGeometry(bevelLeft, Top, bevelWidth, Height);
    // Label1 is a child of the bevel, so its place is in the bevel's own coordinates, inside the
    // sunken edge.
    Label1->setGeometry(Bevel1->contentsRect());
    const int voltLeft = bevelLeft + bevelWidth + 2;
    Label2->setGeometry(voltLeft, Top, std::max(0, width() - voltLeft - 1), Height);
}

bool TOszidia::LayoutScope()
{
    const int w = std::max(0, width());
    const int h = std::max(0, height());
    // A new picture is made only when the size changes, so an unchanged layout keeps what was
    // painted. It is filled at once because a fresh QImage has undefined contents.
    if (Bitmap.width() != w || Bitmap.height() != h) {
        Bitmap = QImage(w, h, QImage::Format_RGB32);
        Bitmap.fill(HeaderColor);
    }
    Areas = ScopeAreasOf(w, h);
    try {
        // Equal ends would divide by zero, so the former scale stays. For 222 rows and the range 8
        // to 0 the scale is 27.75 pixels per division; 260 columns over 10 s give 26 pixels per
        // second.
        if (YMax != YMin)
            PixPerDiv = CheckedSingle(CheckedDiv(Areas.Plot.Height(), static_cast<double>(YMax) - YMin));
        if (XMax != XMin)
            PixPerSecond = CheckedSingle(CheckedDiv(Areas.Plot.Width(), static_cast<double>(XMax) - XMin));
    } catch (const FloatFault&) {
        return false;
    }
    return true;
}

void TOszidia::PaintScope()
{
    if (!Bitmap.isNull())
        PaintScope(Bitmap);
}

// Uses the areas and scales of the last LayoutScope, not the device's own size. Later steps paint
// over earlier ones: grid, cursors, then channel 1 and channel 2 on top.
void TOszidia::PaintScope(QPaintDevice& device)
{
    const PixelRect& plot = Areas.Plot;
    // A window lower than the header makes the plot upside down; nothing is painted then.
    if (plot.bottom < plot.top || device.width() <= 0 || device.height() <= 0)
        return;
    QPainter p(&device);
    p.fillRect(ToQRect(plot), ScreenColor);
    p.fillRect(ToQRect(Areas.Header), HeaderColor);
    // A single point makes no line and an empty range has no scale, so only the bare screen and
    // header appear, without grid or cursors.
    if (Trace1.empty() || LastIndex == 0 || YMax == YMin)
        return;
    try {
        SetPen(p, GridColor);
        for (int i = 0; i <= 10; ++i)
            VerticalLine(p, ScopeGridX(plot, i), plot.top, plot.bottom);
        for (int i = 0; i <= 8; ++i)
            HorizontalLine(p, plot.left, plot.right, ScopeGridY(plot, i, PixPerDiv));

        SetPen(p, CursorColor);
        // A pair shows only when both ends are set. Pressing the button sets just the first, so no
        // line appears until the mouse moves.
        if (CursorX1 > 0 && CursorX2 > 0) {
            VerticalLine(p, CursorX1, plot.top, plot.bottom);
            VerticalLine(p, CursorX2, plot.top, plot.bottom);
        }
        if (CursorY1 > 0 && CursorY2 > 0) {
            HorizontalLine(p, plot.left, plot.right, CursorY1);
            HorizontalLine(p, plot.left, plot.right, CursorY2);
        }

        const auto drawTrace = [&](const std::vector<float>& trace, const QColor& colour) {
            // The whole line is computed before any of it is drawn, so a value that is not a
            // number leaves out this trace entirely. If that happens in channel 1, channel 2 is
            // skipped too, while grid and cursors remain.
            QPolygon line(LastIndex + 1);
            // The first point is pinned to the left edge; its stored time is not used.
            line.setPoint(0, plot.left, ScopeTraceY(plot, trace[0], YMin, PixPerDiv));
            for (int i = 1; i <= LastIndex; ++i) {
                const auto k = static_cast<std::size_t>(i);
                line.setPoint(i, ScopeTraceX(plot, Times[k], PixPerSecond),
                              ScopeTraceY(plot, trace[k], YMin, PixPerDiv));
            }
            SetPen(p, colour);
            p.drawPolyline(line);
        };
        drawTrace(Trace1, Trace1Color);
        drawTrace(Trace2, Trace2Color);
    } catch (const FloatFault&) {
        // The rest of the picture is left out.
    }
}

void TOszidia::FormActivate()
{
    LayoutScope();
    update();
}

void TOszidia::FormResize()
{
    PlaceHeaderControls();
    LayoutScope();
    update();
}

void TOszidia::FormMouseDown(Qt::MouseButton button, int x, int y)
{
    if (button == Qt::LeftButton)
        CursorX1 = ToInt16(x);
    else if (button == Qt::RightButton)
        CursorY1 = ToInt16(y);
}

void TOszidia::FormMouseMove(Qt::MouseButtons held, int x, int y)
{
    // The cursor lines follow the mouse even while no block repaints.
    if (CursorX1 > 0 && held.testFlag(Qt::LeftButton)) {
        CursorX2 = ToInt16(x);
        update();
        if (PixPerSecond == 0.0F)
            return;
        // At 26000 pixels per second, a distance of 52 pixels is 2 ms and reads "2.000ms /
        // 0.500kHz". The sign is dropped, so dragging left or right reads the same.
        const double ms = std::abs(x - CursorX1) / static_cast<double>(PixPerSecond) * 1000.0;
        // No distance means no frequency: returning here avoids dividing by zero in the readout
        // and keeps the former text.
        if (ms == 0.0)
            return;
        Label1->setText(ScopeTimeReadout(ms));
    }
    if (CursorY1 > 0 && held.testFlag(Qt::RightButton)) {
        CursorY2 = ToInt16(y);
        update();
        if (PixPerDiv == 0.0F)
            return;
        const double voltsDiv = ReadoutOnCh1 ? ReadoutVoltsDiv1 : ReadoutVoltsDiv2;
        // Pixels become divisions, then millivolts of the channel named with the last point. At
        // 0.05 V per division and 27.75 pixels per division, 111 pixels are 4 divisions and read
        // "200.000mV".
        const double mv = voltsDiv * 1000.0 * std::abs(y - CursorY1) / static_cast<double>(PixPerDiv);
        if (mv == 0.0)
            return;
        Label2->setText(ScopeVoltReadout(mv));
    }
}

void TOszidia::FormMouseUp(Qt::MouseButton button)
{
    if (button == Qt::LeftButton) {
        // Both ends are reset, so the next press starts without a leftover second cursor.
        CursorX1 = CursorX2 = -1;
        Label1->setText(TimeCaption);
    } else if (button == Qt::RightButton) {
        CursorY1 = CursorY2 = -1;
        Label2->setText(VoltCaption);
    }
    update();
}

void TOszidia::IllumButClick()
{
    ScreenColor = ScreenColor == Aqua ? Teal : Aqua;
    update();
}

void TOszidia::paintEvent(QPaintEvent*)
{
    // The picture is redrawn in full on each paint event. The painter on it is finished before the
    // one on the window opens. As the window has no background of its own, picture and filled
    // margins together must cover it.
    PaintScope();
    QPainter painter(this);
    painter.drawImage(0, 0, Bitmap);
    // While a resize is on its way the picture may not cover the window.
    if (Bitmap.width() < width())
        painter.fillRect(Bitmap.width(), 0, width() - Bitmap.width(), height(), HeaderColor);
    if (Bitmap.height() < height())
        painter.fillRect(0, Bitmap.height(), width(), height() - Bitmap.height(), HeaderColor);
}

void TOszidia::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
    RedockWhenFrameKnown();
}

void TOszidia::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    RedockWhenFrameKnown();
}

void TOszidia::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Qt sends this event on losing activation as well, hence the second test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        FormActivate();
        RedockWhenFrameKnown();
    }
}

void TOszidia::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    FormMouseDown(event->button(), pos.x(), pos.y());
}

void TOszidia::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Passes the set of buttons held, since button() reports none for a move event.
    FormMouseMove(event->buttons(), pos.x(), pos.y());
}

void TOszidia::mouseReleaseEvent(QMouseEvent* event)
{
    FormMouseUp(event->button());
}

void TOszidia::closeEvent(QCloseEvent* event)
{
    // The page shows and hides the window; a close asked for by the window
    // manager is refused, the program's own close at its end goes through.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
