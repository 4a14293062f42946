#pragma once
// What the diagram shows of a log sweep's response: the level as curve 1
// and the chosen curve 2 (phase, group delay or THD) at points every
// 1/DiagramPointsPerOctave octave from `from` to `to`, with the second
// axis's range and unit. Plain functions of the response; GUI thread.
#include "dsp/logsweep/SweepResponse.h"
#include "sweep/LogSweepParams.h"

#include <vector>

// 96 a octave: about a thousand points over 20 Hz ... 20 kHz.
inline constexpr int DiagramPointsPerOctave = 96;

struct LogSweepCurvePoints {
    std::vector<float> frequencyHz;
    std::vector<float> level;  // dB
    std::vector<float> curve2; // degrees, ms or dB; a THD that fits nowhere at curve2Min
    float curve2Min = 0.0F;    // the second axis
    float curve2Max = 0.0F;
};

// phaseMinDeg/phaseMaxDeg: the phase axis (the dialog's); THD takes
// ThdAxisMinDb ... ThdAxisMaxDb; the group delay's axis is fitted to the
// 5th ... 95th percentile of its values between twice `from` and 0.9 `to`
// (where a response is steady), in whole steps of 1, 2 or 5 times a power
// of ten.
LogSweepCurvePoints LogSweepCurves(const LogSweepResponse& response, double fromHz, double toHz,
                                   LogSweepCurve2 curve2, float phaseMinDeg, float phaseMaxDeg);

// An axis [min, max] over lowest ... highest in about five divisions of a
// 1-2-5 step, never empty.
void FitDelayAxis(double lowest, double highest, float& axisMin, float& axisMax);
