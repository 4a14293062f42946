/*
 * Checks and changes the flag word of a wave header as it is prepared, queued, done and
 * unprepared. Preparing and queueing share one test for a usable header; nothing here keeps a
 * queue, so the caller says whether a header is queued.
 */
#include "platform/wave/WaveHeaderRules.h"

#include <algorithm>

namespace {

bool Usable(const WAVEHDR* header, EmptyHeaders empty)
{
    if (header == nullptr || header->lpData == nullptr)
        return false;
    return empty == EmptyHeaders::Accepted || header->dwBufferLength > 0;
}

} // namespace

MMRESULT PrepareWaveHeader(WAVEHDR* header, EmptyHeaders empty)
{
    if (!Usable(header, empty))
        return MMSYSERR_INVALPARAM;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT UnprepareWaveHeader(WAVEHDR* header, bool queued)
{
    if (header == nullptr)
        return MMSYSERR_INVALPARAM;
    if (queued)
        return WAVERR_STILLPLAYING;
    // Only the prepared bit goes; WHDR_DONE and the loop bits stay as they were.
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// The order of the tests decides the code: a header both unprepared and queued gives 34, not 33.
MMRESULT CheckHeaderToQueue(const WAVEHDR* header, EmptyHeaders empty, bool queued)
{
    if (!Usable(header, empty))
        return MMSYSERR_INVALPARAM;
    if ((header->dwFlags & WHDR_PREPARED) == 0)
        return WAVERR_UNPREPARED;
    if (queued)
        return WAVERR_STILLPLAYING;
    return MMSYSERR_NOERROR;
}

bool FlaggedInQueue(const WAVEHDR* header)
{
    return header != nullptr && (header->dwFlags & WHDR_INQUEUE) != 0;
}

void MarkQueued(WAVEHDR& header)
{
    header.dwFlags = (header.dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
}

void MarkDone(WAVEHDR& header)
{
    header.dwFlags = (header.dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
}

std::uint32_t PlayPasses(const WAVEHDR& header)
{
    constexpr std::uint32_t LoopBits = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    return (header.dwFlags & LoopBits) == LoopBits ? std::max<std::uint32_t>(header.dwLoops, 1) : 1;
}
