/*
 * Plays the analyser's signal on both outputs over one span, gathers both inputs in memory and has
 * the recording analysed when the span ends. Start puts the buffers and callbacks into a shared
 * State, which the span's two handlers reach through a weak pointer, so Stop or the destructor
 * cuts them off by dropping it. The chunk handler fills the buffers and reports progress; the end
 * handler clears running, analyses the recording and calls onEnd last.
 */
#include "sweep/LogSweepRun.h"

#include <utility>
#include <vector>

struct LogSweepRun::State {
    std::vector<double> left;
    std::vector<double> right;
    std::int64_t overloads = 0;
    bool running = false;
    LogSweepProgress progress;
    LogSweepEnd onEnd;
};

LogSweepRecording SpanSweepRecording(std::span<const double> left, std::span<const double> right,
                                     std::int64_t overloads, const SpanLatency& latency,
                                     const LogSweepDesign& design, bool reference)
{
    LogSweepRecording recording;
    if (reference)
        recording.reference = left;
    recording.measured = right;
    recording.overloads = overloads;
    // With a known latency of 480 frames, latencyFrames becomes 480 and searchFrames keeps its
    // default; without one it is the other way round.
    if (latency.known)
        recording.latencyFrames = latency.frames;
    else
        recording.searchFrames = design.leadFrames;
    return recording;
}

LogSweepRun::LogSweepRun(LogSweepAnalyser& analyser, bool reference) : analyser_(analyser), reference_(reference) {}

LogSweepRun::~LogSweepRun()
{
    Stop();
}

std::uint64_t LogSweepRun::TotalFrames() const
{
    return static_cast<std::uint64_t>(analyser_.design().totalFrames);
}

bool LogSweepRun::Running() const
{
    return state_ && state_->running;
}

void LogSweepRun::Stop()
{
    // StopSpan is called only while this run's own span is going. Once the end handler has cleared
    // running, Stop merely lets go of the buffers.
    if (Running()) {
        StopSpan();
        state_->running = false;
    }
    state_.reset();
}

std::int32_t LogSweepRun::Start(LogSweepProgress progress, LogSweepEnd onEnd)
{
    Stop();
    const std::vector<double>& played = analyser_.played();
    std::vector<SamplePair> output(played.size());
    for (std::size_t n = 0; n < played.size(); ++n) {
        const auto x = static_cast<float>(played[n]);
        output[n] = SamplePair{x, x};
    }
    // Everything before the start: a chunk only copies.
    auto state = std::make_shared<State>();
    state->left.assign(played.size(), 0.0);
    state->right.assign(played.size(), 0.0);
    state->progress = std::move(progress);
    state->onEnd = std::move(onEnd);
    SpanRequest request;
    request.inputFrames = played.size();

    const std::uint64_t total = played.size();
    LogSweepAnalyser& analyser = analyser_;
    const bool reference = reference_;
    // The handlers hold the state, not the run: a run stopped or gone
    // leaves them nothing to call.
    const std::weak_ptr<State> weak = state;
    const std::int32_t code = StartSpanFromPairs(
        output, request,
        [weak, total](const SpanChunk& chunk) {
            // The locked pointer keeps the buffers alive to the end of the chunk, even if progress
            // calls Stop.
            const std::shared_ptr<State> s = weak.lock();
            if (!s || !s->running)
                return;
            for (std::int32_t i = 0; i < chunk.frames; ++i) {
                s->left[chunk.firstFrame + i] = chunk.pairs[i].Left;
                s->right[chunk.firstFrame + i] = chunk.pairs[i].Right;
            }
            s->overloads += chunk.overloads;
            // A chunk of 500 frames from frame 1000 has filled entries 1000 to 1499 and reports
            // 1500 frames done.
            if (s->progress)
                s->progress(chunk.firstFrame + static_cast<std::uint64_t>(chunk.frames), total);
        },
        [weak, &analyser, reference](const SpanResult& span) {
            const std::shared_ptr<State> s = weak.lock();
            if (!s || !s->running)
                return;
            // Cleared before the analysis, so onEnd finds Running false and a Stop from there does
            // not touch the span.
            s->running = false;
            LogSweepRunOutcome outcome;
            outcome.latency = span.latency;
            if (span.code != 0) {
                outcome.spanError = SpanErrorText(span);
            } else {
                outcome.result = analyser.Analyse(
                    SpanSweepRecording(s->left, s->right, s->overloads, span.latency, analyser.design(), reference));
            }
            // The handler may end the run's owner: nothing of s after it.
            const LogSweepEnd onEnd = std::move(s->onEnd);
            if (onEnd)
                onEnd(outcome);
        });
    // On failure the local state dies here, and state_ is still empty from the Stop at the top.
    if (code != 0)
        return code;
    state->running = true;
    state_ = std::move(state);
    return 0;
}
