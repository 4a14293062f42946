#pragma once
// Opening a PCM and setting it up for a stream: the wave format as ALSA's,
// the probes of what a device accepts, and the hardware and software
// parameters, every call that may wait for a sound server bounded by
// AlsaCallLimit (BoundedCall.h). Shared by the block streams and the spans.
// Any thread.
#include "platform/alsa/AlsaErrorTexts.h"
#include "platform/alsa/AlsaHandles.h"
#include "platform/alsa/BoundedCall.h"
#include "platform/wave/WaveServices.h"

#include <cstdint>
#include <string>

enum class AlsaDirection { Capture, Playback };

// The PCM format of a wave format: interleaved U8, S16_LE or S32_LE frames.
// With floatWire the PCM itself carries 32-bit floats (a sound server's
// device, where the stream applies the program's own volumes in float) and
// the stream converts to and from the program's samples.
struct AlsaFormat {
    unsigned channels = 0;
    unsigned rateHz = 0;
    unsigned bits = 0;
    bool floatWire = false;

    unsigned frameBytes() const { return channels * bits / 8; }
    // The bytes of one frame on the PCM.
    unsigned wireFrameBytes() const { return floatWire ? channels * 4 : frameBytes(); }
    bool operator==(const AlsaFormat&) const = default;
};

// False when the wave format is not PCM with 8, 16 or 32 bits, 1 ... 255
// channels, a rate above 0 and a block align matching channels and width.
bool ToAlsaFormat(const PCMWAVEFORMAT& wave, AlsaFormat& format);

// ALSA has a sample format for the width, and there is a channel.
bool IsAlsaStreamFormat(const AlsaFormat& format);

// Opens pcmName non-blocking, so a busy device answers at once instead of
// waiting: 0 or a negative ALSA error, -ETIMEDOUT when the sound server does
// not answer within AlsaCallLimit or is known not to answer.
int OpenAlsaPcm(const std::string& pcmName, AlsaDirection direction, AlsaPcm& pcm,
                ServerState& server = SoundServer());

// The classic code for a negative ALSA/errno result (-EOPNOTSUPP, a setting
// other than the format refused: 8, not supported).
MMRESULT MapAlsaError(int error);

// Opens the PCM, tests the format against its hardware parameters, closes it:
// 0 or a negative error (-EINVAL when the format is refused).
int ProbeAlsaFormat(const std::string& pcmName, AlsaDirection direction, const AlsaFormat& format,
                    ServerState& server = SoundServer(), AlsaRefusal* refused = nullptr);

// dwFormats bits (11.025/22.05/44.1 kHz x mono/stereo x 8/16 bit) the PCM's
// hardware parameters accept, and the most channels of mono/stereo it
// takes (0 when neither). Negative error when the PCM does not open.
int ProbeAlsaCapabilities(const std::string& pcmName, AlsaDirection direction,
                          std::uint32_t& formats, std::uint16_t& channels, ServerState& server = SoundServer());

// Sets an open PCM's hardware and software parameters for a stream of
// format. The server's plugin prepares its stream here, so this too waits at
// most AlsaCallLimit: 0 (pcm configured, periodFrames its period), a
// negative ALSA error (-EINVAL a part of the format refused, -EOPNOTSUPP the
// buffer and period or the software parameters; which one in refused), or
// -ETIMEDOUT (pcm then left to the call, and the server marked as not
// answering). Period and buffer are what the device offers nearest to the
// stream's wish, however small its buffer.
int ConfigureAlsaPcm(AlsaPcm& pcm, AlsaDirection direction, const AlsaFormat& format, unsigned long& periodFrames,
                     ServerState& server = SoundServer(), AlsaRefusal* refused = nullptr);

// Period and buffer times asked of a PCM (it gets the nearest it offers);
// explicitStart: the stream starts only when told (snd_pcm_start), else
// capture on the first read and playback once its buffer is full.
struct AlsaPcmSizes {
    unsigned periodUs = 0;
    unsigned bufferUs = 0;
    bool explicitStart = false;
};

// The sizes a PCM was given, in frames.
struct AlsaPcmGot {
    unsigned long periodFrames = 0;
    unsigned long bufferFrames = 0;
};

// ConfigureAlsaPcm with the sizes asked (a span's, rather than a block
// stream's), bounded the same way.
int ConfigureAlsaPcm(AlsaPcm& pcm, AlsaDirection direction, const AlsaFormat& format, const AlsaPcmSizes& sizes,
                     AlsaPcmGot& got, ServerState& server = SoundServer(), AlsaRefusal* refused = nullptr);
