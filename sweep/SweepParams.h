#pragma once
// The sweep's settings and run state. The main window owns one record for
// the whole run, the settings file fills it (section "WOB"), the settings
// dialog copies it whole, and the sweep run works on it by reference.
// Plain data; GUI thread.
#include "sweep/LogSweepParams.h"

#include <QString>
#include <cstdint>

struct SweepParams {
    bool OutputFirst = true;      // start the tone before the capture at each step
    bool SweepPageActive = false; // the diagram is set up for the sweep
    bool LeftReference = true;    // "Mono, links Ref." (left input is the reference)
    bool StepBusy = false;        // a step's tone and capture are under way
    bool Running = false;         // a sweep is running
    bool Linear = false;          // linear steps, else logarithmic
    bool PhaseOn = false;         // phase measurement on
    bool ThdOn = false;           // "Klirrfaktor": THD and THD+N of the measured channel per step
    std::int32_t BlockFrames = 8000; // capture length of one step in frames
    std::int32_t ToneArrivalFrames = -1; // where the first step's tone reached the input, -1: not seen
    std::int32_t Steps = 50;         // frequency intervals; Steps + 1 points
    std::int32_t StepIndex = 0;      // step to measure next
    std::int32_t Frequency = 0;      // frequency of the current step in Hz
    std::int32_t FromFreq = 20;      // start frequency in Hz
    std::int32_t ToFreq = 20000;     // end frequency in Hz
    std::int16_t SavedInput = 0;     // input source before the sweep page was shown
    QString Comment = QStringLiteral("Kommentar:"); // diagram title, <= 255 chars
    float PhaseMin = -90.0f; // phase axis in degrees
    float PhaseMax = 90.0f;
    float LevelMax = 5.0f;   // level axis in dB
    float LevelMin = -45.0f;
    LogSweepParams Log; // the log sweep ("Gleitsinus"), section "GLEITSINUS"
};

// The second axis while it shows THD and THD+N, in dB.
inline constexpr float ThdAxisMinDb = -120.0f;
inline constexpr float ThdAxisMaxDb = 0.0f;

// THD takes curve 2 (and THD+N the dotted one beside it) in the reference
// mode without phase: phase, and the stereo mode's left level, keep curve 2.
inline bool ThdCurvesShown(const SweepParams& params)
{
    return params.ThdOn && params.LeftReference && !params.PhaseOn;
}
