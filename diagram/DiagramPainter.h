#pragma once
// The one painter of the level-over-frequency diagram: draws a diagram's
// model in its layout and colours onto any QPaintDevice (the window's
// bitmap, a print bitmap, an SVG file) and keeps the background picture a
// paint of the window composes the curves over. The diagram window, the
// print path, the clipboard and the picture exports all draw through it.
// GUI thread only.
//
// Use: LayOut for the device's size, then Draw (any device) or Compose
// (a bitmap sized by SizeBitmap, as often as the window paints). Drawings
// of their own (reference traces, markers) go in as DiagramLayers.
#include "diagram/DiagramDrawing.h"
#include "diagram/DiagramLayout.h"
#include "diagram/DiagramModel.h"
#include "diagram/DiagramReadout.h"
#include "diagram/DistortionBand.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class QPaintDevice;
class QPainter;
struct DiagramPicture;

// A drawing of its own on the diagram, in the layout's pixels.
struct DiagramLayer {
    enum class Place {
        // Into the kept background, over the grid and under the curves and
        // the title: what changes seldom (a reference trace). The background
        // is drawn again only when the picture's layersRevision (or anything
        // else it shows) changes, so its owner counts every change up.
        Background,
        // Over the curves on every picture, under the cursors and the title:
        // what moves with the curves (markers).
        OverCurves,
    };
    Place place = Place::OverCurves;
    std::function<void(QPainter&, const DiagramPicture&)> draw{};
    // OverCurves: the pixels draw can set (a composed picture is drawn in
    // full where they meet the title, and a window repaints them with the
    // curves); without it the curves' area (DiagramPainter::CurvesArea).
    std::function<QRect(const DiagramPicture&)> area{};
};

// What one picture is drawn from: the owner's model, read where it lies
// (nothing is copied) during the call it is given to.
struct DiagramPicture {
    const CurveData& curves;
    const DiagramSettings& settings; // colours, XLog, Show1, Show2
    const DiagramLayout& layout;     // of a LayOut for the device
    int bandHeight = 0;              // rows under the layout for the band (LayOut)
    int bandRows = 1;                // rows per channel in it (LayOut)
    const DistortionBand* band = nullptr; // null: no band
    // Peak-hold curves over curves 1 and 2, drawn dotted where showPeaks.
    const std::array<std::vector<float>, 2>* peakCurves = nullptr;
    std::array<bool, 2> showPeaks{};
    // One flag per point: curves 1 and 2 dotted where they touch a flagged
    // point (the transfer view's bins of low coherence); null: all solid.
    const std::vector<std::uint8_t>* weakPoints = nullptr;
    const ReadoutState* readout = nullptr; // null: no cursors
    const CurveLegend* legend = nullptr;   // null: unnamed curves, curve 2 in degrees
    QString title;
    int titleEditHeight = 0; // the window's title edit; its row places the title
    bool corrected = false;  // the tag reads "KALVOX1 korr."
    bool axis1 = true;       // curve 1 has its scale at the left and the grid
    bool axis2 = false;      // curve 2 has its own scale at the right
    std::span<const DiagramLayer> layers{};
    std::uint64_t layersRevision = 0; // counts changes of the Background layers
};

class DiagramPainter final {
public:
    // Lays a picture of width x height out at fontSize points: the band's
    // rows at the bottom while band is shown (at most half the height), the
    // layout above them. False before a scale could be computed (a fault);
    // what was computed stays in layout.
    static bool LayOut(int width, int height, int fontSize, const CurveData& curves, bool axis1, bool axis2,
                       const DistortionBand* band, DiagramLayout& layout, int& bandHeight, int& bandRows);
    // bitmap as the painter draws into it: width x height (negative: 0),
    // RGB32 at 96 dpi; when its size changes it is made anew and filled.
    static void SizeBitmap(QImage& bitmap, int width, int height, const QColor& fill);

    // All of the picture onto device, the grid and ticks as pen lines (an
    // SVG keeps them as lines); fonts are measured on the device, so an SVG
    // device must be at 96 dpi. Returns the title line as drawn (the window
    // puts its title edit there); nothing when the plot is empty.
    std::optional<TitleLine> Draw(QPaintDevice& device, const DiagramPicture& picture);
    // The same picture into bitmap (sized by SizeBitmap), pixel for pixel,
    // as a paint of the window composes it: the background (fills, grid,
    // scales, labels, legend, Background layers, title, tag) is kept and
    // drawn again only when what it shows changes; curves, OverCurves
    // layers, band and cursors are drawn over a copy of it. Where they
    // would meet the title or the tag, or where the layout was made for
    // another size, all is drawn as Draw does.
    std::optional<TitleLine> Compose(QImage& bitmap, const DiagramPicture& picture);

    // What the kept background is drawn from: equal keys, equal pictures.
    struct BackgroundKey {
        QSize size;
        QImage::Format format = QImage::Format_Invalid;
        DiagramLayout layout;
        bool hasPoints = false;
        float yMax1 = 0.0F;
        float yMin1 = 0.0F;
        float yMax2 = 0.0F;
        float yMin2 = 0.0F;
        std::int32_t freqMin = 0;
        std::int32_t freqMax = 0;
        std::array<std::uint32_t, 6> colours{}; // ColDia, ColGrid, ColLine1, ColLine2, ColMargin, ColText
        bool xLog = false;
        bool axis1 = false;
        bool axis2 = false;
        QString title;
        int editHeight = 0;
        bool corrected = false;
        // The distortion band's rows under the layout, drawn with the curves.
        bool bandShown = false;
        int bandHeight = 0;
        CurveLegend legend;
        std::uint64_t layersRevision = 0;
        bool operator==(const BackgroundKey&) const = default;
    };
    static BackgroundKey KeyOf(const QImage& bitmap, const DiagramPicture& picture);
    // The key of the background kept, while HasBackground.
    const BackgroundKey& KeptBackground() const { return BackgroundDrawnFor; }
    bool HasBackground() const { return BackgroundValid; }

    // The pixels curves can set: the plot's columns, 3 rows over and under.
    static QRect CurvesArea(const DiagramLayout& layout);
    // What changes with new points: the curves' area and the OverCurves
    // layers' areas.
    static QRect OverCurvesArea(const DiagramPicture& picture);

private:
    void DrawBackground(const QImage& bitmap, const DiagramPicture& picture, const BackgroundKey& key);
    void DrawLayers(QPainter& p, const DiagramPicture& picture, DiagramLayer::Place place) const;
    // Curves, OverCurves layers, the band and the cursors.
    void DrawOverBackground(QPainter& p, const DiagramPicture& picture);
    QRect ReadoutArea(const QImage& bitmap, const DiagramPicture& picture) const;

    std::vector<PixelPoint> CurvePoints; // reused by every drawing
    QImage Background;
    QFont BackgroundFont;
    TitleDrawing BackgroundTitle;
    BackgroundKey BackgroundDrawnFor;
    bool BackgroundValid = false;
};
