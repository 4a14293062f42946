// The loopback card's own cost per captured block (instant clock), and the
// block rate it sustains in real time when the capture is re-armed from the
// data message, as the analyser does.
#include "platform/loopback/LoopbackCard.h"
#include "platform/Messages.h"
#include "tests/platform/WaveTestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Plays a looped 1 kHz tone on the card's output for as long as it lives.
class Tone {
public:
    // The buffer holds 10 ms of 16-bit stereo, 4 bytes per frame: 441 frames or 1764 bytes at
    // 44100 Hz. That is exactly ten periods of 1 kHz, so the loop repeats without a jump.
    Tone(LoopbackCard& card, std::uint32_t rate) : card_(card), data_(rate / 100 * 4)
    {
        for (std::size_t i = 0; i < rate / 100; ++i) {
            const auto v = static_cast<std::int16_t>(16000 * std::sin(2 * std::numbers::pi * 1000.0 * i / rate));
            std::memcpy(&data_[i * 4], &v, 2);
            std::memcpy(&data_[i * 4 + 2], &v, 2);
        }
        header_.lpData = data_.data();
        header_.dwBufferLength = static_cast<std::uint32_t>(data_.size());
        // Both flags on one header make this single buffer the whole loop. Ten million passes of
        // 10 ms last about 27 hours, far longer than a benchmark run.
        header_.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        header_.dwLoops = 10000000;
        card_.waveOutOpen(&handle_, 0, PcmFormat(rate), nullptr, 0, CALLBACK_WINDOW);
        card_.waveOutPrepareHeader(handle_, &header_);
        card_.waveOutWrite(handle_, &header_);
    }
    // The reset comes first because the looping buffer is still queued, and a queued header can be
    // neither unprepared nor its device closed. The members are freed after this body, when the
    // card no longer uses them.
    ~Tone()
    {
        card_.waveOutReset(handle_);
        card_.waveOutUnprepareHeader(handle_, &header_);
        card_.waveOutClose(handle_);
    }

private:
    // Held by reference, so the card must be declared before the tone and outlive it, as the
    // destructor still calls it.
    LoopbackCard& card_;
    std::vector<char> data_;
    WAVEHDR header_;
    HWAVEOUT handle_ = 0;
};

// Records one block per call, the way the sound layer does.
class Recorder final : public QObject {
public:
    Recorder(LoopbackCard& card, std::uint32_t frames, std::uint32_t rate)
        : card_(card), format_(PcmFormat(rate)), data_(std::size_t{frames} * 4)
    {
    }

    // Opens the input anew for each block, with this object as the callback window, so that the
    // data message arrives in event(). The header is cleared first, since the previous capture
    // leaves its flags in it. A second start before that message has been handled would overwrite
    // a handle and header still in use.
    void start()
    {
        header_ = WAVEHDR{};
        header_.lpData = data_.data();
        header_.dwBufferLength = static_cast<std::uint32_t>(data_.size());
        card_.waveInOpen(&handle_, 0, format_, this, 0, CALLBACK_WINDOW);
        card_.waveInPrepareHeader(handle_, &header_);
        card_.waveInAddBuffer(handle_, &header_);
        card_.waveInStart(handle_);
    }

    int blocks = 0;
    // Left at 0 with no loop set, the recorder neither re-arms nor quits anything after a block;
    // the caller then starts each capture itself.
    int wanted = 0;
    QEventLoop* loop = nullptr;

protected:
    // Handles the two messages of the capture cycle: the data message closes the input and counts
    // the block, and WM_USER + 1 starts the next capture. Events that are not a MessageEvent go on
    // to QObject.
    bool event(QEvent* e) override
    {
        const MessageEvent* m = AsMessage(e);
        if (m == nullptr)
            return QObject::event(e);
        if (m->message == MM_WIM_DATA) {
            card_.waveInUnprepareHeader(handle_, &header_);
            card_.waveInReset(handle_);
            card_.waveInClose(handle_);
            ++blocks;
            if (blocks < wanted)
                PostMessage(this, WM_USER + 1, 0, 0); // re-arm through the queue
            else if (loop != nullptr)
                loop->quit();
        } else if (m->message == WM_USER + 1) {
            start();
        }
        return true;
    }

private:
    LoopbackCard& card_;
    PCMWAVEFORMAT format_;
    std::vector<char> data_;
    WAVEHDR header_;
    HWAVEIN handle_ = 0;
};

// Measures one complete open, capture and close per iteration. The tone keeps playing throughout,
// so its synthesis and opening stay outside the timing.
void CaptureInstant(benchmark::State& state, std::uint32_t outRate, std::uint32_t inRate)
{
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    LoopbackCard card;
    card.setInstantClock(true);
    Tone tone(card, outRate);
    Recorder recorder(card, frames, inRate);
    for (auto _ : state) {
        recorder.start();
        // Delivers the data message, whose handler closes the input; without this the next start()
        // would find it still open.
        QCoreApplication::sendPostedEvents();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

// Both directions at 44.1 kHz: the input takes the output's frames as they are.
void BM_LoopbackCaptureInstant(benchmark::State& state)
{
    CaptureInstant(state, 44100, 44100);
}
BENCHMARK(BM_LoopbackCaptureInstant)->Arg(512)->Arg(4096)->Arg(8190)->Unit(benchmark::kMicrosecond);

// 48 kHz out, 44.1 kHz in: every input frame through the band-limited resampler.
void BM_LoopbackCaptureInstantResampled(benchmark::State& state)
{
    CaptureInstant(state, 48000, 44100);
}
BENCHMARK(BM_LoopbackCaptureInstantResampled)->Arg(512)->Arg(4096)->Arg(8190)->Unit(benchmark::kMicrosecond);

void BM_LoopbackRealTimeBlockRate(benchmark::State& state)
{
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    constexpr std::uint32_t Rate = 44100;
    LoopbackCard card;
    Tone tone(card, Rate);
    double ratio = 0.0;
    for (auto _ : state) {
        // A new recorder for each iteration starts its block count at 0. Its loop and target must
        // be set before start(), as the handler reads them on every block.
        Recorder recorder(card, frames, Rate);
        QEventLoop loop;
        recorder.loop = &loop;
        // Truncated to whole blocks: 172 for 512 frames and 21 for 4096.
        recorder.wanted = static_cast<int>(2.0 * Rate / frames); // about 2 s
        const auto begin = std::chrono::steady_clock::now();
        recorder.start();
        loop.exec();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        // Blocks per second over the nominal Rate / frames; 1.0 would mean no time lost between
        // captures. With 512 frames the nominal rate is 86.13, so 172 blocks in 2.1 s give about
        // 0.95.
        ratio = recorder.blocks / seconds / (static_cast<double>(Rate) / frames);
    }
    state.counters["of_nominal_rate"] = ratio;
}
BENCHMARK(BM_LoopbackRealTimeBlockRate)->Arg(512)->Arg(4096)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
