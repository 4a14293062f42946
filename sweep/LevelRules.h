#pragma once
// The level scroll bars' arithmetic: positions 0 ... 100 with 0 at the top
// (100 %). Pure functions; any thread.
#include <cstdint>

// Percent shown for a scroll position: 100 - position, position kept
// inside 0 ... 100.
int LevelPercentOfPosition(int position);

// Volume of the "Wave" aux devices for the output scroll bar at position:
// 65535 - Trunc(position / 100 * 65535); 0 gives 65535, 100 gives 0.
std::uint16_t WaveAuxVolume(int position);
