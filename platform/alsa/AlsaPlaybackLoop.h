#pragma once
// The playback loop of a block stream. It keeps the PCM's buffer full: of
// the stream's queued headers while there are any, of silence after them,
// scaled on the way by the software volume (or the gains, on a float wire).
// An underrun is recovered; a device that fails, or stops taking frames
// (its server then marked as not answering), fails the queue, and the loop
// ends at its next pass. The stream's thread only.
#include "platform/alsa/AlsaPcmConfig.h"
#include "platform/alsa/RunningPcm.h"
#include "platform/alsa/WakeEvent.h"

#include <cstddef>

// What the playback loop asks of the stream it plays for; each call takes
// the stream's lock itself (and so do wireGains and fail).
class PlaybackQueue : public PcmLoopClient {
public:
    // Whether to play on; drop: what the device holds is to be dropped.
    virtual bool playOn(bool& drop) = 0;
    // What the device held was dropped.
    virtual void dropped() = 0;
    // frames of the program's samples into data: the queued headers, then silence.
    virtual void fill(char* data, std::size_t frames) = 0;
    // The software volume on a card's integer samples.
    virtual Volume softwareVolume() = 0;

protected:
    ~PlaybackQueue() = default;
};

// Runs until queue.playOn says no. periodFrames: the PCM's period (the
// least it writes; a write is four at most).
void RunPlaybackLoop(_snd_pcm* pcm, const AlsaFormat& format, unsigned long periodFrames, WakeEvent& wake,
                     ServerState& server, PlaybackQueue& queue);
