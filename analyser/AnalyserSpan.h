#pragma once
// The analyser's blocks of the sizes one capture cannot hold (8192 ...
// 65536 points): one gapless span records at the run's rate and its chunks
// become consecutive blocks, no frame lost between them. A span needs the
// output too: while the generator's endless tone or noise plays, the span
// plays its loop on (at the tone's rate, which the run must share) and the
// tone loops on from its own device after the run; otherwise the span
// plays silence. GUI thread only.
#include "analyser/SpanBlocks.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

class AnalyserSpan {
public:
    using BlockHandler = std::function<void(std::span<const SamplePair> block, std::int32_t overloads)>;
    // The span failed (frames lost, a device failed): the text says how. The
    // run is over when it is called.
    using FailHandler = std::function<void(const std::string& text)>;

    ~AnalyserSpan();

    // Starts recording blocks of points frames at rateHz; 0, or StartSpan's
    // code (12 when a playing tone's rate differs from rateHz; the tone then
    // plays on). The handlers are called from the event loop.
    std::int32_t Start(int points, std::int32_t rateHz, BlockHandler onBlock, FailHandler onFail);
    // Ends the span, gives the output back to the tone and the entries their
    // rates. Safe to call at any time; no handler is called after it.
    void Stop();
    bool Running() const { return running; }

private:
    std::int32_t StartOne();
    // The next span after one that ran out.
    void Restarted();

    bool running = false;
    int points = 0;
    std::int32_t rateHz = 0;
    std::uint32_t savedInRate = 0;
    std::uint32_t savedOutRate = 0;
    std::uint16_t savedInBits = 0;
    std::uint16_t savedOutBits = 0;
    SpanBlocks blocks;
    BlockHandler onBlock;
    FailHandler onFail;
    // Tells a span's handlers apart from a later span's.
    std::uint64_t generation = 0;
    // What a posted restart finds the span through; gone with it.
    std::shared_ptr<AnalyserSpan*> self = std::make_shared<AnalyserSpan*>(this);
};
