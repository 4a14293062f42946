#pragma once
// The diagram window: level over frequency for the analyser and the sweep.
// It holds the model (curves, ranges, settings), lays it out, has the
// diagram painter (DiagramPainter.h) draw it into DiagramBitmap (a paint
// over a kept background) and copies that to the screen; its spin buttons and scroll bars move the value range and the
// frequency ends, the left mouse button measures. One instance for the whole
// run, created hidden at start-up; the instruments show and hide it. GUI
// thread only.
#include "diagram/CurveOrigin.h"
#include "diagram/DistortionBand.h"
#include "diagram/DiagramLayout.h"
#include "diagram/DiagramModel.h"
#include "diagram/DiagramOptionsLink.h"
#include "diagram/DiagramPainter.h"
#include "diagram/DiagramReadout.h"
#include "platform/Messages.h"

#include <QAbstractSlider>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QLineEdit;
class QPainter;
class QScrollBar;
class SpinButton;

class TDiagramm final : public QWidget {
    Q_OBJECT
public:
    static constexpr int MinimumWidth = 170;
    static constexpr int MinimumHeight = 120;
    static constexpr int InitialWidth = 566;
    static constexpr int InitialHeight = 371;

    // Hidden; allocates the point arrays (the program ends with exit code 1
    // when they cannot be had) and runs the creation set-up.
    explicit TDiagramm(QWidget* parent = nullptr);
    ~TDiagramm() override;

    // --- Operations of the instruments -------------------------------------
    // Sets the title, takes the caller's level and frequency range over where
    // the diagram has none (after a reset), hands its level range back,
    // clears the points when the frequency range differs and lays out.
    // lastIndex + 1 points, at most CurveCapacity: more ends the program with
    // exit code 1. Returns 0, or 1 when the layout failed (never activated,
    // or a plot too small for one grid division).
    std::int16_t SetupDiagram(const QString& title, std::int32_t lastIndex, float& yMax, float& yMin,
                              std::int32_t& xMax, std::int32_t& xMin, float yStep);
    // One point (see StorePoint); no repaint. 0 ok, 1 fault.
    std::int16_t SetPoint(const float* values, float x, std::int16_t mode, std::int32_t index);
    void ClearCurves();
    // All ranges unset, points cleared. Always 0.
    std::int16_t ResetDiagram();
    void SetCurveVisibility(bool show1, bool show2);
    void SetCurveAxes(bool axis1, bool axis2);
    // Both of the above with one layout: what a block of the analyser needs.
    void SetCurveDisplay(bool show1, bool show2, bool axis1, bool axis2);
    void GetXRange(std::int32_t& xMin, std::int32_t& xMax) const;
    void SetYRange1(float yMin, float yMax);
    void GetYRange1(float& yMin, float& yMax) const;
    void SetYRange2(float yMin2, float yMax2);
    // The band under the plot on or off; the plot makes room and the
    // window repaints.
    void ShowDistortionBand(bool shown);
    QString GetTitle() const;
    // Names the curves (see CurveLegend); a reset takes the names away.
    // Takes effect at the next drawing.
    void SetLegend(const CurveLegend& legend) { Legend = legend; }
    // The curves shown are corrected (correction files): the tag reads
    // "KALVOX1 korr." and never gives way to the title, so no print, copy
    // or picture hides it. Takes effect at the next drawing.
    void SetCorrected(bool corrected) { Corrected = corrected; }

    // --- Inside the diagram: layout and drawing ----------------------------
    // Sizes bitmap to width x height, sets its font size (points) and lays
    // the model out for it; moves the spin buttons and scroll bars when
    // moveControls. False before the first activation or on a fault.
    bool LayoutDiagram(QImage& bitmap, int width, int height, int fontSize, bool moveControls);
    // Draws the model with the last layout onto device, all of it: the
    // bitmap (screen or printer) or an SVG file, whose fonts must be measured
    // at 96 dpi (DiagramPainter::Draw).
    void DrawDiagram(QPaintDevice& device);
    // The same picture into DiagramBitmap, as a paint of the window draws it:
    // the background (fills, grid, scales, labels, title, tag) comes from a
    // picture drawn again only when its layout, colours, ranges, title or
    // axes change; the curves and the readout are drawn over it.
    void ComposeDiagram();
    // The model with the last layout as the painter draws it; valid while
    // the window is unchanged.
    DiagramPicture Picture() const;
    // The picture laid out for width x height at fontSize and drawn into
    // bitmap (sized for it), the window's own layout, picture and controls
    // untouched: what printing draws. False before the first activation or
    // when the layout fails; nothing is drawn then.
    bool DrawDiagramAt(QImage& bitmap, int width, int height, int fontSize);
    // Drawings of their own on the diagram (reference traces, markers), in
    // their order; the window repaints. Call LayersChanged when what a
    // Background layer draws has changed.
    void SetLayers(std::vector<DiagramLayer> layers);
    void LayersChanged();
    // Repaints what new points change: the plot and the curves' overshoot,
    // not the controls in the margins; the whole window when the background
    // differs from the one last painted.
    void UpdateCurves();
    float FrequencyToX(float f) const;
    float XToFrequency(std::int16_t x) const;
    static float NiceStep(float x);
    std::int16_t FirstTickIndex() const;

    // --- Colours and the options dialog ------------------------------------
    // The dialog that receives the record and is shown on a right click; null
    // while there is none. A bound dialog destroyed first unbinds itself.
    void SetOptionsDialog(DiagramOptionsLink* dialog);
    void SaveScreenColours();
    // On: the screen colours are remembered and the black-and-white set
    // replaces them; off: the remembered screen colours come back.
    void SetPrintColours(bool on);
    // Section DIAGPRIV of fileName: read once at creation; written (with the
    // screen colours, never the black-and-white set) on close and at the end.
    void LoadDiagPriv(const std::string& fileName);
    void SaveDiagPriv(const std::string& fileName);

    // --- Event handlers, named as the form names them ----------------------
    void FormActivate();
    // Saves DIAGPRIV to the settings file; closing is always allowed.
    bool FormCloseQuery();
    void FormResize();
    void SpinButton1UpClick();
    void SpinButton1DownClick();
    void SpinButton2UpClick();
    void SpinButton2DownClick();
    // Line-up (left arrow) and line-down (right arrow) move an end; every
    // other action only tidies the range.
    void ScrollBarLFScroll(QAbstractSlider::SliderAction action);
    void ScrollBarHFScroll(QAbstractSlider::SliderAction action);
    void FormMouseDown(Qt::MouseButton button, int x, int y);
    void FormMouseMove(int x, int y);
    void FormMouseUp(Qt::MouseButton button);
    // Message 1030: takes the options dialog's record over whole.
    void SettingsMessage();

    // --- State --------------------------------------------------------------
    CurveData Curves;
    // Peak-hold curves over the points of curves 1 and 2 (levels in dB),
    // drawn thin and dotted in their curve's colour while shown; hidden by
    // ClearCurves.
    std::array<std::vector<float>, 2> PeakCurves;
    std::array<bool, 2> ShowPeaks{};
    // Points the curves are drawn dotted at while ShowWeak (one flag per
    // point; the owner sizes it).
    std::vector<std::uint8_t> WeakPoints;
    bool ShowWeak = false;
    // The distortion readout's text band and harmonic ticks (see
    // ShowDistortionBand); its lines are written by the analyser.
    DistortionBand Band;
    int BandHeight = 0; // of the last layout
    int BandRows = 1;   // rows per channel of the last layout
    DiagramSettings Settings;
    bool Axis1 = true;  // curve 1 has its scale at the left and the grid
    bool Axis2 = false; // curve 2 has its own scale at the right, in degrees
    DiagramLayout Layout;
    ReadoutState Readout;
    bool Activated = false;
    bool Corrected = false;
    CurveLegend Legend;
    // Which instrument drew the curves (and for the analyser how): set by
    // the instrument at its set-up; a marker reads its peaks by it.
    CurveOrigin Origin;
    // The screen set, kept while the black-and-white set is shown.
    ColourSet ScreenColours{};
    bool PreviousPrintBW = false;

    QImage DiagramBitmap;
    SpinButton* SpinButton1 = nullptr;
    SpinButton* SpinButton2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QScrollBar* ScrollBarLF = nullptr;
    QScrollBar* ScrollBarHF = nullptr;

signals:
    // The curve colours changed: the analyser's "links" and "rechts" follow.
    void curveColoursChanged(const QColor& line1, const QColor& line2);
    // A left click in the diagram: the main window comes to the front.
    void frontRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void AfterSpin();
    void AfterScroll();
    void ApplyControlColours();
    DiagramPicture PictureIn(const DiagramLayout& layout, int bandHeight, int bandRows) const;
    // Over the title as drawn (nothing when nothing was drawn).
    void PlaceTitleEdit(const std::optional<TitleLine>& line);

    DiagramOptionsLink* OptionsDialog = nullptr;
    DiagramPainter Painter;
    std::vector<DiagramLayer> Layers;
    std::uint64_t LayersRevision = 0;
    // The background the window showed all over at its last paint.
    DiagramPainter::BackgroundKey PaintedBackground;
    bool PaintedBackgroundValid = false;
};
