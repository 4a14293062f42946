#pragma once
// The distortion readout's band under the diagram's plot: the lines of text
// per channel in the channel's colour, and small ticks on the plot's lower
// edge where the harmonics it counted lie. There only while shown. A line
// too long for the band's width breaks at its double blanks into rows. GUI
// thread.
#include <QPainter>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>


struct DistortionBand {
    static constexpr int Channels = 2;
    static constexpr int MaxTicks = 8; // harmonics 2 ... 9

    bool Shown = false;
    // One line per channel; an empty line is left out.
    std::array<QString, Channels> Lines;
    // A line as wide as the widest its writer writes: each channel gets the
    // rows it breaks into, so the plot does not move from block to block.
    // Empty: the rows of the lines there are.
    QString WidestLine;
    std::array<std::array<float, MaxTicks>, Channels> HarmonicHz{};
    std::array<int, Channels> HarmonicCount{};
};

// Continuation rows start this many line heights to the right.
inline constexpr int BandRowIndentLines = 1;

// line broken into rows of at most width pixels (widthOf measures a text;
// rows after the first are indented by indent pixels): broken only at
// double blanks, each row as many parts as fit, a part wider than the row
// on a row of its own.
QStringList BreakBandLine(const QString& line, int width, int indent,
                          const std::function<int(const QString&)>& widthOf);

// Rows each channel is given in a band of width pixels: what WidestLine
// (or, without it, the longest of the lines) breaks into; at least 1.
int DistortionBandRows(const DistortionBand& band, int width, int indent,
                       const std::function<int(const QString&)>& widthOf);

// Height in pixels the band takes at the bottom of the window: 0 while it is
// not shown, else rowsPerChannel rows of lineHeight for each channel (room
// for both before the first reading, so the plot does not jump when it
// comes) and a small margin.
int DistortionBandHeight(const DistortionBand& band, int lineHeight, int rowsPerChannel);

// Draws the band's lines in the band (top at y, from x, rows up to right)
// with at most rowsPerChannel rows a channel, and, through xOf (frequency to
// pixel), a tick per harmonic up from plotBottom inside plotLeft ...
// plotRight, in each channel's colour (0x00BBGGRR).
template <typename FrequencyToPixel>
void DrawDistortionBand(QPainter& p, const DistortionBand& band, int x, int y, int right, int rowsPerChannel,
                        int plotLeft, int plotRight, int plotBottom,
                        const std::array<std::uint32_t, DistortionBand::Channels>& colours,
                        const FrequencyToPixel& xOf);

void DrawDistortionBandLine(QPainter& p, int x, int y, const QString& text, std::uint32_t colour);
void DrawDistortionTick(QPainter& p, int x, int plotBottom, int length, std::uint32_t colour);

template <typename FrequencyToPixel>
void DrawDistortionBand(QPainter& p, const DistortionBand& band, int x, int y, int right, int rowsPerChannel,
                        int plotLeft, int plotRight, int plotBottom,
                        const std::array<std::uint32_t, DistortionBand::Channels>& colours,
                        const FrequencyToPixel& xOf)
{
    if (!band.Shown)
        return;
    const QFontMetrics metrics = p.fontMetrics();
    const int indent = BandRowIndentLines * metrics.height();
    const auto widthOf = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
    for (int c = 0; c < DistortionBand::Channels; ++c) {
        const auto i = static_cast<std::size_t>(c);
        if (band.Lines[i].isEmpty())
            continue;
        const QStringList rows = BreakBandLine(band.Lines[i], right - x, indent, widthOf);
        for (int r = 0; r < rows.size() && r < rowsPerChannel; ++r) {
            DrawDistortionBandLine(p, r == 0 ? x : x + indent, y, rows[r], colours[i]);
            y += metrics.height();
        }
        // Both channels' ticks on one edge: the right channel's are shorter.
        for (int h = 0; h < band.HarmonicCount[i] && h < DistortionBand::MaxTicks; ++h) {
            const int tx = static_cast<int>(xOf(band.HarmonicHz[i][static_cast<std::size_t>(h)]));
            if (tx >= plotLeft && tx < plotRight)
                DrawDistortionTick(p, tx, plotBottom, c == 0 ? 8 : 5, colours[i]);
        }
    }
}
