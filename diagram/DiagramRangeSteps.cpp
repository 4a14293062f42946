/*
 * Moves the limits of the level and frequency axes by one step and keeps lower and upper end from
 * crossing. Level steps that would close the range are refused, while frequency steps that
 * overshoot are put back beside the other end.
 */
#include "diagram/DiagramRangeSteps.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

std::int32_t ClampToInt32(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

void RaiseLevelTop(CurveData& curves, bool followedBy2)
{
    curves.YMax1 += curves.YStep;
    if (followedBy2)
        curves.YMax2 = curves.YMax1;
}

void LowerLevelTop(CurveData& curves, bool followedBy2)
{
    // With YMin1 = 0 and YStep = 10, a top of 20 goes to 10 and then stays, since 10 < 10 fails.
    if (curves.YMin1 + curves.YStep < curves.YMax1)
        curves.YMax1 -= curves.YStep;
    if (followedBy2)
        curves.YMax2 = curves.YMax1;
}

void RaiseLevelBottom(CurveData& curves, bool followedBy2)
{
    if (curves.YMax1 - curves.YStep > curves.YMin1)
        curves.YMin1 += curves.YStep;
    if (followedBy2)
        curves.YMin2 = curves.YMin1;
}

void LowerLevelBottom(CurveData& curves, bool followedBy2)
{
    curves.YMin1 -= curves.YStep;
    if (followedBy2)
        curves.YMin2 = curves.YMin1;
}

void ScrollLowFrequency(CurveData& curves, int direction)
{
    // Summed in 64 bits, so a limit near the int32 range cannot overflow before ClampToInt32.
    std::int64_t freqMin = static_cast<std::int64_t>(curves.FreqMin) + 10 * direction;
    if (freqMin < 1)
        freqMin = 1;
    // From 1 a step up gives 11, rounded to 10; from 10 a step down gives 0, held at 1.
    if (freqMin > 1)
        freqMin = (freqMin / 10) * 10;
    if (freqMin > curves.FreqMax)
        freqMin = static_cast<std::int64_t>(curves.FreqMax) - 10;
    curves.FreqMin = ClampToInt32(freqMin);
}

void ScrollHighFrequency(CurveData& curves, int direction)
{
    std::int64_t freqMax = static_cast<std::int64_t>(curves.FreqMax) + 100 * direction;
    if (freqMax > 24000)
        freqMax = 24000;
    if (freqMax < curves.FreqMin)
        freqMax = static_cast<std::int64_t>(curves.FreqMin) + 100;
    curves.FreqMax = ClampToInt32(freqMax);
}
