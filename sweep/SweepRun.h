#pragma once
// The sweep's run on the sound layer, without a window: one step's tone and
// capture, the block of a step, and the stop. The generator page and
// kalvox-cli sweep both drive a sweep through these, each with its own way
// of showing points and requesting the next step. GUI thread only.
#include "dsp/ToneSynthesis.h"
#include "sound/Capture.h"
#include "sweep/SweepLevels.h"
#include "sweep/SweepParams.h"
#include "sweep/SweepSteps.h"

#include <cstdint>
#include <functional>
#include <string>

// What message 1027 works out before it starts anything.
struct SweepStepPlan {
    std::int32_t frequencyHz = 0;
    std::int32_t outRateHz = 0;
    StepTiming timing;
    // The frequency lies above half the output rate: the sweep ends here,
    // nothing is to be started (Running is already cleared).
    bool aboveHalfRate = false;
};

// The step frequency of StepIndex into Frequency, the step's duration and
// BlockFrames at the device rates and widths; above half the output rate
// Running is cleared.
SweepStepPlan PlanSweepStep(SweepParams& params);

// The rest of message 1027 for a plan that is not above half the rate:
// StepBusy, the tone levels round(digitalLevelDb) and phases 0 in tone (its
// wave form stays), the tone and the capture (tagged with index and
// frequency, handler) in the order OutputFirst says; each failing call's
// device text (the output's wording for the tone, the input's for the
// capture) goes to reportError, and the other call is made all the same. Then
// StepIndex moves on, and Running ends after the last step. reportError is
// expected to stop the sweep; a tone the second call started after that
// stop is stopped again, so it cannot lock the next START out.
void StartSweepStep(SweepParams& params, const SweepStepPlan& plan, ToneSettings& tone,
                    double digitalLevelDb, const BlockHandler& handler,
                    const std::function<void(const std::string& deviceText)>& reportError);

struct SweepBlockResult {
    bool delivered = false;      // false: the device did not close, no point
    std::int32_t overloads = 0;  // valid when delivered
    std::int32_t index = 0;      // the step that recorded the block
    float frequencyHz = 0.0F;    // its frequency, the point's abscissa
    SweepValues values;
    // With ThdOn: the measured (right) input's THD and THD+N in dB, read from
    // the raw block after its first fifth; no THD when no harmonic lies
    // below half the rate or no fundamental was found (thdDb may be
    // -infinity when the harmonics are under the noise).
    bool thdFound = false;
    double thdDb = 0;
    double thdnDb = 0;
    // The tone reached the input too late for the block to hold enough of
    // it (less than half the block, or none of it while the step before's
    // fills it, latencyMs then the block's length): no values, the sweep is
    // to stop with LatencyText.
    bool latencyTooLarge = false;
    double latencyMs = 0;
};

// "Latenz zu groß: <ms> ms", the milliseconds rounded to whole ones.
std::string LatencyText(double latencyMs);

// Where a step's block holds the steady tone, for a tone that arrives at
// arrivalFrames (-1: not seen, 0 is returned): ToneSettleMs after it.
inline constexpr double ToneSettleMs = 2.0;
std::int32_t SteadyToneFrom(std::int32_t arrivalFrames, std::uint32_t inRateHz);

// The distortion readout of one sweep block's right channel, frames after
// the first fifth or from steadyFrom when later (where the tone has
// arrived), into result.
void ReadSweepDistortion(const SamplePair* pairs, std::int32_t frames, std::uint32_t inRateHz,
                         std::int32_t steadyFrom, SweepBlockResult& result);

// The first part of a step's block handler: stops the tone, takes the block
// and measures it in the mode of params, from where the steady tone holds.
// The first step's block (index 0) shows where the tone arrives, which
// ToneArrivalFrames keeps for the steps after it; each block is measured
// after the later of that and its own arrival. StepBusy is the caller's to
// clear.
SweepBlockResult TakeSweepBlock(SweepParams& params);

// STOP without the window: the tone of a step under way stops; StepIndex 0,
// Running and StepBusy cleared. A capture under way is not cancelled.
void StopSweepRun(SweepParams& params);

// The sweep's tone level in dB: round(digitalLevelDb), halves to even, held
// to what the tone record holds.
std::int16_t SweepToneLevel(double digitalLevelDb);
