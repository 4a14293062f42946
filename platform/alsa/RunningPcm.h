#pragma once
// What every thread that serves a running PCM shares: the wait on the PCM's
// descriptors and a wake event together, the watch that tells a device that
// stopped delivering, the room for one read or write, and the recovery
// from an xrun. The serving thread only.
#include "platform/alsa/AlsaPcmConfig.h"
#include "platform/alsa/FloatSamples.h"
#include "platform/alsa/WakeEvent.h"

#include <chrono>
#include <cstddef>
#include <poll.h>
#include <vector>

// What a loop over a running PCM asks of every stream it serves; each call
// takes the stream's lock itself.
class PcmLoopClient {
public:
    // The gains on what a float wire carries.
    virtual ChannelGains wireGains() = 0;
    // The device failed; the loop ends at its next pass.
    virtual void fail(MMRESULT code) = 0;

protected:
    ~PcmLoopClient() = default;
};

// Waits for the PCM to be ready or the wake event to be woken.
class PcmPoll final {
public:
    PcmPoll(_snd_pcm* pcm, WakeEvent& wake);
    // Returns when either is ready, after 50 ms at most.
    void wait();

private:
    _snd_pcm* pcm;
    WakeEvent& wakeEvent;
    unsigned count = 0; // the PCM's descriptors, before the wake event's
    std::vector<pollfd> fds;
};

// A running stream that delivers nothing for StallTimeout has lost its
// device (a server that hangs instead of closing the connection). Servers
// deliver every few milliseconds (PipeWire's largest quantum is 8192
// frames, 186 ms at 44.1 kHz), so this is far beyond any healthy gap. Before
// its first frames a device may still be waking (a suspended sink, a
// Bluetooth link): it gets WakeTimeout.
class StallWatch final {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds StallTimeout{2};
    static constexpr std::chrono::seconds WakeTimeout{5};

    explicit StallWatch(Clock::time_point start = Clock::now()) : last(start) {}
    // Frames went through.
    void delivered(Clock::time_point now)
    {
        last = now;
        allowed = StallTimeout;
    }
    // The device runs, though nothing went through (a full playback buffer).
    void running(Clock::time_point now) { last = now; }
    bool stalled(Clock::time_point now) const { return now - last > allowed; }

private:
    Clock::time_point last;
    Clock::duration allowed = WakeTimeout;
};

// Room for one read or write of frames: the program's samples, and on a
// float wire the floats the PCM carries (wire() points at what it carries).
struct PcmChunk {
    PcmChunk(std::size_t frames, const AlsaFormat& format)
        : samples(frames * format.frameBytes()), floats(format.floatWire ? frames * format.channels : 0),
          floatWire(format.floatWire)
    {
    }
    char* wire() { return floatWire ? reinterpret_cast<char*>(floats.data()) : samples.data(); }

    std::vector<char> samples;
    std::vector<float> floats;
    bool floatWire = false;
};

// Prepares the PCM again after an xrun (-EPIPE) or a suspend (-ESTRPIPE):
// false for any other error, or when it cannot be prepared.
bool RecoverAlsaPcm(_snd_pcm* pcm, long error);
