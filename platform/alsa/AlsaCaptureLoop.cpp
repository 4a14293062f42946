#include "platform/alsa/AlsaCaptureLoop.h"

#include "platform/alsa/RunningPcm.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>

namespace {

bool Recover(snd_pcm_t* pcm, long error, CaptureQueue& queue)
{
    if (!RecoverAlsaPcm(pcm, error) || snd_pcm_start(pcm) < 0)
        return false;
    // Frames were lost: a block with a hole in it would measure wrong, so
    // the block under way starts again after the hole.
    queue.restartBlock();
    return true;
}

// Reads and forgets what the PCM holds.
void Discard(snd_pcm_t* pcm, char* wire, std::size_t chunkFrames)
{
    snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
    while (avail > 0) {
        const auto n = std::min<snd_pcm_sframes_t>(avail, static_cast<snd_pcm_sframes_t>(chunkFrames));
        const snd_pcm_sframes_t got = snd_pcm_readi(pcm, wire, static_cast<snd_pcm_uframes_t>(n));
        if (got <= 0)
            break;
        avail -= got;
    }
}

} // namespace

void RunCaptureLoop(snd_pcm_t* pcm, const AlsaFormat& format, unsigned long periodFrames, WakeEvent& wake,
                    ServerState& server, CaptureQueue& queue)
{
    PcmPoll poll(pcm, wake);
    const std::size_t chunkFrames = 4 * periodFrames;
    PcmChunk chunk(chunkFrames, format);
    if (snd_pcm_start(pcm) < 0)
        queue.fail(MMSYSERR_NODRIVER);
    StallWatch watch;
    // The start whose recording this pass reads, and the last one whose
    // earlier frames were thrown away.
    std::uint64_t readInStart = 0;
    std::uint64_t discardedFor = 0;

    while (queue.readOn(readInStart)) {
        if (readInStart != discardedFor) {
            // Everything recorded before the start is thrown away.
            Discard(pcm, chunk.wire(), chunkFrames);
            discardedFor = readInStart;
        }
        poll.wait();

        const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
        if (avail < 0) {
            if (!Recover(pcm, avail, queue))
                queue.fail(MapAlsaError(static_cast<int>(avail)));
            continue;
        }
        if (avail == 0) {
            if (watch.stalled(StallWatch::Clock::now())) {
                server.markNotAnswering();
                queue.fail(WAVERR_NOTANSWERING);
            }
            continue;
        }
        const auto n = std::min<snd_pcm_sframes_t>(avail, static_cast<snd_pcm_sframes_t>(chunkFrames));
        const snd_pcm_sframes_t got = snd_pcm_readi(pcm, chunk.wire(), static_cast<snd_pcm_uframes_t>(n));
        if (got < 0) {
            if (got != -EAGAIN && !Recover(pcm, got, queue))
                queue.fail(MapAlsaError(static_cast<int>(got)));
            continue;
        }
        watch.delivered(StallWatch::Clock::now());
        const auto frames = static_cast<std::size_t>(got);
        if (format.floatWire)
            FromFloatSamples(chunk.floats.data(), frames, format.channels, format.bits, queue.wireGains(),
                             chunk.samples.data());
        queue.recorded(chunk.samples.data(), frames, readInStart);
    }
}
