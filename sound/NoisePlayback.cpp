/*
 * Fills the layer's noise buffer for playback. FillNoiseBuffer checks the mode, buffer, rate and
 * sample width, works out the frame count, has the layer's noise prepared and writes it at the two
 * channel levels. The noiseSame flag is read at each fill, so a change does not alter a buffer
 * already filled.
 */
#include "sound/NoisePlayback.h"

#include "dsp/noise/NoiseSynthesis.h"
#include "sound/SoundLayer.h"

#include <algorithm>
#include <new>

static_assert(NoiseBufferBytes >= static_cast<std::uint32_t>(NoisePeriodFrames) * 2u * 4u,
              "a period at 32 bits stereo fits");

bool PlaysNoise(const ToneSettings& settings)
{
    return NoiseColourOf(settings.Mode).has_value();
}

void SetNoiseSame(bool on)
{
    TheSoundLayer().noiseSame = on;
}

bool NoiseSame()
{
    return TheSoundLayer().noiseSame;
}

std::int32_t FillNoiseBuffer(std::int32_t durationMs, std::int32_t rateHz, const ToneSettings& settings)
{
    auto& layer = TheSoundLayer();
    const std::optional<NoiseColour> colour = NoiseColourOf(settings.Mode);
    const int bytesPerSample = SelectedOutEntry().WaveFormat.wBitsPerSample / 8;
    if (!colour || !layer.noiseBuffer || rateHz <= 0 ||
        (bytesPerSample != 1 && bytesPerSample != 2 && bytesPerSample != 4))
        return 0;
    std::int64_t frames = NoisePeriodFrames;
    // Multiplied in 64 bits, as 100000 ms at 44100 Hz passes the 32-bit range. 500 ms there asks
    // for 22050 frames; negative durations other than -1 give 0.
    if (durationMs != -1)
        frames = std::clamp<std::int64_t>(std::int64_t{durationMs} * rateHz / 1000, 0, NoisePeriodFrames);
    try {
        layer.noise.Prepare(*colour, rateHz, layer.noiseSame);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    WriteNoiseFrames(layer.noise, NoiseRms(settings.LevelLeft), NoiseRms(settings.LevelRight), bytesPerSample,
                     layer.noiseBuffer.get(), frames);
    if (durationMs == -1)
        layer.loopError = 0;
    // Two channels per frame: 22050 frames at 2 bytes a sample make 88200 bytes.
    return static_cast<std::int32_t>(frames * 2 * bytesPerSample);
}
