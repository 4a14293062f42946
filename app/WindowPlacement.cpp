/*
 * Fits windows onto a screen in two stages. FitOntoScreen works on plain rectangles at once;
 * FitFrameOntoScreenWhenKnown leaves a FrameFit on the window, which waits for the frame and then
 * applies the same fit to it.
 */
#include "app/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QSize ClampDiagramSize(int width, int height)
{
    return {std::clamp(width, 180, 1024), std::clamp(height, 140, 768)};
}

namespace {

int FitAxis(int start, int size, int areaStart, int areaSize)
{
    if (size <= areaSize)
        return std::clamp(start, areaStart, areaStart + areaSize - size);
    // Too large to fit: with area start 0 and size 1024, a start of 100 stays, while -50 or 1024
    // becomes 0.
    return start >= areaStart && start < areaStart + areaSize ? start : areaStart;
}

} // namespace

QRect FitOntoScreen(const QRect& window, const QRect& available)
{
    // An empty area means no screen is known, so the window is left alone.
    if (available.isEmpty())
        return window;
    const int x = FitAxis(window.x(), window.width(), available.x(), available.width());
    const int y = FitAxis(window.y(), window.height(), available.y(), available.height());
    return {QPoint(x, y), window.size()};
}

QRect AvailableScreenArea(const QPoint& point)
{
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

namespace {

// An event filter that acts once. It is a child of the window, so it goes with the window if no
// frame ever appears.
class FrameFit final : public QObject {
public:
    explicit FrameFit(QWidget& window) : QObject(&window), window(window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // The frame shows up without an event of its own: look at those that
        // come after mapping.
        if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Paint ||
             type == QEvent::ActivationChange) &&
            window.isVisible() &&
            window.frameGeometry() != window.geometry()) {
            const QRect frame = window.frameGeometry();
            const QRect fitted = FitOntoScreen(frame, AvailableScreenArea(frame.center()));
            // Removed before move(), whose own move event would otherwise come back into this
            // filter.
            window.removeEventFilter(this);
            // move() places a window's frame.
            if (fitted.topLeft() != frame.topLeft())
                window.move(fitted.topLeft());
            // Deferred because the object is still running its own eventFilter.
            deleteLater();
        }
        // The event is only watched; the window still gets it.
        return false;
    }

private:
    QWidget& window;
};

} // namespace

void FitFrameOntoScreenWhenKnown(QWidget& window)
{
    new FrameFit(window);
}
