#pragma once
// From a recording of the played log sweep to its impulse responses: the
// repeats averaged, the measured input deconvolved against the reference
// input (or, without one, against the sweep as played), and every fault
// that makes the result worthless said instead of a result: clipping, no
// signal at an input, a latency the leading silence cannot take, a
// recording too short for the signal. Double precision on FFTW; the
// transforms are planned once per length when the object is made and
// reused for every recording. GUI thread (or one thread per object).
#include "dsp/logsweep/LogSweepSignal.h"
#include "dsp/logsweep/RealFft.h"

#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct LogSweepRecording {
    // Full scale +-1. reference empty: measured is deconvolved against the
    // sweep as played.
    std::span<const double> reference;
    std::span<const double> measured;
    // Samples at a full-scale code the recorder counted (a PCM code at its
    // limit reads just below 1.0); samples at or beyond the largest 16-bit
    // code (32767 / 32768) count as well, whatever the width they came in.
    std::int64_t overloads = 0;
    // The recording frame that holds the signal's frame 0, when the recorder
    // knows it (a gapless span's latency); else it is found in the whole
    // recording, and one later than searchFrames is a fault.
    std::optional<std::int64_t> latencyFrames;
    std::int64_t searchFrames = 0;
};

enum class LogSweepFault {
    None,
    Clipped,           // a sample at full scale
    NoReference,       // nothing of the sweep at the reference input
    NoSignal,          // nothing of it at the measured input
    LatencyTooLarge,   // the signal arrives later than the lead allows
    TooShort,          // the recording ends before the last response
};

struct LogSweepMeasurement {
    LogSweepFault fault = LogSweepFault::None;
    std::string faultText; // one line, English, empty without a fault
    std::int64_t clippedSamples = 0; // with LogSweepFault::Clipped

    LogSweepDesign design;
    bool reference = true;
    // Where the signal's frame 0 lies in the recording: with a reference
    // the reference's arrival as found; without one the latency removed.
    std::int64_t latencyFrames = 0;
    bool latencyFound = false; // found in the recording rather than given

    // The deconvolved response over one period, circular: index n holds lag
    // n (n < length / 2) or n - length; lag 0 is time zero. Harmonic k's
    // response lies HarmonicAdvanceFrames(k) ahead of it.
    std::vector<double> impulse;
    // The linear response's lags: [-linearBefore, linearAfter).
    std::int64_t linearBefore = 0;
    std::int64_t linearAfter = 0;
};

class SweepDeconvolution final {
public:
    // Plans for the design's period; throws std::bad_alloc.
    explicit SweepDeconvolution(const LogSweepDesign& design);
    ~SweepDeconvolution();
    SweepDeconvolution(const SweepDeconvolution&) = delete;
    SweepDeconvolution& operator=(const SweepDeconvolution&) = delete;

    const LogSweepDesign& design() const noexcept { return design_; }
    // The played signal, one channel (both outputs play it).
    const std::vector<double>& played() const noexcept { return played_; }

    LogSweepMeasurement Measure(const LogSweepRecording& recording);

private:
    // Where the signal's frame 0 lies in channel (recording frames, the lead
    // taken off the sweep's arrival); nothing when no response of the sweep
    // stands out of the channel's noise.
    std::optional<std::int64_t> Locate(std::span<const double> channel);
    void Average(std::span<const double> channel, std::int64_t first, std::vector<double>& out) const;
    // band * spectrum * conj(by) / (|by|^2 + floor), outside the band the
    // response continued with the delay of its peak among the lags
    // peakLow ... peakHigh; inverse into transform.samples() (unnormalised).
    void Divide(RealFft& transform, const std::complex<double>* spectrum, const std::complex<double>* by,
                double floor, const std::vector<double>& band, std::int64_t peakLow, std::int64_t peakHigh);

    LogSweepDesign design_;
    std::vector<double> played_;
    RealFft period_;
    std::vector<std::complex<double>> sweepSpectrum_;
    std::vector<double> band_; // weight per bin: 1 in from ... to, tapering to 0 outside the sweep
    double sweepFloor_ = 0;
    std::vector<double> reference_;
    std::vector<double> measured_;
    std::vector<std::complex<double>> referenceSpectrum_;
    std::vector<std::complex<double>> measuredSpectrum_;
    std::vector<std::complex<double>> quotient_;
    // For a recording whose latency is not given: a transform over the whole
    // recording and one period, with the sweep's spectrum at that length.
    std::unique_ptr<RealFft> search_;
    std::vector<std::complex<double>> searchSweep_;
    std::vector<double> searchBand_;
    double searchFloor_ = 0;
};
