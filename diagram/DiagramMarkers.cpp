/*
 * Finds tops in a curve, reads markers from them and formats the markers and their difference as
 * label text. PeakIndexIn picks a point within a frequency range, ReadMarker turns its index into
 * a marker, and FollowMarker chains the two to renew an existing marker on changed data.
 * DifferenceOf compares the two markers of a set, and DifferenceLabelLines writes out its result.
 * No state is kept between calls.
 */
#include "diagram/DiagramMarkers.h"

#include "dsp/PeakInterpolation.h"

#include <algorithm>
#include <cmath>

namespace {

// Binary search, so the frequencies must be in ascending order. Returns count when every point
// lies below the given frequency.
int FirstAtOrAbove(const MarkerCurve& curve, double frequencyHz)
{
    return static_cast<int>(std::lower_bound(curve.frequencies, curve.frequencies + curve.count, frequencyHz,
                                             [](float f, double v) { return f < v; }) -
                            curve.frequencies);
}

// Needs at least one point. With points at 100 and 110 Hz, 104 gives the lower one; at 105, an
// exact tie, the upper one wins.
int Nearest(const MarkerCurve& curve, double frequencyHz)
{
    const int above = std::min(FirstAtOrAbove(curve, frequencyHz), curve.count - 1);
    if (above > 0 && std::abs(curve.frequencies[above - 1] - frequencyHz) < std::abs(curve.frequencies[above] - frequencyHz))
        return above - 1;
    return above;
}

// How far beyond the range a top is looked for.
constexpr int TopSteps = 2;

QString Fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString ValueText(double value, MarkerUnit unit)
{
    switch (unit) {
    case MarkerUnit::Decibels: return Fixed(value, 2) + QStringLiteral(" dB");
    case MarkerUnit::Degrees: return Fixed(value, 1) + QStringLiteral("\u00B0");
    case MarkerUnit::Milliseconds: return Fixed(value, 3) + QStringLiteral(" ms");
    }
    return Fixed(value, 2);
}

} // namespace

// The range may be given in either order, and both ends belong to it. Returns -1 only for a curve
// without data; otherwise some point is found, even when none lies in the range.
int PeakIndexIn(const MarkerCurve& curve, double lowHz, double highHz)
{
    if (curve.frequencies == nullptr || curve.values == nullptr || curve.count <= 0)
        return -1;
    if (highHz < lowHz)
        std::swap(lowHz, highHz);
    // Written as "no neighbour is higher", so curve ends, plateaus and points beside a NaN count
    // as tops.
    const auto isTop = [&](int i) {
        return (i == 0 || !(curve.values[i - 1] > curve.values[i])) &&
               (i + 1 == curve.count || !(curve.values[i + 1] > curve.values[i]));
    };
    const int from = FirstAtOrAbove(curve, lowHz);
    // The next double above highHz makes the search pass a point lying exactly on highHz, so that
    // point is included.
    const int to = FirstAtOrAbove(curve, std::nextafter(highHz, HUGE_VAL)); // one past
    int peak = -1;
    for (int i = from; i < to; ++i)
        if (std::isfinite(curve.values[i]) && (peak < 0 || curve.values[i] > curve.values[peak]))
            peak = i;
    if (peak >= 0 && isTop(peak))
        return peak;
    // No top in the range (a slope, or bins wider than it): a top at most
    // TopSteps points uphill from its highest or middle point, else the
    // middle's point itself, so a marker on a slope stays where it is.
    const int middle = Nearest(curve, 0.5 * (lowHz + highHz));
    int top = peak >= 0 ? peak : middle;
    // Goes right if that side is higher; otherwise the left neighbour must be, since the point is
    // no top, so the index stays in bounds. If points 11 and 12 rise from 10 and 13 is lower, 12
    // is found; if 13 is higher still, the middle is used.
    for (int step = 0; step < TopSteps && !isTop(top); ++step)
        top += top + 1 < curve.count && curve.values[top + 1] > curve.values[top] ? 1 : -1;
    return isTop(top) ? top : middle;
}

// An index outside the curve, such as the -1 of PeakIndexIn, gives an unset marker. Other units
// than decibels, and curves without spectrum bins, keep the plain point.
DiagramMarker ReadMarker(const MarkerCurve& curve, int curveId, int peak)
{
    DiagramMarker marker;
    if (peak < 0 || peak >= curve.count)
        return marker;
    marker.set = true;
    marker.curve = curveId;
    marker.unit = curve.unit;
    marker.frequencyHz = curve.frequencies[peak];
    marker.value = curve.values[peak];
    if (curve.unit != MarkerUnit::Decibels || !HasSpectrumBins(curve.origin))
        return marker;
    const SpectrumPeak read = InterpolateSpectrumPeak(curve.origin.windowType, curve.origin.fftPoints,
                                                      curve.origin.levelUnitsPerNeper, curve.values, curve.count, peak);
    // The bins are evenly spaced: the offset in bins is one in their spacing.
    const int other = read.offsetBins >= 0.0 ? std::min(peak + 1, curve.count - 1) : std::max(peak - 1, 0);
    const double spacing = std::abs(static_cast<double>(curve.frequencies[other]) - curve.frequencies[peak]);
    marker.frequencyHz = curve.frequencies[peak] + read.offsetBins * spacing;
    marker.value = read.level;
    return marker;
}

// Fills the first slot, then the second, and after that replaces the marker nearer to the click; a
// tie goes to the first. The pixel positions are read only once both markers are set.
int MarkerSlotFor(const MarkerSet& set, const std::array<PixelPoint, 2>& markerPixels, PixelPoint click)
{
    if (!set.markers[0].set)
        return 0;
    if (!set.markers[1].set)
        return 1;
    const auto distance = [&](const PixelPoint& p) {
        const double dx = p.x - click.x;
        const double dy = p.y - click.y;
        return dx * dx + dy * dy;
    };
    return distance(markerPixels[1]) < distance(markerPixels[0]) ? 1 : 0;
}

// The caller passes the curve the marker belongs to; its id is carried over unchecked. Without
// data the old reading stays.
void FollowMarker(DiagramMarker& marker, const MarkerCurve& curve, double lowHz, double highHz)
{
    if (!marker.set)
        return;
    const int peak = PeakIndexIn(curve, lowHz, highHz);
    if (peak < 0)
        return;
    const int id = marker.curve;
    marker = ReadMarker(curve, id, peak);
}

MarkerDifference DifferenceOf(const MarkerSet& set)
{
    MarkerDifference d;
    const DiagramMarker& m1 = set.markers[0];
    const DiagramMarker& m2 = set.markers[1];
    if (!m1.set || !m2.set)
        return d;
    d.shown = true;
    d.sameScale = m1.unit == m2.unit;
    d.valueDiff = m2.value - m1.value;
    // Ratio and octaves keep their defaults unless both frequencies are positive. From 1000 to
    // 2000 Hz they are 2 and 1.
    if (m1.frequencyHz > 0.0 && m2.frequencyHz > 0.0) {
        d.ratio = m2.frequencyHz / m1.frequencyHz;
        d.octaves = std::log2(d.ratio);
    }
    return d;
}

QString MarkerFrequencyText(double frequencyHz)
{
    return Fixed(frequencyHz, frequencyHz < 1000.0 ? 2 : 1) + QStringLiteral(" Hz");
}

QStringList MarkerLabelLines(const DiagramMarker& marker, int number)
{
    return {QStringLiteral("M") + QString::number(number) + QLatin1Char(' ') + MarkerFrequencyText(marker.frequencyHz),
            ValueText(marker.value, marker.unit)};
}

// The value line is left out when the markers differ in unit, as the subtraction then means
// nothing. An octave apart, the second line reads "f2/f1 2.000 = 1.00 Okt".
QStringList DifferenceLabelLines(const MarkerDifference& difference, MarkerUnit unit)
{
    QStringList lines;
    if (!difference.shown)
        return lines;
    if (difference.sameScale)
        lines << QStringLiteral("M2-M1 ") + ValueText(difference.valueDiff, unit);
    lines << QStringLiteral("f2/f1 ") + Fixed(difference.ratio, 3) + QStringLiteral(" = ") +
                 Fixed(difference.octaves, 2) + QStringLiteral(" Okt");
    return lines;
}
