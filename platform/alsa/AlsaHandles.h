#pragma once
// Owners of the alsa-lib handles the ALSA backend opens, so every path that
// leaves early closes what it opened. Whoever owns the handle calls.
#include <memory>

struct _snd_pcm;
struct _snd_ctl;
struct _snd_mixer;

struct AlsaHandleCloser {
    void operator()(_snd_pcm* pcm) const;
    void operator()(_snd_ctl* ctl) const;
    void operator()(_snd_mixer* mixer) const;
};

using AlsaPcm = std::unique_ptr<_snd_pcm, AlsaHandleCloser>;
using AlsaCtl = std::unique_ptr<_snd_ctl, AlsaHandleCloser>;
using AlsaMixerHandle = std::unique_ptr<_snd_mixer, AlsaHandleCloser>;
