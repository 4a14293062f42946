#pragma once
// The distortion readout's band under the diagram's plot: a line of text per
// channel in the channel's colour, and small ticks on the plot's lower edge
// where the harmonics it counted lie. There only while shown. GUI thread.
#include <QPainter>
#include <QString>

#include <array>
#include <cstdint>


struct DistortionBand {
    static constexpr int Channels = 2;
    static constexpr int MaxTicks = 8; // harmonics 2 ... 9

    bool Shown = false;
    // One line per channel; an empty line is left out.
    std::array<QString, Channels> Lines;
    std::array<std::array<float, MaxTicks>, Channels> HarmonicHz{};
    std::array<int, Channels> HarmonicCount{};
};

// Height in pixels the band takes at the bottom of the window: 0 while it is
// not shown, else a line's height per line plus a small margin.
int DistortionBandHeight(const DistortionBand& band, int lineHeight);

// Draws the band's lines in the band (top at y, from x) and, through xOf
// (frequency to pixel), a tick per harmonic up from plotBottom inside
// plotLeft ... plotRight, in each channel's colour (0x00BBGGRR).
template <typename FrequencyToPixel>
void DrawDistortionBand(QPainter& p, const DistortionBand& band, int x, int y, int plotLeft, int plotRight,
                        int plotBottom, const std::array<std::uint32_t, DistortionBand::Channels>& colours,
                        const FrequencyToPixel& xOf);

void DrawDistortionBandLine(QPainter& p, int x, int y, const QString& text, std::uint32_t colour);
void DrawDistortionTick(QPainter& p, int x, int plotBottom, int length, std::uint32_t colour);

template <typename FrequencyToPixel>
void DrawDistortionBand(QPainter& p, const DistortionBand& band, int x, int y, int plotLeft, int plotRight,
                        int plotBottom, const std::array<std::uint32_t, DistortionBand::Channels>& colours,
                        const FrequencyToPixel& xOf)
{
    if (!band.Shown)
        return;
    for (int c = 0; c < DistortionBand::Channels; ++c) {
        const auto i = static_cast<std::size_t>(c);
        if (band.Lines[i].isEmpty())
            continue;
        DrawDistortionBandLine(p, x, y, band.Lines[i], colours[i]);
        y += p.fontMetrics().height();
        // Both channels' ticks on one edge: the right channel's are shorter.
        for (int h = 0; h < band.HarmonicCount[i] && h < DistortionBand::MaxTicks; ++h) {
            const int tx = static_cast<int>(xOf(band.HarmonicHz[i][static_cast<std::size_t>(h)]));
            if (tx >= plotLeft && tx < plotRight)
                DrawDistortionTick(p, tx, plotBottom, c == 0 ? 8 : 5, colours[i]);
        }
    }
}
