/*
 * Emulates a sound card whose input hears its own output, on one clock. waveOutWrite puts decoded
 * frames on the track; a started capture buffer gets a start frame, and once its end is due the
 * cable fills it from the track and it is posted back. In real time a timer hands each delivery
 * over to the context object, while the instant clock jumps to the buffer's end and delivers
 * within the call. A span takes both directions, so it and the separate handles exclude each
 * other.
 */
#include "platform/loopback/LoopbackCard.h"

#include "platform/Messages.h"
#include "platform/loopback/LoopbackCable.h"
#include "platform/loopback/LoopbackClock.h"
#include "platform/loopback/LoopbackMixer.h"
#include "platform/loopback/LoopbackSpan.h"
#include "platform/loopback/OutputTrack.h"
#include "platform/wave/SpanBuffer.h"
#include "platform/wave/WaveErrorTexts.h"
#include "platform/wave/WaveHeaderRules.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr std::uint32_t MinRateHz = 4000;
constexpr std::uint32_t MaxRateHz = 96000;
constexpr std::uint32_t AllFormats = 0xFFF;
// A capture started this soon after the previous one ended continues its
// timeline, as a card recording into its FIFO would; an instrument that
// re-arms at once then loses no time between blocks.
constexpr double ContinuitySeconds = 0.020;

bool FormatSupported(const PCMWAVEFORMAT& f)
{
    if (f.wFormatTag != WAVE_FORMAT_PCM)
        return false;
    if (f.nChannels != 1 && f.nChannels != 2)
        return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16 && f.wBitsPerSample != 32)
        return false;
    if (f.nSamplesPerSec < MinRateHz || f.nSamplesPerSec > MaxRateHz)
        return false;
    // Two channels of 16 bits make 4 bytes a frame and, at 44100 Hz, 176400 bytes a second. Since
    // both fields must match, nBlockAlign cannot be zero where buffer lengths are later divided by
    // it.
    const unsigned blockAlign = f.nChannels * f.wBitsPerSample / 8u;
    return f.nBlockAlign == blockAlign && f.nAvgBytesPerSec == f.nSamplesPerSec * blockAlign;
}

// What an open answers before it opens anything (a format query is answered
// 0 with nothing opened); nothing when the open may go ahead.
std::optional<MMRESULT> AnswerBeforeOpen(const void* handle, unsigned device, const PCMWAVEFORMAT& format,
                                         std::uint32_t flags, bool busy)
{
    if (device != 0)
        return MMSYSERR_BADDEVICEID;
    if (!FormatSupported(format))
        return WAVERR_BADFORMAT;
    // Answered after the device and format checks but before the handle and busy checks, so a
    // query works with a null handle and while the device is open.
    if ((flags & WAVE_FORMAT_QUERY) != 0)
        return MMSYSERR_NOERROR;
    if (handle == nullptr)
        return MMSYSERR_INVALPARAM;
    if (busy)
        return MMSYSERR_ALLOCATED;
    return std::nullopt;
}

} // namespace

struct LoopbackCard::Impl {
    // A buffer waiting in the input queue. start and end mean something only once timed is set,
    // which waits until the input has been started.
    struct Pending {
        WAVEHDR* header = nullptr;
        bool timed = false;
        std::int64_t start = 0; // on the input rate's grid
        double end = 0.0;       // the card's time of its last frame's end
        std::uint32_t frames = 0;
    };

    struct Input {
        HWAVEIN handle = 0; // 0 while closed
        PCMWAVEFORMAT format;
        QPointer<QObject> callback;
        bool notify = false;
        bool started = false;
        // Started buffers in order; a vector keeps its room between blocks,
        // so queueing the one buffer of each capture allocates nothing.
        std::vector<Pending> queue;
    };

    // A written header and the card's time, in seconds, at which its sound ends. The header must
    // stay valid until it is marked done, because refreshOutput and waveOutReset write to it.
    struct Played {
        WAVEHDR* header;
        double end;
    };

    struct Output {
        HWAVEOUT handle = 0; // 0 while closed
        PCMWAVEFORMAT format;
        std::vector<Played> playing;
    };

    Impl() = default;

    ~Impl()
    {
        // The timer thread goes first, so nothing is handed to the context
        // while it is being destroyed.
        timer.reset();
        // Destroying the object also discards deliveries still queued to it, which would otherwise
        // run on a destroyed Impl.
        context.reset();
    }

    bool inputBusy() const { return input.handle != 0 || span.handle() != 0; }
    bool outputBusy() const { return output.handle != 0 || span.handle() != 0; }

    double now() const { return clock.now(); }

    void setInstant(bool on)
    {
        if (on == clock.instant)
            return;
        // Switched first, because completeQueue moves the simulated time and schedule does nothing
        // while the clock is instant.
        clock.setInstant(on);
        if (on) {
            if (timer)
                timer->cancel();
            completeQueue(); // what was waiting for real time is due now
        } else {
            schedule();
        }
    }

    // The test for 0 matters: a closed input has handle 0, so a caller's 0 would otherwise match
    // it.
    bool validIn(HWAVEIN h) const { return h != 0 && h == input.handle; }
    bool validOut(HWAVEOUT h) const { return h != 0 && h == output.handle; }

    // The first frame of a capture that starts now: the input's next frame,
    // or the one after the last capture's end when that continues.
    std::int64_t captureStart() const
    {
        const double t = now();
        const std::uint32_t rate = input.format.nSamplesPerSec;
        if (lastCaptureEnd) {
            // Compared in seconds because the two captures may differ in rate. Example: after an
            // end at frame 4410 of 44100 Hz (0.100 s), a start at 0.110 s continues at 4410, while
            // one at 0.130 s takes the next frame from now.
            const double endSeconds = static_cast<double>(lastCaptureEnd->frame) / lastCaptureEnd->rate;
            if (t - endSeconds <= ContinuitySeconds)
                return lastCaptureEnd->rate == rate ? lastCaptureEnd->frame : FrameAtOrAfter(endSeconds, rate);
        }
        return FrameAtOrAfter(t, rate);
    }

    void time(Pending& p, std::int64_t start)
    {
        p.timed = true;
        p.start = start;
        // Example: 441 frames from frame 4410 at 44100 Hz end at 4851 / 44100 = 0.11 s.
        p.end = static_cast<double>(start + p.frames) / input.format.nSamplesPerSec;
    }

    // Fills frames [0, frames) of p's buffer, hands it back and posts it.
    void deliver(Pending& p, std::uint32_t frames)
    {
        if (frames > 0)
            fill(p, frames);
        WAVEHDR* h = p.header;
        // Counts only the frames recorded, so a buffer cut short by waveInReset reports less than
        // its length: 200 frames of 4 bytes give 800.
        h->dwBytesRecorded = frames * input.format.nBlockAlign;
        MarkDone(*h);
        // Remembered with its rate, since the next capture may be opened in another format.
        lastCaptureEnd = CaptureEnd{p.start + frames, input.format.nSamplesPerSec};
        // The QPointer turns null when the receiver is destroyed; the header is then still marked
        // done, only without a message.
        if (input.notify && input.callback)
            PostMessage(input.callback, MM_WIM_DATA, 0, reinterpret_cast<LPARAM>(h));
    }

    void fill(const Pending& p, std::uint32_t frames)
    {
        // The gains are read at delivery, so one set applies to the whole buffer, even if a volume
        // changed while it was being recorded.
        cable.record(track, mixer.gains(), input.format, p.start, frames,
                     reinterpret_cast<unsigned char*>(p.header->lpData));
    }

    // Gives every started buffer a place on the timeline, one after another.
    void timeQueue()
    {
        if (!input.started)
            return;
        for (std::size_t i = 0; i < input.queue.size(); ++i) {
            Pending& p = input.queue[i];
            // Only a buffer at the front asks the clock. Those behind start where the one before
            // ends, without gap or overlap: 512 frames from 1000 put the next at 1512.
            if (!p.timed)
                time(p, i == 0 ? captureStart() : input.queue[i - 1].start + input.queue[i - 1].frames);
        }
    }

    Pending takeFront()
    {
        // Copied before the erase, so the buffer has left the queue by the time deliver marks and
        // posts it.
        const Pending p = input.queue.front();
        input.queue.erase(input.queue.begin());
        return p;
    }

    // Instant clock: every started buffer is due at once.
    void completeQueue()
    {
        if (!input.started)
            return;
        timeQueue();
        while (!input.queue.empty()) {
            Pending p = takeFront();
            // The maximum keeps time from running backwards. A capture that continues from 1.000 s
            // when it is already 1.015 s and lasts 10 ms ends at 1.010 s, and the clock stays at
            // 1.015 s.
            clock.simulatedNow = std::max(clock.simulatedNow, p.end);
            deliver(p, p.frames);
        }
    }

    // Real time: delivers what is due and sets the timer for the next one.
    void deliverDue()
    {
        // A delivery queued before the input was reset or the clock turned instant can still
        // arrive; it ends here.
        if (clock.instant || !input.started)
            return;
        timeQueue();
        const double t = now();
        // Ends rise along the queue, so the first buffer not yet due ends the search.
        while (!input.queue.empty() && input.queue.front().end <= t) {
            Pending p = takeFront();
            deliver(p, p.frames);
        }
        schedule();
    }

    void schedule()
    {
        if (clock.instant || !input.started || input.queue.empty())
            return;
        // Places are fixed here, not when the timer fires, so a capture begins at the moment it
        // was started or its buffer was added.
        timeQueue();
        if (!timer) {
            timer = std::make_unique<WakeTimer>([ctx = context.get(), this] {
                // The timer's thread touches nothing of the card itself: the queued call runs
                // deliverDue in the context object's thread, so the members need no lock.
                QMetaObject::invokeMethod(ctx, [this] { deliverDue(); }, Qt::QueuedConnection);
            });
        }
        timer->wakeAt(clock.steadyAt(input.queue.front().end));
    }

    void queueChanged()
    {
        if (clock.instant)
            completeQueue();
        else
            schedule();
    }

    // Output headers whose sound has ended are done.
    void refreshOutput()
    {
        // Output has no timer. The calls whose answer depends on finished headers run this first,
        // and a header stays queued until one of them does.
        const double t = now();
        auto& playing = output.playing;
        for (auto it = playing.begin(); it != playing.end();) {
            if (it->end <= t) {
                MarkDone(*it->header);
                it = playing.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::unique_ptr<WakeTimer> timer;
    LoopbackClock clock;
    // One counter serves input, output and span, so no two of them share a handle; it starts at 1
    // because 0 means closed.
    std::uintptr_t nextHandle = 1;
    Input input;
    Output output;
    struct CaptureEnd {
        std::int64_t frame;
        std::uint32_t rate;
    };
    // Outlives waveInClose, so a capture through a newly opened handle can continue the timeline
    // too.
    std::optional<CaptureEnd> lastCaptureEnd;
    OutputTrack track;
    LoopbackCable cable;
    LoopbackMixer mixer;
    // Last, so it goes first: it records through the members above.
    LoopbackSpan span{clock, track, cable, mixer};
};

LoopbackCard::LoopbackCard() : impl(std::make_unique<Impl>()) {}

LoopbackCard::~LoopbackCard() = default;

void LoopbackCard::setInstantClock(bool instant)
{
    impl->setInstant(instant);
}

bool LoopbackCard::instantClock() const
{
    return impl->clock.instant;
}

void LoopbackCard::advanceInstantClock(double seconds)
{
    // Ignored in real time, and a negative step is refused so that simulated time never goes back.
    if (impl->clock.instant && seconds > 0.0)
        impl->clock.simulatedNow += seconds;
}

void LoopbackCard::setNoiseSeed(std::uint64_t seed)
{
    impl->cable.setNoiseSeed(seed);
}

void LoopbackCard::setLatency(double seconds)
{
    impl->cable.setLatency(seconds);
}

unsigned LoopbackCard::waveInGetNumDevs()
{
    return 1;
}

unsigned LoopbackCard::waveOutGetNumDevs()
{
    return 1;
}

unsigned LoopbackCard::auxGetNumDevs()
{
    return AuxDevices.size();
}

unsigned LoopbackCard::midiOutGetNumDevs()
{
    return 0;
}

MMRESULT LoopbackCard::waveInGetDevCaps(unsigned device, WAVEINCAPS& caps)
{
    if (device != 0)
        return MMSYSERR_BADDEVICEID;
    caps.szPname = "Kalvox Loopback In";
    caps.dwFormats = AllFormats;
    caps.wChannels = 2;
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::waveOutGetDevCaps(unsigned device, WAVEOUTCAPS& caps)
{
    if (device != 0)
        return MMSYSERR_BADDEVICEID;
    caps.szPname = "Kalvox Loopback Out";
    caps.dwFormats = AllFormats;
    caps.wChannels = 2;
    caps.dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::auxGetDevCaps(unsigned device, AUXCAPS& caps)
{
    if (device >= AuxDevices.size())
        return MMSYSERR_BADDEVICEID;
    caps.szPname = AuxDevices[device].name;
    caps.wTechnology = AuxDevices[device].technology;
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::waveInOpen(HWAVEIN* handle, unsigned device, const PCMWAVEFORMAT& format,
                                  QObject* callback, std::uintptr_t, std::uint32_t flags)
{
    if (const auto answer = AnswerBeforeOpen(handle, device, format, flags, impl->inputBusy()))
        return *answer;
    auto& in = impl->input;
    in.handle = impl->nextHandle++;
    in.format = format;
    in.callback = callback;
    // Without CALLBACK_WINDOW buffers are still marked done, but no message is posted.
    in.notify = (flags & CALLBACK_WINDOW) != 0;
    in.started = false;
    *handle = in.handle;
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header)
{
    if (!impl->validIn(handle))
        return MMSYSERR_INVALHANDLE;
    return PrepareWaveHeader(header, EmptyHeaders::Accepted);
}

MMRESULT LoopbackCard::waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header)
{
    if (!impl->validIn(handle))
        return MMSYSERR_INVALHANDLE;
    return UnprepareWaveHeader(header, FlaggedInQueue(header));
}

MMRESULT LoopbackCard::waveInAddBuffer(HWAVEIN handle, WAVEHDR* header)
{
    if (!impl->validIn(handle))
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT refused = CheckHeaderToQueue(header, EmptyHeaders::Accepted, FlaggedInQueue(header)))
        return refused;
    MarkQueued(*header);
    header->dwBytesRecorded = 0;
    Impl::Pending p;
    p.header = header;
    // A partial frame at the end is left out: 1002 bytes at 4 bytes a frame give 250 frames. An
    // empty buffer gives 0 and is due as soon as its start is.
    p.frames = header->dwBufferLength / impl->input.format.nBlockAlign;
    impl->input.queue.push_back(p);
    // Before waveInStart this has no effect, and the buffer simply waits in the queue.
    impl->queueChanged();
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::waveInStart(HWAVEIN handle)
{
    if (!impl->validIn(handle))
        return MMSYSERR_INVALHANDLE;
    impl->input.started = true;
    impl->queueChanged();
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::waveInReset(HWAVEIN handle)
{
    if (!impl->validIn(handle))
        return MMSYSERR_INVALHANDLE;
    auto& in = impl->input;
    if (impl->timer)
        impl->timer->cancel();
    // Read once, so all the buffers are cut at the same moment.
    const double t = impl->now();
    const double rate = in.format.nSamplesPerSec;
    while (!in.queue.empty()) {
        Impl::Pending p = impl->takeFront();
        std::uint32_t frames = 0;
        // A buffer that was never started has no place yet; it goes back with 0 frames.
        if (!p.timed)
            p.start = FrameAtOrAfter(t, in.format.nSamplesPerSec);
        // Whole frames elapsed since the buffer's start. At 0.5 s and 8000 Hz, frame 4000, a
        // buffer of 800 from 3000 is full, the next from 3800 gets 200, and one from 4600 comes
        // out negative and gets none.
        const double passed = std::floor(t * rate) - static_cast<double>(p.start);
        if (p.timed && passed > 0.0)
            frames = static_cast<std::uint32_t>(std::min(passed, static_cast<double>(p.frames)));
        impl->deliver(p, frames);
    }
    // Buffers added after a reset wait for another waveInStart.
    in.started = false;
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::waveInClose(HWAVEIN handle)
{
    if (!impl->validIn(handle))
        return MMSYSERR_INVALHANDLE;
    // waveInReset empties the queue, so a caller resets before closing.
    if (!impl->input.queue.empty())
        return WAVERR_STILLPLAYING;
    impl->input.started = false;
    impl->input.callback = nullptr;
    impl->input.handle = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::waveOutOpen(HWAVEOUT* handle, unsigned device, const PCMWAVEFORMAT& format,
                                   QObject*, std::uintptr_t, std::uint32_t flags)
{
    if (const auto answer = AnswerBeforeOpen(handle, device, format, flags, impl->outputBusy()))
        return *answer;
    auto& out = impl->output;
    out.handle = impl->nextHandle++;
    out.format = format;
    out.playing.clear();
    *handle = out.handle;
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header)
{
    if (!impl->validOut(handle))
        return MMSYSERR_INVALHANDLE;
    return PrepareWaveHeader(header, EmptyHeaders::Accepted);
}

MMRESULT LoopbackCard::waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header)
{
    if (!impl->validOut(handle))
        return MMSYSERR_INVALHANDLE;
    // Brought up to date first, so a header whose sound has just ended can be unprepared.
    impl->refreshOutput();
    return UnprepareWaveHeader(header, FlaggedInQueue(header));
}

MMRESULT LoopbackCard::waveOutWrite(HWAVEOUT handle, WAVEHDR* header)
{
    if (!impl->validOut(handle))
        return MMSYSERR_INVALHANDLE;
    // Lets a header that has finished playing be written again without an unprepare in between.
    impl->refreshOutput();
    if (const MMRESULT refused = CheckHeaderToQueue(header, EmptyHeaders::Accepted, FlaggedInQueue(header)))
        return refused;

    const PCMWAVEFORMAT& f = impl->output.format;
    // The data is copied now: the caller may reuse its buffer after a reset.
    auto frames = std::make_shared<const std::vector<Frame>>(DecodeFrames(*header, f));
    // Repeats are counted, not copied: 1000 frames played 3 times keep one block of 1000 and a
    // total of 3000.
    const std::uint64_t total = frames->size() * std::uint64_t{PlayPasses(*header)};

    const double t = impl->now();
    // Captures are filled after their time has passed and look back along the track, so recent
    // output is kept and only older sound is dropped.
    impl->track.forgetBefore(t - OutputHistorySeconds);
    // Queued behind what this device still plays.
    const std::int64_t start = impl->track.add(t, f.nSamplesPerSec, frames, total);
    MarkQueued(*header);
    // start counts frames at the output's rate: 4000 frames from 8000 at 8000 Hz end at 1.5 s.
    impl->output.playing.push_back(
        Impl::Played{header, static_cast<double>(start + static_cast<std::int64_t>(total)) / f.nSamplesPerSec});
    impl->refreshOutput();
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::waveOutReset(HWAVEOUT handle)
{
    if (!impl->validOut(handle))
        return MMSYSERR_INVALHANDLE;
    // Sound still to come is cut from the track as well, since marking the headers done would not
    // keep the input from hearing it.
    impl->track.cut(impl->now());
    for (auto& played : impl->output.playing)
        MarkDone(*played.header);
    impl->output.playing.clear();
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::waveOutClose(HWAVEOUT handle)
{
    if (!impl->validOut(handle))
        return MMSYSERR_INVALHANDLE;
    impl->refreshOutput();
    // Checked after the refresh, so only sound that has not yet ended refuses the close.
    if (!impl->output.playing.empty())
        return WAVERR_STILLPLAYING;
    impl->output.handle = 0;
    return MMSYSERR_NOERROR;
}

std::string LoopbackCard::waveInGetErrorText(MMRESULT code, std::size_t size)
{
    return WaveInErrorText(code, size);
}

std::string LoopbackCard::waveOutGetErrorText(MMRESULT code, std::size_t size)
{
    return WaveOutErrorText(code, size);
}

MMRESULT LoopbackCard::waveOutGetVolume(unsigned device, Volume& volume)
{
    if (device != 0)
        return MMSYSERR_BADDEVICEID;
    volume = impl->mixer.outVolume;
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::waveOutSetVolume(unsigned device, Volume volume)
{
    if (device != 0)
        return MMSYSERR_BADDEVICEID;
    impl->mixer.outVolume = volume;
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::auxGetVolume(unsigned device, Volume& volume)
{
    if (device >= AuxDevices.size())
        return MMSYSERR_BADDEVICEID;
    volume = impl->mixer.volumes[device];
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::auxSetVolume(unsigned device, Volume volume)
{
    if (device >= AuxDevices.size())
        return MMSYSERR_BADDEVICEID;
    impl->mixer.volumes[device] = volume;
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::waveSpanStart(HWAVESPAN* handle, unsigned inDevice, unsigned outDevice,
                                     std::shared_ptr<SpanBuffer> buffer, QObject* callback)
{
    if (inDevice != 0 || outDevice != 0)
        return MMSYSERR_BADDEVICEID;
    // An empty buffer pointer is refused here because its formats are read next.
    if (handle == nullptr || !buffer)
        return MMSYSERR_INVALPARAM;
    const PCMWAVEFORMAT& in = buffer->inFormat();
    const PCMWAVEFORMAT& out = buffer->outFormat();
    if (!FormatSupported(in) || !FormatSupported(out))
        return WAVERR_BADFORMAT;
    if (const MMRESULT refused = CheckSpanFormats(in, out))
        return refused;
    // A span needs both directions free, even if only one of them is in use.
    if (impl->inputBusy() || impl->outputBusy())
        return MMSYSERR_ALLOCATED;

    const HWAVESPAN spanHandle = impl->nextHandle++;
    // in and out refer into the buffer, so they are not used after it has been handed over.
    impl->span.start(spanHandle, std::move(buffer), callback);
    *handle = spanHandle;
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::waveSpanStop(HWAVESPAN handle)
{
    // An idle span's handle is 0, so 0 is refused on its own before the comparison.
    if (handle == 0 || handle != impl->span.handle())
        return MMSYSERR_INVALHANDLE;
    impl->span.stop();
    return MMSYSERR_NOERROR;
}
