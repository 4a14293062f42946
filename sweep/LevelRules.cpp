/*
 * Turns a scroll position into an inverted 16-bit volume: 50 gives 65535 - 32767 = 32768.
 */
#include "sweep/LevelRules.h"

#include <algorithm>
#include <cmath>

std::uint16_t WaveAuxVolume(int position)
{
    position = std::clamp(position, 0, 100);
    const double drop = std::trunc(position / 100.0 * 65535.0);
    return static_cast<std::uint16_t>(65535.0 - drop);
}
