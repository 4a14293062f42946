#pragma once
// The oscilloscope's traces of one block: each channel in screen divisions
// above the bottom of the screen, from the trigger frame on, and the scale
// and zero-line rules of the page's controls. Pure functions; any thread.
#include "dsp/SampleBlocks.h"
#include "scope/ScopeSettings.h"
#include "scope/ScopeTrigger.h"

#include <cstdint>
#include <vector>

// VoltCalibration's value before calibration: rms millivolts of a sine that
// just reaches digital full scale.
inline constexpr float DefaultVoltCalibration = 268.0F;
// Volts at digital full scale: 0.0015 * voltCalibrationMv.
float VoltScaleFor(float voltCalibrationMv);

// Zero-line height in divisions for a position scroll bar (-80 ... 80):
// -position / 10 + 4, so -4 ... 12, up is positive.
float ZeroLineFor(std::int32_t position);
// Trigger level in divisions for the trigger scroll bar (-200 ... 200):
// -position / 100, so -2 ... 2.
float TriggerLevelFor(std::int32_t position);
// The page's start positions and the zero lines they give (5.0 and 3.0).
inline constexpr std::int32_t StartPositionCh1 = -10;
inline constexpr std::int32_t StartPositionCh2 = 10;

// What a block is drawn with besides the stored settings.
struct ScopeView {
    float voltScale = 0.0015F * DefaultVoltCalibration; // volts at full scale
    float yOffset1 = 5.0F;    // channel 1's zero line, divisions from the bottom
    float yOffset2 = 3.0F;    // channel 2's
    float triggerLevel = 0.0F; // divisions above the trigger channel's zero line
    float samplePeriodS = 1.0F / 44100.0F; // seconds per frame
};

struct ScopePoint {
    float trace1 = 0.0F; // channel 1 (Right) in divisions, zero line included
    float trace2 = 0.0F; // channel 2 (Left)
    float timeS = 0.0F;  // seconds from the first point
};

// Points drawn for a block of sampleCount samples (both channels): half its
// frames, sampleCount div 4.
std::int32_t TracePointCount(std::int32_t sampleCount);

// The points of a block from startFrame on: point i takes frame
// startFrame + i; trace n is the channel's sample * voltScale / VoltsPerDiv
// of its setting + yOffset n, or yOffset n alone while its Ground is on;
// time i * samplePeriodS. points is resized to TracePointCount (its
// capacity kept, so a caller that reuses it allocates once). The caller
// keeps startFrame within what FindTriggerFrame gives.
void ScaleTraces(const SamplePair* pairs, std::int32_t sampleCount, std::int32_t startFrame,
                 const ScopeSettings& settings, const ScopeView& view, std::vector<ScopePoint>& points);

// One block as the window draws it: the trigger search on the chosen
// channel and slope (MakeTriggerSetup, FindTriggerFrame), then ScaleTraces
// from its start frame. Returns the trigger's result. Floating-point faults
// do not trap: a sample that is no number never triggers and draws as such.
TriggerResult TraceScopeBlock(const SamplePair* pairs, std::int32_t sampleCount,
                              const ScopeSettings& settings, const ScopeView& view,
                              std::vector<ScopePoint>& points);
