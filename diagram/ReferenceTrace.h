#pragma once
// One reference trace: its curves with the scale each counts on, their
// frequencies, and the instrument that drew them. Plain records, standard
// library only; any thread.
#include "diagram/CurveOrigin.h"

#include <string>
#include <vector>

// The scale a reference curve's values count on: drawn only where that
// scale is the one shown (a level reference never on a phase scale).
enum class ReferenceAxis {
    Level,    // dB on curve 1's scale (also curve 2 drawn on it)
    Phase,    // degrees on curve 2's own scale
    SecondDb, // dB on curve 2's own scale (a sweep's THD)
    Delay,    // milliseconds on curve 2's own scale (a log sweep's group delay)
};

struct ReferenceCurve {
    ReferenceAxis axis = ReferenceAxis::Level;
    std::vector<float> values; // one per frequency of the trace
    bool operator==(const ReferenceCurve&) const = default;
};

struct ReferenceTrace {
    std::vector<float> frequencies; // Hz, > 0, in the order drawn
    std::vector<ReferenceCurve> curves; // one or two
    CurveOrigin origin;
    std::string name; // the title it was kept under, or its file's name
    bool operator==(const ReferenceTrace&) const = default;
};
