#pragma once
// The picture of the window "Impulsantwort" as plain geometry: the plot's
// place in the window, time in ms to a column and back, the ticks of the
// time axis and of the two value scales (linear amplitude at the left, the
// envelope in dB at the right), and which gate edge lies under the mouse.
// Pixels of the window's bitmap. GUI thread.
#include <QRect>
#include <QString>
#include <vector>

struct ImpulsePlotLayout {
    QRect plot;             // the curves' area
    double firstMs = -5.0;  // time at the plot's left edge
    double lastMs = 50.0;   // and at its right edge
    double amplitude = 1.0; // the linear scale runs from -amplitude to +amplitude
    double floorDb = -100.0; // the dB scale runs from floorDb to 0
};

// labelWidth, labelHeight: of the widest label ("-0.000", "-100") and a
// text row at the window's font.
ImpulsePlotLayout LayOutImpulsePlot(int width, int height, int labelWidth, int labelHeight, double firstMs,
                                    double lastMs, double amplitude, double floorDb);

double TimeToX(const ImpulsePlotLayout& layout, double ms);
double XToTime(const ImpulsePlotLayout& layout, double x);
double AmplitudeToY(const ImpulsePlotLayout& layout, double value);
double DbToY(const ImpulsePlotLayout& layout, double db);

struct PlotTick {
    double value = 0;
    QString label;
};
// Ticks at whole multiples of a 1-2-5 step, about `divisions` of them over
// first ... last, labelled with the decimals the step needs.
std::vector<PlotTick> LinearTicks(double first, double last, int divisions);

enum class GateEdge { None, Before, After };
// The edge whose line lies within tolerance pixels of column x (the nearer
// when both do); the before edge is at -beforeMs, the after edge at +afterMs.
GateEdge GateEdgeAt(const ImpulsePlotLayout& layout, double x, double beforeMs, double afterMs,
                    double tolerance = 4.0);
