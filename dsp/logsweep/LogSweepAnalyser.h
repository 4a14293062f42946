#pragma once
// The log-sweep measurement in one object: made once for a design (its
// transforms planned then), it gives the signal to play, turns each
// recording of it into a kept result (impulse responses and harmonics, or
// the fault), and reads a kept result as a response for any gate and
// smoothing without measuring again. GUI thread (or one thread per
// object).
#include "dsp/logsweep/GroupDelayWindows.h"
#include "dsp/logsweep/ImpulseWindow.h"
#include "dsp/logsweep/LogSweepSignal.h"
#include "dsp/logsweep/OctaveSmoothing.h"
#include "dsp/logsweep/RealFft.h"
#include "dsp/logsweep/SweepDeconvolution.h"
#include "dsp/logsweep/SweepHarmonics.h"
#include "dsp/logsweep/SweepResponse.h"

struct LogSweepResult {
    LogSweepMeasurement measurement; // fault, latency, impulse responses
    LogSweepHarmonics harmonics;     // empty with a fault
};

class LogSweepAnalyser final {
public:
    // Throws std::invalid_argument for settings LogSweepProblem refuses,
    // std::bad_alloc without memory.
    LogSweepAnalyser(const LogSweepSettings& settings, double rateHz);

    const LogSweepDesign& design() const noexcept { return deconvolution_.design(); }
    // The signal as played, one channel, full scale 1 (both outputs play it).
    const std::vector<double>& played() const noexcept { return deconvolution_.played(); }

    LogSweepResult Analyse(const LogSweepRecording& recording);
    // smoothing: 0 or 1, 3, 6, 12, 24, 48.
    LogSweepResponse Respond(const LogSweepResult& result, const LogSweepGate& gate, int smoothing);

private:
    SweepDeconvolution deconvolution_;
    RealFftCache transforms_; // the period's length first, then the group delay's windows
};
