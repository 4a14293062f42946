/*
 * Finds the frame at which a block's trace starts, so that a repeating signal is drawn from the
 * same point of its slope. The settings are first reduced to one channel, slope, scale and level;
 * the search then compares neighbouring frames and falls back to a fixed frame if none triggers.
 */
#include "scope/ScopeTrigger.h"

#include "scope/ScopeTables.h"

#include <algorithm>

TriggerSetup MakeTriggerSetup(const ScopeSettings& settings, float voltScale, float levelDiv)
{
    TriggerSetup trigger;
    trigger.onCh1 = settings.TriggerOnCh1;
    trigger.rising = settings.TriggerRising;
    const std::int16_t voltsDiv = settings.TriggerOnCh1 ? settings.VoltsDiv1 : settings.VoltsDiv2;
    trigger.scale = voltScale / VoltsPerDiv(voltsDiv).volts;
    trigger.level = levelDiv;
    return trigger;
}

std::int32_t FreeRunFrame(std::int32_t sampleCount)
{
    return std::max(sampleCount / 4 - 2, 0);
}

TriggerResult FindTriggerFrame(const SamplePair* pairs, std::int32_t sampleCount,
                               const TriggerSetup& trigger)
{
    const auto sample = [&](std::int32_t frame) {
        return (trigger.onCh1 ? pairs[frame].Right : pairs[frame].Left) * trigger.scale;
    };
    const float level = trigger.level;
    // For 2048 samples j ends at 510 and j + 1 at 511. Below 8 samples this is negative, so the
    // loop reads nothing.
    const std::int32_t last = sampleCount / 4 - 2;
    for (std::int32_t j = 0; j <= last; ++j) {
        const float a = sample(j);
        const float b = sample(j + 1);
        if (trigger.rising) {
            if (a > level && a < level + TriggerWindowDiv && b > a)
                return {j, true};
            // A steep edge jumps over the window; it still crosses the level.
            if (a <= level && b > level)
                return {j + 1, true};
        } else {
            // With level 0, a pair -0.05, -0.08 starts at j, while 0.3, -0.4 passes the window and
            // starts at j + 1 by the second test.
            if (a < level && a > level - TriggerWindowDiv && b < a)
                return {j, true};
            if (a >= level && b < level)
                return {j + 1, true};
        }
    }
    return {FreeRunFrame(sampleCount), false};
}
