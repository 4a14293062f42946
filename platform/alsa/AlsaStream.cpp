#include "platform/alsa/AlsaStream.h"

#include "platform/alsa/BoundedCall.h"
#include "platform/wave/WaveHeaderRules.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Capture: 2 ms periods, so a block arrives soon after its last frame and a
// device re-opened per block loses little (10 ms periods cost the analyser a
// quarter of its 1024-point rate); a long buffer so a busy machine does not
// overrun. Playback: the buffer is the output's latency (it is kept full,
// of silence when nothing plays); 30 ms lets a tone started together with a
// capture reach the input within the first fifth of a sweep block (37 ms at
// 44.1 kHz), 5 ms periods keep it topped up.
constexpr unsigned CapturePeriodUs = 2000;
constexpr unsigned CaptureBufferUs = 200000;
constexpr unsigned PlaybackPeriodUs = 5000;
constexpr unsigned PlaybackBufferUs = 30000;
constexpr int PollTimeoutMs = 50;
// A running stream that delivers nothing for this long has lost its device
// (a server that hangs instead of closing the connection). Servers deliver
// every few milliseconds (PipeWire's largest quantum is 8192 frames, 186 ms
// at 44.1 kHz), so this is far beyond any healthy gap. Before its first
// frames a device may still be waking (a suspended sink, a Bluetooth link):
// it gets longer.
constexpr auto StallTimeout = std::chrono::seconds(2);
constexpr auto WakeTimeout = std::chrono::seconds(5);
// How long resetOutput waits for the thread to drop what the device holds.
constexpr auto DropWait = std::chrono::milliseconds(500);

snd_pcm_format_t PcmFormat(unsigned bits)
{
    switch (bits) {
    case 8:
        return SND_PCM_FORMAT_U8;
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    case 32:
        return SND_PCM_FORMAT_S32_LE;
    default:
        return SND_PCM_FORMAT_UNKNOWN;
    }
}

snd_pcm_stream_t PcmStream(AlsaDirection direction)
{
    return direction == AlsaDirection::Capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
}

snd_pcm_format_t WireFormat(const AlsaFormat& format)
{
    return format.floatWire ? SND_PCM_FORMAT_FLOAT_LE : PcmFormat(format.bits);
}

// Restricts params to the format; 0 or -EINVAL with the refused parameter in refused.
int RestrictFormat(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, const AlsaFormat& format,
                   AlsaRefusal* refused = nullptr)
{
    AlsaRefusal refusal = AlsaRefusal::None;
    if (snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) < 0)
        refusal = AlsaRefusal::Access;
    else if (snd_pcm_hw_params_set_format(pcm, params, WireFormat(format)) < 0)
        refusal = AlsaRefusal::SampleFormat;
    else if (snd_pcm_hw_params_set_channels(pcm, params, format.channels) < 0)
        refusal = AlsaRefusal::Channels;
    else if (snd_pcm_hw_params_test_rate(pcm, params, format.rateHz, 0) < 0)
        refusal = AlsaRefusal::Rate;
    if (refused != nullptr)
        *refused = refusal;
    return refusal == AlsaRefusal::None ? 0 : -EINVAL;
}

// The device's range of a time parameter (period or buffer, in us), with
// wanted put inside it.
template <typename GetMin, typename GetMax>
unsigned WithinRange(const snd_pcm_hw_params_t* params, unsigned wanted, GetMin getMin, GetMax getMax)
{
    unsigned low = 0;
    unsigned high = 0;
    int dir = 0;
    if (getMin(params, &low, &dir) < 0 || getMax(params, &high, &dir) < 0 || low > high)
        return wanted;
    return std::clamp(wanted, low, high);
}

} // namespace

// Scales one channel's samples by gain (0 ... 65535 = unity).
void ScaleAlsaSamples(char* data, std::size_t frames, const AlsaFormat& format, Volume volume)
{
    const std::uint32_t gains[2] = {volume & 0xFFFF, volume >> 16};
    if (gains[0] == 0xFFFF && gains[1] == 0xFFFF)
        return;
    const unsigned channels = format.channels;
    for (std::size_t f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < channels; ++c) {
            const std::int64_t gain = gains[c == 0 ? 0 : 1];
            const std::size_t i = f * channels + c;
            switch (format.bits) {
            case 8: {
                auto* p = reinterpret_cast<std::uint8_t*>(data) + i;
                *p = static_cast<std::uint8_t>(128 + (static_cast<int>(*p) - 128) * gain / 65535);
                break;
            }
            case 16: {
                std::int16_t s;
                std::memcpy(&s, data + 2 * i, 2);
                s = static_cast<std::int16_t>(s * gain / 65535);
                std::memcpy(data + 2 * i, &s, 2);
                break;
            }
            default: {
                std::int32_t s;
                std::memcpy(&s, data + 4 * i, 4);
                s = static_cast<std::int32_t>(s * gain / 65535);
                std::memcpy(data + 4 * i, &s, 4);
                break;
            }
            }
        }
    }
}

void SilenceAlsaSamples(char* data, std::size_t bytes, unsigned bits)
{
    std::memset(data, bits == 8 ? 0x80 : 0, bytes);
}

int OpenAlsaPcm(const std::string& name, AlsaDirection direction, AlsaPcm& pcm, ServerState& server)
{
    // A sound server's plugin waits for the server's answer while it opens.
    auto opened = RunBounded(
        [name, direction] {
            snd_pcm_t* raw = nullptr;
            const int result = snd_pcm_open(&raw, name.c_str(), PcmStream(direction), SND_PCM_NONBLOCK);
            return std::pair<int, AlsaPcm>(result, AlsaPcm(result < 0 ? nullptr : raw));
        },
        AlsaCallLimit, server);
    if (!opened)
        return -ETIMEDOUT;
    if (opened->first < 0)
        return opened->first;
    pcm = std::move(opened->second);
    return 0;
}

bool ToAlsaFormat(const PCMWAVEFORMAT& wave, AlsaFormat& format)
{
    if (wave.wFormatTag != WAVE_FORMAT_PCM)
        return false;
    if (PcmFormat(wave.wBitsPerSample) == SND_PCM_FORMAT_UNKNOWN)
        return false;
    if (wave.nChannels == 0 || wave.nChannels > 255 || wave.nSamplesPerSec == 0)
        return false;
    if (wave.nBlockAlign != wave.nChannels * wave.wBitsPerSample / 8)
        return false;
    format = AlsaFormat{wave.nChannels, wave.nSamplesPerSec, wave.wBitsPerSample};
    return true;
}

MMRESULT MapAlsaError(int error)
{
    switch (-error) {
    case 0:
        return MMSYSERR_NOERROR;
    case EBUSY:
    case EAGAIN:
        return MMSYSERR_ALLOCATED;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ECONNREFUSED:
    case EHOSTDOWN:
    case EIO:
    case EPIPE:
    case ESTRPIPE:
    case EBADFD:
        return MMSYSERR_NODRIVER;
    case ETIMEDOUT:
        return WAVERR_NOTANSWERING;
    case ENOMEM:
        return MMSYSERR_NOMEM;
    case EINVAL:
        return WAVERR_BADFORMAT;
    case EOPNOTSUPP:
        return MMSYSERR_NOTSUPPORTED;
    default:
        return MMSYSERR_ERROR;
    }
}

int ProbeAlsaFormat(const std::string& pcmName, AlsaDirection direction, const AlsaFormat& format,
                    ServerState& server, AlsaRefusal* refused)
{
    if (refused != nullptr)
        *refused = AlsaRefusal::None;
    AlsaPcm pcm;
    if (const int result = OpenAlsaPcm(pcmName, direction, pcm, server); result < 0)
        return result;
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    if (const int result = snd_pcm_hw_params_any(pcm.get(), params); result < 0)
        return result;
    return RestrictFormat(pcm.get(), params, format, refused);
}

int ProbeAlsaCapabilities(const std::string& pcmName, AlsaDirection direction,
                          std::uint32_t& formats, std::uint16_t& channels, ServerState& server)
{
    AlsaPcm pcm;
    if (const int result = OpenAlsaPcm(pcmName, direction, pcm, server); result < 0)
        return result;
    snd_pcm_hw_params_t* any = nullptr;
    snd_pcm_hw_params_alloca(&any);
    if (const int result = snd_pcm_hw_params_any(pcm.get(), any); result < 0)
        return result;
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    constexpr unsigned Rates[] = {11025, 22050, 44100};
    formats = 0;
    channels = 0;
    // Bit order within a rate: mono 8, stereo 8, mono 16, stereo 16.
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned bitsIndex = 0; bitsIndex < 2; ++bitsIndex) {
            for (unsigned channelCount = 1; channelCount <= 2; ++channelCount) {
                snd_pcm_hw_params_copy(params, any);
                const AlsaFormat format{channelCount, Rates[r], bitsIndex == 0 ? 8u : 16u};
                if (RestrictFormat(pcm.get(), params, format) == 0) {
                    formats |= 1u << (4 * r + 2 * bitsIndex + (channelCount - 1));
                    channels = std::max<std::uint16_t>(channels, static_cast<std::uint16_t>(channelCount));
                }
            }
        }
    }
    return 0;
}

namespace {

struct ConfiguredPcm {
    int result = 0;
    AlsaRefusal refused = AlsaRefusal::None;
    AlsaPcm pcm;
    unsigned long periodFrames = 0;
    unsigned long bufferFrames = 0;
};

// Sets the hardware and software parameters; the server's plugin prepares
// its stream here, so this too waits for the server.
ConfiguredPcm Configure(AlsaPcm pcm, AlsaDirection direction, const AlsaFormat& format, const AlsaPcmSizes& sizes)
{
    ConfiguredPcm configured;
    snd_pcm_t* p = pcm.get();
    // Reads and writes never exceed what poll reported available, so the
    // blocking mode only matters for a device that dies mid-call.
    snd_pcm_nonblock(p, 0);
    const auto refuse = [&configured](AlsaRefusal what, int error) {
        configured.refused = what;
        configured.result = error;
        return std::move(configured);
    };

    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    if ((configured.result = snd_pcm_hw_params_any(p, hw)) < 0)
        return configured;
    AlsaRefusal refused = AlsaRefusal::None;
    if ((configured.result = RestrictFormat(p, hw, format, &refused)) < 0)
        return refuse(refused, configured.result);
    if (snd_pcm_hw_params_set_rate(p, hw, format.rateHz, 0) < 0)
        return refuse(AlsaRefusal::Rate, -EINVAL);

    // The period and buffer the stream would like, within what the device
    // offers; a device with small or fixed buffers (JACK's plugin, say) is
    // taken as it is. A setting the device refuses all the same is left to
    // it: a refusal can empty the parameters, so each works on a copy.
    snd_pcm_hw_params_t* trial = nullptr;
    snd_pcm_hw_params_alloca(&trial);
    unsigned periodUs = WithinRange(hw, sizes.periodUs,
                                    snd_pcm_hw_params_get_period_time_min, snd_pcm_hw_params_get_period_time_max);
    int dirArg = 0;
    snd_pcm_hw_params_copy(trial, hw);
    if (snd_pcm_hw_params_set_period_time_near(p, trial, &periodUs, &dirArg) == 0)
        snd_pcm_hw_params_copy(hw, trial);
    unsigned bufferUs = WithinRange(hw, sizes.bufferUs,
                                    snd_pcm_hw_params_get_buffer_time_min, snd_pcm_hw_params_get_buffer_time_max);
    dirArg = 0;
    snd_pcm_hw_params_copy(trial, hw);
    if (snd_pcm_hw_params_set_buffer_time_near(p, trial, &bufferUs, &dirArg) == 0)
        snd_pcm_hw_params_copy(hw, trial);
    if ((configured.result = snd_pcm_hw_params(p, hw)) < 0)
        return refuse(AlsaRefusal::BufferAndPeriod, configured.result == -EINVAL ? -EOPNOTSUPP : configured.result);

    snd_pcm_uframes_t periodFrames = 0;
    snd_pcm_uframes_t bufferFrames = 0;
    if (snd_pcm_hw_params_get_period_size(hw, &periodFrames, nullptr) < 0 ||
        snd_pcm_hw_params_get_buffer_size(hw, &bufferFrames) < 0 || periodFrames == 0 || bufferFrames < periodFrames)
        return refuse(AlsaRefusal::BufferAndPeriod, -EOPNOTSUPP);

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    // Playback starts once the buffer is full (of tone or silence), unless
    // the caller starts it.
    snd_pcm_uframes_t threshold = direction == AlsaDirection::Capture ? 1 : bufferFrames;
    if (snd_pcm_sw_params_current(p, sw) < 0 || snd_pcm_sw_params_set_avail_min(p, sw, periodFrames) < 0 ||
        (sizes.explicitStart && snd_pcm_sw_params_get_boundary(sw, &threshold) < 0) ||
        snd_pcm_sw_params_set_start_threshold(p, sw, threshold) < 0 || (configured.result = snd_pcm_sw_params(p, sw)) < 0)
        return refuse(AlsaRefusal::SoftwareParameters, -EOPNOTSUPP);
    configured.result = 0;
    configured.pcm = std::move(pcm);
    configured.periodFrames = periodFrames;
    configured.bufferFrames = bufferFrames;
    return configured;
}

} // namespace

int ConfigureAlsaPcm(AlsaPcm& pcm, AlsaDirection direction, const AlsaFormat& format, const AlsaPcmSizes& sizes,
                     AlsaPcmGot& got, ServerState& server, AlsaRefusal* refused)
{
    if (refused != nullptr)
        *refused = AlsaRefusal::None;
    auto configured = RunBounded([pcm = std::move(pcm), direction, format,
                                  sizes]() mutable { return Configure(std::move(pcm), direction, format, sizes); },
                                 AlsaCallLimit, server);
    if (!configured)
        return -ETIMEDOUT;
    if (configured->result < 0) {
        if (refused != nullptr)
            *refused = configured->refused;
        return configured->result;
    }
    pcm = std::move(configured->pcm);
    got = AlsaPcmGot{configured->periodFrames, configured->bufferFrames};
    return 0;
}

int ConfigureAlsaPcm(AlsaPcm& pcm, AlsaDirection direction, const AlsaFormat& format, unsigned long& periodFrames,
                     ServerState& server, AlsaRefusal* refused)
{
    const AlsaPcmSizes sizes = direction == AlsaDirection::Capture
                                   ? AlsaPcmSizes{CapturePeriodUs, CaptureBufferUs, false}
                                   : AlsaPcmSizes{PlaybackPeriodUs, PlaybackBufferUs, false};
    AlsaPcmGot got;
    const int result = ConfigureAlsaPcm(pcm, direction, format, sizes, got, server, refused);
    periodFrames = got.periodFrames;
    return result;
}

int AlsaStream::Open(const std::string& pcmName, AlsaDirection direction, const AlsaFormat& format,
                     AlsaStreamPtr& stream, ReadHook afterRead, ServerState& server, AlsaRefusal* refused)
{
    if (refused != nullptr)
        *refused = AlsaRefusal::None;
    if (PcmFormat(format.bits) == SND_PCM_FORMAT_UNKNOWN || format.channels == 0)
        return -EINVAL;
    AlsaPcm pcm;
    if (const int result = OpenAlsaPcm(pcmName, direction, pcm, server); result < 0)
        return result;
    unsigned long periodFrames = 0;
    if (const int result = ConfigureAlsaPcm(pcm, direction, format, periodFrames, server, refused); result < 0)
        return result;

    stream.reset(new AlsaStream(pcmName, direction, format, std::move(pcm), periodFrames, std::move(afterRead),
                                server));
    // Owned by the stream from here on, so a failure below closes both.
    if (const int error = stream->wakeEvent.error(); error < 0) {
        stream.reset();
        return error;
    }
    stream->thread = std::thread(&AlsaStream::run, stream.get());
    return 0;
}

AlsaStream::AlsaStream(std::string pcmName, AlsaDirection direction, const AlsaFormat& format,
                       AlsaPcm device, unsigned long periodFrames, ReadHook afterRead, ServerState& server)
    : name(std::move(pcmName)), dir(direction), fmt(format), pcm(std::move(device)),
      period(std::max<unsigned long>(periodFrames, 32)), readHook(std::move(afterRead)), server(server)
{
}

AlsaStream::~AlsaStream()
{
    if (thread.joinable())
        thread.join();
}

void AlsaStream::askToEnd()
{
    {
        std::lock_guard lock(mutex);
        quit = true;
        // A thread that comes back from a stuck call late must find nothing
        // to fill or post: the headers and the window may be gone by then.
        queue.clear();
        target = nullptr;
    }
    wake();
}

bool AlsaStream::endedBy(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex);
    // Without a thread (a failed open) there is nothing to wait for.
    if (!thread.joinable() || ended)
        return true;
    // A thread stuck in a call into a server known not to answer is not waited for.
    if (!server.answering())
        return false;
    return changed.wait_until(lock, deadline, [this] { return ended; });
}

void AlsaStream::Dispose(AlsaStream* stream, bool ended)
{
    if (!ended) {
        // The thread is stuck in a call into a server that does not answer:
        // it keeps the stream and frees it should the call ever return,
        // rather than the caller waiting.
        std::lock_guard lock(stream->mutex);
        if (!stream->ended) {
            stream->thread.detach();
            stream->abandoned = true;
            return;
        }
    }
    delete stream;
}

void AlsaStreamStop::operator()(AlsaStream* stream) const
{
    stream->askToEnd();
    AlsaStream::Dispose(stream, stream->endedBy(Clock::now() + AlsaCallLimit));
}

void EndAlsaStreams(std::vector<AlsaStreamPtr> streams)
{
    for (const auto& stream : streams)
        stream->askToEnd();
    const auto deadline = Clock::now() + AlsaCallLimit;
    for (auto& stream : streams) {
        const bool ended = stream->endedBy(deadline);
        AlsaStream::Dispose(stream.release(), ended);
    }
}

void AlsaStream::setCallback(QObject* callback, WPARAM handleValue)
{
    std::lock_guard lock(mutex);
    target = callback;
    targetHandle = handleValue;
}

void AlsaStream::wake()
{
    wakeEvent.wake();
}

MMRESULT AlsaStream::addBuffer(WAVEHDR* header)
{
    std::lock_guard lock(mutex);
    if (failCode != MMSYSERR_NOERROR)
        return failCode;
    header->dwBytesRecorded = 0;
    MarkQueued(*header);
    queue.push_back(header);
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::start()
{
    {
        std::lock_guard lock(mutex);
        if (failCode != MMSYSERR_NOERROR)
            return failCode;
        if (!started)
            ++startCount;
        started = true;
    }
    wake();
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::reset()
{
    std::lock_guard lock(mutex);
    started = false;
    while (!queue.empty())
        completeLocked(queue.front());
    if (failCode == MMSYSERR_NOERROR || failureReported)
        return MMSYSERR_NOERROR;
    failureReported = true;
    return failCode;
}

MMRESULT AlsaStream::write(WAVEHDR* header)
{
    {
        std::lock_guard lock(mutex);
        if (failCode != MMSYSERR_NOERROR) {
            failureReported = true;
            return failCode;
        }
        MarkQueued(*header);
        queue.push_back(header);
        if (queue.size() == 1) {
            playOffset = 0;
            passesLeft = PlayPasses(*header);
        }
    }
    wake();
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::resetOutput()
{
    std::unique_lock lock(mutex);
    for (WAVEHDR* header : queue)
        MarkDone(*header);
    queue.clear();
    playOffset = 0;
    passesLeft = 0;
    if (failCode != MMSYSERR_NOERROR) {
        if (failureReported)
            return MMSYSERR_NOERROR;
        failureReported = true;
        return failCode;
    }
    dropPending = true;
    lock.unlock();
    wake();
    lock.lock();
    if (server.answering())
        changed.wait_for(lock, DropWait, [this] { return !dropPending || ended; });
    return MMSYSERR_NOERROR;
}

void AlsaStream::setVolume(Volume value)
{
    std::lock_guard lock(mutex);
    volume = value;
}

void AlsaStream::setGains(const ChannelGains& value)
{
    std::lock_guard lock(mutex);
    gains = value;
}

bool AlsaStream::holds(const WAVEHDR* header) const
{
    std::lock_guard lock(mutex);
    if (header == nullptr)
        return !queue.empty();
    return std::find(queue.begin(), queue.end(), header) != queue.end();
}

MMRESULT AlsaStream::failure() const
{
    std::lock_guard lock(mutex);
    return failCode;
}

void AlsaStream::linger(std::chrono::milliseconds time)
{
    {
        std::lock_guard lock(mutex);
        started = false;
        target = nullptr;
        targetHandle = 0;
        lingering = true;
        lingerDeadline = Clock::now() + time;
    }
    wake();
}

bool AlsaStream::reclaim()
{
    std::lock_guard lock(mutex);
    if (ended || failCode != MMSYSERR_NOERROR)
        return false;
    lingering = false;
    failureReported = false;
    return true;
}

bool AlsaStream::finished() const
{
    std::lock_guard lock(mutex);
    return ended;
}

void AlsaStream::completeLocked(WAVEHDR* header)
{
    // The header belongs to the caller again from here on.
    MarkDone(*header);
    queue.erase(std::find(queue.begin(), queue.end(), header));
    PostMessage(target, MM_WIM_DATA, targetHandle, reinterpret_cast<LPARAM>(header));
}

void AlsaStream::fail(MMRESULT code)
{
    std::lock_guard lock(mutex);
    failCode = code == MMSYSERR_NOERROR ? MMSYSERR_ERROR : code;
    failureReported = false;
    if (dir == AlsaDirection::Capture) {
        // Nobody waits for ever: what was recorded comes back as on a reset.
        while (!queue.empty())
            completeLocked(queue.front());
    } else {
        // Nothing plays any more; the headers' flags stay the caller's.
        queue.clear();
    }
    started = false;
}

bool AlsaStream::recover(long error)
{
    if (error != -EPIPE && error != -ESTRPIPE)
        return false;
    if (snd_pcm_recover(pcm.get(), static_cast<int>(error), 1) < 0)
        return false;
    if (dir == AlsaDirection::Capture) {
        if (snd_pcm_start(pcm.get()) < 0)
            return false;
        // Frames were lost: a block with a hole in it would measure wrong,
        // so the block under way starts again after the hole.
        std::lock_guard lock(mutex);
        if (!queue.empty())
            queue.front()->dwBytesRecorded = 0;
    }
    return true;
}

void AlsaStream::deliver(const char* data, std::size_t bytes, std::uint64_t readInStart)
{
    std::lock_guard lock(mutex);
    // A start that came while the chunk was being read finds it recorded
    // before it: the next pass throws it away with the rest.
    if (!started || readInStart != startCount)
        return;
    while (bytes > 0 && !queue.empty()) {
        WAVEHDR* header = queue.front();
        const std::size_t room = header->dwBufferLength - header->dwBytesRecorded;
        const std::size_t n = std::min(room, bytes);
        std::memcpy(header->lpData + header->dwBytesRecorded, data, n);
        header->dwBytesRecorded += static_cast<std::uint32_t>(n);
        data += n;
        bytes -= n;
        if (header->dwBytesRecorded >= header->dwBufferLength)
            completeLocked(header);
    }
}

void AlsaStream::fill(char* data, std::size_t frames)
{
    const std::size_t frameBytes = fmt.frameBytes();
    std::size_t bytes = frames * frameBytes;
    std::lock_guard lock(mutex);
    while (bytes > 0 && !queue.empty()) {
        WAVEHDR* header = queue.front();
        const std::size_t length = header->dwBufferLength - header->dwBufferLength % frameBytes;
        if (length == 0 || passesLeft == 0) {
            queue.pop_front();
            playOffset = 0;
            continue;
        }
        const std::size_t n = std::min(length - playOffset, bytes);
        std::memcpy(data, header->lpData + playOffset, n);
        data += n;
        bytes -= n;
        playOffset += n;
        if (playOffset >= length) {
            playOffset = 0;
            if (--passesLeft == 0) {
                queue.pop_front();
                if (!queue.empty())
                    passesLeft = PlayPasses(*queue.front());
            }
        }
    }
    SilenceAlsaSamples(data, bytes, fmt.bits);
}

void AlsaStream::run()
{
    const int count = snd_pcm_poll_descriptors_count(pcm.get());
    std::vector<pollfd> fds(static_cast<std::size_t>(std::max(count, 0)) + 1);
    if (count > 0)
        snd_pcm_poll_descriptors(pcm.get(), fds.data(), static_cast<unsigned>(count));
    fds.back() = wakeEvent.pollEntry();

    const std::size_t chunkFrames = 4 * period;
    std::vector<char> chunk(chunkFrames * fmt.frameBytes());
    // What the PCM reads or writes: the chunk itself, or its floats.
    std::vector<float> floats(fmt.floatWire ? chunkFrames * fmt.channels : 0);
    char* const wire = fmt.floatWire ? reinterpret_cast<char*>(floats.data()) : chunk.data();
    const auto currentGains = [this] {
        std::lock_guard lock(mutex);
        return gains;
    };
    const bool capture = dir == AlsaDirection::Capture;
    if (capture && snd_pcm_start(pcm.get()) < 0) {
        fail(MMSYSERR_NODRIVER);
    }
    auto lastData = Clock::now();
    // Until the first frames the device may be waking.
    auto allowedGap = std::chrono::duration_cast<Clock::duration>(WakeTimeout);
    // The start whose recording this pass reads, and the last one whose
    // earlier frames were thrown away.
    std::uint64_t readInStart = 0;
    std::uint64_t discardedFor = 0;

    for (;;) {
        bool drop = false;
        {
            std::lock_guard lock(mutex);
            if (quit || failCode != MMSYSERR_NOERROR)
                break;
            if (lingering && Clock::now() >= lingerDeadline)
                break;
            drop = dropPending;
            readInStart = startCount;
        }
        if (drop) {
            snd_pcm_drop(pcm.get());
            snd_pcm_prepare(pcm.get());
            std::lock_guard lock(mutex);
            dropPending = false;
            changed.notify_all();
        }
        if (readInStart != discardedFor) {
            // Everything recorded before the start is thrown away.
            snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm.get());
            while (avail > 0) {
                const auto n = std::min<snd_pcm_sframes_t>(avail, static_cast<snd_pcm_sframes_t>(chunkFrames));
                const snd_pcm_sframes_t got = snd_pcm_readi(pcm.get(), wire, static_cast<snd_pcm_uframes_t>(n));
                if (got <= 0)
                    break;
                avail -= got;
            }
            discardedFor = readInStart;
        }

        for (auto& fd : fds)
            fd.revents = 0;
        poll(fds.data(), fds.size(), PollTimeoutMs);
        if (count > 0) {
            // Plugins (pulse among them) translate and re-arm their own descriptors here.
            unsigned short revents = 0;
            snd_pcm_poll_descriptors_revents(pcm.get(), fds.data(), static_cast<unsigned>(count), &revents);
        }
        wakeEvent.drain(fds.back());

        const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm.get());
        if (avail < 0) {
            if (!recover(avail))
                fail(MapAlsaError(static_cast<int>(avail)));
            continue;
        }
        if (capture) {
            if (avail == 0) {
                if (Clock::now() - lastData > allowedGap) {
                    server.markNotAnswering();
                    fail(WAVERR_NOTANSWERING);
                }
                continue;
            }
            const auto n = std::min<snd_pcm_sframes_t>(avail, static_cast<snd_pcm_sframes_t>(chunkFrames));
            const snd_pcm_sframes_t got = snd_pcm_readi(pcm.get(), wire, static_cast<snd_pcm_uframes_t>(n));
            if (got < 0) {
                if (got != -EAGAIN && !recover(got))
                    fail(MapAlsaError(static_cast<int>(got)));
                continue;
            }
            lastData = Clock::now();
            if (fmt.floatWire)
                FromFloatSamples(floats.data(), static_cast<std::size_t>(got), fmt.channels, fmt.bits,
                                 currentGains(), chunk.data());
            allowedGap = StallTimeout;
            if (readHook)
                readHook(static_cast<std::size_t>(got));
            deliver(chunk.data(), static_cast<std::size_t>(got) * fmt.frameBytes(), readInStart);
        } else {
            if (static_cast<snd_pcm_uframes_t>(avail) < period) {
                if (snd_pcm_state(pcm.get()) == SND_PCM_STATE_RUNNING)
                    lastData = Clock::now();
                else if (Clock::now() - lastData > allowedGap) {
                    server.markNotAnswering();
                    fail(WAVERR_NOTANSWERING);
                }
                continue;
            }
            const auto n = std::min<snd_pcm_sframes_t>(avail, static_cast<snd_pcm_sframes_t>(chunkFrames));
            fill(chunk.data(), static_cast<std::size_t>(n));
            if (fmt.floatWire) {
                ToFloatSamples(chunk.data(), static_cast<std::size_t>(n), fmt.channels, fmt.bits, currentGains(),
                               floats.data());
            } else {
                Volume gain;
                {
                    std::lock_guard lock(mutex);
                    gain = volume;
                }
                ScaleAlsaSamples(chunk.data(), static_cast<std::size_t>(n), fmt, gain);
            }
            const snd_pcm_sframes_t put = snd_pcm_writei(pcm.get(), wire, static_cast<snd_pcm_uframes_t>(n));
            if (put < 0) {
                if (put != -EAGAIN && !recover(put))
                    fail(MapAlsaError(static_cast<int>(put)));
                continue;
            }
            lastData = Clock::now();
            allowedGap = StallTimeout;
        }
    }

    // Closed here, never on the caller's thread: closing a running stream
    // stops it, which waits for the server.
    pcm.reset();
    bool ownsItself = false;
    {
        std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
        ownsItself = abandoned;
    }
    if (ownsItself)
        delete this;
}
