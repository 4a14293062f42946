#pragma once
// The calibration dialog's level meter, without a window: the level of one
// block and what the meter shows for it. Pure functions; any thread.
#include "dsp/SampleBlocks.h"

#include <QString>
#include <cstdint>

// The meter's level of a block: the sum of |sample| over both channels / 50.
// 8000 frames of a full-scale sine on one channel and silence on the other
// give about 101.9.
double MeterLevel(const SamplePair* pairs, std::int32_t sampleCount);
// What the meter shows for a block: "over " and the count of clipped
// samples, else the level as "%4.1f%%" ("95.3%").
QString MeterText(double level, std::int32_t overloads);
