#pragma once
// A span beside the generator's endless tone: a span needs the output, so
// the tone hands its loop over (the span plays the same bytes, repeated)
// and loops on from its device once the span is done. A StopTone between
// the two (the generator stopped or changed the tone) means the tone is not
// played again. GUI thread only.
#include <cstdint>
#include <vector>

// Closes the device of the endless tone that plays now and keeps its loop;
// true when there was one (false, and nothing changed, otherwise).
bool SuspendTone();
bool ToneSuspended();
// The rate the suspended tone played at; 0 when none is suspended.
std::int32_t SuspendedToneRate();
// The suspended tone's loop repeated to frames whole frames in the output
// entry's format: as the tone played it, or an 8-bit loop widened to the 16
// bits the entry now has (a span takes 16 or 32); empty when none is
// suspended or the widths do not go together.
// Throws std::bad_alloc.
std::vector<char> SuspendedToneFrames(std::uint64_t frames);
// Plays the suspended tone again as StartTone did: 0 or StartTone's code;
// 0 and nothing when none is suspended.
std::int32_t ResumeTone();
