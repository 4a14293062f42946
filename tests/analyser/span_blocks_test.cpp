#include "analyser/SpanBlocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Chunks of several lengths become consecutive blocks of one size after the
// skipped lead-in, every frame once, in order, with the chunks' overloads.
TEST(SpanBlocks, GathersChunksIntoConsecutiveBlocks_AfterTheLeadIn)
{
    struct Case {
        int points;
        std::uint64_t skip;
        std::vector<int> chunks;
        int blocks;
    };
    const Case cases[] = {
        {8, 0, {8, 8, 8}, 3},     // one chunk a block
        {8, 0, {3, 3, 3, 3}, 1},  // blocks across chunks, 4 frames left over
        {4, 5, {3, 3, 3, 3}, 1},  // the lead-in across two chunks
        {16, 0, {40}, 2},         // several blocks in one chunk
        {8, 100, {30, 30}, 0},    // nothing after the lead-in yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points, skip " << c.skip);
        SpanBlocks blocks;
        blocks.Restart(c.points, c.skip);
        float frame = 0;
        std::vector<float> seen;
        std::vector<int> overloads;
        for (int length : c.chunks) {
            std::vector<SamplePair> chunk(static_cast<std::size_t>(length));
            for (SamplePair& p : chunk) {
                p.Left = frame;
                p.Right = -frame;
                ++frame;
            }
            blocks.Add(chunk.data(), length, 1, [&](std::span<const SamplePair> block, std::int32_t over) {
                ASSERT_EQ(block.size(), static_cast<std::size_t>(c.points));
                for (const SamplePair& p : block) {
                    seen.push_back(p.Left);
                    EXPECT_EQ(p.Right, -p.Left);
                }
                overloads.push_back(over);
            });
        }
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(c.blocks * c.points));
        for (std::size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], static_cast<float>(c.skip + i));
        for (int over : overloads)
            EXPECT_GE(over, 1);
    }
}

TEST(SpanBlocks, RestartDropsAHalfBlock)
{
    SpanBlocks blocks;
    blocks.Restart(4, 0);
    std::vector<SamplePair> chunk(3, SamplePair{1.0f, 1.0f});
    int calls = 0;
    blocks.Add(chunk.data(), 3, 0, [&](std::span<const SamplePair>, std::int32_t) { ++calls; });
    blocks.Restart(4, 0);
    std::vector<SamplePair> next(3, SamplePair{2.0f, 2.0f});
    blocks.Add(next.data(), 3, 0, [&](std::span<const SamplePair>, std::int32_t) { ++calls; });
    EXPECT_EQ(calls, 0);
    blocks.Add(next.data(), 1, 0, [&](std::span<const SamplePair> b, std::int32_t) {
        ++calls;
        for (const SamplePair& p : b)
            EXPECT_EQ(p.Left, 2.0f);
    });
    EXPECT_EQ(calls, 1);
}

} // namespace
