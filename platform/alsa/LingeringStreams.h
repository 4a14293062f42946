#pragma once
// The block streams whose handle has closed. Because the sound layer opens
// the input once per block, a healthy stream keeps running for a while
// after its close and the next open of the same device and format takes it
// over, without the server's start-up delay; a failed one is kept until its
// thread has closed the PCM (which waits for a server that hangs), so
// nothing here waits for it. GUI thread.
#include "platform/alsa/AlsaStream.h"

#include <chrono>
#include <string>
#include <vector>

class LingeringStreams final {
public:
    // A stream whose handle closed: a healthy one lingers for time.
    void keep(AlsaStreamPtr stream, std::chrono::milliseconds time);
    // Frees the streams whose thread has ended (lingered out, or failed).
    void reap();
    // Ends the lingering streams of the device, so it is free for an open
    // of another format, a probe or a caps read.
    void drop(const std::string& pcm, AlsaDirection direction);
    // A healthy lingering stream of the device and format, in use again;
    // nullptr when there is none.
    AlsaStreamPtr reclaim(const std::string& pcm, AlsaDirection direction, const AlsaFormat& format);
    // A lingering stream of the device and format still runs.
    bool running(const std::string& pcm, AlsaDirection direction, const AlsaFormat& format) const;
    // Calls use on each lingering stream of the device.
    template <typename Use>
    void forEach(const std::string& pcm, AlsaDirection direction, Use use)
    {
        for (auto& stream : lingering) {
            if (stream->direction() == direction && stream->pcmName() == pcm)
                use(*stream);
        }
    }
    // Every stream kept, lingering ones first, for the backend's end.
    std::vector<AlsaStreamPtr> takeAll();

private:
    std::vector<AlsaStreamPtr> lingering;
    std::vector<AlsaStreamPtr> failed;
};
