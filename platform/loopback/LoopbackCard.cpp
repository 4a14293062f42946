#include "platform/loopback/LoopbackCard.h"

#include "platform/Messages.h"
#include "platform/wave/WaveErrorTexts.h"
#include "platform/wave/WaveHeaderRules.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double LatencySeconds = 0.005;
constexpr double CornerHz = 1000.0;
constexpr double CdHz = 440.0;
constexpr double CdAmplitude = 0.25118864315095801; // -12 dBFS
constexpr double NoiseRms = 1e-5;                   // -100 dBFS
constexpr std::uint64_t DefaultSeed = 0x4B616C766F78ull;
constexpr std::uint32_t MinRateHz = 4000;
constexpr std::uint32_t MaxRateHz = 96000;
constexpr std::uint32_t AllFormats = 0xFFF;
constexpr Volume FullVolume = 0xFFFFFFFFu;
constexpr double Infinity = std::numeric_limits<double>::infinity();
// A capture started this soon after the previous one ended continues its
// timeline, as a card recording into its FIFO would; an instrument that
// re-arms at once then loses no time between blocks.
constexpr double ContinuitySeconds = 0.020;
// Output samples run through the RC filter before the first one heard; the
// filter's memory has died away long before (its pole is below 0.94).
constexpr double WarmUpSamples = 2048.0;
// Output older than this cannot be heard by any capture still to come.
constexpr double OutputHistorySeconds = 5.0;

struct AuxDevice {
    const char* name;
    std::uint16_t technology;
};
constexpr std::array<AuxDevice, 5> AuxDevices{{
    {"Line", 2},
    {"CD", 1},
    {"Mic", 4},
    {"Master", 8},
    {"Wave", 32},
}};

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
    if ((flags & WAVE_FORMAT_QUERY) != 0)
        return MMSYSERR_NOERROR;
    if (handle == nullptr)
        return MMSYSERR_INVALPARAM;
    if (busy)
        return MMSYSERR_ALLOCATED;
    return std::nullopt;
}

double LeftGain(Volume v)
{
    return static_cast<double>(v & 0xFFFFu) / 65535.0;
}

double RightGain(Volume v)
{
    return static_cast<double>(v >> 16) / 65535.0;
}

// Digital full scale per width, the same divisors the sample conversion uses.
double Divisor(unsigned bits)
{
    switch (bits) {
    case 8: return 128.0;
    case 16: return 32768.0;
    default: return 2147483647.0;
    }
}

struct Frame {
    float left = 0.0f;
    float right = 0.0f;
};

std::vector<Frame> DecodeFrames(const WAVEHDR& header, const PCMWAVEFORMAT& format)
{
    const std::size_t frames = header.dwBufferLength / format.nBlockAlign;
    std::vector<Frame> out(frames);
    const auto* bytes = reinterpret_cast<const unsigned char*>(header.lpData);
    const unsigned bytesPerSample = format.wBitsPerSample / 8u;
    const double divisor = Divisor(format.wBitsPerSample);
    auto sampleAt = [&](std::size_t offset) -> double {
        const unsigned char* p = bytes + offset;
        switch (format.wBitsPerSample) {
        case 8: return (static_cast<double>(*p) - 128.0) / divisor;
        case 16: {
            std::int16_t v;
            std::memcpy(&v, p, sizeof v);
            return v / divisor;
        }
        default: {
            std::int32_t v;
            std::memcpy(&v, p, sizeof v);
            return v / divisor;
        }
        }
    };
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t at = i * format.nBlockAlign;
        const double left = sampleAt(at);
        const double right = format.nChannels == 2 ? sampleAt(at + bytesPerSample) : left;
        out[i] = Frame{static_cast<float>(left), static_cast<float>(right)};
    }
    return out;
}

// Writes x (full scale +-1) as one sample of the given width, clipping at
// the width's full-scale codes.
unsigned char* PutSample(unsigned char* p, double x, unsigned bits)
{
    switch (bits) {
    case 8: {
        const double code = std::floor(x * 128.0 + 0.5) + 128.0;
        *p = static_cast<unsigned char>(std::clamp(code, 0.0, 255.0));
        return p + 1;
    }
    case 16: {
        const double code = std::floor(x * 32768.0 + 0.5);
        const auto v = static_cast<std::int16_t>(std::clamp(code, -32768.0, 32767.0));
        std::memcpy(p, &v, sizeof v);
        return p + 2;
    }
    default: {
        const double code = std::floor(x * 2147483647.0 + 0.5);
        const auto v = static_cast<std::int32_t>(std::clamp(code, -2147483648.0, 2147483647.0));
        std::memcpy(p, &v, sizeof v);
        return p + 4;
    }
    }
}

// splitmix64: small, fast and the same on every platform, so runs repeat.
class NoiseSource {
public:
    explicit NoiseSource(std::uint64_t seed) : state_(seed) {}
    // Uniform white noise with RMS NoiseRms.
    double next()
    {
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        const double unit = static_cast<double>(z >> 11) * 0x1.0p-53; // [0, 1)
        return (2.0 * unit - 1.0) * (NoiseRms * std::numbers::sqrt3);
    }

private:
    std::uint64_t state_;
};

// What the output plays, as a stream of samples at the rate of the buffer
// being played (and silence at the last rate between buffers), with the
// right channel through the RC low-pass. The stream and the filter run on
// across captures, as the output keeps playing between blocks.
class OutputTrack {
public:
    struct Sample {
        double time = -Infinity;
        double left = 0.0;
        double right = 0.0;
    };

    OutputTrack() { setRate(48000.0); }

    // Adds a buffer of frames (repeated up to totalFrames) played from start
    // on; returns the start used (never before what was already produced).
    double add(double start, double rate, std::shared_ptr<const std::vector<Frame>> data,
               std::uint64_t totalFrames)
    {
        if (primed_)
            start = std::max(start, std::nextafter(ahead_.time, Infinity));
        segments_.push_back(Segment{start, rate, std::move(data), totalFrames, Infinity});
        return start;
    }

    // When the output's queue runs dry at the latest (start of silence).
    double playedUntil() const
    {
        double until = -Infinity;
        for (const auto& s : segments_)
            until = std::max(until, s.naturalEnd());
        return until;
    }

    // waveOutReset at time t: what has not begun is dropped, what plays stops.
    void cut(double t)
    {
        const std::size_t firstKept = inSegment_ ? next_ - 1 : next_;
        while (segments_.size() > std::max(firstKept, next_) && segments_.back().start >= t)
            segments_.pop_back();
        for (std::size_t i = firstKept; i < segments_.size(); ++i)
            segments_[i].end = std::min(segments_[i].end, t);
    }

    // The played output at time t, linearly interpolated between its samples.
    Sample at(double t)
    {
        if (!primed_ || t - ahead_.time > WarmUpSamples / rate_) {
            skipTo(t);
            prev_ = produce();
            ahead_ = produce();
            primed_ = true;
        }
        while (ahead_.time <= t) {
            prev_ = ahead_;
            ahead_ = produce();
        }
        if (t <= prev_.time)
            return Sample{t, prev_.left, prev_.right};
        const double f = (t - prev_.time) / (ahead_.time - prev_.time);
        return Sample{t, prev_.left + f * (ahead_.left - prev_.left),
                      prev_.right + f * (ahead_.right - prev_.right)};
    }

    // Forgets what lies well before t (output nobody can hear any more).
    void forgetBefore(double t)
    {
        if (!primed_ || ahead_.time < t) {
            skipTo(t);
            primed_ = false;
        }
    }

private:
    struct Segment {
        double start;
        double rate;
        std::shared_ptr<const std::vector<Frame>> data;
        std::uint64_t frames;
        double end;
        double naturalEnd() const { return std::min(end, start + static_cast<double>(frames) / rate); }
    };

    void setRate(double rate)
    {
        if (rate == rate_)
            return;
        rate_ = rate;
        // Bilinear transform with the corner pre-warped, so the gain at
        // exactly 1000 Hz is -3.01 dB at every rate.
        const double k = std::tan(std::numbers::pi * CornerHz / rate);
        b0_ = k / (1.0 + k);
        a1_ = (k - 1.0) / (k + 1.0);
    }

    void enterNext()
    {
        const Segment& s = segments_[next_++];
        inSegment_ = true;
        gridStart_ = s.start;
        n_ = 0;
        pos_ = 0;
        setRate(s.rate);
        while (next_ > 1) { // drop segments passed for good
            segments_.pop_front();
            --next_;
        }
    }

    void enterSilence(double t)
    {
        inSegment_ = false;
        gridStart_ = t;
        n_ = 0;
        while (next_ > 0) {
            segments_.pop_front();
            --next_;
        }
    }

    double gridTime() const { return gridStart_ + static_cast<double>(n_) / rate_; }

    Sample produce()
    {
        for (;;) {
            const double t = gridTime();
            if (next_ < segments_.size() && segments_[next_].start <= t) {
                enterNext();
                continue;
            }
            double left = 0.0;
            double right = 0.0;
            if (inSegment_) {
                const Segment& s = segments_[next_ - 1];
                if (n_ >= s.frames || t >= s.end || s.data->empty()) {
                    enterSilence(t);
                    continue;
                }
                const Frame& f = (*s.data)[pos_];
                left = f.left;
                right = f.right;
                if (++pos_ == s.data->size())
                    pos_ = 0; // the loop point: straight on with the first frame
            }
            ++n_;
            const double y = b0_ * (right + x1_) - a1_ * y1_;
            x1_ = right;
            y1_ = y;
            return Sample{t, left, y};
        }
    }

    // Jumps to WarmUpSamples before t without computing what lies between.
    void skipTo(double t)
    {
        for (;;) {
            const double target = t - WarmUpSamples / rate_;
            if (gridTime() >= target)
                return;
            if (next_ < segments_.size() && segments_[next_].start <= target) {
                while (next_ + 1 < segments_.size() && segments_[next_ + 1].start <= target)
                    ++next_;
                enterNext();
                continue;
            }
            const double steps = std::ceil((target - gridStart_) * rate_);
            if (inSegment_) {
                const Segment& s = segments_[next_ - 1];
                if (steps >= static_cast<double>(s.frames) || target >= s.end) {
                    enterSilence(s.naturalEnd());
                    continue;
                }
            }
            n_ = std::max(n_, static_cast<std::uint64_t>(std::max(steps, 0.0)));
            if (inSegment_) {
                const std::size_t size = segments_[next_ - 1].data->size();
                pos_ = size == 0 ? 0 : static_cast<std::size_t>(n_ % size);
            }
            // Stop here if a segment begins before the next grid point.
            if (next_ < segments_.size() && segments_[next_].start <= gridTime())
                continue;
            return;
        }
    }

    std::deque<Segment> segments_;
    std::size_t next_ = 0; // first segment not yet entered
    bool inSegment_ = false;
    double rate_ = 0.0;
    double gridStart_ = 0.0;
    std::uint64_t n_ = 0;
    std::size_t pos_ = 0; // n_ within the segment's buffer
    double b0_ = 0.0;
    double a1_ = 0.0;
    double x1_ = 0.0;
    double y1_ = 0.0;
    bool primed_ = false;
    Sample prev_;
    Sample ahead_;
};

// A one-shot wake-up at a precise steady-clock time, on a thread of its own;
// the callback runs on that thread and only hands the work on.
class WakeTimer {
public:
    explicit WakeTimer(std::function<void()> onWake)
        : onWake_(std::move(onWake)), thread_([this] { run(); })
    {
    }

    ~WakeTimer()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void wakeAt(Clock::time_point when)
    {
        {
            std::lock_guard lock(mutex_);
            deadline_ = when;
        }
        wake_.notify_one();
    }

    void cancel()
    {
        std::lock_guard lock(mutex_);
        deadline_.reset();
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (!deadline_) {
                wake_.wait(lock);
                continue;
            }
            const Clock::time_point when = *deadline_;
            wake_.wait_until(lock, when);
            if (quit_ || !deadline_ || *deadline_ != when || Clock::now() < when)
                continue;
            deadline_.reset();
            lock.unlock();
            onWake_();
            lock.lock();
        }
    }

    std::function<void()> onWake_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Clock::time_point> deadline_;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace

struct LoopbackCard::Impl {
    struct Pending {
        WAVEHDR* header = nullptr;
        bool timed = false;
        double start = 0.0;
        double end = 0.0;
        std::uint32_t frames = 0;
    };

    struct Input {
        HWAVEIN handle = 0; // 0 while closed
        PCMWAVEFORMAT format;
        QPointer<QObject> callback;
        bool notify = false;
        bool started = false;
        std::deque<Pending> queue;
    };

    struct Played {
        WAVEHDR* header;
        double end;
    };

    struct Output {
        HWAVEOUT handle = 0; // 0 while closed
        PCMWAVEFORMAT format;
        std::vector<Played> playing;
    };

    Impl() : epoch(Clock::now()) { volumes.fill(FullVolume); volumes[AuxCd] = 0; volumes[AuxMic] = 0; }

    ~Impl()
    {
        // The timer thread goes first, so nothing is handed to the context
        // while it is being destroyed.
        timer.reset();
        context.reset();
    }

    double now() const
    {
        if (instant)
            return simulatedNow;
        return offset + std::chrono::duration<double>(Clock::now() - epoch).count();
    }

    Clock::time_point steadyAt(double cardTime) const
    {
        return epoch + std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(cardTime - offset));
    }

    void setInstant(bool on)
    {
        if (on == instant)
            return;
        const double t = now();
        instant = on;
        if (on) {
            simulatedNow = t;
            if (timer)
                timer->cancel();
            completeQueue(); // what was waiting for real time is due now
        } else {
            offset = t - std::chrono::duration<double>(Clock::now() - epoch).count();
            schedule();
        }
    }

    bool validIn(HWAVEIN h) const { return h != 0 && h == input.handle; }
    bool validOut(HWAVEOUT h) const { return h != 0 && h == output.handle; }

    // Where a capture that starts now begins on the card's timeline.
    double captureStart() const
    {
        const double t = now();
        if (lastCaptureEnd && t - *lastCaptureEnd <= ContinuitySeconds)
            return *lastCaptureEnd;
        return t;
    }

    void time(Pending& p, double start)
    {
        p.timed = true;
        p.start = start;
        p.end = start + static_cast<double>(p.frames) / input.format.nSamplesPerSec;
    }

    // Fills frames [0, frames) of p's buffer, hands it back and posts it.
    void deliver(Pending& p, std::uint32_t frames)
    {
        if (frames > 0)
            fill(p, frames);
        WAVEHDR* h = p.header;
        h->dwBytesRecorded = frames * input.format.nBlockAlign;
        MarkDone(*h);
        lastCaptureEnd = p.start + static_cast<double>(frames) / input.format.nSamplesPerSec;
        if (input.notify && input.callback)
            PostMessage(input.callback, MM_WIM_DATA, 0, reinterpret_cast<LPARAM>(h));
    }

    void fill(const Pending& p, std::uint32_t frames)
    {
        const PCMWAVEFORMAT& f = input.format;
        const double rate = f.nSamplesPerSec;
        const double playL = LeftGain(volumes[AuxMaster]) * LeftGain(volumes[AuxWave]) * LeftGain(outVolume);
        const double playR = RightGain(volumes[AuxMaster]) * RightGain(volumes[AuxWave]) * RightGain(outVolume);
        const double lineL = LeftGain(volumes[AuxLine]) * playL;
        const double lineR = RightGain(volumes[AuxLine]) * playR;
        const double cdL = LeftGain(volumes[AuxCd]) * CdAmplitude;
        const double cdR = RightGain(volumes[AuxCd]) * CdAmplitude;
        const bool cd = cdL != 0.0 || cdR != 0.0;
        auto* p8 = reinterpret_cast<unsigned char*>(p.header->lpData);
        for (std::uint32_t k = 0; k < frames; ++k) {
            const double t = p.start + static_cast<double>(k) / rate;
            const OutputTrack::Sample o = track.at(t - LatencySeconds);
            double left = lineL * o.left;
            double right = lineR * o.right;
            if (cd) {
                const double cycles = CdHz * t;
                const double s = std::sin(2.0 * std::numbers::pi * (cycles - std::floor(cycles)));
                left += cdL * s;
                right += cdR * s;
            }
            if (f.nChannels == 2) {
                p8 = PutSample(p8, left + noise.next(), f.wBitsPerSample);
                p8 = PutSample(p8, right + noise.next(), f.wBitsPerSample);
            } else {
                p8 = PutSample(p8, 0.5 * (left + right) + noise.next(), f.wBitsPerSample);
            }
        }
    }

    // Gives every started buffer a place on the timeline, one after another.
    void timeQueue()
    {
        if (!input.started)
            return;
        for (std::size_t i = 0; i < input.queue.size(); ++i) {
            Pending& p = input.queue[i];
            if (!p.timed)
                time(p, i == 0 ? captureStart() : input.queue[i - 1].end);
        }
    }

    // Instant clock: every started buffer is due at once.
    void completeQueue()
    {
        if (!input.started)
            return;
        timeQueue();
        while (!input.queue.empty()) {
            Pending p = input.queue.front();
            input.queue.pop_front();
            simulatedNow = std::max(simulatedNow, p.end);
            deliver(p, p.frames);
        }
    }

    // Real time: delivers what is due and sets the timer for the next one.
    void deliverDue()
    {
        if (instant || !input.started)
            return;
        timeQueue();
        const double t = now();
        while (!input.queue.empty() && input.queue.front().end <= t) {
            Pending p = input.queue.front();
            input.queue.pop_front();
            deliver(p, p.frames);
        }
        schedule();
    }

    void schedule()
    {
        if (instant || !input.started || input.queue.empty())
            return;
        timeQueue();
        if (!timer) {
            timer = std::make_unique<WakeTimer>([ctx = context.get(), this] {
                QMetaObject::invokeMethod(ctx, [this] { deliverDue(); }, Qt::QueuedConnection);
            });
        }
        timer->wakeAt(steadyAt(input.queue.front().end));
    }

    void queueChanged()
    {
        if (instant)
            completeQueue();
        else
            schedule();
    }

    // Output headers whose sound has ended are done.
    void refreshOutput()
    {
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
    Clock::time_point epoch;
    double offset = 0.0;
    bool instant = false;
    double simulatedNow = 0.0;
    std::uintptr_t nextHandle = 1;
    Input input;
    Output output;
    std::optional<double> lastCaptureEnd;
    OutputTrack track;
    NoiseSource noise{DefaultSeed};
    std::array<Volume, AuxDevices.size()> volumes{};
    Volume outVolume = FullVolume;
};

LoopbackCard::LoopbackCard() : impl(std::make_unique<Impl>()) {}

LoopbackCard::~LoopbackCard() = default;

void LoopbackCard::setInstantClock(bool instant)
{
    impl->setInstant(instant);
}

bool LoopbackCard::instantClock() const
{
    return impl->instant;
}

void LoopbackCard::advanceInstantClock(double seconds)
{
    if (impl->instant && seconds > 0.0)
        impl->simulatedNow += seconds;
}

void LoopbackCard::setNoiseSeed(std::uint64_t seed)
{
    impl->noise = NoiseSource(seed);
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
    if (const auto answer = AnswerBeforeOpen(handle, device, format, flags, impl->input.handle != 0))
        return *answer;
    auto& in = impl->input;
    in.handle = impl->nextHandle++;
    in.format = format;
    in.callback = callback;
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
    p.frames = header->dwBufferLength / impl->input.format.nBlockAlign;
    impl->input.queue.push_back(p);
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
    const double t = impl->now();
    const double rate = in.format.nSamplesPerSec;
    while (!in.queue.empty()) {
        Impl::Pending p = in.queue.front();
        in.queue.pop_front();
        std::uint32_t frames = 0;
        if (p.timed && t > p.start) {
            const double passed = std::floor((t - p.start) * rate);
            frames = static_cast<std::uint32_t>(std::min(passed, static_cast<double>(p.frames)));
        }
        if (!p.timed)
            p.start = t;
        impl->deliver(p, frames);
    }
    in.started = false;
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::waveInClose(HWAVEIN handle)
{
    if (!impl->validIn(handle))
        return MMSYSERR_INVALHANDLE;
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
    if (const auto answer = AnswerBeforeOpen(handle, device, format, flags, impl->output.handle != 0))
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
    impl->refreshOutput();
    return UnprepareWaveHeader(header, FlaggedInQueue(header));
}

MMRESULT LoopbackCard::waveOutWrite(HWAVEOUT handle, WAVEHDR* header)
{
    if (!impl->validOut(handle))
        return MMSYSERR_INVALHANDLE;
    impl->refreshOutput();
    if (const MMRESULT refused = CheckHeaderToQueue(header, EmptyHeaders::Accepted, FlaggedInQueue(header)))
        return refused;

    const PCMWAVEFORMAT& f = impl->output.format;
    // The data is copied now: the caller may reuse its buffer after a reset.
    auto frames = std::make_shared<const std::vector<Frame>>(DecodeFrames(*header, f));
    const std::uint64_t total = frames->size() * std::uint64_t{PlayPasses(*header)};

    const double t = impl->now();
    impl->track.forgetBefore(t - OutputHistorySeconds);
    // Queued behind what this device still plays.
    const double start = impl->track.add(std::max(t, impl->track.playedUntil()),
                                         static_cast<double>(f.nSamplesPerSec), frames, total);
    MarkQueued(*header);
    impl->output.playing.push_back(
        Impl::Played{header, start + static_cast<double>(total) / f.nSamplesPerSec});
    impl->refreshOutput();
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::waveOutReset(HWAVEOUT handle)
{
    if (!impl->validOut(handle))
        return MMSYSERR_INVALHANDLE;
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
    volume = impl->outVolume;
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::waveOutSetVolume(unsigned device, Volume volume)
{
    if (device != 0)
        return MMSYSERR_BADDEVICEID;
    impl->outVolume = volume;
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::auxGetVolume(unsigned device, Volume& volume)
{
    if (device >= AuxDevices.size())
        return MMSYSERR_BADDEVICEID;
    volume = impl->volumes[device];
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackCard::auxSetVolume(unsigned device, Volume volume)
{
    if (device >= AuxDevices.size())
        return MMSYSERR_BADDEVICEID;
    impl->volumes[device] = volume;
    return MMSYSERR_NOERROR;
}
