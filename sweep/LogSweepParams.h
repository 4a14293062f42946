#pragma once
// The log sweep's settings ("Gleitsinus" in "Wobbel-Einstellung"): the
// choice of method, the sweep's length and repeats, the reference, the
// gate, the smoothing and what curve 2 shows. Part of SweepParams, so the
// dialog copies it whole; section "GLEITSINUS" of the settings file
// (LogSweepSection.h). Plain data; GUI thread.
#include <array>
#include <cstdint>

// What curve 2 shows beside the level.
enum class LogSweepCurve2 { Phase, GroupDelay, Thd };

inline constexpr int LogSweepShortestExponent = 14; // 2^14 frames
inline constexpr int LogSweepLongestExponent = 20;  // 2^20 frames
inline constexpr std::array<int, 4> LogSweepRepeatChoices = {1, 2, 4, 8};
// 1/N octave; 0: none.
inline constexpr std::array<int, 7> LogSweepSmoothingChoices = {0, 1, 3, 6, 12, 24, 48};

// The gate's spans the dialog takes, in ms.
inline constexpr double LogSweepGateShortestMs = 0.1;
inline constexpr double LogSweepGateLongestMs = 2000.0;

struct LogSweepParams {
    bool On = false;            // "Verfahren": "Gleitsinus", else "Stufen"
    int LengthExponent = 16;    // the sweep is 2^LengthExponent frames
    int Repeats = 1;            // one of LogSweepRepeatChoices
    bool Reference = true;      // the left input is the reference
    bool GateOn = false;        // the gate cuts the impulse response
    double GateBeforeMs = 1.0;  // span kept before time zero
    double GateAfterMs = 10.0;  // and after it
    int Smoothing = 0;          // one of LogSweepSmoothingChoices
    LogSweepCurve2 Curve2 = LogSweepCurve2::Phase;
    bool operator==(const LogSweepParams&) const = default;
};

// The sweep's length in frames.
inline std::int64_t LogSweepFrames(const LogSweepParams& params)
{
    return std::int64_t{1} << params.LengthExponent;
}

// Whether value is one of choices.
template <std::size_t N>
bool IsLogSweepChoice(const std::array<int, N>& choices, int value)
{
    for (const int choice : choices)
        if (choice == value)
            return true;
    return false;
}

// A gate span as the dialog and the file take it: finite and within
// LogSweepGateShortestMs ... LogSweepGateLongestMs.
inline bool ValidGateSpanMs(double ms)
{
    return ms >= LogSweepGateShortestMs && ms <= LogSweepGateLongestMs;
}
