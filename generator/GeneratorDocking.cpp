/*
 * Returns the target when forced or when both offsets are strictly smaller than the window's own
 * size.
 */
#include "generator/GeneratorDocking.h"

#include <cstdlib>

std::optional<QPoint> GeneratorDockPosition(const QRect& window, QPoint target, bool force)
{
    const bool near = std::abs(window.left() - target.x()) < window.width() &&
                      std::abs(window.top() - target.y()) < window.height();
    if (force || near)
        return target;
    return std::nullopt;
}
