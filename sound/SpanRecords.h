#pragma once
// What a gapless span is asked for and hands on: the request, each chunk,
// the outcome and the two handlers that take them. Records of their own, so
// the layer's state object holds the handlers without the span's functions.
// GUI thread only.
#include "dsp/SampleBlocks.h"
#include "platform/wave/SpanBuffer.h"

#include <cstdint>
#include <functional>

struct SpanChunk {
    std::uint64_t firstFrame = 0; // of the span's input
    const SamplePair* pairs = nullptr; // frames pairs, valid during the call
    std::int32_t frames = 0;
    std::int32_t overloads = 0; // samples at a full-scale code
    const char* raw = nullptr;  // the same frames in the input's width
    std::uint16_t bits = 0;
};

struct SpanResult {
    std::int32_t code = 0; // 0: every frame arrived; else the failure's code
    SpanLoss loss = SpanLoss::None;
    std::uint64_t lostFrames = 0;
    std::uint64_t lostAtFrame = 0;
    std::uint64_t framesDelivered = 0;
    SpanLatency latency;
};

struct SpanRequest {
    std::uint64_t inputFrames = 0;   // 1 ... 2^32 - 1
    std::uint32_t chunkFrames = 8192; // frames per chunk, at least 1
    // How far the chunks may fall behind the recording before frames are
    // lost; 0: two seconds at the input's rate.
    std::uint32_t bufferFrames = 0;
};

using SpanChunkHandler = std::function<void(const SpanChunk&)>;
using SpanEndHandler = std::function<void(const SpanResult&)>;
