#pragma once
// What the user leaves on the diagram: reference traces ("Kurven merken")
// drawn as thin curves under the live ones, and two markers with their
// texts over them. It draws through the diagram's painter layers, so the
// window, print, copy and the picture exports show it as the window does;
// it takes the diagram's double clicks (a marker on the peak near one),
// Escape (markers off) and, before each paint, lets the markers read the
// peak near them again. The diagram window does not know it. GUI thread.
#include "diagram/DiagramMarkers.h"
#include "diagram/ReferenceTraces.h"

#include <QObject>
#include <QRect>

#include <string>
#include <vector>

class QFontMetrics;
class QPainter;
class TDiagramm;
struct DiagramPicture;

class DiagramOverlay final : public QObject {
    Q_OBJECT
public:
    // How far from a curve a double click may be, and how far a marker
    // looks for its peak, in pixels of the screen.
    static constexpr int NearPixels = 6;

    explicit DiagramOverlay(TDiagramm& diagram);

    // "Kurven merken": the curves shown now as a reference (none when no
    // curve is shown or stored). The slot it took, or -1.
    int KeepShownCurves();
    // The curves shown now as a trace, not kept.
    ReferenceTrace ShownCurves() const;
    // A trace from elsewhere (a file) as a reference; the slot, or -1.
    int KeepReference(ReferenceTrace trace);
    // "Kurven vergessen".
    void ForgetReferences();
    const ReferenceStore& References() const { return references; }
    // The newest reference, or nullptr.
    const ReferenceTrace* NewestReference() const;

    const MarkerSet& Markers() const { return markers; }
    void ClearMarkers();
    // A double click at (x, y) of the window: a marker on the peak of the
    // curve drawn nearest within NearPixels; false when none is near.
    bool PlaceMarker(int x, int y);
    // Every marker reads the peak near its frequency on its curve again.
    void FollowMarkers();

    // The pictures' drawings (painter layers), and what they set.
    void DrawReferences(QPainter& p, const DiagramPicture& picture) const;
    void DrawMarkers(QPainter& p, const DiagramPicture& picture) const;
    // Where DrawMarkers puts each marker's point and texts on picture: what
    // a test checks (never outside the plot).
    // A text that would cover one placed before it (a plot too small for
    // all) is left out: marker 1's first, then marker 2's, then the
    // difference.
    struct MarkerDrawing {
        std::vector<QRect> points;      // the markers' signs
        std::vector<QRect> texts;       // their labels and the difference
        std::vector<QStringList> lines; // each text's lines
    };
    MarkerDrawing MarkerPlaces(const QFontMetrics& metrics, const DiagramPicture& picture) const;

    // The references between runs (section KURVEN of settingsFile).
    void LoadReferences(const std::string& settingsFile);
    bool SaveReferences(const std::string& settingsFile) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The curves a marker can sit on: 0, 1 the diagram's; 2 + 2 x slot +
    // k curve k of the reference in slot.
    struct CurveView {
        MarkerCurve curve;
        const std::vector<float>* frequencies = nullptr; // for the polyline
        const std::vector<float>* values = nullptr;
        bool live = false; // the diagram's own (its first point at the plot's left edge)
        bool secondScale = false;
    };
    bool ViewOf(const DiagramPicture& picture, int id, CurveView& view) const;
    std::vector<int> DrawnCurves(const DiagramPicture& picture) const;
    bool Polyline(const DiagramPicture& picture, const CurveView& view, std::vector<PixelPoint>& points) const;
    PixelPoint MarkerPixel(const DiagramPicture& picture, const DiagramMarker& marker) const;
    // What a marker's text keeps off: the references' polylines, kept while
    // the layout, ranges, scales and references stay (not once a block),
    // and the live curves' over the columns fromX ... toX only.
    const std::vector<std::vector<PixelPoint>>& ReferenceLines(const DiagramPicture& picture) const;
    void LiveLinesNear(const DiagramPicture& picture, int fromX, int toX,
                       std::vector<std::vector<PixelPoint>>& lines) const;
    void ReferencesChanged(int slot);

    TDiagramm& diagram;
    ReferenceStore references;
    MarkerSet markers;

    struct ReferenceLinesKey {
        DiagramLayout layout;
        std::int32_t freqMin = 0;
        std::int32_t freqMax = 0;
        float yMin1 = 0.0F;
        float yMin2 = 0.0F;
        bool xLog = false;
        bool axis1 = false;
        bool axis2 = false;
        int unit = 0;
        std::uint64_t generation = 0;
        bool operator==(const ReferenceLinesKey&) const = default;
    };
    mutable ReferenceLinesKey referenceLinesKey;
    mutable bool referenceLinesValid = false;
    mutable std::vector<std::vector<PixelPoint>> referenceLines;
    mutable std::vector<float> nearFrequencies; // reused by LiveLinesNear
    mutable std::vector<float> nearValues;
};
