#pragma once
// One log-sweep measurement on the gapless span of the selected devices,
// without a window: the signal played on both outputs, both inputs kept in
// memory taken before the start, and the recording analysed once the span
// has ended. The page and kalvox-cli logsweep share it. The devices'
// formats must be set before Start (stereo, 16 or 32 bits, equal rates,
// the analyser's rate). GUI thread; the handlers run from the event loop.
#include "dsp/logsweep/LogSweepAnalyser.h"
#include "sound/Span.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

struct LogSweepRunOutcome {
    // Empty when the recording was whole and was analysed; else the span's
    // failure in one line (a gap with its frames and place, a device that
    // failed), and no result.
    std::string spanError;
    SpanLatency latency; // as the span reported it
    LogSweepResult result; // its measurement may still hold a fault
};

// The analysis's view of a span's whole recording (left and right inputs,
// the overloads its chunks counted, the latency it reported): the left is
// the reference when reference is set; a latency the span does not know is
// searched for within the lead.
LogSweepRecording SpanSweepRecording(std::span<const double> left, std::span<const double> right,
                                     std::int64_t overloads, const SpanLatency& latency,
                                     const LogSweepDesign& design, bool reference);

using LogSweepProgress = std::function<void(std::uint64_t framesDone, std::uint64_t framesTotal)>;
using LogSweepEnd = std::function<void(const LogSweepRunOutcome& outcome)>;

class LogSweepRun final {
public:
    // analyser must outlive the run; reference: the left input is the
    // reference (else the right is deconvolved against the sweep played).
    LogSweepRun(LogSweepAnalyser& analyser, bool reference);
    ~LogSweepRun();
    LogSweepRun(const LogSweepRun&) = delete;
    LogSweepRun& operator=(const LogSweepRun&) = delete;

    // Takes the memory and starts the span: 0, or StartSpan's code (the
    // line for it: SpanErrorText(code)). progress (may be empty) after
    // each chunk, onEnd once at the end; neither after Stop.
    std::int32_t Start(LogSweepProgress progress, LogSweepEnd onEnd);
    // Ends a running measurement at once, without onEnd; always safe.
    void Stop();
    bool Running() const;

    std::uint64_t TotalFrames() const;

private:
    struct State;
    LogSweepAnalyser& analyser_;
    bool reference_;
    std::shared_ptr<State> state_;
};
