#pragma once
// Where the windows go on the screen when the main window is shown: the
// sizes and client positions of the settings file's WindowGeometry brought
// onto a screen that is there. GUI thread.
#include <QPoint>
#include <QRect>
#include <QSize>

// The diagram window's size when the main window is shown: width into
// 180 ... 1024, height into 140 ... 768.
QSize ClampDiagramSize(int width, int height);

// window moved onto available (a screen's area free of panels), each axis
// alone: along an axis it fits, the window moves the least distance that
// puts it wholly inside; along one it does not fit, it keeps a start that
// lies inside and otherwise starts at the area's edge. A window already
// inside stays where it is; its size never changes.
QRect FitOntoScreen(const QRect& window, const QRect& available);

// The available area of the screen that holds point, or of the primary
// screen when none does; an empty rectangle without any screen.
QRect AvailableScreenArea(const QPoint& point);

class QWidget;

// The fit above sees only the client area. Once the window manager has
// framed window (its frame geometry differs from its client geometry), its
// frame is fitted the same way, so that a title bar never ends up above the
// screen; then the watch ends. A window whose frame is on the screen stays
// where it is.
void FitFrameOntoScreenWhenKnown(QWidget& window);
