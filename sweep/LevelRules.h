#pragma once
// The output level scroll bar's arithmetic: positions 0 ... 100 with 0 at
// the top (100 %; the percent is sound/InputLevel's LevelPercentOfPosition).
// Pure function; any thread.
#include <cstdint>

// Volume of the "Wave" aux devices for the output scroll bar at position:
// 65535 - Trunc(position / 100 * 65535); 0 gives 65535, 100 gives 0.
std::uint16_t WaveAuxVolume(int position);
