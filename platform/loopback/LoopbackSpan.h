#pragma once
// The loopback card's gapless span: both directions on the card's clock,
// the span's input recorded through the cable into its buffer as it falls
// due (with the instant clock: as much as the buffer has room for), a round
// each time a chunk is due. The rounds are posted messages, so a running
// span allocates nothing. GUI thread, except the wake timer's thread, which
// only posts.
#include "platform/wave/SpanBuffer.h"
#include "platform/wave/WaveServices.h"

#include <cstdint>
#include <memory>

class LoopbackCable;
struct LoopbackClock;
struct LoopbackMixer;
class OutputTrack;
class QObject;
class SpanWaker;
class WakeTimer;

class LoopbackSpan final {
public:
    LoopbackSpan(LoopbackClock& clock, OutputTrack& track, LoopbackCable& cable, const LoopbackMixer& mixer);
    ~LoopbackSpan();
    LoopbackSpan(const LoopbackSpan&) = delete;
    LoopbackSpan& operator=(const LoopbackSpan&) = delete;

    // 0 while none runs.
    HWAVESPAN handle() const { return handle_; }
    // Starts buffer (formats checked by the card) under handle: its output
    // joins the track now, and both directions start on the frame the
    // output's first one sounds; the chunks are posted to callback.
    void start(HWAVESPAN handle, std::shared_ptr<SpanBuffer> buffer, QObject* callback);
    // Ends the running span; what its output had not played yet is dropped.
    void stop();

private:
    void produce();
    void queueProduction();

    LoopbackClock& clock_;
    OutputTrack& track_;
    LoopbackCable& cable_;
    const LoopbackMixer& mixer_;
    HWAVESPAN handle_ = 0;
    std::shared_ptr<SpanBuffer> buffer_;
    std::int64_t start_ = 0; // the input frame 0 on the rate's grid
    bool producing_ = false; // a production is queued (instant clock)
    // The waker outlives the timer, whose thread posts to it.
    std::unique_ptr<SpanWaker> waker_;
    std::unique_ptr<WakeTimer> timer_;
};
