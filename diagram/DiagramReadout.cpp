/*
 * Turns mouse positions into measuring cursors and readout texts. A press fixes the first cursor,
 * each move sets the second and rebuilds the texts through the layout's axis mapping, and a
 * release clears both. The -1 that a release leaves in the cursors is what keeps later moves from
 * measuring.
 */
#include "diagram/DiagramReadout.h"

#include "diagram/FloatGuard.h"
#include "dsp/MathHelpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

std::int16_t ToPixel(int v)
{
    // Saturates instead of wrapping: 40000 becomes 32767, not a negative column that would read as
    // no cursor.
    return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
}

} // namespace

void ReadoutPointerAt(ReadoutState& state, int x, int y)
{
    state.MouseX = ToPixel(x);
    state.MouseY = ToPixel(y);
}

void ReadoutPress(ReadoutState& state, int x, int y)
{
    ReadoutPointerAt(state, x, y);
    state.Cursor1X = state.MouseX;
    state.Cursor1Y = state.MouseY;
}

void ReadoutRelease(ReadoutState& state)
{
    state.Cursor1X = state.Cursor1Y = state.Cursor2X = state.Cursor2Y = -1;
    state.FreqText.clear();
    state.LevelText.clear();
    state.ReadoutMode = static_cast<int>(ReadoutMode::None);
}

QString LevelDifferenceText(double dB)
{
    const double factor = Checked(Power10(dB / 20.0));
    QString value;
    if (dB < 0.0) {
        const double percent = factor * 100.0;
        value = QString::number(percent, 'f', percent > 1.0 ? 1 : 5) + u'%';
    } else {
        value = QString::number(factor, 'f', 1) + QStringLiteral("fach");
    }
    return QString::number(dB, 'f', 1) + QStringLiteral("dB / ") + value;
}

bool ReadoutMove(ReadoutState& state, int x, int y, const DiagramSettings& settings,
                 const DiagramLayout& layout, const CurveData& curves)
{
    ReadoutPointerAt(state, x, y);
    // Cleared before anything is measured, so an early return leaves no mode from the previous
    // move.
    state.ReadoutMode = static_cast<int>(ReadoutMode::None);
    try {
        double ratio = 1.0;
        double dB = 0.0;
        if (state.Cursor1X > 0 && (settings.MeasureFrequency || settings.MeasureSlope)) {
            state.Cursor2X = ToPixel(x);
            if (layout.PointPitch == 0.0F)
                return false;
            const double f2 = XToFrequency(layout, curves, settings.XLog, state.Cursor2X);
            const double f1 = XToFrequency(layout, curves, settings.XLog, state.Cursor1X);
            // The larger frequency is divided by the smaller, so the ratio does not depend on the
            // direction of the drag.
            ratio = f2 > f1 ? CheckedDiv(f2, f1) : CheckedDiv(f1, f2);
            state.FreqText = QString::number(CheckedRound(f2)) + QStringLiteral("Hz");
            if (!settings.MeasureSlope)
                state.ReadoutMode = static_cast<int>(ReadoutMode::Frequency);
        }
        if (state.Cursor1Y > 0 && (settings.MeasureLevel || settings.MeasureSlope)) {
            state.Cursor2Y = ToPixel(y);
            if (layout.YScale1 == 0.0F)
                return false;
            // Rows count downwards, so dragging up is positive: from row 200 to 140 at 10 pixels
            // per dB gives 6 dB.
            dB = CheckedDiv(static_cast<double>(state.Cursor1Y) - y, layout.YScale1);
            if (dB == 0.0)
                return false;
            state.LevelText = LevelDifferenceText(dB);
            if (!settings.MeasureSlope)
                state.ReadoutMode = static_cast<int>(ReadoutMode::Level);
        }
        if (state.Cursor1Y > 0 && state.Cursor1X > 0 && settings.MeasureSlope) {
            // From 1000 to 4000 Hz the ratio 4 is two octaves, so 12 dB between the cursors reads
            // 6.0dB/Okt. The sign is dropped.
            const double octaves = CheckedDiv(CheckedLn(ratio), std::numbers::ln2);
            const double slope = std::fabs(CheckedDiv(dB, octaves));
            state.FreqText = QString::number(slope, 'f', 1) + QStringLiteral("dB/Okt");
            state.ReadoutMode = static_cast<int>(ReadoutMode::Slope);
        }
    } catch (const FloatFault&) {
        state.FreqText = QStringLiteral("FP error");
        state.LevelText = QStringLiteral("FP error");
    }
    return true;
}
