/*
 * Resets the gathering state, dropping any partly filled block, before a span's first chunk.
 */
#include "analyser/SpanBlocks.h"

#include <algorithm>

void SpanBlocks::Restart(int newPoints, std::uint64_t skipFrames)
{
    points = std::max(newPoints, 0);
    block.assign(static_cast<std::size_t>(points), SamplePair{});
    skip = skipFrames;
    filled = 0;
    blockOverloads = 0;
}
