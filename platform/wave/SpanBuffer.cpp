/*
 * Passes recorded frames from the producer to the GUI thread through a ring addressed by two
 * growing counters, written_ and read_, whose difference is what still waits. The producer repeats
 * writeArea and commit, the consumer nextChunk and release, with no lock between them; the mutex
 * covers only the target, the failure and the latency. The last input frame or the first failure
 * sets ended_, whichever comes first, and a later failure is ignored. The default span answers of
 * WaveServices and the span format check follow at the end.
 */
#include "platform/wave/SpanBuffer.h"

#include <algorithm>

namespace {

// Takes the smaller of the wished ring and the input's length, both rounded up to whole chunks. At
// least one chunk remains even for no input, so the modulo by ringFrames_ never divides by zero.
// With chunks of 256, a wish of 1000 gives 1024 for 10000 input frames, but 512 for 300.
std::uint32_t RingFramesFor(std::uint64_t inputFrames, std::uint32_t ringFrames, std::uint32_t chunkFrames)
{
    const std::uint64_t chunk = std::max<std::uint32_t>(chunkFrames, 1);
    const std::uint64_t wanted = std::max<std::uint64_t>(ringFrames, chunk);
    const std::uint64_t needed = std::max<std::uint64_t>((inputFrames + chunk - 1) / chunk, 1) * chunk;
    const std::uint64_t rounded = (wanted + chunk - 1) / chunk * chunk;
    return static_cast<std::uint32_t>(std::min(rounded, needed));
}

} // namespace

SpanBuffer::SpanBuffer(const PCMWAVEFORMAT& outFormat, std::vector<char> output, const PCMWAVEFORMAT& inFormat,
                       std::uint64_t inputFrames, std::uint32_t ringFrames, std::uint32_t chunkFrames)
    : outFormat_(outFormat), inFormat_(inFormat), output_(std::move(output)),
      outputFrames_(outFormat.nBlockAlign == 0 ? 0 : output_.size() / outFormat.nBlockAlign),
      inputFrames_(inputFrames), chunkFrames_(std::max<std::uint32_t>(chunkFrames, 1)),
      ringFrames_(RingFramesFor(inputFrames, ringFrames, chunkFrames)),
      frameBytes_(std::max<std::uint32_t>(inFormat.nBlockAlign, 1)),
      ring_(static_cast<std::size_t>(ringFrames_) * frameBytes_)
{
}

void SpanBuffer::setTarget(QObject* target)
{
    std::lock_guard lock(mutex_);
    target_ = target;
}

SpanBuffer::Area SpanBuffer::writeArea()
{
    if (ended_.load(std::memory_order_acquire))
        return {};
    const std::uint64_t written = written_.load(std::memory_order_relaxed);
    // Acquire pairs with release(): the consumer must be done with frames before they are
    // overwritten. written_ can be read relaxed because the producer alone advances it.
    const std::uint64_t read = read_.load(std::memory_order_acquire);
    const std::uint64_t left = inputFrames_ - written;
    const std::uint64_t room = ringFrames_ - (written - read);
    const std::uint64_t position = written % ringFrames_;
    const std::uint64_t contiguous = ringFrames_ - position;
    // With a ring of 1024, written 1500 and read 768, 292 frames are free and 548 remain before
    // the wrap, so at most 292 are offered.
    const auto frames = static_cast<std::uint32_t>(std::min({left, room, contiguous}));
    return {ring_.data() + position * frameBytes_, frames};
}

void SpanBuffer::commit(std::uint32_t frames)
{
    if (frames == 0)
        return;
    const std::uint64_t written = written_.fetch_add(frames, std::memory_order_acq_rel) + frames;
    const std::uint64_t read = read_.load(std::memory_order_acquire);
    if (written - read >= chunkFrames_ || written == inputFrames_) {
        // Set after written_ has grown, so whoever sees the end also sees the full count.
        if (written == inputFrames_)
            ended_.store(true, std::memory_order_release);
        post();
    }
}

void SpanBuffer::end(const SpanOutcome& outcome)
{
    {
        std::lock_guard lock(mutex_);
        if (ended_.load(std::memory_order_acquire))
            return;
        failure_ = outcome;
        ended_.store(true, std::memory_order_release);
    }
    // Outside the lock above, because post() takes the same non-recursive mutex.
    post();
}

void SpanBuffer::lose(std::uint64_t frames, SpanLoss why, MMRESULT code)
{
    end(SpanOutcome{SpanState::Failed, code, why, std::max<std::uint64_t>(frames, 1), written()});
}

void SpanBuffer::loseOutput(std::uint64_t frames, std::uint64_t outputFrame)
{
    end(SpanOutcome{SpanState::Failed, MMSYSERR_ERROR, SpanLoss::Output, std::max<std::uint64_t>(frames, 1),
                    outputFrame});
}

void SpanBuffer::fail(MMRESULT code)
{
    end(SpanOutcome{SpanState::Failed, code == MMSYSERR_NOERROR ? MMSYSERR_ERROR : code, SpanLoss::None, 0,
                    written()});
}

void SpanBuffer::setLatency(std::int64_t frames, bool exact)
{
    std::lock_guard lock(mutex_);
    latency_ = SpanLatency{true, exact, frames};
}

bool SpanBuffer::over() const
{
    return ended_.load(std::memory_order_acquire);
}

void SpanBuffer::post()
{
    if (posted_.exchange(true, std::memory_order_acq_rel))
        return;
    // Held across PostMessage, so once setTarget returns, nothing more is posted to the old
    // target. A failed post clears the flag, and the next change tries again.
    std::lock_guard lock(mutex_);
    if (target_ == nullptr || !PostMessage(target_, MM_WIM_SPAN, 0, reinterpret_cast<LPARAM>(this)))
        posted_.store(false, std::memory_order_release);
}

SpanBuffer::Chunk SpanBuffer::nextChunk() const
{
    // ended_ must be read before written_. The other way round, a count taken early could pass for
    // the final remainder, and releasing that short chunk would move read_ off the chunk boundary.
    // For 600 frames in chunks of 256 the sizes are 256, 256 and 88.
    const bool over = ended_.load(std::memory_order_acquire);
    const std::uint64_t written = written_.load(std::memory_order_acquire);
    const std::uint64_t read = read_.load(std::memory_order_relaxed);
    const std::uint64_t ready = written - read;
    std::uint64_t frames = 0;
    if (ready >= chunkFrames_)
        frames = chunkFrames_;
    else if (over)
        frames = ready;
    if (frames == 0)
        return {};
    // Chunks start on whole chunks of a ring of whole chunks: never split.
    const std::uint64_t position = read % ringFrames_;
    return {ring_.data() + position * frameBytes_, static_cast<std::uint32_t>(frames), read};
}

void SpanBuffer::release(const Chunk& chunk)
{
    read_.fetch_add(chunk.frames, std::memory_order_acq_rel);
}

SpanOutcome SpanBuffer::outcome() const
{
    std::lock_guard lock(mutex_);
    // A failure shows at once, even while chunks recorded before it still wait to be taken.
    if (failure_.state == SpanState::Failed)
        return failure_;
    SpanOutcome outcome;
    if (read_.load(std::memory_order_acquire) == inputFrames_)
        outcome.state = SpanState::Complete;
    return outcome;
}

SpanLatency SpanBuffer::latency() const
{
    std::lock_guard lock(mutex_);
    return latency_;
}

MMRESULT WaveServices::waveSpanStart(HWAVESPAN*, unsigned, unsigned, std::shared_ptr<SpanBuffer>, QObject*)
{
    return MMSYSERR_NOTSUPPORTED;
}

MMRESULT WaveServices::waveSpanStop(HWAVESPAN)
{
    return MMSYSERR_INVALHANDLE;
}

MMRESULT CheckSpanFormats(const PCMWAVEFORMAT& in, const PCMWAVEFORMAT& out)
{
    for (const PCMWAVEFORMAT* f : {&in, &out}) {
        if (f->wFormatTag != WAVE_FORMAT_PCM || f->nChannels != 2 ||
            (f->wBitsPerSample != 16 && f->wBitsPerSample != 32) || f->nSamplesPerSec == 0 ||
            f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8)
            return WAVERR_BADFORMAT;
    }
    return in.nSamplesPerSec == out.nSamplesPerSec ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}
