#pragma once
// Level and phase of one sweep block. Pure function of the block; any
// thread (the band-pass design's rate is module state of dsp/, so one
// caller at a time).
#include "dsp/SampleBlocks.h"

#include <cstdint>

// Quality of the band-pass that isolates the step's tone for the phase.
inline constexpr double PhaseFilterQ = 40.0;

struct SweepValues {
    float V1 = 0.0F; // reference mode: right / left in dB; stereo: right in dBFS
    float V2 = 0.0F; // reference mode: phase in degrees; stereo: left in dBFS
};

// The values of a block of frames pairs recorded at the step frequency
// frequencyHz and inRateHz, whose steady tone starts at frame steadyFrom
// (0 where that is not known):
// - both channels' levels over the block after its first fifth (or from
//   steadyFrom, when that is later), taken over
//   a whole number of half periods of frequencyHz (as many as fit), so a
//   level does not depend on where the window cuts the wave; when not even
//   one half period fits, over the rest of the block. A level is the peak
//   of the channel's component at frequencyHz (its correlation with the
//   step's tone), so noise and hum away from the tone stay out, and it
//   stays exact when the tone's period is a few whole samples (4000 Hz at
//   48 kHz repeats every 12), where the samples fall on the same few points
//   of the wave in every period;
// - either channel without that component (or no frames): V1 = V2 = 0;
// - leftReference: V1 = 20 log10(right / left) and V2 the phase of the right
//   input against the left in degrees, -180 ... below 180 (positive when the
//   right leads; an inverted right input reads -180), after
//   the band-pass at frequencyHz with Q 40 (the pairs are filtered in place);
// - otherwise V1 and V2 the right and left levels in dB of full scale.
// The phase is read from frames div 8 on, or from steadyFrom when later.
SweepValues MeasureSweepBlock(SamplePair* pairs, std::int32_t frames, std::int32_t frequencyHz,
                              std::uint32_t inRateHz, bool leftReference, std::int32_t steadyFrom);

// Where the steady tone of frequencyHz in a block arrives and where it
// ends: the block's last stretch in which the louder channel reaches half
// its peak over the block's second half (where a block that can be
// measured holds the steady tone) at least once a period, or once every
// ToneGapMs where that is longer; what a gap separates from it (silence, or
// the tail of the step before, still on its way through a server) is not
// part of it. end is the frame after the stretch's last loud one. Both -1
// for a block without frames or with silence there.
inline constexpr double ToneGapMs = 5.0;
struct ToneExtent {
    std::int32_t arrival = -1;
    std::int32_t end = -1;
};
ToneExtent FindToneExtent(const SamplePair* pairs, std::int32_t frames, std::int32_t frequencyHz,
                          std::uint32_t inRateHz);

// The block's second half holds the tone of otherHz (the step before's,
// still on its way) instead of its own at frequencyHz: otherHz's component
// there is more than twice as strong and makes up at least half the louder
// channel's peak, so noise or a strongly damped own tone never count.
bool HoldsOtherTone(const SamplePair* pairs, std::int32_t frames, std::int32_t frequencyHz, std::int32_t otherHz,
                    std::uint32_t inRateHz);

// The frames the level window spans from its start at frames div 5: the
// whole half periods of frequencyHz that fit, rounded to a frame, or all
// the rest of the block when none fits.
std::int32_t LevelWindowFrames(std::int32_t frames, std::int32_t frequencyHz, std::uint32_t inRateHz);

// The phase in degrees of the right channel against the left in pairs
// already band-passed: the angle between the two channels' components at
// frequencyHz over first ... frames - 4, cut to whole half periods, from
// -180 to below 180 (the half turn reads -180). 0 when a channel has none
// of it or no pair is examined.
float CorrelationPhase(const SamplePair* pairs, std::int32_t frames, std::int32_t first, std::int32_t frequencyHz,
                       std::uint32_t inRateHz);
