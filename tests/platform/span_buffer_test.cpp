// The span's ring: chunks in order without a frame lost or doubled, a full
// ring that refuses more instead of overwriting, losses that end the span
// with their count and place, and at most one message outstanding.
#include "platform/Messages.h"
#include "platform/wave/SpanBuffer.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

PCMWAVEFORMAT Stereo(std::uint16_t bits, std::uint32_t rateHz = 44100)
{
    PCMWAVEFORMAT f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = rateHz;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<std::uint16_t>(2 * bits / 8);
    f.nAvgBytesPerSec = rateHz * f.nBlockAlign;
    return f;
}

class MessageCounter final : public QObject {
public:
    int spans = 0;

protected:
    void customEvent(QEvent* event) override
    {
        if (const MessageEvent* m = AsMessage(event); m != nullptr && m->message == MM_WIM_SPAN)
            ++spans;
    }
};

// Writes 32-bit stereo frames numbered from the buffer's position on (the left sample of
// frame k holds k), as many as fit; returns how many.
std::uint32_t WriteNumbered(SpanBuffer& buffer, std::uint32_t frames)
{
    std::uint32_t done = 0;
    while (done < frames) {
        const SpanBuffer::Area area = buffer.writeArea();
        if (area.frames == 0)
            break;
        const std::uint32_t n = std::min(area.frames, frames - done);
        for (std::uint32_t i = 0; i < n; ++i) {
            const auto value = static_cast<std::int32_t>(buffer.written() + i);
            std::memcpy(area.data + 8 * i, &value, 4);
            std::memcpy(area.data + 8 * i + 4, &value, 4);
        }
        buffer.commit(n);
        done += n;
    }
    return done;
}

std::int32_t LeftAt(const SpanBuffer::Chunk& chunk, std::uint32_t i)
{
    std::int32_t value = 0;
    std::memcpy(&value, chunk.data + 8 * i, 4);
    return value;
}

TEST(SpanBuffer, RingIsWholeChunks_AndNoLargerThanTheSpan)
{
    struct Case {
        std::uint64_t inputFrames;
        std::uint32_t ringFrames;
        std::uint32_t chunkFrames;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {100000, 10000, 4096, 12288}, // rounded up to three chunks
        {1000, 10000, 4096, 4096},    // one chunk holds the whole span
        {100000, 100, 4096, 4096},    // at least one chunk
        {8192, 8192, 4096, 8192},
    };
    for (const Case& c : cases) {
        const SpanBuffer buffer(Stereo(32), {}, Stereo(32), c.inputFrames, c.ringFrames, c.chunkFrames);
        EXPECT_EQ(buffer.ringFrames(), c.expected) << c.inputFrames << " " << c.ringFrames;
    }
}

TEST(SpanBuffer, ChunksComeInOrder_WithoutLossOrDouble_AcrossRingWraps)
{
    // 10 chunks and a partial one through a ring of three chunks, written
    // in odd pieces.
    constexpr std::uint32_t Chunk = 1000;
    constexpr std::uint64_t Total = 10 * Chunk + 123;
    SpanBuffer buffer(Stereo(32), {}, Stereo(32), Total, 3 * Chunk, Chunk);
    std::uint64_t expectedFirst = 0;
    while (buffer.taken() < Total) {
        WriteNumbered(buffer, 777);
        for (SpanBuffer::Chunk chunk = buffer.nextChunk(); chunk.frames > 0; chunk = buffer.nextChunk()) {
            ASSERT_EQ(chunk.first, expectedFirst);
            for (std::uint32_t i = 0; i < chunk.frames; ++i)
                ASSERT_EQ(LeftAt(chunk, i), static_cast<std::int32_t>(chunk.first + i));
            expectedFirst += chunk.frames;
            buffer.release(chunk);
        }
    }
    EXPECT_EQ(expectedFirst, Total);
    EXPECT_EQ(buffer.outcome().state, SpanState::Complete);
    EXPECT_EQ(buffer.writeArea().frames, 0u);
}

TEST(SpanBuffer, FullRing_GivesNoRoom_UntilAChunkIsReleased)
{
    SpanBuffer buffer(Stereo(32), {}, Stereo(32), 100000, 2048, 1024);
    EXPECT_EQ(WriteNumbered(buffer, 5000), 2048u);
    EXPECT_EQ(buffer.writeArea().frames, 0u);
    buffer.release(buffer.nextChunk());
    EXPECT_EQ(buffer.writeArea().frames, 1024u);
    EXPECT_EQ(buffer.outcome().state, SpanState::Running);
}

TEST(SpanBuffer, Loss_EndsTheSpan_WithCountAndPlace_AfterTheChunksBeforeIt)
{
    SpanBuffer buffer(Stereo(32), {}, Stereo(32), 100000, 4096, 1024);
    WriteNumbered(buffer, 1500);
    buffer.lose(300, SpanLoss::Consumer);
    EXPECT_TRUE(buffer.over());
    EXPECT_EQ(buffer.writeArea().frames, 0u);
    // What came before the loss is still handed on, a whole chunk and the rest.
    const SpanBuffer::Chunk first = buffer.nextChunk();
    EXPECT_EQ(first.frames, 1024u);
    buffer.release(first);
    const SpanBuffer::Chunk rest = buffer.nextChunk();
    EXPECT_EQ(rest.frames, 476u);
    buffer.release(rest);
    EXPECT_EQ(buffer.nextChunk().frames, 0u);
    const SpanOutcome outcome = buffer.outcome();
    EXPECT_EQ(outcome.state, SpanState::Failed);
    EXPECT_EQ(outcome.loss, SpanLoss::Consumer);
    EXPECT_EQ(outcome.lostFrames, 300u);
    EXPECT_EQ(outcome.lostAtFrame, 1500u);
    // A later failure does not overwrite the first.
    buffer.fail(MMSYSERR_NODRIVER);
    EXPECT_EQ(buffer.outcome().loss, SpanLoss::Consumer);
}

TEST(SpanBuffer, PostsOneMessage_UntilAcknowledged_AndNoneWhenDetached)
{
    MessageCounter target;
    SpanBuffer buffer(Stereo(32), {}, Stereo(32), 100000, 8192, 1024);
    buffer.setTarget(&target);
    WriteNumbered(buffer, 3000);
    QCoreApplication::processEvents();
    EXPECT_EQ(target.spans, 1);
    buffer.acknowledge();
    WriteNumbered(buffer, 1024);
    WriteNumbered(buffer, 1024);
    QCoreApplication::processEvents();
    EXPECT_EQ(target.spans, 2);
    buffer.acknowledge();
    buffer.detach();
    WriteNumbered(buffer, 2048);
    QCoreApplication::processEvents();
    EXPECT_EQ(target.spans, 2);
}

TEST(SpanBuffer, Formats_StereoAt16Or32BitsAndEqualRates_Only)
{
    EXPECT_EQ(CheckSpanFormats(Stereo(16), Stereo(32)), MMSYSERR_NOERROR);
    EXPECT_EQ(CheckSpanFormats(Stereo(32), Stereo(32)), MMSYSERR_NOERROR);
    EXPECT_EQ(CheckSpanFormats(Stereo(8), Stereo(16)), WAVERR_BADFORMAT);
    EXPECT_EQ(CheckSpanFormats(Stereo(16, 44100), Stereo(16, 48000)), WAVERR_BADFORMAT);
    PCMWAVEFORMAT mono = Stereo(16);
    mono.nChannels = 1;
    mono.nBlockAlign = 2;
    EXPECT_EQ(CheckSpanFormats(mono, Stereo(16)), WAVERR_BADFORMAT);
}

} // namespace
