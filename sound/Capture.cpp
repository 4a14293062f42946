#include "sound/Capture.h"

#include <QTimer>

#include <QEventLoop>

#include "sound/SoundLayer.h"
#include "sound/SoundState.h"
#include "sound/Tdummy.h"

#include <utility>

namespace {

void LogInError(const char* step, MMRESULT code)
{
    AddFeatureLine(std::string(step) + std::to_string(code));
    AddFeatureLine(Wave().waveInGetErrorText(code, ShortTextSize));
}

void OnDataMessage(LPARAM lParam)
{
    DeliverCapturedBlock(reinterpret_cast<WAVEHDR*>(lParam));
}

std::int32_t Fail(MMRESULT code)
{
    const auto result = static_cast<std::int32_t>(code);
    SetSoundError(result);
    return result;
}

} // namespace

std::int32_t StartCapture(std::int32_t frames, std::int32_t rateHz, std::int32_t user,
                          BlockHandler handler)
{
    auto& layer = TheSoundLayer();
    if (layer.stoppingDevices)
        return SoundErrorShuttingDown;
    // The span has the input.
    if (layer.span)
        return Fail(MMSYSERR_ALLOCATED);
    layer.captureHandler = std::move(handler);
    layer.soundError = 0;
    if (layer.captureRunning || layer.captureOpen)
        return 0;
    if (!layer.BuffersAllocated())
        return Fail(SoundErrorNoMemory);

    SetInFormat(layer.inDevice, std::string(), static_cast<std::uint32_t>(rateHz), 0, 0, false);
    const AudioFormat format = SelectedInEntry().WaveFormat;

    // The one buffer holds 65520 bytes and the pair buffer 8190 frames: a
    // larger request must never reach the device.
    const std::int64_t lengthBytes = static_cast<std::int64_t>(frames) * format.nBlockAlign;
    if (frames <= 0 || frames > MaxBlockFrames || lengthBytes > SoundBufferBytes) {
        AddFeatureLine("InBufferSize Error " + std::to_string(MMSYSERR_INVALPARAM));
        return Fail(MMSYSERR_INVALPARAM);
    }

    WaveServices& wave = Wave();
    MMRESULT result = wave.waveInOpen(nullptr, layer.inDevice, format, nullptr, 0, WAVE_FORMAT_QUERY);
    if (result != 0) {
        AddFeatureLine("InFormatQuery Error ");
        return Fail(result);
    }

    SetDummyMessageHandler(MM_WIM_DATA, &OnDataMessage);
    DummyWindow();
    result = wave.waveInOpen(&layer.captureHandle, layer.inDevice, format, layer.callbackWindow.data(),
                             0, CALLBACK_WINDOW);
    if (result != 0) {
        LogInError("waveinOpen Error ", result);
        return Fail(result);
    }
    layer.captureOpen = true;
    layer.captureBits = format.wBitsPerSample;

    WAVEHDR& header = *layer.captureHeader;
    header.dwUser = static_cast<std::uintptr_t>(static_cast<std::uint32_t>(user));
    header.dwBufferLength = static_cast<std::uint32_t>(lengthBytes);
    header.dwFlags = 0;
    header.dwLoops = 1;
    header.lpNext = nullptr;
    header.reserved = 0;
    header.dwBytesRecorded = 0;
    header.lpData = reinterpret_cast<char*>(layer.captureBuffer.get());

    result = wave.waveInPrepareHeader(layer.captureHandle, &header);
    if (result != 0)
        return Fail(result);

    result = wave.waveInAddBuffer(layer.captureHandle, &header);
    if (result != 0) {
        LogInError("waveInAddBuffer Error ", result);
        return Fail(result);
    }

    result = wave.waveInStart(layer.captureHandle);
    if (result != 0) {
        wave.waveInUnprepareHeader(layer.captureHandle, &header);
        LogInError("waveInStart Error ", result);
        return Fail(result);
    }
    layer.captureRunning = true;
    layer.soundError = 0;
    return 0;
}

void DeliverCapturedBlock(WAVEHDR* header)
{
    auto& layer = TheSoundLayer();
    if (header == nullptr || header != layer.captureHeader.get())
        return;
    // This is set before the handler runs, because GetSampleBlock takes the block from here.
    layer.filledHeader = header;
    if (layer.captureHandler) {
        // A copy, so a handler that registers another handler stays alive.
        const BlockHandler handler = layer.captureHandler;
        handler();
    }
}

SamplePair* GetSampleBlock(std::int32_t& sampleCount, std::int32_t& overloads,
                           std::int32_t& userTag)
{
    auto& layer = TheSoundLayer();
    layer.soundError = 0;
    layer.blockDeviceError = 0;
    WAVEHDR* header = layer.filledHeader;
    if (header == nullptr || !layer.BuffersAllocated())
        return nullptr;

    userTag = static_cast<std::int32_t>(static_cast<std::uint32_t>(header->dwUser));
    const char* data = header->lpData;
    const std::uint32_t recorded = header->dwBytesRecorded;

    WaveServices& wave = Wave();
    wave.waveInUnprepareHeader(layer.captureHandle, header);
    MMRESULT resetCode = MMSYSERR_NOERROR;
    if (layer.captureRunning) {
        resetCode = wave.waveInReset(layer.captureHandle);
        layer.captureRunning = resetCode != 0;
    }
    if (layer.captureOpen) {
        if (wave.waveInClose(layer.captureHandle) == 0) {
            layer.captureOpen = false;
        } else {
            layer.soundError = SoundErrorCloseFailed;
            data = nullptr;
        }
    }
    // A closed device records nothing, whatever its reset said (a failure
    // after the block was full): the next start must open it again.
    if (!layer.captureOpen)
        layer.captureRunning = false;
    if (data == nullptr)
        return nullptr;

    const std::uint32_t asked = layer.captureHeader->dwBufferLength;
    // A block handed back short with a reset that reports an error was cut
    // short by a device that failed: its frames are not a measurement.
    if (recorded < asked && resetCode != 0 && !layer.stoppingDevices) {
        LogInError("waveInBlock Error ", resetCode);
        layer.soundError = static_cast<std::int32_t>(resetCode);
        layer.blockDeviceError = layer.soundError;
        return nullptr;
    }

    // Never convert more than was asked for, whatever the header says, and
    // in the width it was recorded in: the request was checked against both
    // buffers for that width (a narrower one would overrun the pairs).
    const std::uint32_t byteCount = recorded > asked ? asked : recorded;
    ConvertSamples(data, static_cast<std::int32_t>(byteCount), layer.captureBits,
                   SelectedInEntry().SwapChannels, reinterpret_cast<float*>(layer.pairBuffer.get()),
                   sampleCount, overloads);
    // The instrument must not take this for a block of a run that goes on.
    if (layer.stoppingDevices)
        layer.soundError = SoundErrorShuttingDown;
    return layer.pairBuffer.get();
}

std::int32_t BlockDeviceError()
{
    return TheSoundLayer().blockDeviceError;
}

std::string WaveErrorText(std::int32_t code)
{
    const auto platformCode = static_cast<MMRESULT>(code);
    // The code alone selects the text source: 1000 and below, negative codes included, ask the
    // input side.
    if (code > 1000)
        return Wave().waveOutGetErrorText(platformCode, LongTextSize);
    return Wave().waveInGetErrorText(platformCode, LongTextSize);
}

std::string LostBlockText(std::int32_t code)
{
    return "Block verloren, Aufnahmegerät ausgefallen (" + WaveErrorText(code) + ")";
}

bool CaptureOpen()
{
    return TheSoundLayer().captureOpen;
}

bool CaptureRunning()
{
    return TheSoundLayer().captureRunning;
}

QObject* CallbackWindow()
{
    return TheSoundLayer().callbackWindow.data();
}

void WaitForBlock(QEventLoop& loop, int timeoutMs)
{
    // The wait ends when something else quits the loop or when the time runs out, and the caller
    // is not told which. Events are still handled meanwhile, so handlers can run inside this call.
    // The timer is local, so an early quit also cancels it.
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    loop.exec();
}
