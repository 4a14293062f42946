#include "diagram/DistortionBand.h"

#include "platform/ui/Colors.h"

#include <QPainter>

#include <algorithm>

int DistortionBandHeight(const DistortionBand& band, int lineHeight)
{
    if (!band.Shown)
        return 0;
    int lines = 0;
    for (const QString& line : band.Lines)
        lines += line.isEmpty() ? 0 : 1;
    // Room for both lines even before the first reading, so the plot does
    // not jump when it comes.
    return std::max(lines, DistortionBand::Channels) * lineHeight + 4;
}

void DrawDistortionBandLine(QPainter& p, int x, int y, const QString& text, std::uint32_t colour)
{
    QPen pen(ColorFromBgr(colour), 1);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.drawText(x, y + p.fontMetrics().ascent(), text);
}

void DrawDistortionTick(QPainter& p, int x, int plotBottom, int length, std::uint32_t colour)
{
    QPen pen(ColorFromBgr(colour), 2);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.drawLine(x, plotBottom - length, x, plotBottom - 1);
}
