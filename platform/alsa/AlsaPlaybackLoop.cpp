/*
 * Moves samples from the queue to the PCM, at most one chunk per pass: wait, measure the room,
 * fill, apply volume or gains, write. Errors go to the queue rather than to the caller, and each
 * error branch returns to playOn, the only exit from the loop.
 */
#include "platform/alsa/AlsaPlaybackLoop.h"

#include "platform/alsa/RunningPcm.h"
#include "platform/alsa/SoftwareVolume.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>

void RunPlaybackLoop(snd_pcm_t* pcm, const AlsaFormat& format, unsigned long periodFrames, WakeEvent& wake,
                     ServerState& server, PlaybackQueue& queue)
{
    PcmPoll poll(pcm, wake);
    // With a period of 240 frames a chunk is 960, so 1440 free frames take two passes: 960, then
    // 480.
    const std::size_t chunkFrames = 4 * periodFrames;
    PcmChunk chunk(chunkFrames, format);
    StallWatch watch;
    bool drop = false;

    while (queue.playOn(drop)) {
        // A dropped PCM takes no writes until it is prepared again.
        if (drop) {
            snd_pcm_drop(pcm);
            snd_pcm_prepare(pcm);
            queue.dropped();
        }
        poll.wait();

        const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
        if (avail < 0) {
            if (!RecoverAlsaPcm(pcm, avail))
                queue.fail(MapAlsaError(static_cast<int>(avail)));
            continue;
        }
        if (static_cast<snd_pcm_uframes_t>(avail) < periodFrames) {
            if (snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING)
                watch.running(StallWatch::Clock::now());
            else if (watch.stalled(StallWatch::Clock::now())) {
                server.markNotAnswering();
                queue.fail(WAVERR_NOTANSWERING);
            }
            continue;
        }
        const auto n = std::min(static_cast<std::size_t>(avail), chunkFrames);
        queue.fill(chunk.samples.data(), n);
        // Gains and volume are fetched anew for each chunk, so a change leaves frames already
        // written as they were.
        if (format.floatWire)
            ToFloatSamples(chunk.samples.data(), n, format.channels, format.bits, queue.wireGains(),
                           chunk.floats.data());
        else
            ScaleAlsaSamples(chunk.samples.data(), n, format, queue.softwareVolume());
        const snd_pcm_sframes_t put = snd_pcm_writei(pcm, chunk.wire(), n);
        if (put < 0) {
            if (put != -EAGAIN && !RecoverAlsaPcm(pcm, put))
                queue.fail(MapAlsaError(static_cast<int>(put)));
            continue;
        }
        watch.delivered(StallWatch::Clock::now());
    }
}
