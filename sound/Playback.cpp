/*
 * Plays one block of synthesised sound, a tone or a period of noise, on the selected wave-out
 * device. StartTone writes the rate into the selected entry, queries and opens the device, fills
 * the buffer, then prepares and writes the header. StopTone goes back through reset, unprepare and
 * close. Both keep their progress in the shared SoundLayer flags toneOpen and toneRunning, so a
 * start that fails halfway is cleared up by StopTone.
 */
#include "sound/Playback.h"

#include "sound/NoisePlayback.h"
#include "sound/SoundLayer.h"
#include "sound/SoundState.h"
#include "sound/Tdummy.h"

namespace {

constexpr std::uint32_t LoopForever = 10000000;
static_assert(SoundBufferBytes >= ToneBufferBytes, "the synthesis fills a whole tone buffer");

// Adds two report lines: the step with its code, then the platform's text for it. The number is
// appended directly, so step has to end in a blank.
void LogOutError(const char* step, MMRESULT code)
{
    AddFeatureLine(std::string(step) + std::to_string(code));
    AddFeatureLine(Wave().waveOutGetErrorText(code, ShortTextSize));
}

} // namespace

std::string ToneErrorText(std::int32_t code)
{
    return Wave().waveOutGetErrorText(static_cast<MMRESULT>(code), LongTextSize);
}

std::int32_t FillToneBuffer(std::int32_t frequencyHz, std::int32_t durationMs, std::int32_t rateHz,
                            const ToneSettings& settings)
{
    auto& layer = TheSoundLayer();
    // 8, 16 and 32 bits give 1, 2 and 4 bytes. With no device selected the entry is all zeros,
    // gives 0 and is refused below, as are the 3 bytes of an entry set to 24 bits.
    const int bytesPerSample = SelectedOutEntry().WaveFormat.wBitsPerSample / 8;
    // Any other width would not fit the synthesis' sample layouts.
    if (!layer.toneBuffer || (bytesPerSample != 1 && bytesPerSample != 2 && bytesPerSample != 4))
        return 0;
    const ToneFill fill = SynthesizeTone(frequencyHz, durationMs, rateHz, settings, bytesPerSample,
                                         layer.toneBuffer.get(), layer.toneDither);
    // A fill that fitted no loop leaves the earlier remainder in place.
    if (fill.loopFitted)
        layer.loopError = fill.loopError;
    return fill.lengthBytes;
}

void SetToneDither(bool on)
{
    TheSoundLayer().toneDither = on;
}

bool ToneDither()
{
    return TheSoundLayer().toneDither;
}

std::int16_t LoopError()
{
    return TheSoundLayer().loopError;
}

std::int32_t StartTone(std::int32_t frequencyHz, std::int32_t durationMs, std::int32_t rateHz,
                       const ToneSettings& settings)
{
    auto& layer = TheSoundLayer();
    if (layer.stoppingDevices)
        return SoundErrorShuttingDown;
    // The span has the output.
    if (layer.span)
        return MMSYSERR_ALLOCATED;
    layer.soundError = 0;
    if (layer.toneRunning || layer.toneOpen)
        return 0;
    if (!layer.BuffersAllocated())
        return SoundErrorNoMemory;

    const ToneSettings tone = settings;
    // Only the rate changes: the empty name and the zero channels and bits keep what the entry
    // holds. It must precede the copy of the format, because it also recomputes the derived
    // fields, for 16-bit stereo at 48000 Hz a block align of 4 and 192000 bytes per second.
    SetOutFormat(layer.outDevice, std::string(), static_cast<std::uint32_t>(rateHz), 0, 0, false);
    const AudioFormat format = SelectedOutEntry().WaveFormat;

    WaveServices& wave = Wave();
    // A query opens nothing and needs no handle, so a refused format returns here with toneOpen
    // still false.
    MMRESULT result = wave.waveOutOpen(nullptr, layer.outDevice, format, nullptr, 0, WAVE_FORMAT_QUERY);
    if (result != 0)
        return static_cast<std::int32_t>(result);

    DummyWindow();
    result = wave.waveOutOpen(&layer.toneHandle, layer.outDevice, format, layer.callbackWindow.data(),
                              0, CALLBACK_WINDOW);
    if (result != 0) {
        LogOutError("waveOutOpen Error ", result);
        return static_cast<std::int32_t>(result);
    }
    // From here on a failing step returns with the device still open; StopTone closes it.
    layer.toneOpen = true;

    WAVEHDR& header = *layer.toneHeader;
    // Noise loops whole periods of its own buffer; a tone fits the tone buffer.
    const bool noise = PlaysNoise(tone);
    header.lpData = reinterpret_cast<char*>(noise ? layer.noiseBuffer.get() : layer.toneBuffer.get());
    header.dwBufferLength = static_cast<std::uint32_t>(
        noise ? FillNoiseBuffer(durationMs, rateHz, tone) : FillToneBuffer(frequencyHz, durationMs, rateHz, tone));
    if (noise && header.dwBufferLength == 0)
        return SoundErrorNoMemory;
    // Both loop flags on one header make this block the start and the end of the loop, so the
    // device repeats it alone. The plain assignments also clear flag bits left by the previous
    // tone, and must come before the prepare.
    if (durationMs == -1) {
        header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        header.dwLoops = LoopForever;
    } else {
        header.dwFlags = 0;
        header.dwLoops = 1;
    }
    header.dwUser = 0;
    header.lpNext = nullptr;
    header.reserved = 0;
    header.dwBytesRecorded = 0;

    result = wave.waveOutPrepareHeader(layer.toneHandle, &header);
    if (result != 0) {
        LogOutError("waveOutPrepHeader Error ", result);
        return static_cast<std::int32_t>(result);
    }
    result = wave.waveOutWrite(layer.toneHandle, &header);
    if (result != 0) {
        LogOutError("waveOutWrite Error ", result);
        return static_cast<std::int32_t>(result);
    }
    layer.toneRunning = true;
    layer.soundError = 0;
    // Remembered only once the write has succeeded, and only for endless tones.
    if (durationMs == -1)
        layer.endlessTone = SoundLayer::EndlessTone{frequencyHz, rateHz, tone};
    return 0;
}

void StopTone()
{
    auto& layer = TheSoundLayer();
    WaveServices& wave = Wave();
    // The reset comes first because it hands the queued block back; a block still in the queue can
    // be neither unprepared nor its device closed. Each flag stays set when its call fails, so a
    // later StopTone tries again.
    if (layer.toneRunning)
        layer.toneRunning = wave.waveOutReset(layer.toneHandle) != 0;
    if (layer.toneHeader)
        wave.waveOutUnprepareHeader(layer.toneHandle, layer.toneHeader.get());
    if (layer.toneOpen)
        layer.toneOpen = wave.waveOutClose(layer.toneHandle) != 0;
    // A closed device plays nothing: a failed reset must not leave the tone
    // "running" for good (every later StartTone would do nothing).
    if (!layer.toneOpen)
        layer.toneRunning = false;
    // Stopped for good: a span that had the output plays nothing on after it.
    layer.endlessTone.reset();
    layer.toneSuspended = false;
    layer.suspendedLoop = {};
}

bool ToneRunning()
{
    return TheSoundLayer().toneRunning;
}

bool ToneOpen()
{
    return TheSoundLayer().toneOpen;
}
