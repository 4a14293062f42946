/*
 * Records a known number of frames into memory through a span that the caller's starter sets
 * going. RecordSpan gives the starter one callback that copies chunks and one that notes the end,
 * then runs an event loop in which a timer draws the progress and watches for a stall. After the
 * loop, the shared wait state and the stall flag decide between the block and a Refusal.
 */
#include "cli/SpanRecording.h"

#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>

#include "cli/CommandLine.h"

namespace {

// The progress line on a terminal, rewritten in place.
class Progress {
public:
    // Drawn only on the real std::cerr and only if that is a terminal, so redirected output and
    // other streams get no carriage returns.
    Progress(std::ostream& err, std::int32_t frames, std::int32_t rateHz)
        : err_(err), shown_(&err == &std::cerr && isatty(STDERR_FILENO) == 1), frames_(frames), rateHz_(rateHz)
    {
    }
    // Also runs when a Refusal unwinds RecordSpan, so the message starts on a line of its own.
    ~Progress()
    {
        if (shown_ && drawn_)
            err_ << '\n';
    }
    void show(std::uint64_t done)
    {
        if (!shown_)
            return;
        drawn_ = true;
        err_ << "\rrecording " << FixedText(static_cast<double>(done) / rateHz_, 1) << " of "
             << FixedText(static_cast<double>(frames_) / rateHz_, 1) << " s" << std::flush;
    }

private:
    std::ostream& err_;
    const bool shown_;
    const std::int32_t frames_;
    const std::int32_t rateHz_;
    bool drawn_ = false;
};

struct SpanWait {
    bool ended = false;
    SpanResult result;
};

} // namespace

CommandBlock RecordSpan(std::int32_t frames, std::int32_t rateHz, const SpanStarter& start, SpanLatency& latency,
                        std::ostream& err)
{
    CommandBlock block;
    // All of it before the start: a chunk only copies.
    block.pairs.resize(static_cast<std::size_t>(frames));
    SpanRequest request;
    request.inputFrames = static_cast<std::uint64_t>(frames);
    QEventLoop loop;
    auto wait = std::make_shared<SpanWait>();
    SamplePair* pairs = block.pairs.data();
    std::int32_t& overloads = block.overloads;
    const std::int32_t started = start(
        request,
        [pairs, &overloads](const SpanChunk& chunk) {
            // Placed by the chunk's own frame number, which has to lie within the frames
            // requested.
            std::copy(chunk.pairs, chunk.pairs + chunk.frames, pairs + chunk.firstFrame);
            overloads += chunk.overloads;
        },
        [wait, &loop](const SpanResult& result) {
            wait->ended = true;
            wait->result = result;
            loop.quit();
        });
    if (started != 0)
        throw Refusal{"the span did not start (" + SpanErrorText(started) + ")"};

    Progress progress(err, frames, rateHz);
    QTimer tick;
    std::uint64_t lastDone = 0;
    int idleMs = 0;
    constexpr int TickMs = 100;
    // A span that hands on nothing for this long has lost its device; a
    // backend that watches its device says so itself after 2 s.
    constexpr int IdleMs = 3000;
    bool stalled = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const std::uint64_t done = SpanFramesDelivered();
        progress.show(done);
        // Any progress resets the count; 30 ticks of 100 ms without a new frame make a stall.
        idleMs = done == lastDone ? idleMs + TickMs : 0;
        lastDone = done;
        if (idleMs >= IdleMs) {
            stalled = true;
            loop.quit();
        }
    });
    tick.start(TickMs);
    // The end may already have been reported during start; its quit would be lost and the loop
    // would run on.
    if (!wait->ended)
        loop.exec();
    tick.stop();
    if (!wait->ended) {
        // The chunk callback writes into this function's locals, so the span has to be stopped
        // before they go.
        StopSpan();
        if (stalled)
            throw Refusal{"no input arrived for " + std::to_string(IdleMs / 1000) + " seconds"};
        throw Refusal{"the recording was stopped"};
    }
    progress.show(wait->result.framesDelivered);
    // A failed span gives no partial block, and latency is left untouched.
    if (wait->result.code != 0)
        throw Refusal{"the recording failed: " + SpanErrorText(wait->result)};
    latency = wait->result.latency;
    return block;
}

// 480 frames at 48000 Hz read as 10.000 ms.
std::string LatencyText(const SpanLatency& latency, std::int32_t rateHz)
{
    if (!latency.known)
        return "latency: not known";
    return "latency: " + std::to_string(latency.frames) + " frames (" +
           FixedText(1000.0 * static_cast<double>(latency.frames) / rateHz, 3) + " ms), " +
           (latency.exact ? "exact" : "estimated");
}

