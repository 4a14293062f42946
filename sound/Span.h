#pragma once
// Gapless spans beside the blocks: play a finite buffer on the selected
// wave-out device and record a finite count of frames from the selected
// wave-in device, started together, full duplex, the input handed on in
// consecutive chunks with no frame lost or doubled. Both devices must be of
// one card (one clock), both entries stereo at 16 or 32 bits and at the same
// rate. All memory is taken by StartSpan; a chunk allocates nothing. A
// chunk that is not taken before the span's buffer is full, an overrun or
// an underrun end the span as failed, with how many frames were lost and
// where: a recording with a gap is never handed on as whole. While a span
// runs, blocks and tones are refused (4) and so is a second span; the
// shut-down (StopSoundDevices) stops it. GUI thread only.
#include "dsp/SampleBlocks.h"
#include "sound/SpanRecords.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The layer's own refusal of a span whose input and output rates differ.
inline constexpr std::int32_t SoundErrorRatesDiffer = 12;

// Starts a span that plays output (whole stereo frames in the selected
// output entry's width and rate, once; silence after it) and records
// request.inputFrames. onChunk gets each chunk in order from the event
// loop, onEnd the outcome once, after the last chunk or the failure (the
// chunks before a loss are handed on first). 0 when the span runs; 4 while
// devices are busy or going down; 11 for a bad request; 12 when the rates
// differ; 32 for a format a span cannot take; 3 without memory; else the
// device's code, also left in SoundError.
std::int32_t StartSpan(std::vector<char> output, const SpanRequest& request, SpanChunkHandler onChunk,
                       SpanEndHandler onEnd);
// The same with the output as sample pairs at full scale +-1, converted to
// the output's width before the start.
std::int32_t StartSpanFromPairs(std::span<const SamplePair> output, const SpanRequest& request,
                                SpanChunkHandler onChunk, SpanEndHandler onEnd);

// Stops a running span and frees everything it took; its handlers are not
// called again. Always safe to call.
void StopSpan();
bool SpanRunning();
// Frames handed on so far by the running span (0 when none runs).
std::uint64_t SpanFramesDelivered();

// The message on the hidden window: hands on the ready chunks and, once
// the span is over, its end. A message of a span already stopped is ignored.
void DeliverSpanChunks(const void* buffer);

// One line saying what went wrong with a span: the refusal of StartSpan's
// code, or a result's loss or device failure ("12345 frames lost at input
// frame 67890: ..."). Empty for 0.
std::string SpanErrorText(std::int32_t startCode);
std::string SpanErrorText(const SpanResult& result);
