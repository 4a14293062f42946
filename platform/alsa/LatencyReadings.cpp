/*
 * Collects paired latency readings until full and reduces them to one median, from positions while
 * those agree and from delays otherwise.
 */
#include "platform/alsa/LatencyReadings.h"

#include <algorithm>
#include <cmath>

void LatencyReadings::add(double fromPositions, double fromDelays)
{
    if (full())
        return;
    positions[readings] = fromPositions;
    delays[readings] = fromDelays;
    ++readings;
}

// Needs at least one reading, since the extremes are dereferenced. With 960-frame periods,
// positions spread over more than 1920 frames give way to the delays.
std::int64_t LatencyReadings::estimate(unsigned long playbackPeriodFrames)
{
    const auto first = positions.begin();
    const auto last = first + static_cast<std::ptrdiff_t>(readings);
    const auto [low, high] = std::minmax_element(first, last);
    const bool steady = *high - *low <= 2.0 * static_cast<double>(playbackPeriodFrames);
    auto& chosen = steady ? positions : delays;
    const auto middle = chosen.begin() + static_cast<std::ptrdiff_t>(readings / 2);
    std::nth_element(chosen.begin(), middle, chosen.begin() + static_cast<std::ptrdiff_t>(readings));
    return std::llround(*middle);
}
