#pragma once
// The window "Impulsantwort": a log sweep's linear impulse response against
// time in ms, as its linear amplitude (curve 1's colour, scale at the left)
// and as its envelope in dB (curve 2's colour, scale at the right), with
// the gate's two edges. An edge dragged with the left mouse button moves
// the gate and reports every step, so the owner can redraw the response
// while the mouse moves. Created once, hidden until a measurement shows it;
// drawn into a bitmap that paintEvent copies. GUI thread.
#include "diagram/DiagramModel.h"
#include "dsp/logsweep/SweepDeconvolution.h"
#include "sweep/ImpulsePlot.h"

#include <QImage>
#include <QWidget>
#include <vector>

class TImpulsantwort final : public QWidget {
    Q_OBJECT
public:
    static constexpr int HelpContext = 20;
    static constexpr int InitialWidth = 520;
    static constexpr int InitialHeight = 300;
    static constexpr double FloorDb = -100.0;

    // colours: the diagram's record (its curve, plot, grid and text
    // colours), read at every drawing; it outlives the window.
    explicit TImpulsantwort(const DiagramSettings& colours, QWidget* parent = nullptr);

    // The measurement's linear response from a little before time zero to
    // well after it (at least the gate's spans, at most the linear
    // response's lags), and the gate; repaints.
    void SetResponse(const LogSweepMeasurement& measurement, double rateHz, bool gateOn, double beforeMs,
                     double afterMs);
    // The gate alone (the dialog changed it); repaints.
    void SetGate(bool gateOn, double beforeMs, double afterMs);
    // No response: an empty plot.
    void ClearResponse();

    // The picture as drawn now (for tests and the export of the window).
    const QImage& Picture();

    const ImpulsePlotLayout& Layout() const { return layout; }
    const std::vector<double>& TimesMs() const { return timesMs; }
    const std::vector<double>& Amplitudes() const { return amplitudes; }
    const std::vector<double>& EnvelopeDb() const { return envelopeDb; }
    double GateBeforeMs() const { return beforeMs; }
    double GateAfterMs() const { return afterMs; }

    // The mouse, as its events hand it on (window pixels).
    void GateMouseDown(int x);
    void GateMouseMove(int x);
    void GateMouseUp();

signals:
    // An edge moved (the gate is then on): every step of a drag.
    void GateDragged(double beforeMs, double afterMs);
    // The drag ended where it was last reported.
    void GateDropped(double beforeMs, double afterMs);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void LayOut();
    void Draw();
    void DrawCurves(class QPainter& p);

    const DiagramSettings& colours;
    ImpulsePlotLayout layout;
    std::vector<double> timesMs;
    std::vector<double> amplitudes;
    std::vector<double> envelopeDb;
    double largest = 1.0;
    bool gateOn = false;
    double beforeMs = 1.0;
    double afterMs = 10.0;
    GateEdge dragging = GateEdge::None;
    QImage bitmap;
    bool drawn = false;
};
