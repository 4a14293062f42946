#pragma once
// What the diagram window's spin buttons and scroll bars do to its ranges:
// plain functions of the model, without a window. followedBy2: curve 2
// shares curve 1's scale (curve 1's axis on, curve 2's off), so its limit
// follows. GUI thread.
#include "diagram/DiagramModel.h"

// SpinButton1 up: the top of curve 1 one YStep higher.
void RaiseLevelTop(CurveData& curves, bool followedBy2);
// SpinButton1 down: one YStep lower while it stays above the bottom.
void LowerLevelTop(CurveData& curves, bool followedBy2);
// SpinButton2 up: the bottom one YStep higher while it stays below the top.
void RaiseLevelBottom(CurveData& curves, bool followedBy2);
// SpinButton2 down: the bottom one YStep lower.
void LowerLevelBottom(CurveData& curves, bool followedBy2);

// The low end by 10 Hz (direction -1: left arrow, +1: right arrow, 0: only
// tidied): at least 1, above 1 rounded down to tens, kept at most FreqMax
// (else 10 below it).
void ScrollLowFrequency(CurveData& curves, int direction);
// The high end by 100 Hz: at most 24000, kept at least FreqMin (else 100
// above it).
void ScrollHighFrequency(CurveData& curves, int direction);
