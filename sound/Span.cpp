/*
 * Plays a prepared output while recording a fixed number of input frames, both through one shared
 * SpanBuffer. StartSpan checks the formats, stores buffer and handlers in the SoundLayer and
 * starts the devices. Messages to the dummy window then lead through OnSpanMessage to
 * DeliverSpanChunks, which converts each chunk and passes it to the chunk handler. When the buffer
 * no longer reports Running, Finish clears the state and calls the end handler; StopSpan ends a
 * span early without that call. A set layer.span is what marks a span as running, and it also
 * keeps StartTone off the output.
 */
#include "sound/Span.h"

#include "sound/Capture.h"
#include "sound/SoundLayer.h"
#include "sound/SoundState.h"
#include "sound/Tdummy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Ring length when the request names none: at 48000 Hz 96000 frames.
constexpr double BufferSeconds = 2.0;

// Reports the reason, keeps the code in SoundError and returns it, so that a check can refuse in
// one statement.
std::int32_t Refuse(std::int32_t code, const std::string& why)
{
    AddFeatureLine("Span Error " + std::to_string(code) + ": " + why);
    SetSoundError(code);
    return code;
}

// Writes one sample as a 16-bit code or, for any other width, a 32-bit one; StartSpanFromPairs
// lets only these two through.
void PutCode(char* p, float value, std::uint16_t bits)
{
    if (bits == 16) {
        // Full scale is 32768, so 0.5 becomes 16384 and -1.0 becomes -32768, while 1.0 would be
        // one too high and is clamped to 32767.
        const double code = std::clamp(std::nearbyint(static_cast<double>(value) * 32768.0), -32768.0, 32767.0);
        const auto v = static_cast<std::int16_t>(code);
        std::memcpy(p, &v, sizeof v);
    } else {
        // Computed in double because a float cannot hold the upper limit 2147483647 exactly; a
        // limit rounded up would overflow the cast.
        const double code =
            std::clamp(std::nearbyint(static_cast<double>(value) * 2147483648.0), -2147483648.0, 2147483647.0);
        const auto v = static_cast<std::int32_t>(code);
        std::memcpy(p, &v, sizeof v);
    }
}

void OnSpanMessage(LPARAM lParam)
{
    DeliverSpanChunks(reinterpret_cast<const void*>(lParam));
}

// Expects the caller to hold its own reference to the buffer, since layer.span is released here
// before the end handler runs.
void Finish(const std::shared_ptr<SpanBuffer>& buffer)
{
    auto& layer = TheSoundLayer();
    const SpanOutcome outcome = buffer->outcome();
    // Stopped first: the backend has said all it will (the latency too).
    if (layer.spanHandle != 0)
        Wave().waveSpanStop(layer.spanHandle);
    SpanResult result;
    result.code = outcome.state == SpanState::Complete ? 0 : static_cast<std::int32_t>(outcome.code);
    result.loss = outcome.loss;
    result.lostFrames = outcome.lostFrames;
    result.lostAtFrame = outcome.lostAtFrame;
    result.framesDelivered = buffer->taken();
    result.latency = buffer->latency();
    // Moved to a local and the layer cleared before the call, so the end handler may start the
    // next span without its own state being wiped or itself being destroyed.
    const SpanEndHandler onEnd = std::move(layer.spanEndHandler);
    layer.span.reset();
    layer.spanHandle = 0;
    layer.spanChunkHandler = nullptr;
    layer.spanEndHandler = nullptr;
    layer.spanPairs = {};
    if (result.code != 0)
        SetSoundError(result.code);
    if (onEnd)
        onEnd(result);
}

} // namespace

// Failures are told by the return value alone: neither handler is called for a span that did not
// start.
std::int32_t StartSpan(std::vector<char> output, const SpanRequest& request, SpanChunkHandler onChunk,
                       SpanEndHandler onEnd)
{
    auto& layer = TheSoundLayer();
    if (layer.stoppingDevices)
        return SoundErrorShuttingDown;
    if (layer.span || layer.captureOpen || layer.captureRunning || layer.toneOpen)
        return Refuse(MMSYSERR_ALLOCATED, "devices in use");
    if (request.inputFrames == 0 || request.inputFrames > 0xFFFFFFFFull || request.chunkFrames == 0)
        return Refuse(MMSYSERR_INVALPARAM, "bad length or chunk");
    const AudioFormat in = SelectedInEntry().WaveFormat;
    const AudioFormat out = SelectedOutEntry().WaveFormat;
    if (in.nSamplesPerSec != out.nSamplesPerSec)
        return Refuse(SoundErrorRatesDiffer, "rates differ");
    if (CheckSpanFormats(in, out) != 0)
        return Refuse(WAVERR_BADFORMAT, "format");
    // The zero test comes first to keep the remainder from dividing by zero. With 4-byte frames an
    // output of 4098 bytes is refused, as 2 bytes are left over; an empty output passes.
    if (out.nBlockAlign == 0 || output.size() % out.nBlockAlign != 0)
        return Refuse(MMSYSERR_INVALPARAM, "output not whole frames");

    std::uint32_t ringFrames = request.bufferFrames;
    if (ringFrames == 0)
        ringFrames = static_cast<std::uint32_t>(std::lround(BufferSeconds * in.nSamplesPerSec));
    // A chunk longer than the whole recording would not fill: 4800 asked for 1000 input frames
    // becomes 1000. The minimum is taken in 64 bits, and the limit on inputFrames makes the
    // narrowing lossless.
    const std::uint32_t chunk =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(request.chunkFrames, request.inputFrames));
    std::shared_ptr<SpanBuffer> buffer;
    try {
        buffer = std::make_shared<SpanBuffer>(out, std::move(output), in, request.inputFrames, ringFrames, chunk);
        // Room for one converted chunk is made here, where running out of memory can still be
        // refused, so that delivery need not allocate it.
        layer.spanPairs.assign(chunk, SamplePair{});
    } catch (const std::bad_alloc&) {
        layer.spanPairs = {};
        return Refuse(SoundErrorNoMemory, "no memory");
    }

    SetDummyMessageHandler(MM_WIM_SPAN, &OnSpanMessage);
    DummyWindow();
    // Stored before the start, because DeliverSpanChunks drops a message whose buffer is not the
    // one in layer.span.
    layer.span = buffer;
    layer.spanChunkHandler = std::move(onChunk);
    layer.spanEndHandler = std::move(onEnd);
    // Taken once, so that changing the entry during the span does not exchange the channels
    // midway.
    layer.spanSwap = SelectedInEntry().SwapChannels;
    HWAVESPAN handle = 0;
    const MMRESULT result =
        Wave().waveSpanStart(&handle, layer.inDevice, layer.outDevice, buffer, layer.callbackWindow.data());
    if (result != MMSYSERR_NOERROR) {
        layer.span.reset();
        layer.spanChunkHandler = nullptr;
        layer.spanEndHandler = nullptr;
        layer.spanPairs = {};
        AddFeatureLine("waveSpanStart Error " + std::to_string(result));
        AddFeatureLine(Wave().waveInGetErrorText(result, 128));
        SetSoundError(static_cast<std::int32_t>(result));
        return static_cast<std::int32_t>(result);
    }
    layer.spanHandle = handle;
    layer.soundError = 0;
    return 0;
}

std::int32_t StartSpanFromPairs(std::span<const SamplePair> output, const SpanRequest& request,
                                SpanChunkHandler onChunk, SpanEndHandler onEnd)
{
    const std::uint16_t bits = SelectedOutEntry().WaveFormat.wBitsPerSample;
    if (bits != 16 && bits != 32)
        return Refuse(WAVERR_BADFORMAT, "format");
    const std::size_t bytes = bits / 8u;
    std::vector<char> raw;
    try {
        // Two samples per pair: 1000 pairs at 16 bits need 4000 bytes, left before right.
        raw.resize(output.size() * 2 * bytes);
    } catch (const std::bad_alloc&) {
        return Refuse(SoundErrorNoMemory, "no memory");
    }
    char* p = raw.data();
    for (const SamplePair& pair : output) {
        PutCode(p, pair.Left, bits);
        PutCode(p + bytes, pair.Right, bits);
        p += 2 * bytes;
    }
    return StartSpan(std::move(raw), request, std::move(onChunk), std::move(onEnd));
}

// May be called from inside a chunk handler: DeliverSpanChunks holds its own reference to the
// buffer and notices afterwards that layer.span has changed.
void StopSpan()
{
    auto& layer = TheSoundLayer();
    if (!layer.span)
        return;
    // Detached before the stop and before the layer lets go of its reference.
    layer.span->detach();
    if (layer.spanHandle != 0)
        Wave().waveSpanStop(layer.spanHandle);
    layer.span.reset();
    layer.spanHandle = 0;
    layer.spanChunkHandler = nullptr;
    layer.spanEndHandler = nullptr;
    layer.spanPairs = {};
}

bool SpanRunning()
{
    return static_cast<bool>(TheSoundLayer().span);
}

// Falls back to 0 as soon as the span is over; the final count is in SpanResult::framesDelivered.
std::uint64_t SpanFramesDelivered()
{
    const auto& layer = TheSoundLayer();
    return layer.span ? layer.span->taken() : 0;
}

void DeliverSpanChunks(const void* message)
{
    auto& layer = TheSoundLayer();
    // Kept alive here: a handler may stop the span.
    const std::shared_ptr<SpanBuffer> buffer = layer.span;
    // The pointer is only compared, not read through, so a late message of a span already gone is
    // dropped.
    if (!buffer || buffer.get() != message)
        return;
    buffer->acknowledge();
    const std::uint16_t bits = buffer->inFormat().wBitsPerSample;
    // One message may stand for several chunks, so all that are ready are taken.
    for (;;) {
        const SpanBuffer::Chunk chunk = buffer->nextChunk();
        if (chunk.frames == 0)
            break;
        // raw and pairs are valid only during the handler call: raw points into the buffer, which
        // is released afterwards, and pairs is overwritten by the next chunk. A handler that needs
        // them longer must copy.
        SpanChunk delivered;
        delivered.firstFrame = chunk.first;
        delivered.frames = static_cast<std::int32_t>(chunk.frames);
        delivered.raw = chunk.data;
        delivered.bits = bits;
        std::int32_t samples = 0;
        // The length is in bytes: 480 frames of 4 bytes are 1920. The cast relies on a SamplePair
        // being two floats in a row.
        ConvertSamples(chunk.data, static_cast<std::int32_t>(chunk.frames * buffer->inFormat().nBlockAlign), bits,
                       layer.spanSwap, reinterpret_cast<float*>(layer.spanPairs.data()), samples,
                       delivered.overloads);
        delivered.pairs = layer.spanPairs.data();
        // Moved out for the call, not copied (a copy may allocate): a handler
        // that stops the span must not destroy itself while it runs.
        SpanChunkHandler handler = std::move(layer.spanChunkHandler);
        if (handler)
            handler(delivered);
        // Also true when the handler stopped this span and started another. Putting the old
        // handler back would then overwrite the new span's.
        if (layer.span != buffer)
            return; // stopped by the handler
        layer.spanChunkHandler = std::move(handler);
        buffer->release(chunk);
    }
    // Looked at after the loop, so the end handler comes after the chunks that were ready.
    if (buffer->outcome().state != SpanState::Running)
        Finish(buffer);
}

// Words the codes with a meaning special to spans and leaves the rest to WaveErrorText.
std::string SpanErrorText(std::int32_t startCode)
{
    switch (startCode) {
    case 0:
        return {};
    case SoundErrorRatesDiffer:
        return "a span needs the same rate in and out";
    case WAVERR_BADFORMAT:
        return "a span records and plays stereo at 16 or 32 bits";
    case MMSYSERR_NOTSUPPORTED:
        return "the two devices are not on one card: a span needs both on one clock";
    default:
        return WaveErrorText(startCode);
    }
}

std::string SpanErrorText(const SpanResult& result)
{
    const std::string lost = std::to_string(result.lostFrames);
    const std::string at = std::to_string(result.lostAtFrame);
    // A loss takes precedence over the code because it can name the place, such as "480 frames
    // lost at input frame 96000: the input overran".
    switch (result.loss) {
    case SpanLoss::Consumer:
        return lost + " frames lost at input frame " + at + ": the chunks were not taken in time (buffer full)";
    case SpanLoss::Input:
        return lost + " frames lost at input frame " + at + ": the input overran";
    case SpanLoss::Output:
        return lost + " frames missing at output frame " + at + ": the output ran dry";
    case SpanLoss::None:
        break;
    }
    return result.code == 0 ? std::string() : WaveErrorText(result.code);
}
