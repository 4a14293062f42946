/*
 * Converts colours by shifting bytes: 0x00FF8000 becomes red 0, green 128, blue 255, and back
 * again.
 */
#include "platform/ui/Colors.h"

QColor ColorFromBgr(std::uint32_t bgr)
{
    return QColor(static_cast<int>(bgr & 0xFFu), static_cast<int>((bgr >> 8) & 0xFFu),
                  static_cast<int>((bgr >> 16) & 0xFFu));
}

std::uint32_t BgrFromColor(const QColor& color)
{
    // The colour may be held in another model, such as HSV.
    const QColor rgb = color.toRgb();
    return static_cast<std::uint32_t>(rgb.red()) | (static_cast<std::uint32_t>(rgb.green()) << 8) |
           (static_cast<std::uint32_t>(rgb.blue()) << 16);
}
