#pragma once
// One gapless span recorded by a device command: started by the command
// (it chooses what plays), waited for in a local event loop with a progress
// line on a terminal, its input gathered into pairs. GUI thread of the
// process, inside a CommandSoundSession.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "cli/SoundSession.h"
#include "sound/Span.h"

// Starts the span for request with the two handlers (StartSpan or
// StartSpanFromPairs with the command's output); 0 when it runs.
using SpanStarter = std::function<std::int32_t(const SpanRequest&, SpanChunkHandler, SpanEndHandler)>;

// frames input frames at rateHz, all memory taken before the start. Throws
// Refusal when the span does not start, hands on nothing for 3 s, is
// stopped or fails (with SpanErrorText's words). latency gets the span's.
CommandBlock RecordSpan(std::int32_t frames, std::int32_t rateHz, const SpanStarter& start, SpanLatency& latency,
                        std::ostream& err);

// "latency: 240 frames (5.000 ms), exact" (or "estimated", or "latency: not
// known").
std::string LatencyText(const SpanLatency& latency, std::int32_t rateHz);
