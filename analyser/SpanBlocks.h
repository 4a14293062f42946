#pragma once
// A gapless span's chunks gathered into consecutive blocks of one size, the
// first frames of the span left out (the way the output takes to the
// input). Memory is taken by Restart; Add allocates nothing. Plain data;
// GUI thread.
#include "dsp/SampleBlocks.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

class SpanBlocks {
public:
    // Blocks of points frames from now on, the next skipFrames left out.
    void Restart(int points, std::uint64_t skipFrames);
    int Points() const { return points; }

    // Takes frames pairs (overloads: the chunk's samples at full scale) and
    // calls onBlock(block, overloads) for every block they complete, with
    // the overloads of the chunks that went into it (a chunk's count in each
    // block it reaches: which of its frames were at full scale is not known).
    template <typename OnBlock>
    void Add(const SamplePair* pairs, std::int32_t frames, std::int32_t overloads, OnBlock&& onBlock)
    {
        std::int32_t at = 0;
        if (skip > 0) {
            const auto left = static_cast<std::int32_t>(std::min<std::uint64_t>(skip, frames < 0 ? 0 : frames));
            skip -= static_cast<std::uint64_t>(left);
            at = left;
        }
        // A chunk's overloads count in every block that takes frames of it.
        bool counted = false;
        while (at < frames && points > 0) {
            if (!counted)
                blockOverloads += overloads;
            counted = true;
            const std::int32_t take = std::min(frames - at, points - filled);
            std::copy_n(pairs + at, take, block.begin() + filled);
            filled += take;
            at += take;
            if (filled == points) {
                onBlock(std::span<const SamplePair>(block), blockOverloads);
                filled = 0;
                blockOverloads = 0;
                counted = false;
            }
        }
    }

private:
    int points = 0;
    std::uint64_t skip = 0;
    std::int32_t filled = 0;
    std::int32_t blockOverloads = 0;
    std::vector<SamplePair> block;
};
