#pragma once
// The oscilloscope's blocks on the sound layer, without a window: the
// capture a time base asks for, its start, the triggered traces of the
// block that arrives, and one whole block waited for. The oscilloscope page
// (message 1026, ScopeBlock) and kalvox-cli scope both go through these.
// GUI thread only.
#include "scope/ScopeSettings.h"
#include "scope/ScopeTables.h"
#include "scope/ScopeTrace.h"
#include "sound/Capture.h"

#include <cstdint>
#include <vector>

// The acquisition's run-time values (not stored).
struct ScopeRunState {
    bool ScopeRunning = false;               // capture re-armed after each block
    std::int16_t ScopeFrames = 1024;         // frames per capture
    std::int32_t ScopeRate = 44100;          // Hz
    float SamplePeriod = 1.0F / 44100.0F;    // seconds per frame
    std::int16_t LastTimeBase = 999;         // the time base last applied
};

// ScopeRate, ScopeFrames and SamplePeriod for timeBase (clamped into its
// table). Running and LastTimeBase stay.
void SetScopeCapture(ScopeRunState& state, std::int16_t timeBase);

// The start of message 1026: when timeBase differs from LastTimeBase, the
// capture is set for it and the result is true (the page then shows the
// time base text and sets the window up anew); LastTimeBase := timeBase.
bool ApplyTimeBase(ScopeRunState& state, std::int16_t timeBase);

// StartCapture with ScopeFrames, ScopeRate, user tag 0 and handler; its code.
std::int32_t StartScopeCapture(const ScopeRunState& state, const BlockHandler& handler);

struct ScopeBlockResult {
    bool delivered = false;      // false: the device did not close, no traces
    std::int32_t overloads = 0;  // samples at a full-scale code; valid when delivered
    TriggerResult trigger;       // valid when delivered
};

// The work of ScopeBlock before drawing: GetSampleBlock, then the traces of
// the block (TraceScopeBlock) into points, with view.samplePeriodS as the
// point spacing. points is left alone when nothing was delivered.
ScopeBlockResult TakeScopeBlock(const ScopeSettings& settings, const ScopeView& view,
                                std::vector<ScopePoint>& points);

struct ScopeShot {
    std::int32_t startCode = 0; // StartCapture's code; nonzero: nothing else happened
    bool arrived = false;       // the block came within the time allowed
    ScopeBlockResult block;
};

// One triggered block as a page would take it, without a window: the
// capture of settings.TimeBase, a local event loop that waits at most
// timeoutMs for the block, then TakeScopeBlock with view's sample period
// replaced by the capture's. points holds the traces when the block was
// delivered, is left as it was when the device did not close, and is
// emptied when no block came. A block that arrives after the wait was given
// up still goes to a handler that only takes it.
ScopeShot CaptureScopeBlock(const ScopeSettings& settings, const ScopeView& view,
                            std::vector<ScopePoint>& points, std::int32_t timeoutMs);
