/*
 * Chains deconvolution, harmonic reading and response computation, stopping at a measurement
 * fault, with one transform cache shared by the later steps.
 */
#include "dsp/logsweep/LogSweepAnalyser.h"

LogSweepAnalyser::LogSweepAnalyser(const LogSweepSettings& settings, double rateHz)
    : deconvolution_(DesignLogSweep(settings, rateHz))
{
    // Plans the period's transform now, ahead of the first recording.
    transforms_.Of(static_cast<std::size_t>(deconvolution_.design().periodFrames));
}

LogSweepResult LogSweepAnalyser::Analyse(const LogSweepRecording& recording)
{
    LogSweepResult result;
    result.measurement = deconvolution_.Measure(recording);
    if (result.measurement.fault == LogSweepFault::None)
        result.harmonics = ReadHarmonics(result.measurement, transforms_.Of(result.measurement.impulse.size()));
    return result;
}

LogSweepResponse LogSweepAnalyser::Respond(const LogSweepResult& result, const LogSweepGate& gate, int smoothing)
{
    // A faulted result has no harmonics read, so it gives a default response.
    if (result.measurement.fault != LogSweepFault::None)
        return {};
    return ComputeResponse(result.measurement, result.harmonics, gate, smoothing, transforms_);
}
