#include "platform/alsa/AlsaPcmConfig.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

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

bool IsAlsaStreamFormat(const AlsaFormat& format)
{
    return PcmFormat(format.bits) != SND_PCM_FORMAT_UNKNOWN && format.channels != 0;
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
