/*
 * Polls the PCM's descriptors and the wake event in one array, the wake event last, and prepares a
 * PCM again after an xrun or a suspend.
 */
#include "platform/alsa/RunningPcm.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr int PollTimeoutMs = 50;

} // namespace

PcmPoll::PcmPoll(snd_pcm_t* pcm, WakeEvent& wake) : pcm(pcm), wakeEvent(wake)
{
    const int descriptors = snd_pcm_poll_descriptors_count(pcm);
    count = static_cast<unsigned>(std::max(descriptors, 0));
    // One entry more than the PCM needs, so a PCM without descriptors still leaves the wake event
    // to wait on.
    fds.resize(count + 1);
    if (count > 0)
        snd_pcm_poll_descriptors(pcm, fds.data(), count);
    fds.back() = wakeEvent.pollEntry();
}

void PcmPoll::wait()
{
    for (auto& fd : fds)
        fd.revents = 0;
    poll(fds.data(), fds.size(), PollTimeoutMs);
    if (count > 0) {
        // Plugins (pulse among them) translate and re-arm their own descriptors here.
        unsigned short revents = 0;
        snd_pcm_poll_descriptors_revents(pcm, fds.data(), count, &revents);
    }
    wakeEvent.drain(fds.back());
}

bool RecoverAlsaPcm(snd_pcm_t* pcm, long error)
{
    // Checked first because snd_pcm_recover also accepts -EINTR, which counts as not recovered
    // here.
    if (error != -EPIPE && error != -ESTRPIPE)
        return false;
    return snd_pcm_recover(pcm, static_cast<int>(error), 1) >= 0;
}
