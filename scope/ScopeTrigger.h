#pragma once
// The oscilloscope's trigger search on one block. Pure function of the
// block; any thread.
#include "dsp/SampleBlocks.h"
#include "scope/ScopeSettings.h"

#include <cstdint>

struct TriggerSetup {
    bool onCh1 = true;   // channel 1 (Right), else channel 2 (Left)
    bool rising = true;  // rising slope, else falling
    float scale = 1.0F;  // divisions per unit of full scale of that channel
    float level = 0.0F;  // divisions, relative to the channel's zero line
};

struct TriggerResult {
    std::int32_t startFrame = 0; // first frame drawn
    bool triggered = false;      // false: free run from the middle
};

// The window above (rising) or below (falling) the level in which a sample
// triggers on its own, in divisions.
inline constexpr float TriggerWindowDiv = 0.1F;

// The trigger channel, slope and scale of settings: channel 1 with
// voltScale / VoltsPerDiv(VoltsDiv1), else channel 2 with VoltsDiv2.
TriggerSetup MakeTriggerSetup(const ScopeSettings& settings, float voltScale, float levelDiv);

// The frame free run starts from: sampleCount div 4 - 2 (the middle of the
// block less two frames), never below 0.
std::int32_t FreeRunFrame(std::int32_t sampleCount);

// Searches j = 0 ... sampleCount div 4 - 2 of a block of sampleCount
// samples (both channels) for the first trigger, with A and B the trigger
// channel's frames j and j + 1 in divisions (sample * scale). Rising:
// - A lies in the window (level, level + 0.1) and B > A: starts at j;
// - or A <= level < B, a crossing between two samples, which a signal
//   moving more than the window per sample shows instead: starts at j + 1,
//   the first sample above the level.
// Falling is the mirror. The first of the two in the block wins; a
// constant input never triggers. No trigger: FreeRunFrame, triggered false.
// The traces drawn from startFrame for sampleCount div 4 points stay inside
// the block.
TriggerResult FindTriggerFrame(const SamplePair* pairs, std::int32_t sampleCount,
                               const TriggerSetup& trigger);
