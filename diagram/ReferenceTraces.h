#pragma once
// Reference traces ("Kurven merken"): curves kept to compare the next ones
// with, each with the scale its values count on, its frequencies and the
// instrument that drew it. Up to four; a fifth replaces the oldest and
// takes its look. Plain records and functions. GUI thread.
#include "diagram/ReferenceTrace.h"
#include "diagram/DiagramLayout.h"
#include "diagram/DiagramModel.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the diagram shows now as a trace: each curve shown (show1, show2)
// with its points up to PointCount, gap points (frequency 0) left out.
// Curve 2 counts on its own scale when axis2 (a phase in degrees, dB or a
// delay in ms), else on curve 1's. Empty curves when nothing is shown or stored.
ReferenceTrace TraceFromDiagram(const CurveData& curves, bool show1, bool show2, bool axis2, Curve2Unit unit,
                                const CurveOrigin& origin, const std::string& name);

// The reference's scale is shown: level with curve 1's scale (axis1),
// phase, second dB and delay with curve 2's own scale in that unit.
bool ReferenceAxisShown(ReferenceAxis axis, bool axis1, bool axis2, Curve2Unit unit);

class ReferenceStore {
public:
    static constexpr int Capacity = 4;

    // Keeps trace in a free slot, or in the oldest one's; returns the slot.
    // A trace without curves or frequencies is not kept (-1).
    int Keep(ReferenceTrace trace);
    // Drops every reference.
    void Forget();
    // The slot's trace, or nullptr; slot outside 0 ... 3 gives nullptr.
    const ReferenceTrace* At(int slot) const;
    int Count() const;
    // The slots from the oldest kept to the newest.
    std::vector<int> SlotsOldestFirst() const;
    // Changes with every keep and forget: a picture drawn for one
    // generation shows the references of that generation.
    std::uint64_t Generation() const { return generation; }

private:
    std::array<std::optional<ReferenceTrace>, Capacity> kept;
    std::array<std::uint64_t, Capacity> keptAt{};
    std::uint64_t keeps = 0;
    std::uint64_t generation = 0;
};

// The value of a reference curve at frequencyHz: linear over the
// logarithm of the frequency between its points, its end point's value
// beyond them; 0 without points.
float ReferenceValueAt(const std::vector<float>& frequencies, const std::vector<float>& values, float frequencyHz);

// How slot's references look: colour (0x00BBGGRR) and dash pattern, each
// slot different on screen and on a black-and-white print.
enum class ReferenceDash { Dash, Dot, DashDot, DashDotDot };
struct ReferenceLook {
    std::uint32_t colour = 0;
    std::uint32_t printColour = 0; // with the black-and-white set
    ReferenceDash dash = ReferenceDash::Dash;
};
ReferenceLook ReferenceLookOf(int slot);

// A reference curve's polyline on the layout: x from its frequencies
// (linear axis not held to the plot: the painter clips), y clipped to the
// plot with the curves' 3-pixel overshoot. Fills points (cleared first);
// false on an arithmetic fault, with the points before it kept.
bool ReferencePolyline(const DiagramLayout& layout, const CurveData& ranges, bool xLog,
                       const std::vector<float>& frequencies, const std::vector<float>& values, float yMin,
                       float yScale, std::vector<PixelPoint>& points);
