/*
 * Turns one captured block into points to draw: the trigger search picks the start frame, then
 * both channels are scaled to divisions and raised to their zero lines. The trigger search and the
 * scaling use the same volt scale and table entry, so a trigger level in divisions matches the
 * drawn trace.
 */
#include "scope/ScopeTrace.h"

#include "scope/ScopeTables.h"

#include <algorithm>

float VoltScaleFor(float voltCalibrationMv)
{
    // The default 268 gives 0.402 V, so at 0.1 V per division a full-scale sample lies 4.02
    // divisions from the zero line.
    return 0.0015F * voltCalibrationMv;
}

float ZeroLineFor(std::int32_t position)
{
    return static_cast<float>(-position) / 10.0F + 4.0F;
}

float TriggerLevelFor(std::int32_t position)
{
    return static_cast<float>(-position) / 100.0F;
}

std::int32_t TracePointCount(std::int32_t sampleCount)
{
    return std::max(sampleCount / 4, 0);
}

void ScaleTraces(const SamplePair* pairs, std::int32_t sampleCount, std::int32_t startFrame,
                 const ScopeSettings& settings, const ScopeView& view, std::vector<ScopePoint>& points)
{
    const std::int32_t count = TracePointCount(sampleCount);
    points.resize(static_cast<std::size_t>(count));
    const float scale1 = view.voltScale / VoltsPerDiv(settings.VoltsDiv1).volts;
    const float scale2 = view.voltScale / VoltsPerDiv(settings.VoltsDiv2).volts;
    for (std::int32_t i = 0; i < count; ++i) {
        // With 2048 samples, count is 512 and the latest trigger start is 511, so the last frame
        // read is 1022 of 0 to 1023.
        const SamplePair& pair = pairs[startFrame + i];
        ScopePoint& point = points[static_cast<std::size_t>(i)];
        point.trace1 = settings.Ground1 ? view.yOffset1 : pair.Right * scale1 + view.yOffset1;
        point.trace2 = settings.Ground2 ? view.yOffset2 : pair.Left * scale2 + view.yOffset2;
        point.timeS = static_cast<float>(i) * view.samplePeriodS;
    }
}

TriggerResult TraceScopeBlock(const SamplePair* pairs, std::int32_t sampleCount,
                              const ScopeSettings& settings, const ScopeView& view,
                              std::vector<ScopePoint>& points)
{
    const TriggerResult trigger =
        FindTriggerFrame(pairs, sampleCount, MakeTriggerSetup(settings, view.voltScale, view.triggerLevel));
    ScaleTraces(pairs, sampleCount, trigger.startFrame, settings, view, points);
    return trigger;
}
