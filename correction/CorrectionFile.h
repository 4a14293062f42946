#pragma once
// Correction files: text of points "frequency_hz level_db [phase_deg]",
// separated by spaces, tabs, commas or semicolons; lines beginning with
// '*', '#', ';' or '"' are comments, and a first line in the microphone
// makers' style ("Sens Factor =-1.23dB, SERNO: 7001234") gives the
// sensitivity and serial number. The frd files of kalvox-cli sweep read as
// they are. Any thread.
#include "correction/CorrectionCurve.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

enum class CorrectionProblem {
    CannotRead,       // the file cannot be opened or read, or is no plain file
    TooLarge,         // more than MaxCorrectionFileBytes
    NotANumber,       // a value that is not a decimal number
    NotFinite,        // NaN or infinity
    MissingColumn,    // fewer than two values on a line
    ExtraColumn,      // more than three values on a line
    ColumnsChange,    // a line with phase among lines without, or the reverse
    FrequencyNotPositive,
    FrequencyTooHigh, // above MaxCorrectionFrequencyHz
    LevelOutOfRange,  // beyond ±MaxCorrectionLevelDb
    PhaseOutOfRange,  // beyond ±MaxCorrectionPhaseDeg
    FrequencyNotRising, // equal to or below the line before
    TooFewPoints,     // fewer than two points in the whole file
};

struct CorrectionError {
    int line = 0; // 1-based; for TooFewPoints the last line, for CannotRead and TooLarge 0
    CorrectionProblem problem = CorrectionProblem::CannotRead;
};

using CorrectionReadResult = std::variant<CorrectionCurve, CorrectionError>;

// Far above any calibration file (100,000 points are about 2 MB); a device
// or a wrong file chosen by mistake is refused before it is read.
inline constexpr std::uintmax_t MaxCorrectionFileBytes = 64u << 20;

// What no correction can mean: refused with the line, as a typing error.
inline constexpr double MaxCorrectionFrequencyHz = 1e6;
inline constexpr double MaxCorrectionLevelDb = 300.0;
inline constexpr double MaxCorrectionPhaseDeg = 3600.0;

// The error belongs to one line (not to the whole file).
bool CorrectionErrorHasLine(const CorrectionError& error);

// The problem as the program's windows say it (German) and as kalvox-cli
// says it (English).
std::string CorrectionProblemText(CorrectionProblem problem);
std::string CorrectionProblemTextEnglish(CorrectionProblem problem);

// A decimal number as the reader takes one, with an optional '+' in front
// and nothing else on the token.
std::optional<double> CorrectionNumber(std::string_view token);

// The whole text of a file; LF and CR LF lines, a UTF-8 byte order mark
// ignored. Nothing half-read: either a valid curve or the first error.
CorrectionReadResult ParseCorrectionText(std::string_view text);
CorrectionReadResult ReadCorrectionFile(const std::string& path);

// The curve's points checked by the reading rules: the first problem, with
// the point's number (1-based) as its line; none for a curve a file can hold.
std::optional<CorrectionError> CheckCorrectionCurve(const CorrectionCurve& curve);

// The file's text: the curve's comment lines, then comments (each made a
// '*' line as CorrectionCommentLine makes it), then one "frequency level phase" line per point, every number
// in the shortest form that reads back as the same value. A blank first
// line when the first comment would read as a maker's header there without
// having been one.
std::string CorrectionFileText(const CorrectionCurve& curve, const std::vector<std::string>& comments = {});

// The lines of that text one by one, for a file written as it is
// measured: an added comment as one '*' line (its control characters but
// tabs blanks), and a point.
std::string CorrectionCommentLine(std::string_view text);
std::string CorrectionPointLine(const CorrectionPoint& point, bool hasPhase);

// Writes CorrectionFileText through a temporary file that replaces path
// only when all of it is written. False when it cannot be written or the
// curve fails CheckCorrectionCurve; path is then as it was.
bool WriteCorrectionFile(const std::string& path, const CorrectionCurve& curve,
                         const std::vector<std::string>& comments = {});

// A line of a curve file without the blanks, tabs and carriage returns
// around it.
std::string_view CurveLineTrimmed(std::string_view line);

// Writes text through the temporary file path + ".tmp" that replaces path
// only when all of it is written; false, and path as it was, otherwise.
// Curve files of every kind are written this way.
bool WriteCurveFileText(const std::string& path, const std::string& text);
