#pragma once
// The capture loop of a block stream. It reads the PCM from the moment the
// stream opens (a lingering stream keeps reading), throws away what was
// recorded before each start, and hands every chunk it reads to the
// stream's queue of input headers. An overrun is recovered and the block
// under way begins again after the hole; a device that fails, or stops
// delivering (its server then marked as not answering), fails the queue,
// and the loop ends at its next pass. The stream's thread only.
#include "platform/alsa/AlsaPcmConfig.h"
#include "platform/alsa/RunningPcm.h"
#include "platform/alsa/WakeEvent.h"

#include <cstddef>
#include <cstdint>

// What the capture loop asks of the stream it reads for; each call takes
// the stream's lock itself (and so do wireGains and fail).
class CaptureQueue : public PcmLoopClient {
public:
    // Whether to read on; start: the count of starts (see AlsaStream) the
    // frames read from now on belong to.
    virtual bool readOn(std::uint64_t& start) = 0;
    // frames of the program's samples at data, read while start was the count.
    virtual void recorded(const char* data, std::size_t frames, std::uint64_t start) = 0;
    // Frames were lost: the block under way begins again.
    virtual void restartBlock() = 0;

protected:
    ~CaptureQueue() = default;
};

// Runs until queue.readOn says no. periodFrames: the PCM's period (a
// chunk is four of them).
void RunCaptureLoop(_snd_pcm* pcm, const AlsaFormat& format, unsigned long periodFrames, WakeEvent& wake,
                    ServerState& server, CaptureQueue& queue);
