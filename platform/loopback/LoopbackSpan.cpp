#include "platform/loopback/LoopbackSpan.h"

#include "platform/Messages.h"
#include "platform/loopback/LoopbackCable.h"
#include "platform/loopback/LoopbackClock.h"
#include "platform/loopback/LoopbackMixer.h"
#include "platform/loopback/OutputTrack.h"

#include <QObject>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

// Runs a span's next round when its message arrives (GUI thread).
class SpanWaker final : public QObject {
public:
    static constexpr unsigned Round = WM_USER + 100;
    explicit SpanWaker(std::function<void()> round) : round_(std::move(round)) {}

protected:
    void customEvent(QEvent* event) override
    {
        if (const MessageEvent* m = AsMessage(event); m != nullptr && m->message == Round)
            round_();
    }

private:
    std::function<void()> round_;
};

LoopbackSpan::LoopbackSpan(LoopbackClock& clock, OutputTrack& track, LoopbackCable& cable,
                           const LoopbackMixer& mixer)
    : clock_(clock), track_(track), cable_(cable), mixer_(mixer),
      waker_(std::make_unique<SpanWaker>([this] { produce(); }))
{
}

LoopbackSpan::~LoopbackSpan()
{
    // The timer's thread goes first, so nothing is posted to a waker being destroyed.
    timer_.reset();
}

void LoopbackSpan::start(HWAVESPAN handle, std::shared_ptr<SpanBuffer> buffer, QObject* callback)
{
    const PCMWAVEFORMAT& out = buffer->outFormat();
    const double t = clock_.now();
    const std::uint32_t rate = buffer->inFormat().nSamplesPerSec;
    std::int64_t start = FrameAtOrAfter(t, rate);
    if (buffer->outputFrames() > 0) {
        WAVEHDR header;
        header.lpData = const_cast<char*>(buffer->output());
        header.dwBufferLength = static_cast<std::uint32_t>(buffer->outputFrames() * out.nBlockAlign);
        auto frames = std::make_shared<const std::vector<Frame>>(DecodeFrames(header, out));
        track_.forgetBefore(t - OutputHistorySeconds);
        // Both directions start on the frame the output's first one sounds.
        start = track_.add(t, rate, std::move(frames), buffer->outputFrames());
    }
    handle_ = handle;
    buffer_ = std::move(buffer);
    start_ = start;
    buffer_->setTarget(callback);
    // The cable's own: a test may have lengthened it.
    buffer_->setLatency(LatencyFrames(rate, cable_.latencySeconds()), true);
    queueProduction();
}

void LoopbackSpan::stop()
{
    if (timer_)
        timer_->cancel();
    // What the output had not played yet is dropped with the span.
    track_.cut(clock_.now());
    buffer_->detach();
    handle_ = 0;
    buffer_.reset();
    start_ = 0;
    producing_ = false;
}

void LoopbackSpan::produce()
{
    producing_ = false;
    if (!buffer_)
        return;
    SpanBuffer& b = *buffer_;
    const PCMWAVEFORMAT& f = b.inFormat();
    const std::uint32_t rate = f.nSamplesPerSec;
    const std::uint64_t before = b.written();
    std::uint64_t due = b.inputFrames() - before;
    if (!clock_.instant) {
        const auto passed = static_cast<std::int64_t>(std::floor(clock_.now() * rate + 1e-6)) - start_ -
                            static_cast<std::int64_t>(before);
        due = std::min<std::uint64_t>(due, static_cast<std::uint64_t>(std::max<std::int64_t>(passed, 0)));
    }
    while (due > 0) {
        const SpanBuffer::Area area = b.writeArea();
        if (area.frames == 0)
            break;
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(due, area.frames));
        cable_.record(track_, mixer_.gains(), f, start_ + static_cast<std::int64_t>(b.written()), n,
                      reinterpret_cast<unsigned char*>(area.data));
        b.commit(n);
        due -= n;
    }
    if (clock_.instant) {
        clock_.simulatedNow =
            std::max(clock_.simulatedNow, static_cast<double>(start_ + static_cast<std::int64_t>(b.written())) / rate);
    } else if (due > 0 && !b.over()) {
        // The ring is full of chunks not taken: what fell due is gone.
        b.lose(due, SpanLoss::Consumer);
    }
    if (b.over())
        return;
    if (clock_.instant) {
        // Once the chunks just posted are taken there is room again.
        if (b.written() != before)
            queueProduction();
        return;
    }
    if (!timer_) {
        // A posted message rather than a queued call: its memory is
        // pooled, so a span's rounds allocate nothing.
        timer_ = std::make_unique<WakeTimer>([waker = waker_.get()] { PostMessage(waker, SpanWaker::Round, 0, 0); });
    }
    const std::uint64_t next = std::min<std::uint64_t>(b.written() + b.chunkFrames(), b.inputFrames());
    timer_->wakeAt(clock_.steadyAt(static_cast<double>(start_ + static_cast<std::int64_t>(next)) / rate));
}

void LoopbackSpan::queueProduction()
{
    if (producing_)
        return;
    producing_ = true;
    PostMessage(waker_.get(), SpanWaker::Round, 0, 0);
}
