#include "sweep/SweepRun.h"

#include "dsp/distortion/DistortionReadout.h"

#include "sound/NoisePlayback.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sweep/SweepSteps.h"

#include <algorithm>
#include <cmath>

// Rounds to whole dB, so -10.4 becomes -10. NaN passes through std::clamp and nearbyint unchanged
// and is replaced by -10 at the end.
std::int16_t SweepToneLevel(double digitalLevelDb)
{
    // A settings-file value outside the record's range must not wrap.
    const double rounded = std::nearbyint(std::clamp(digitalLevelDb, -32768.0, 32767.0));
    return std::isnan(rounded) ? std::int16_t{-10} : static_cast<std::int16_t>(rounded);
}

SweepStepPlan PlanSweepStep(SweepParams& params)
{
    SweepStepPlan plan;
    const DeviceRates rates = GetDeviceRates();
    const DeviceBits bits = GetDeviceBits();
    params.Frequency = SweepStepFrequency(params.Linear, params.FromFreq, params.ToFreq,
                                          params.Steps, params.StepIndex);
    plan.timing = SweepStepTiming(rates.outRateHz, bits.inBits, bits.outBits);
    params.BlockFrames = plan.timing.blockFrames;
    plan.frequencyHz = params.Frequency;
    plan.outRateHz = static_cast<std::int32_t>(rates.outRateHz);
    // Exactly half the rate still passes: at 48000 Hz, 24000 is played and 24001 ends the sweep.
    if (static_cast<std::int64_t>(params.Frequency) > rates.outRateHz / 2) {
        plan.aboveHalfRate = true;
        params.Running = false;
    }
    return plan;
}

void StartSweepStep(SweepParams& params, const SweepStepPlan& plan, ToneSettings& tone,
                    double digitalLevelDb, const BlockHandler& handler,
                    const std::function<void(const std::string& deviceText)>& reportError)
{
    params.StepBusy = true;
    tone.LevelLeft = tone.LevelRight = SweepToneLevel(digitalLevelDb);
    tone.PhaseLeft = tone.PhaseRight = 0;

    const std::int32_t tag = SweepUserTag(params.StepIndex, params.Frequency);
    bool failed = false;
    const auto check = [&](std::int32_t code, std::string (*text)(std::int32_t)) {
        if (code != 0) {
            failed = true;
            reportError(text(code));
        }
    };
    // A sweep steps a tone: with a noise form chosen in the generator it
    // plays the sine.
    ToneSettings stepTone = tone;
    if (PlaysNoise(stepTone))
        stepTone.Mode = 0;
    const auto playTone = [&] {
        check(StartTone(params.Frequency, plan.timing.durationMs, plan.outRateHz, stepTone), ToneErrorText);
    };
    const auto capture = [&] {
        check(StartCapture(params.BlockFrames, plan.outRateHz, tag, handler), WaveErrorText);
    };
    if (params.OutputFirst) {
        playTone();
        capture();
    } else {
        capture();
        playTone();
    }
    // The error's stop ran before the second call may have started a tone.
    if (failed && !params.StepBusy)
        StopTone();

    params.StepIndex += 1;
    if (params.StepIndex > params.Steps)
        params.Running = false;
}

SweepBlockResult TakeSweepBlock(SweepParams& params)
{
    SweepBlockResult result;
    StopTone();
    std::int32_t sampleCount = 0;
    std::int32_t overloads = 0;
    std::int32_t userTag = 0;
    SamplePair* pairs = GetSampleBlock(sampleCount, overloads, userTag);
    if (pairs == nullptr)
        return result;
    result.delivered = true;
    result.overloads = overloads;
    result.index = TagIndex(userTag);
    const std::int32_t frequency = TagFrequency(userTag);
    result.frequencyHz = static_cast<float>(frequency);
    const std::int32_t frames = sampleCount / 2;
    const std::uint32_t inRateHz = GetDeviceRates().inRateHz;

    // A server's latency can hold the tone back by more than the block's
    // first fifth, and hand the block the tail of the step before first. A
    // block whose own tone arrives later than the first step's waits for
    // it; one that starts after its tone (a capture that took longer to
    // start than the tone) ends where the tone ends, since the tone plays
    // for the block's length.
    const ToneExtent tone = FindToneExtent(pairs, frames, frequency, inRateHz);
    if (result.index == 0)
        params.ToneArrivalFrames = tone.arrival;
    const std::int32_t arrived = std::max(params.ToneArrivalFrames, tone.arrival);
    const std::int32_t steadyFrom = SteadyToneFrom(arrived, inRateHz);
    const std::int32_t steadyEnd = tone.end < 0 ? frames : tone.end;
    // Longer than the block: its own tone never arrived, and the one before
    // holds the block's second half, or (a server that flushed it) nothing
    // at all does, where the first step's block held sound.
    if (result.index > 0 && inRateHz > 0) {
        const std::int32_t before = SweepStepFrequency(params.Linear, params.FromFreq, params.ToFreq, params.Steps,
                                                       result.index - 1);
        const bool silentAfterSound = tone.arrival < 0 && params.ToneArrivalFrames >= 0;
        if (silentAfterSound || (before != frequency && HoldsOtherTone(pairs, frames, frequency, before, inRateHz))) {
            result.latencyTooLarge = true;
            result.latencyMs = frames * 1000.0 / inRateHz;
            return result;
        }
    }
    if (steadyEnd - steadyFrom < frames / 2 && inRateHz > 0) {
        result.latencyTooLarge = true;
        result.latencyMs = std::max(arrived, frames - steadyEnd) * 1000.0 / inRateHz;
        return result;
    }
    // Before the level method's band-pass filters the block in place.
    if (params.ThdOn)
        ReadSweepDistortion(pairs, steadyEnd, inRateHz, steadyFrom, result);
    result.values = MeasureSweepBlock(pairs, steadyEnd, frequency, inRateHz, params.LeftReference, steadyFrom);
    return result;
}

std::string LatencyText(double latencyMs)
{
    return "Latenz zu groß: " + std::to_string(std::lround(latencyMs)) + " ms";
}

std::int32_t SteadyToneFrom(std::int32_t arrivalFrames, std::uint32_t inRateHz)
{
    if (arrivalFrames < 0)
        return 0;
    return arrivalFrames + static_cast<std::int32_t>(std::lround(ToneSettleMs * inRateHz / 1000.0));
}

void ReadSweepDistortion(const SamplePair* pairs, std::int32_t frames, std::uint32_t inRateHz,
                         std::int32_t steadyFrom, SweepBlockResult& result)
{
    const std::int32_t first = std::max(frames / 5, steadyFrom);
    const std::int32_t count = frames - first;
    result.thdFound = false;
    if (count < 64 || inRateHz == 0)
        return;
    DistortionMeter meter(count);
    meter.AddBlock(&pairs[first].Right, 2);
    const DistortionReading reading = meter.Read(inRateHz);
    if (!reading.Found || reading.HarmonicCount == 0)
        return;
    result.thdFound = true;
    result.thdDb = RatioDb(ThdRatio(reading));
    result.thdnDb = RatioDb(ThdnRatio(reading));
}

// StepBusy is tested before it is cleared: with no step under way, a tone started elsewhere keeps
// playing.
void StopSweepRun(SweepParams& params)
{
    if (params.StepBusy)
        StopTone();
    params.StepIndex = 0;
    params.Running = false;
    params.StepBusy = false;
}
