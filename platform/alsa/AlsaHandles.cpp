/*
 * Closes each handle with the alsa-lib call for its type; unique_ptr skips null handles.
 */
#include "platform/alsa/AlsaHandles.h"

#include <alsa/asoundlib.h>

void AlsaHandleCloser::operator()(snd_pcm_t* pcm) const
{
    snd_pcm_close(pcm);
}

void AlsaHandleCloser::operator()(snd_ctl_t* ctl) const
{
    snd_ctl_close(ctl);
}

void AlsaHandleCloser::operator()(snd_mixer_t* mixer) const
{
    snd_mixer_close(mixer);
}
