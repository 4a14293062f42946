/*
 * Each stream goes into one of two lists by its failure code at keep. Lookups by device and format
 * search only the first list, so a stream filed as failed is never handed out again. Erasing an
 * entry gives up its AlsaStreamPtr, and reap does this only once the thread has finished.
 */
#include "platform/alsa/LingeringStreams.h"

#include <iterator>

void LingeringStreams::keep(AlsaStreamPtr stream, std::chrono::milliseconds time)
{
    if (stream->failure() == MMSYSERR_NOERROR) {
        stream->linger(time);
        lingering.push_back(std::move(stream));
    } else {
        failed.push_back(std::move(stream));
    }
}

void LingeringStreams::reap()
{
    std::erase_if(lingering, [](const auto& stream) { return stream->finished(); });
    std::erase_if(failed, [](const auto& stream) { return stream->finished(); });
}

void LingeringStreams::drop(const std::string& pcm, AlsaDirection direction)
{
    std::erase_if(lingering,
                  [&](const auto& stream) { return stream->pcmName() == pcm && stream->direction() == direction; });
}

AlsaStreamPtr LingeringStreams::reclaim(const std::string& pcm, AlsaDirection direction, const AlsaFormat& format)
{
    for (auto it = lingering.begin(); it != lingering.end(); ++it) {
        AlsaStream& stream = **it;
        // The stream's own reclaim comes last, so it is asked only of a stream that matches. One
        // that refuses is passed over and the search goes on.
        if (stream.pcmName() == pcm && stream.direction() == direction && stream.format() == format &&
            stream.reclaim()) {
            // Moved out before the erase, which would otherwise destroy the stream along with its
            // entry.
            auto taken = std::move(*it);
            lingering.erase(it);
            return taken;
        }
    }
    return nullptr;
}

bool LingeringStreams::running(const std::string& pcm, AlsaDirection direction, const AlsaFormat& format) const
{
    for (const auto& stream : lingering) {
        if (stream->pcmName() == pcm && stream->direction() == direction && stream->format() == format &&
            !stream->finished())
            return true;
    }
    return false;
}

std::vector<AlsaStreamPtr> LingeringStreams::takeAll()
{
    std::vector<AlsaStreamPtr> all = std::move(lingering);
    std::move(failed.begin(), failed.end(), std::back_inserter(all));
    // A moved-from vector has unspecified contents and failed still holds emptied pointers, so
    // both are cleared.
    lingering.clear();
    failed.clear();
    return all;
}
