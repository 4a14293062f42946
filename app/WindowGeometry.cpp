/*
 * Computes window sizes and positions that suit a screen: AvailableScreenArea supplies the area,
 * and FitOntoScreen runs FitAxis once per axis to bring a rectangle into it.
 */
#include "app/WindowGeometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

QSize ClampDiagramSize(int width, int height)
{
    return {std::clamp(width, 180, 1024), std::clamp(height, 140, 768)};
}

namespace {

int FitAxis(int start, int size, int areaStart, int areaSize)
{
    // The size test keeps clamp's upper bound from falling below its lower one. Area 0 with size
    // 1920, window start 1800 with size 400: the start becomes 1520.
    if (size <= areaSize)
        return std::clamp(start, areaStart, areaStart + areaSize - size);
    return start >= areaStart && start < areaStart + areaSize ? start : areaStart;
}

} // namespace

QRect FitOntoScreen(const QRect& window, const QRect& available)
{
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
