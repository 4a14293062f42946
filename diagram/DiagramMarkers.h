#pragma once
// The diagram's two markers ("Marker"): a double click puts marker 1 on the
// peak of a curve near it, the next marker 2, a third moves the nearer one;
// on every block each marker reads the peak near its frequency again, so it
// follows a tone that drifts. On the analyser's bins the peak is read
// between them (see dsp/PeakInterpolation.h), elsewhere it is the point.
// Plain records and functions. GUI thread.
#include "diagram/CurveOrigin.h"
#include "diagram/DiagramLayout.h"

#include <QString>
#include <QStringList>

#include <array>

// What a marker's value counts in: a level in dB (read between the
// analyser's bins), a phase in degrees, a delay in milliseconds.
enum class MarkerUnit { Decibels, Degrees, Milliseconds };

// A curve a marker can sit on: count values over count frequencies, which
// do not fall; drawn by origin; its values in unit.
struct MarkerCurve {
    const float* frequencies = nullptr;
    const float* values = nullptr;
    int count = 0;
    CurveOrigin origin;
    MarkerUnit unit = MarkerUnit::Decibels;
};

struct DiagramMarker {
    bool set = false;
    int curve = 0; // which curve it sits on, as the diagram counts them
    double frequencyHz = 0.0;
    double value = 0.0;
    MarkerUnit unit = MarkerUnit::Decibels;
    bool operator==(const DiagramMarker&) const = default;
};

struct MarkerSet {
    std::array<DiagramMarker, 2> markers; // marker 1, marker 2
    bool Any() const { return markers[0].set || markers[1].set; }
    void Clear() { markers = {}; }
};

// The index of the peak of curve between lowHz and highHz: the highest
// point there where neither neighbour is higher; else a top at most two
// points uphill from it (or, where no point lies there, from the one
// nearest to the middle); else the point nearest to the middle, so a
// marker on a slope does not creep up it block by block. -1 for an empty
// curve.
int PeakIndexIn(const MarkerCurve& curve, double lowHz, double highHz);

// The marker on point peak of curve (curveId its number): between the bins
// where the curve is a level over the analyser's bins, else the point.
DiagramMarker ReadMarker(const MarkerCurve& curve, int curveId, int peak);

// Where a new marker goes: marker 1 while it is not set, then marker 2,
// then the one whose point (pixels, given by the diagram) is nearer to
// click.
int MarkerSlotFor(const MarkerSet& set, const std::array<PixelPoint, 2>& markerPixels, PixelPoint click);

// The marker reads the peak near its frequency again, between lowHz and
// highHz (the diagram's few pixels around it); unchanged on an empty curve.
void FollowMarker(DiagramMarker& marker, const MarkerCurve& curve, double lowHz, double highHz);

// Marker 2 against marker 1: the frequency ratio and octaves, and the
// difference of the values where both count on the same scale.
struct MarkerDifference {
    bool shown = false;      // both markers set
    bool sameScale = false;  // valueDiff means something
    double valueDiff = 0.0;  // marker 2 - marker 1 (dB or degrees)
    double ratio = 0.0;      // f2 / f1
    double octaves = 0.0;    // log2 of the ratio
};
MarkerDifference DifferenceOf(const MarkerSet& set);

// The texts: "M1 1000.00 Hz" over "-20.01 dB" (or "12.3°", "0.250 ms"); the difference
// "M2-M1 -6.02 dB" over "f2/f1 2.000 = 1.00 Okt". Fixed-point with a dot.
QStringList MarkerLabelLines(const DiagramMarker& marker, int number);
QStringList DifferenceLabelLines(const MarkerDifference& difference, MarkerUnit unit);
QString MarkerFrequencyText(double frequencyHz);
