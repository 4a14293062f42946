#include "sweep/SweepSteps.h"

#include "diagram/DiagramModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Nearest integer, halves to even (the default rounding mode), held to the
// 32-bit range so an absurd settings-file value cannot overflow the cast.
std::int32_t RoundToInt32(double value)
{
    const double rounded = std::nearbyint(value);
    // The negated comparison is also true for NaN, which a negative frequency ratio produces in
    // the logarithm, so NaN ends at the minimum and does not reach the cast.
    if (!(rounded > std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (rounded >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(rounded);
}

} // namespace

std::int32_t StepFrequency(std::int32_t fromHz, std::int32_t toHz, std::int32_t steps,
                           std::int32_t index)
{
    if (steps == 0 || fromHz == 0)
        return 333;
    // Equal steps in the logarithm: 10 to 20000 Hz in 50 steps gives 447 Hz at index 25, the
    // geometric middle.
    const long double from = fromHz;
    const long double ratio = static_cast<long double>(toHz) / from;
    return RoundToInt32(static_cast<double>(
        std::exp(std::log(from) + index * (std::log(ratio) / steps))));
}

std::int32_t LinearStepFrequency(std::int32_t fromHz, std::int32_t toHz, std::int32_t steps,
                                 std::int32_t index)
{
    if (steps == 0)
        return fromHz;
    const long double span = static_cast<long double>(toHz) - fromHz;
    return RoundToInt32(static_cast<double>(fromHz + span / steps * index));
}

std::int32_t SweepStepFrequency(bool linear, std::int32_t fromHz, std::int32_t toHz,
                                std::int32_t steps, std::int32_t index)
{
    return linear ? LinearStepFrequency(fromHz, toHz, steps, index)
                  : StepFrequency(fromHz, toHz, steps, index);
}

StepTiming SweepStepTiming(std::uint32_t outRateHz, std::uint16_t inBits, std::uint16_t outBits)
{
    StepTiming timing;
    if (outRateHz == 0)
        return timing;
    const std::int64_t bytes = std::max(inBits, outBits) / 8;
    const double rate = outRateHz;
    // Widths under 8 bits give 0 bytes; infinity then leaves the limit to byPairs instead of
    // dividing by zero.
    const double byWidth =
        bytes > 0 ? std::trunc(65520000.0 / static_cast<double>(2 * bytes * outRateHz))
                  : std::numeric_limits<double>::infinity();
    const double byPairs = std::trunc(65520000.0 / (8.0 * rate));
    timing.durationMs = static_cast<std::int32_t>(std::min(byWidth, byPairs));
    timing.blockFrames =
        static_cast<std::int32_t>(static_cast<std::int64_t>(outRateHz) * timing.durationMs / 1000);
    return timing;
}

std::int32_t SweepUserTag(std::int32_t index, std::int32_t frequencyHz)
{
    // Unsigned arithmetic keeps the shift defined for an index above 32767; a frequency above
    // 65535 would carry into the index.
    const auto tag = (static_cast<std::uint32_t>(index) << 16) + static_cast<std::uint32_t>(frequencyHz);
    return static_cast<std::int32_t>(tag);
}

std::int32_t TagIndex(std::int32_t userTag)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(userTag) >> 16);
}

std::int32_t TagFrequency(std::int32_t userTag)
{
    return userTag & 0xFFFF;
}

namespace {
// The points a sweep's diagram held before the diagram grew for the
// analyser's large sizes.
constexpr int SweepCurvePoints = 8182;
} // namespace

std::int32_t MaxSweepSteps()
{
    // Steps + 1 is the last index handed to SetupDiagram; the sweep keeps
    // the steps it always had, below what the diagram holds.
    return std::min(CurveCapacity, SweepCurvePoints) - 2;
}
