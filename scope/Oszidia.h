#pragma once
// The oscilloscope window: the latest two traces over a grid of 10 by 8
// divisions, drawn into an off-screen picture that is copied to the screen,
// and two pairs of mouse cursors (left button: time, right button: voltage)
// whose readouts show in the header strip. The oscilloscope page fills it
// block by block; it is created hidden at start-up, shown docked to the left
// of the main window while the page is active and hidden otherwise.
// Traces are in divisions above the bottom of the screen (zero-line offset
// included), times in seconds. GUI thread only.
#include "diagram/DiagramLayout.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;

// --- Geometry, without a window ------------------------------------------------
// Client pixels; rectangles are half-open (right and bottom lie outside).

inline constexpr int ScopeHeaderHeight = 30;

struct ScopeAreas {
    PixelRect Header; // (0, 0) .. (client width, 30)
    PixelRect Plot;   // (0, 30) .. (client width, client height); upside down below 30 rows
};

ScopeAreas ScopeAreasOf(int clientWidth, int clientHeight);

// Row of a trace value v (divisions): plot bottom - round((v - yMin) *
// pixPerDiv), to the nearest integer. A row below the plot becomes plot bottom
// + 3 and one above it plot top - 3, so a clipped trace runs just outside the
// plot. Throws FloatFault (diagram/FloatGuard.h) for a value that is not a
// number.
int ScopeTraceY(const PixelRect& plot, float value, float yMin, float pixPerDiv);

// Column of a time t (seconds): plot left + round(t * pixPerSecond), kept
// within plot left ... plot right. Throws FloatFault for a time that is not a
// number.
int ScopeTraceX(const PixelRect& plot, float time, float pixPerSecond);

// The grid: column of vertical line i = 0 ... 10, row of horizontal line
// i = 0 ... 8.
int ScopeGridX(const PixelRect& plot, int i);
int ScopeGridY(const PixelRect& plot, int i, float pixPerDiv);

// The cursor readouts: "2.000ms / 0.500kHz" for 2 ms, "200.000mV" for 200 mV
// (fixed point, three decimals, no padding).
QString ScopeTimeReadout(double milliseconds);
QString ScopeVoltReadout(double millivolts);

// Where the oscilloscope window goes beside the main window. All rectangles
// are frames (window-manager decoration included) in screen pixels; screen is
// the available area of the main window's screen. When the main window's left
// edge lies less than the oscilloscope's frame width from the screen's left
// edge, the main window moves right to screen left + that width + 1 (its top
// stays). The oscilloscope then takes the main window's top and height, its
// right edge touching the main window's left edge.
struct ScopeDockPlaces {
    std::optional<QPoint> MainWindow; // new frame top-left of the main window, if it must make room
    QRect Scope;                      // frame of the oscilloscope window
};

ScopeDockPlaces DockScopeLeftOf(const QRect& mainFrame, int scopeFrameWidth, const QRect& screen);

// --- The window -------------------------------------------------------------------

class TOszidia final : public QWidget {
    Q_OBJECT
public:
    // Client size at creation.
    static constexpr int InitialWidth = 260;
    static constexpr int InitialHeight = 252;
    // YMax and YMin both at this value: the vertical range is not yet set.
    static constexpr float UnsetRange = 99.0F;

    // Hidden; runs the creation set-up: 512 points, 8 ... 0 divisions, time
    // axis 0 ... 10 s, all cursors off, the teal screen.
    explicit TOszidia(QWidget* parent = nullptr);
    ~TOszidia() override;

    // --- Operations of the oscilloscope page -------------------------------
    // New zeroed arrays of count points (LastIndex := count - 1; a point
    // array that cannot be had ends the program with exit code 1). Takes yMax
    // and yMin over only while the range is unset and hands the window's range
    // back through them; stores the time axis xMin ... xMax (seconds) and
    // lays out. 0, or 1 on a fault (a negative count, a range that gives no
    // finite scale).
    std::int16_t SetupScope(std::int16_t count, float& yMax, float& yMin, float xMax, float xMin);
    // Stores the point at index (0 ... LastIndex, the caller's duty) when the
    // arrays exist, and always the readout's volts per division (V) and
    // channel. No repaint: the page repaints (update()) after each block.
    // 0, or 1 for an index outside 0 ... LastIndex (nothing stored).
    std::int16_t SetScopePoint(float trace1, float trace2, float time, std::int16_t index,
                               float voltsDiv1, float voltsDiv2, bool onCh1);

    // Shows the window and docks it to the left of mainWindow, moving
    // mainWindow right when there is no room on its screen (DockScopeLeftOf).
    // The frame the window manager adds is known only once the window is
    // mapped: a docking done before that is repeated once, when it is known.
    void ShowDocked(QWidget& mainWindow);
    // Hides the window (the page is left); nothing else changes.
    void Hide();

    // The off-screen picture as last painted, client-sized at the last layout:
    // what "&Kopieren" puts on the clipboard. PaintScope() brings it up to date.
    const QImage& ScopePicture() const { return Bitmap; }

    // --- Layout and drawing ------------------------------------------------
    // Picture sized to the client area, header and plot, PixPerDiv := plot
    // height / (YMax - YMin) and PixPerSecond := plot width / (XMax - XMin),
    // each only where its two ends differ. False on a fault.
    bool LayoutScope();
    // Screen, header, grid, cursors and traces into the picture.
    void PaintScope();
    // The same onto another device of the picture's size (an SVG file).
    void PaintScope(QPaintDevice& device);

    // --- Event handlers, named as the form names them ----------------------
    void FormActivate();
    void FormResize();
    void FormMouseDown(Qt::MouseButton button, int x, int y);
    void FormMouseMove(Qt::MouseButtons held, int x, int y);
    void FormMouseUp(Qt::MouseButton button);
    void IllumButClick();

    // --- State ---------------------------------------------------------------
    std::vector<float> Trace1; // channel 1, divisions
    std::vector<float> Trace2; // channel 2, divisions
    std::vector<float> Times;  // seconds
    std::int16_t LastIndex = -1;
    float YMax = UnsetRange;
    float YMin = UnsetRange;
    float XMax = 0.0F;
    float XMin = 0.0F;
    QColor CursorColor;
    QColor ScreenColor; // teal, aqua while illuminated
    QColor GridColor;
    QColor Trace1Color;
    QColor Trace2Color;
    QColor HeaderColor;
    float PixPerDiv = 0.0F;    // vertical pixels per division
    float PixPerSecond = 0.0F; // horizontal pixels per second
    ScopeAreas Areas;
    std::int16_t CursorX1 = -1; // client pixels; -1 = not set
    std::int16_t CursorX2 = -1;
    std::int16_t CursorY1 = -1;
    std::int16_t CursorY2 = -1;
    float ReadoutVoltsDiv1 = 0.0F; // volts per division handed with the last point
    float ReadoutVoltsDiv2 = 0.0F;
    bool ReadoutOnCh1 = true;

    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr; // time / frequency readout
    QLabel* Label2 = nullptr; // voltage readout
    QPushButton* IllumBut = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Dock(QWidget& mainWindow);
    void RedockWhenFrameKnown();
    void PlaceHeaderControls();

    QImage Bitmap;
    QPointer<QWidget> PendingDock; // main window of a docking done before this window was framed
};
