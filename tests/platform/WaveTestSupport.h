#pragma once
// Helpers for tests and benchmarks that drive a wave backend directly: a PCM
// format, a receiver that collects MM_WIM_DATA as the sound layer's hidden
// window does, and a wait that runs the event loop. Header-only, so only the
// programs that include it get it. GUI thread.
#include "platform/Messages.h"
#include "platform/wave/WaveServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <vector>

inline PCMWAVEFORMAT PcmFormat(std::uint32_t rateHz, unsigned bits = 16, unsigned channels = 2)
{
    PCMWAVEFORMAT f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<std::uint16_t>(channels);
    f.nSamplesPerSec = rateHz;
    f.wBitsPerSample = static_cast<std::uint16_t>(bits);
    f.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = rateHz * f.nBlockAlign;
    return f;
}

// Runs the event loop until done() or until guardMs have passed (a bound
// against hanging, not a timing check); whether done() came true.
template <typename Done>
bool RunEventsUntil(Done done, int guardMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > guardMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The first frame of the latest n of a recording's frames in which no
// channel holds two zero samples in a row; frames when there is no such
// stretch. zero(frame, channel) says whether that sample is exact silence.
// A sound server hands silence where a stream is not linked yet (PipeWire
// links each new stream's ports on their own) or where a player on a loaded
// machine was late; a tone at the tests' levels never holds two zeros in a
// row, so a level read from such a stretch is the path's and not a gap's.
template <typename Zero>
std::size_t LatestStretchWithoutSilence(std::size_t frames, std::size_t n, unsigned channels, Zero zero)
{
    const auto zeroPair = [&](std::size_t frame) {
        if (frame + 1 >= frames)
            return false;
        for (unsigned channel = 0; channel < channels; ++channel) {
            if (zero(frame, channel) && zero(frame + 1, channel))
                return true;
        }
        return false;
    };
    std::size_t run = 0;
    for (std::size_t frame = frames; frame-- > 0;) {
        run = zeroPair(frame) || (frame > 0 && zeroPair(frame - 1)) ? 0 : run + 1;
        if (run == n)
            return frame;
    }
    return frames;
}

// Collects each MM_WIM_DATA's header (lParam) and handle value (wParam).
class WaveReceiver final : public QObject {
public:
    std::vector<WAVEHDR*> headers;
    std::vector<WPARAM> handles;

    // Runs a local event loop until count headers have come or guardMs
    // have passed (a bound against hanging, not a timing check).
    bool waitFor(std::size_t count, int guardMs = 10000)
    {
        if (headers.size() >= count)
            return true;
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(guardMs);
        wanted_ = count;
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
        return headers.size() >= count;
    }

protected:
    void customEvent(QEvent* event) override
    {
        const MessageEvent* message = AsMessage(event);
        if (message == nullptr || message->message != MM_WIM_DATA) {
            QObject::customEvent(event);
            return;
        }
        headers.push_back(reinterpret_cast<WAVEHDR*>(message->lParam));
        handles.push_back(message->wParam);
        if (loop_ != nullptr && headers.size() >= wanted_)
            loop_->quit();
    }

private:
    QEventLoop* loop_ = nullptr;
    std::size_t wanted_ = 0;
};
