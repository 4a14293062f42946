#pragma once
// The settings file "kalvox1.cfg": the sections the main window owns (MAIN,
// EICH, VOLUME, FFT, DIAGRAMM, WOB, GLEITSINUS, OSZI, KORR), read once at start and written at
// close; kalvox-cli reads them too. Every key has a text used when it is missing and a value used when
// its text does not parse; nothing is ever reported. GUI thread.
//
// Values outside what the windows offer are kept as read (and written back
// unchanged), except SAMPLES; each is brought into its table where it is
// used, never at reading:
//   WIN   the analyser page replaces a type outside 0 ... 8 by 2 when it is
//         shown (the window builder also ignores such a type);
//   FREQ  the analyser page replaces a rate that is not one of its six by
//         44100 when it is shown;
//   DIV1, DIV2, TB  the oscilloscope page clamps each into its table
//         (1 ... 14, 1 ... 16) before it looks a value up.
#include "analyser/AnalyserSettings.h"
#include "correction/Corrections.h"
#include "platform/ProgramFiles.h"
#include "scope/ScopeSettings.h"
#include "settings/WindowGeometry.h"
#include "sweep/SweepParams.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Everything the main window keeps for the whole run and the file stores
// (the mixer's input and output level live in the sound layer).
struct ProgramSettings {
    AnalyserSettings Analyser;
    SweepParams Sweep;
    ScopeSettings Scope;
    float VoltCalibration = 268.0f;   // rms mV of a sine just at digital full scale
    float OutputCalibration = 123.0f; // set by the calibration dialog only
    double DigitalLevel = -10.0;      // the sweep's output level in dB
    WindowGeometry Geometry;
    // The correction files; KORR stores their names and switches.
    Corrections Correction;
};

// Longest text value taken from the file, in characters.
inline constexpr int MaxSettingsTextLength = 199;

// A signed decimal 32-bit integer making up the whole text ("+12", "-3"),
// else nothing (empty, letters, blanks inside, out of range).
std::optional<std::int32_t> ParseSettingsInteger(std::string_view text);
// A decimal real with optional sign, point and exponent making up the whole
// text ("-1", "8.722", ".5", "1e3"), else nothing (a comma, "inf", hex, ...).
std::optional<double> ParseSettingsReal(std::string_view text);
// Fixed-point with the given decimals, halves rounded away from zero, no
// blanks, no point for 0 decimals: (-45.6, 0) -> "-46", (8.722, 4) -> "8.7220".
std::string FormatSettingsReal(double value, int decimals);
// A single as FormatSettingsReal writes it where that text reads back as the
// same single, else in the fewest significant digits that do (0.04 -> "0.04",
// not "0.0"; 1e-5 -> "1e-05"): a value the user set is never lost.
std::string FormatSettingsSingle(float value, int decimals);

// Reads every key in the file's order into settings and applies what takes
// effect at once: the device slots (SelectInDevice, SelectOutDevice), the
// input and output level percentages, and a numeric input source
// (SelectInput).
void LoadSettingsFile(const std::string& file, ProgramSettings& settings);

// Writes every key but DIAYSTEP; device slots and input source come from the
// sound layer, the geometry from settings.Geometry.
void SaveSettingsFile(const std::string& file, const ProgramSettings& settings);
