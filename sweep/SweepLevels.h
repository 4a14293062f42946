#pragma once
// Level and phase of one sweep block. Pure function of the block; any
// thread (the band-pass design's rate is module state of dsp/, so one
// caller at a time).
#include "dsp/SampleBlocks.h"

#include <cstdint>

// Mean absolute value of a sine of peak 1 is 2/pi; 1.569858713 (1/0.637) turns
// a mean absolute value into a level of digital full scale.
inline constexpr double SineMeanFactor = 1.569858713;
// Quality of the band-pass that isolates the step's tone for the phase.
inline constexpr double PhaseFilterQ = 40.0;

struct SweepValues {
    float V1 = 0.0F; // reference mode: right / left in dB; stereo: right in dBFS
    float V2 = 0.0F; // reference mode: phase in degrees; stereo: left in dBFS
};

// The values of a block of frames pairs recorded at the step frequency
// frequencyHz and inRateHz:
// - both channels' mean absolute values over the block after its first
//   fifth, taken over a whole number of half periods of frequencyHz (as
//   many as fit), so a level does not depend on where the window cuts the
//   wave; when not even one half period fits, over the rest of the block;
// - either mean 0 (or no frames to average): V1 = V2 = 0;
// - leftReference: V1 = 20 log10(right / left) and V2 the phase of the right
//   input against the left in degrees (positive when the right leads),
//   from the sign agreement of both channels after the band-pass at
//   frequencyHz with Q 40; the pairs are filtered in place;
// - otherwise V1 and V2 the right and left levels in dB of full scale.
SweepValues MeasureSweepBlock(SamplePair* pairs, std::int32_t frames, std::int32_t frequencyHz,
                              std::uint32_t inRateHz, bool leftReference);

// The frames the level window spans from its start at frames div 5: the
// whole half periods of frequencyHz that fit, rounded to a frame, or all
// the rest of the block when none fits.
std::int32_t LevelWindowFrames(std::int32_t frames, std::int32_t frequencyHz, std::uint32_t inRateHz);

// The phase in degrees of the right channel against the left in pairs
// already band-passed: over k = frames div 8 ... frames - 4, p is the share
// of pairs whose channels have the same sign (> 0 both, or <= 0 both) and D
// counts the right channel's rising zero crossings at which the left is
// >= 0 (+1) or < 0 (-1): 180 - 180 p when D <= 0, 180 p - 180 when D > 0.
// 0 when no pair is examined.
float SignPhase(const SamplePair* pairs, std::int32_t frames);
