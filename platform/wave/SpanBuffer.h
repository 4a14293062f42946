#pragma once
// The memory of one gapless span and the hand-over of its input from the
// backend that records it to the GUI thread that takes it in chunks. All
// memory is taken in the constructor: the output to play once, and a ring
// of input frames (a whole number of chunks) that the backend fills and the
// consumer empties chunk by chunk, so a span of any length runs in fixed
// memory and a slow consumer loses nothing until the ring is full. A
// backend that finds no room, or whose device lost frames, ends the span as
// failed with how many frames were lost and at which input frame; it never
// skips them. MM_WIM_SPAN (lParam = this) is posted to the target when a
// chunk is ready or the span has ended, at most one message outstanding.
//
// Threads: one producer (the backend: its own thread or the GUI thread)
// calls the producer members; the GUI thread calls the consumer members;
// target and detach from any thread.
#include "platform/Messages.h"
#include "platform/wave/WaveServices.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

enum class SpanState { Running, Complete, Failed };

// Why frames went missing.
enum class SpanLoss {
    None,
    Consumer, // the ring was full: the chunks were not taken in time
    Input,    // the input device overran
    Output,   // the output device ran dry: what it played has a gap
};

struct SpanOutcome {
    SpanState state = SpanState::Running;
    MMRESULT code = MMSYSERR_NOERROR; // the device's code of a failure
    SpanLoss loss = SpanLoss::None;
    std::uint64_t lostFrames = 0; // at least this many
    std::uint64_t lostAtFrame = 0; // of the input (of the output for SpanLoss::Output)
};

// Which input frame of the span holds output frame 0; exact on a card that
// runs both directions on one clock, else estimated from the devices'
// positions. Not known until the span has run a little.
struct SpanLatency {
    bool known = false;
    bool exact = false;
    std::int64_t frames = 0;
};

class SpanBuffer final {
public:
    struct Area {
        char* data = nullptr;
        std::uint32_t frames = 0;
    };
    struct Chunk {
        const char* data = nullptr;
        std::uint32_t frames = 0;
        std::uint64_t first = 0; // the chunk's first input frame
    };

    // output: whole frames in outFormat, played once from the start (silence
    // after it); inputFrames frames recorded in inFormat through a ring of
    // at least ringFrames (rounded up to whole chunks of chunkFrames, and
    // never more than the span needs). chunkFrames at least 1.
    SpanBuffer(const PCMWAVEFORMAT& outFormat, std::vector<char> output, const PCMWAVEFORMAT& inFormat,
               std::uint64_t inputFrames, std::uint32_t ringFrames, std::uint32_t chunkFrames);
    SpanBuffer(const SpanBuffer&) = delete;
    SpanBuffer& operator=(const SpanBuffer&) = delete;

    const PCMWAVEFORMAT& outFormat() const { return outFormat_; }
    const PCMWAVEFORMAT& inFormat() const { return inFormat_; }
    const char* output() const { return output_.data(); }
    std::uint64_t outputFrames() const { return outputFrames_; }
    std::uint64_t inputFrames() const { return inputFrames_; }
    std::uint32_t chunkFrames() const { return chunkFrames_; }
    std::uint32_t ringFrames() const { return ringFrames_; }

    // Where the messages go; nullptr or detach: nowhere from now on.
    void setTarget(QObject* target);
    void detach() { setTarget(nullptr); }

    // Producer. The room to record into next, contiguous, at most what the
    // span still wants; 0 frames while the ring is full or the span is over.
    Area writeArea();
    // frames of the area were recorded.
    void commit(std::uint32_t frames);
    // The span ends as failed: frames (at least 1) are missing from here on.
    void lose(std::uint64_t frames, SpanLoss why, MMRESULT code = MMSYSERR_ERROR);
    // As lose, but frames lost at the output's frame outputFrame.
    void loseOutput(std::uint64_t frames, std::uint64_t outputFrame);
    // The span ends as failed with the device's code; nothing was lost that
    // had been recorded.
    void fail(MMRESULT code);
    void setLatency(std::int64_t frames, bool exact);
    std::uint64_t written() const { return written_.load(std::memory_order_acquire); }
    // Recorded to the end, or failed: the producer has nothing more to do.
    bool over() const;

    // Consumer (GUI thread). The message was taken: the next change posts
    // again. Call before looking for chunks.
    void acknowledge() { posted_.store(false, std::memory_order_release); }
    // The next chunkFrames recorded (fewer at the end, or before a loss);
    // 0 frames when none is ready.
    Chunk nextChunk() const;
    void release(const Chunk& chunk);
    std::uint64_t taken() const { return read_.load(std::memory_order_acquire); }
    // State Complete only once the last chunk was released.
    SpanOutcome outcome() const;
    SpanLatency latency() const;

private:
    void post();
    void end(const SpanOutcome& outcome);

    const PCMWAVEFORMAT outFormat_;
    const PCMWAVEFORMAT inFormat_;
    const std::vector<char> output_;
    const std::uint64_t outputFrames_;
    const std::uint64_t inputFrames_;
    const std::uint32_t chunkFrames_;
    const std::uint32_t ringFrames_;
    const std::uint32_t frameBytes_;
    std::vector<char> ring_;

    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
    std::atomic<bool> posted_{false};
    std::atomic<bool> ended_{false};

    mutable std::mutex mutex_; // guards the fields below
    QObject* target_ = nullptr;
    SpanOutcome failure_;
    SpanLatency latency_;
};
