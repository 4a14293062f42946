#include "platform/alsa/AlsaSpan.h"

#include "platform/alsa/SoftwareVolume.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Latency readings: from this long after the start (the server has settled
// into its rhythm), one per pass, as many as the array holds.
constexpr auto ReadingsFrom = std::chrono::milliseconds(500);

double Seconds(Clock::time_point t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// How many frames a stream that stood since its xrun has missed.
std::uint64_t FramesMissedSinceXrun(snd_pcm_t* pcm, unsigned rateHz)
{
    snd_pcm_status_t* status = nullptr;
    snd_pcm_status_alloca(&status);
    if (snd_pcm_status(pcm, status) < 0)
        return 1;
    snd_htimestamp_t now{};
    snd_htimestamp_t at{};
    snd_pcm_status_get_htstamp(status, &now);
    snd_pcm_status_get_trigger_htstamp(status, &at);
    const double stood = static_cast<double>(now.tv_sec - at.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec - at.tv_nsec);
    if (stood <= 0.0 || stood > 3600.0)
        return 1;
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(stood * rateHz)));
}

// -EPIPE from a stream that really ran over or dry can be prepared again;
// from a server that went away it cannot, and that is the device's failure.
bool ServerGone(snd_pcm_t* pcm)
{
    return snd_pcm_prepare(pcm) < 0;
}

} // namespace

int AlsaSpan::Open(const std::string& capturePcm, const std::string& playbackPcm,
                   std::shared_ptr<SpanBuffer> buffer, const AlsaSpanSamples& samples, AlsaSpanPtr& span,
                   ServerState& server)
{
    AlsaFormat in;
    AlsaFormat out;
    if (!buffer || !ToAlsaFormat(buffer->inFormat(), in) || !ToAlsaFormat(buffer->outFormat(), out))
        return -EINVAL;
    in.floatWire = samples.inFloat;
    out.floatWire = samples.outFloat;
    AlsaPcm capture;
    if (const int result = OpenAlsaPcm(capturePcm, AlsaDirection::Capture, capture, server); result < 0)
        return result;
    AlsaPcm playback;
    if (const int result = OpenAlsaPcm(playbackPcm, AlsaDirection::Playback, playback, server); result < 0)
        return result;
    AlsaPcmGot captureGot;
    AlsaPcmGot playbackGot;
    if (const int result =
            ConfigureAlsaPcm(capture, AlsaDirection::Capture, in, SpanCaptureSizes, captureGot, server);
        result < 0)
        return result;
    if (const int result =
            ConfigureAlsaPcm(playback, AlsaDirection::Playback, out, SpanPlaybackSizes, playbackGot, server);
        result < 0)
        return result;
    // Devices that cannot share a start (a server's plugin among them)
    // refuse; they are started one right after the other instead.
    const bool linked = snd_pcm_link(capture.get(), playback.get()) == 0;

    // Memory for the whole span is taken here, before the start.
    span.reset(new AlsaSpan(server, in, out, std::max<unsigned long>(playbackGot.bufferFrames, 1)));
    AlsaSpan& s = *span;
    s.captureName = capturePcm;
    s.playbackName = playbackPcm;
    s.capture = std::move(capture);
    s.playback = std::move(playback);
    s.setup_ = AlsaSpanSetup{captureGot.periodFrames, captureGot.bufferFrames, playbackGot.periodFrames,
                             playbackGot.bufferFrames, linked};
    s.buffer = std::move(buffer);
    s.samples = samples;
    if (in.floatWire)
        s.captureFloats.resize(std::max<unsigned long>(s.setup_.captureBufferFrames, 1) * in.channels);
    if (const int error = s.launch(); error < 0) {
        span.reset();
        return error;
    }
    return 0;
}

AlsaSpan::AlsaSpan(ServerState& server, const AlsaFormat& in, const AlsaFormat& out, unsigned long playFrames)
    : StreamThread(server), inFormat(in), outFormat(out), toPlay(playFrames, out)
{
}

void AlsaSpan::askToEnd()
{
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    // Nothing is posted from here on, whenever the thread comes back.
    if (buffer)
        buffer->detach();
    wake();
}

void AlsaSpan::setGains(const ChannelGains& in, const ChannelGains& out)
{
    std::lock_guard lock(mutex);
    samples.inGains = in;
    samples.outGains = out;
}

void AlsaSpan::play(std::uint64_t frames)
{
    const std::size_t frameBytes = outFormat.frameBytes();
    const std::uint64_t total = buffer->outputFrames();
    while (frames > 0) {
        const std::uint64_t n = std::min<std::uint64_t>(frames, toPlay.samples.size() / frameBytes);
        const std::uint64_t fromOutput = played < total ? std::min(n, total - played) : 0;
        if (fromOutput > 0)
            std::memcpy(toPlay.samples.data(), buffer->output() + played * frameBytes, fromOutput * frameBytes);
        SilenceAlsaSamples(toPlay.samples.data() + fromOutput * frameBytes, (n - fromOutput) * frameBytes,
                           outFormat.bits);
        if (outFormat.floatWire) {
            ChannelGains gains;
            {
                std::lock_guard lock(mutex);
                gains = samples.outGains;
            }
            ToFloatSamples(toPlay.samples.data(), n, outFormat.channels, outFormat.bits, gains, toPlay.floats.data());
        } else {
            ScaleAlsaSamples(toPlay.samples.data(), fromOutput, outFormat, samples.outVolume);
        }
        const snd_pcm_sframes_t put = snd_pcm_writei(playback.get(), toPlay.wire(), n);
        if (put == -EAGAIN)
            return;
        if (put == -EPIPE) {
            xrun(AlsaDirection::Playback);
            return;
        }
        if (put < 0) {
            buffer->fail(MapAlsaError(static_cast<int>(put)));
            return;
        }
        played += static_cast<std::uint64_t>(put);
        frames -= static_cast<std::uint64_t>(put);
    }
}

void AlsaSpan::xrun(AlsaDirection direction)
{
    const bool input = direction == AlsaDirection::Capture;
    snd_pcm_t* pcm = input ? capture.get() : playback.get();
    const std::uint64_t missed = FramesMissedSinceXrun(pcm, (input ? inFormat : outFormat).rateHz);
    if (ServerGone(pcm))
        buffer->fail(MMSYSERR_NODRIVER);
    else if (input)
        buffer->lose(missed, SpanLoss::Input);
    else
        buffer->loseOutput(missed, played);
}

// Reads what the capture holds into the ring; false when nothing was there.
bool AlsaSpan::record()
{
    snd_pcm_sframes_t avail = snd_pcm_avail_update(capture.get());
    if (avail == -EPIPE) {
        xrun(AlsaDirection::Capture);
        return false;
    }
    if (avail < 0) {
        buffer->fail(MapAlsaError(static_cast<int>(avail)));
        return false;
    }
    bool got = false;
    while (avail > 0 && !buffer->over()) {
        const SpanBuffer::Area area = buffer->writeArea();
        if (area.frames == 0) {
            // The chunks were not taken: the ring is full.
            buffer->lose(static_cast<std::uint64_t>(avail), SpanLoss::Consumer);
            break;
        }
        auto n = std::min<snd_pcm_sframes_t>(avail, area.frames);
        if (inFormat.floatWire)
            n = std::min<snd_pcm_sframes_t>(n, static_cast<snd_pcm_sframes_t>(captureFloats.size() / inFormat.channels));
        void* wire = inFormat.floatWire ? static_cast<void*>(captureFloats.data()) : static_cast<void*>(area.data);
        const snd_pcm_sframes_t read = snd_pcm_readi(capture.get(), wire, static_cast<snd_pcm_uframes_t>(n));
        if (read == -EAGAIN)
            break;
        if (read == -EPIPE) {
            xrun(AlsaDirection::Capture);
            break;
        }
        if (read < 0) {
            buffer->fail(MapAlsaError(static_cast<int>(read)));
            break;
        }
        if (inFormat.floatWire && read > 0) {
            ChannelGains gains;
            {
                std::lock_guard lock(mutex);
                gains = samples.inGains;
            }
            FromFloatSamples(captureFloats.data(), static_cast<std::size_t>(read), inFormat.channels, inFormat.bits,
                             gains, area.data);
        }
        buffer->commit(static_cast<std::uint32_t>(read));
        avail -= read;
        got = got || read > 0;
    }
    return got;
}

// Two readings of the offset, each as the input frame that holds output
// frame 0, taken right after both buffers were served:
// - from the positions: output frame P is the next one the device takes
//   from the playback buffer (written - what the buffer still holds), input
//   frame C the next one it puts into the capture buffer (read + what waits
//   there): C - P. A sound server reports its sink's latency for the output
//   but none for its monitor, so the delays would put this off by that
//   latency; on a card the positions leave out only the converters' few
//   frames.
// - from the delays (snd_pcm_delay): the output frame sounding now is
//   written - playback delay, the input frame being recorded read +
//   capture delay. For a server that takes the output far ahead of the
//   buffer it was given (PipeWire's pulse server), whose playback position
//   then stands still for long stretches.
// Both corrected for the time between the two streams' readings.
void AlsaSpan::estimateLatency()
{
    const double rate = inFormat.rateHz;
    const auto t0 = Clock::now();
    const snd_pcm_sframes_t playRoom = snd_pcm_avail(playback.get());
    snd_pcm_sframes_t playDelay = 0;
    const int playDelayed = snd_pcm_delay(playback.get(), &playDelay);
    const auto t1 = Clock::now();
    const snd_pcm_sframes_t captured = snd_pcm_avail(capture.get());
    snd_pcm_sframes_t captureDelay = 0;
    const int captureDelayed = snd_pcm_delay(capture.get(), &captureDelay);
    const auto t2 = Clock::now();
    if (playRoom < 0 || captured < 0 || playDelayed < 0 || captureDelayed < 0 || latency.full())
        return;
    const double apart = 0.5 * (Seconds(t2) + Seconds(t1)) - 0.5 * (Seconds(t1) + Seconds(t0));
    const double written = static_cast<double>(played);
    const double read = static_cast<double>(buffer->written());
    latency.add(read + static_cast<double>(captured) - apart * rate -
                    (written - static_cast<double>(setup_.playbackBufferFrames) + static_cast<double>(playRoom)),
                read + static_cast<double>(captureDelay) - apart * rate - (written - static_cast<double>(playDelay)));
}

void AlsaSpan::run()
{
    // The thread wakes with the capture's periods only and tops the
    // playback up each time: its half second of buffer needs no wake-ups of
    // its own, and a server's playback descriptor that reports room for
    // less than a period would wake the thread a thousand times a second.
    PcmPoll poll(capture.get(), wakeEvent);

    // The whole playback buffer holds the output's start before anything runs.
    const snd_pcm_sframes_t room = snd_pcm_avail_update(playback.get());
    if (room > 0)
        play(static_cast<std::uint64_t>(room));
    int started = snd_pcm_start(capture.get());
    if (started == 0 && !setup_.linked)
        started = snd_pcm_start(playback.get());
    if (started < 0)
        buffer->fail(MapAlsaError(started));
    const auto start = Clock::now();
    StallWatch watch(start);

    while (!buffer->over()) {
        {
            std::lock_guard lock(mutex);
            if (quit)
                break;
        }
        poll.wait();

        const snd_pcm_sframes_t avail = snd_pcm_avail_update(playback.get());
        if (avail == -EPIPE) {
            xrun(AlsaDirection::Playback);
            break;
        }
        if (avail < 0) {
            buffer->fail(MapAlsaError(static_cast<int>(avail)));
            break;
        }
        if (static_cast<unsigned long>(avail) >= setup_.playbackPeriodFrames)
            play(static_cast<std::uint64_t>(avail));

        const auto now = Clock::now();
        if (record()) {
            watch.delivered(now);
        } else if (watch.stalled(now)) {
            // A server that hangs instead of closing the connection.
            server.markNotAnswering();
            buffer->fail(WAVERR_NOTANSWERING);
        }
        if (!latencySet && now - start >= ReadingsFrom) {
            estimateLatency();
            if (latency.full() || buffer->written() == buffer->inputFrames()) {
                if (latency.count() > 0)
                    buffer->setLatency(latency.estimate(setup_.playbackPeriodFrames), false);
                latencySet = true;
            }
        }
    }
    if (!latencySet && latency.count() == 0 && buffer->written() > 0) {
        // A span shorter than the readings' wait: one reading at its end.
        estimateLatency();
        if (latency.count() > 0)
            buffer->setLatency(latency.estimate(setup_.playbackPeriodFrames), false);
    }

    // Closed here, never on the caller's thread: closing a running stream
    // waits for the server.
    if (setup_.linked)
        snd_pcm_unlink(capture.get());
    capture.reset();
    playback.reset();
}
