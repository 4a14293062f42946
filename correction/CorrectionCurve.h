#pragma once
// A correction curve: level (and optionally phase) over frequency, as a
// correction file holds it, and its value between and beyond the points.
// Plain data and pure functions; any thread.
#include <optional>
#include <string>
#include <vector>

struct CorrectionPoint {
    double frequencyHz = 0.0; // > 0, strictly rising along a curve
    double levelDb = 0.0;
    double phaseDeg = 0.0;    // 0 when the file has no phases
};

struct CorrectionCurve {
    std::vector<CorrectionPoint> points;
    bool hasPhase = false;
    // The maker's "Sens Factor =...dB" of the first line: shown, never applied.
    std::optional<double> sensitivityDb;
    std::string serialNumber;
    // The file's comment lines, as written (with their mark), so a save
    // keeps them.
    std::vector<std::string> comments;
    // The first comment stood below the file's first line, so it is no
    // maker's header: a save keeps it off the first line.
    bool commentsBelowFirstLine = false;
};

// Linear in dB over log10(frequency) between neighbouring points; below
// the first and above the last point the end point's value holds (also for
// a frequency of 0 or less). 0 for a curve without points.
double CorrectionLevelAt(const CorrectionCurve& curve, double frequencyHz);
// The same for the phase in degrees; 0 when the curve has no phases.
double CorrectionPhaseAt(const CorrectionCurve& curve, double frequencyHz);
