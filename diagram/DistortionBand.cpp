/*
 * Breaks the distortion readout's text into rows, works out the band's height from them and draws
 * single lines and ticks. Text widths come from a passed-in function, so the breaking needs no
 * painter.
 */
#include "diagram/DistortionBand.h"

#include "platform/ui/Colors.h"

#include <QPainter>

#include <algorithm>

// At 10 pixels a character and width 60, "aa  bb  cc" gives "aa  bb" (60, fits) and "cc". An empty
// line gives no rows.
QStringList BreakBandLine(const QString& line, int width, int indent,
                          const std::function<int(const QString&)>& widthOf)
{
    static const QString Separator = QStringLiteral("  ");
    QStringList rows;
    QString row;
    for (const QString& part : line.split(Separator, Qt::SkipEmptyParts)) {
        if (row.isEmpty()) {
            row = part;
            continue;
        }
        const QString longer = row + Separator + part;
        const int room = rows.isEmpty() ? width : width - indent;
        if (widthOf(longer) <= room) {
            row = longer;
        } else {
            rows << row;
            row = part;
        }
    }
    if (!row.isEmpty())
        rows << row;
    return rows;
}

int DistortionBandRows(const DistortionBand& band, int width, int indent,
                       const std::function<int(const QString&)>& widthOf)
{
    // When set, WidestLine alone decides and Lines is not looked at.
    if (!band.WidestLine.isEmpty())
        return std::max<int>(1, static_cast<int>(BreakBandLine(band.WidestLine, width, indent, widthOf).size()));
    int rows = 1;
    for (const QString& line : band.Lines)
        rows = std::max<int>(rows, static_cast<int>(BreakBandLine(line, width, indent, widthOf).size()));
    return rows;
}

int DistortionBandHeight(const DistortionBand& band, int lineHeight, int rowsPerChannel)
{
    if (!band.Shown)
        return 0;
    // Two rows of 15 pixels for each of 2 channels give 64.
    return DistortionBand::Channels * std::max(1, rowsPerChannel) * lineHeight + 4;
}

void DrawDistortionBandLine(QPainter& p, int x, int y, const QString& text, std::uint32_t colour)
{
    QPen pen(ColorFromBgr(colour), 1);
    pen.setCosmetic(true);
    p.setPen(pen);
    // drawText takes the baseline, so the ascent is added to the row's top.
    p.drawText(x, y + p.fontMetrics().ascent(), text);
}

void DrawDistortionTick(QPainter& p, int x, int plotBottom, int length, std::uint32_t colour)
{
    QPen pen(ColorFromBgr(colour), 2);
    pen.setCosmetic(true);
    p.setPen(pen);
    // Both ends are drawn: length 8 above bottom 300 covers 292 to 299.
    p.drawLine(x, plotBottom - length, x, plotBottom - 1);
}
