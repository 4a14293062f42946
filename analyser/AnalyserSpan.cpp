#include "analyser/AnalyserSpan.h"

#include "sound/Span.h"
#include "sound/SoundState.h"
#include "sound/ToneSpan.h"

#include <QTimer>

namespace {

// A span with the tone's loop lasts this long and the next one follows
// (its output is held in memory); without a tone one span lasts a day.
constexpr std::uint64_t ToneSpanSeconds = 60;
constexpr std::uint64_t SilentSpanFrames = 0xFFFFFFFFull;
// What a span with the tone leaves out at its start: the loop's way from
// the output to the input.
constexpr std::uint64_t ToneLeadInDivisor = 5; // 0.2 s

} // namespace

AnalyserSpan::~AnalyserSpan()
{
    Stop();
}

std::int32_t AnalyserSpan::Start(int newPoints, std::int32_t newRateHz, BlockHandler newOnBlock,
                                 FailHandler newOnFail)
{
    Stop();
    const DeviceRates rates = GetDeviceRates();
    const DeviceBits bits = GetDeviceBits();
    SuspendTone();
    if (ToneSuspended() && SuspendedToneRate() != newRateHz) {
        ResumeTone();
        return SoundErrorRatesDiffer;
    }
    savedInRate = rates.inRateHz;
    savedOutRate = rates.outRateHz;
    savedInBits = bits.inBits;
    savedOutBits = bits.outBits;
    // A span records and plays 16 or 32 bits: 8 bits go as 16 meanwhile.
    const auto spanBits = [](std::uint16_t b) { return b == 16 || b == 32 ? b : std::uint16_t{16}; };
    SetDeviceBits(spanBits(bits.inBits), spanBits(bits.outBits));
    points = newPoints;
    rateHz = newRateHz;
    onBlock = std::move(newOnBlock);
    onFail = std::move(newOnFail);
    running = true;
    const std::int32_t code = StartOne();
    if (code != 0)
        Stop();
    return code;
}

std::int32_t AnalyserSpan::StartOne()
{
    const auto rate = static_cast<std::uint32_t>(rateHz);
    SetInFormat(InDeviceIndex(), std::string(), rate, 2, 0, false);
    SetOutFormat(OutDeviceIndex(), std::string(), rate, 2, 0, false);
    SpanRequest request;
    request.chunkFrames = 4096;
    std::vector<char> output;
    std::uint64_t skip = 0;
    if (ToneSuspended()) {
        request.inputFrames = ToneSpanSeconds * rate;
        try {
            output = SuspendedToneFrames(request.inputFrames);
        } catch (const std::bad_alloc&) {
            return SoundErrorNoMemory;
        }
        skip = rate / ToneLeadInDivisor;
    } else {
        request.inputFrames = SilentSpanFrames;
    }
    blocks.Restart(points, skip);
    const std::uint64_t mine = ++generation;
    return StartSpan(
        std::move(output), request,
        [this, mine](const SpanChunk& chunk) {
            if (mine != generation || !running)
                return;
            blocks.Add(chunk.pairs, chunk.frames, chunk.overloads,
                       [this, mine](std::span<const SamplePair> block, std::int32_t overloads) {
                           if (mine == generation && running && onBlock)
                               onBlock(block, overloads);
                       });
        },
        [this, mine](const SpanResult& result) {
            if (mine != generation || !running)
                return;
            if (result.code != 0) {
                const std::string text = SpanErrorText(result);
                const FailHandler fail = onFail;
                Stop();
                if (fail)
                    fail(text);
                return;
            }
            // The span with the tone's loop ran out: the next one, once the
            // layer has let go of this one.
            QTimer::singleShot(0, [alive = std::weak_ptr<AnalyserSpan*>(self), mine] {
                const std::shared_ptr<AnalyserSpan*> owner = alive.lock();
                if (!owner)
                    return;
                AnalyserSpan* span = *owner;
                if (mine != span->generation || !span->running)
                    return;
                span->Restarted();
            });
        });
}

void AnalyserSpan::Restarted()
{
    if (const std::int32_t code = StartOne(); code != 0) {
        const FailHandler fail = onFail;
        Stop();
        if (fail)
            fail(SpanErrorText(code));
    }
}

void AnalyserSpan::Stop()
{
    ++generation;
    if (!running)
        return;
    running = false;
    StopSpan();
    SetDeviceBits(savedInBits, savedOutBits);
    SetDeviceRates(savedInRate, savedOutRate);
    ResumeTone();
}
