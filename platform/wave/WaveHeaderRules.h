#pragma once
// The wave-header rules every backend keeps, with the codes the sound layer
// relies on: prepare marks a header WHDR_PREPARED; unprepare refuses a
// header still queued (33); add and write refuse a missing header or data
// (11), an unprepared header (34) and a header still queued (33). Whether a
// header is still queued is the backend's to say (its own queue or the
// header's flags). Called by whoever owns the header at that moment.
#include "platform/wave/WaveServices.h"

#include <cstdint>

// Whether a header without a byte of data counts as usable.
enum class EmptyHeaders { Accepted, Refused };

// 11 without a header or data, else WHDR_PREPARED is set.
MMRESULT PrepareWaveHeader(WAVEHDR* header, EmptyHeaders empty);
// 11 without a header, 33 while queued, else WHDR_PREPARED is cleared.
MMRESULT UnprepareWaveHeader(WAVEHDR* header, bool queued);
// 0 when the header may be handed to waveInAddBuffer / waveOutWrite: 11
// without a header or data, 34 unprepared, 33 while queued.
MMRESULT CheckHeaderToQueue(const WAVEHDR* header, EmptyHeaders empty, bool queued);

// The header's own flags say it is queued; false for no header.
bool FlaggedInQueue(const WAVEHDR* header);
// In the backend's queue: WHDR_INQUEUE set, WHDR_DONE cleared.
void MarkQueued(WAVEHDR& header);
// Back with the caller: WHDR_DONE set, WHDR_INQUEUE cleared.
void MarkDone(WAVEHDR& header);
// How often an output header plays: dwLoops (at least once) with both
// WHDR_BEGINLOOP and WHDR_ENDLOOP, else once.
std::uint32_t PlayPasses(const WAVEHDR& header);
