#include "dsp/ToneSynthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <cstdlib>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr unsigned char Untouched = 0xA5;

// A buffer larger than the tone buffer, pre-filled so unwritten bytes show.
struct Buffer {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(ToneBufferBytes + 64, Untouched);
    unsigned char* data() { return bytes.data(); }
};

ToneSettings Levels(std::int16_t left, std::int16_t right, std::int16_t mode = 0)
{
    ToneSettings settings;
    settings.LevelLeft = left;
    settings.LevelRight = right;
    settings.Mode = mode;
    return settings;
}

// Sample `index` (frames interleaved left, right) as a signed code.
std::int64_t SampleAt(const Buffer& buffer, int bytesPerSample, std::size_t index)
{
    const unsigned char* p = buffer.bytes.data() + index * static_cast<std::size_t>(bytesPerSample);
    switch (bytesPerSample) {
    case 1:
        return static_cast<std::int64_t>(p[0]) - 128;
    case 2:
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
    default:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
                                         | (static_cast<std::uint32_t>(p[2]) << 16)
                                         | (static_cast<std::uint32_t>(p[3]) << 24));
    }
}

std::vector<std::int64_t> Channel(const Buffer& buffer, int bytesPerSample, std::int64_t frames, int channel)
{
    std::vector<std::int64_t> samples;
    for (std::int64_t k = 0; k < frames; ++k)
        samples.push_back(SampleAt(buffer, bytesPerSample, static_cast<std::size_t>(2 * k + channel)));
    return samples;
}

struct LoopCase {
    std::int32_t frequencyHz;
    std::int32_t rateHz;
    int bytesPerSample;
    std::int32_t lengthBytes;
    std::int16_t loopError;
};

void PrintTo(const LoopCase& c, std::ostream* out)
{
    *out << c.frequencyHz << " Hz at " << c.rateHz << " Hz, " << 8 * c.bytesPerSample << " bit";
}

std::string LoopCaseName(const testing::TestParamInfo<LoopCase>& info)
{
    return std::to_string(info.param.frequencyHz) + "HzAt" + std::to_string(info.param.rateHz) + "_"
           + std::to_string(8 * info.param.bytesPerSample) + "Bit";
}

class EndlessLoop : public testing::TestWithParam<LoopCase> {};

TEST_P(EndlessLoop, FitsWholePeriods_WithSmallestRemainderAndLongestBuffer)
{
    const LoopCase c = GetParam();
    Buffer buffer;
    const ToneFill fill = SynthesizeTone(c.frequencyHz, -1, c.rateHz, Levels(0, 0), c.bytesPerSample, buffer.data());
    EXPECT_EQ(fill.lengthBytes, c.lengthBytes);
    EXPECT_EQ(fill.loopError, c.loopError);
    EXPECT_TRUE(fill.loopFitted);
}

INSTANTIATE_TEST_SUITE_P(
    KnownFits, EndlessLoop,
    testing::Values(LoopCase{1000, 44100, 2, 65268, 0}, // 370 periods, the largest of the exact fits
                    LoopCase{997, 44100, 2, 63872, 4},  // 361 periods
                    LoopCase{440, 44100, 2, 61740, 0},  // 154 periods
                    LoopCase{24000, 48000, 1, 65516, 0}, // 16379 periods
                    // One period is longer than the buffer: nothing fits, the
                    // length is cut and the remainder shows as large, not wrapped.
                    LoopCase{10, 96000, 4, 65520, 32767}),
    LoopCaseName);

TEST(ToneSynthesis, FiniteDuration_IsCutToTheBuffer)
{
    Buffer buffer;
    const ToneFill fill = SynthesizeTone(1000, 1000, 48000, Levels(0, 0), 2, buffer.data());
    EXPECT_EQ(fill.lengthBytes, 65520); // asks for 192000
    EXPECT_FALSE(fill.loopFitted);
    EXPECT_EQ(fill.loopError, 0);
    // All 16380 frames are written, nothing after them.
    EXPECT_NE(buffer.bytes[65519], Untouched);
    EXPECT_TRUE(std::all_of(buffer.bytes.begin() + 65520, buffer.bytes.end(),
                            [](unsigned char b) { return b == Untouched; }));
}

TEST(ToneSynthesis, BytesAfterLastWholeFrame_AreNotWritten)
{
    // 3 ms at 44100 Hz, 32-bit: 1058 bytes to play, 132 frames = 1056 bytes.
    Buffer buffer;
    std::fill(buffer.bytes.begin(), buffer.bytes.end(), Untouched);
    const ToneFill fill = SynthesizeTone(1000, 3, 44100, Levels(0, 0, 1), 4, buffer.data());
    ASSERT_EQ(fill.lengthBytes, 1058);
    EXPECT_EQ(std::llabs(SampleAt(buffer, 4, 2 * 131)), 2147483392); // the last frame is written
    EXPECT_EQ(buffer.bytes[1056], Untouched);
    EXPECT_EQ(buffer.bytes[1057], Untouched);
}

TEST(ToneSynthesis, RefusedArguments_GiveZeroBytes_AndWriteNothing)
{
    struct Case {
        std::int32_t frequencyHz, durationMs, rateHz;
        int bytesPerSample;
    };
    const Case cases[] = {
        {0, -1, 44100, 2},     // no frequency
        {0, 1000, 44100, 2},
        {-440, -1, 44100, 2},  // a negative count would never end the loop search
        {1000, -1, 0, 2},      // no rate
        {1000, -5, 44100, 2},  // negative durations other than the loop marker
        {1000, 0, 44100, 2},
        {1000, -1, 44100, 3},  // no such output width
    };
    for (const Case& c : cases) {
        Buffer buffer;
        const ToneFill fill = SynthesizeTone(c.frequencyHz, c.durationMs, c.rateHz, Levels(0, 0), c.bytesPerSample,
                                             buffer.data());
        EXPECT_EQ(fill.lengthBytes, 0) << c.frequencyHz << " Hz, " << c.durationMs << " ms";
        EXPECT_TRUE(std::all_of(buffer.bytes.begin(), buffer.bytes.end(),
                                [](unsigned char b) { return b == Untouched; }));
    }
}

TEST(ToneSynthesis, MinusHundredDb_IsExactSilence_WhileMinusNinetyNineIsNot)
{
    Buffer buffer8;
    const ToneFill fill8 = SynthesizeTone(1000, -1, 44100, Levels(-100, 0), 1, buffer8.data());
    const std::int64_t frames8 = fill8.lengthBytes / 2;
    for (std::int64_t k = 0; k < frames8; ++k)
        ASSERT_EQ(buffer8.bytes[static_cast<std::size_t>(2 * k)], 128) << "frame " << k;
    const auto right8 = Channel(buffer8, 1, frames8, 1);
    EXPECT_EQ(*std::max_element(right8.begin(), right8.end()), 127);

    // -99 dB is 1.122e-5 of full scale: below half a 16-bit step, but
    // 24095.16 codes in 32 bits. The sampled peak comes within
    // 1 - cos(pi / 441) of it (10 periods in 441 frames), i.e. 0.6 codes.
    Buffer buffer16;
    const ToneFill fill16 = SynthesizeTone(1000, -1, 44100, Levels(-99, 0), 2, buffer16.data());
    const auto left16 = Channel(buffer16, 2, fill16.lengthBytes / 4, 0);
    EXPECT_TRUE(std::all_of(left16.begin(), left16.end(), [](std::int64_t s) { return s == 0; }));

    Buffer buffer32;
    const ToneFill fill32 = SynthesizeTone(1000, -1, 44100, Levels(-99, -100), 4, buffer32.data());
    const std::int64_t frames32 = fill32.lengthBytes / 8;
    const auto left32 = Channel(buffer32, 4, frames32, 0);
    const auto right32 = Channel(buffer32, 4, frames32, 1);
    EXPECT_EQ(*std::max_element(left32.begin(), left32.end()), 24095);
    EXPECT_EQ(*std::min_element(left32.begin(), left32.end()), -24095);
    EXPECT_TRUE(std::all_of(right32.begin(), right32.end(), [](std::int64_t s) { return s == 0; }));
}

TEST(ToneSynthesis, FullScaleCodes_PerWidth)
{
    struct Case {
        int bytesPerSample;
        std::int64_t high, low;
        unsigned char firstByte; // the stored byte of the first (+1) sample
    };
    const Case cases[] = {
        {1, 127, -127, 255}, // unsigned 8-bit: 128 + 127
        {2, 32767, -32767, 0xFF},
        {4, 2147483392, -2147483392, 0x00}, // 0x7FFFFF00
    };
    for (const Case& c : cases) {
        Buffer buffer;
        const ToneFill fill = SynthesizeTone(1000, -1, 48000, Levels(0, 0, 1), c.bytesPerSample, buffer.data());
        const auto left = Channel(buffer, c.bytesPerSample, fill.lengthBytes / (2 * c.bytesPerSample), 0);
        EXPECT_EQ(*std::max_element(left.begin(), left.end()), c.high) << c.bytesPerSample;
        EXPECT_EQ(*std::min_element(left.begin(), left.end()), c.low) << c.bytesPerSample;
        EXPECT_EQ(buffer.bytes[0], c.firstByte) << c.bytesPerSample;
    }
}

TEST(ToneSynthesis, SquareWave_StartsHigh_AndHalfPeriodsAlternate)
{
    // 48 frames per period at 1000 Hz / 48000 Hz.
    Buffer buffer;
    const ToneFill fill = SynthesizeTone(1000, -1, 48000, Levels(0, 0, 1), 2, buffer.data());
    const auto left = Channel(buffer, 2, fill.lengthBytes / 4, 0);
    ASSERT_GE(left.size(), 96u);
    for (std::size_t k = 0; k < 96; ++k)
        EXPECT_EQ(left[k], (k % 48) < 24 ? 32767 : -32767) << "frame " << k;
}

TEST(ToneSynthesis, SquareWave_SineOfExactlyZero_GivesMinusOne)
{
    // 24000 Hz at 48000 Hz with -90 degrees: the first argument is
    // pi/2 - pi/2, exactly 0 in doubles. A sine gives 0 there, a square -1.
    ToneSettings settings = Levels(0, 0, 1);
    settings.PhaseLeft = -90;
    Buffer square;
    SynthesizeTone(24000, 10, 48000, settings, 2, square.data());
    EXPECT_EQ(SampleAt(square, 2, 0), -32767);
    EXPECT_EQ(SampleAt(square, 2, 1), 32767); // right, phase 0: sin(pi/2)

    settings.Mode = 0;
    Buffer sine;
    SynthesizeTone(24000, 10, 48000, settings, 2, sine.data());
    EXPECT_EQ(SampleAt(sine, 2, 0), 0);
}

TEST(ToneSynthesis, OtherModes_GiveASine)
{
    Buffer sine;
    Buffer other;
    const ToneFill fill = SynthesizeTone(440, -1, 44100, Levels(-3, -3, 0), 2, sine.data());
    SynthesizeTone(440, -1, 44100, Levels(-3, -3, 7), 2, other.data());
    EXPECT_TRUE(std::equal(sine.bytes.begin(), sine.bytes.begin() + fill.lengthBytes, other.bytes.begin()));
}

TEST(ToneSynthesis, NinetyDegreesLeft_LeadsByAQuarterPeriod)
{
    // 48 frames per period: the right channel reaches each left value 12
    // frames later. One code of slack: the two arguments are rounded apart.
    ToneSettings settings = Levels(0, 0);
    settings.PhaseLeft = 90;
    Buffer buffer;
    const ToneFill fill = SynthesizeTone(1000, -1, 48000, settings, 2, buffer.data());
    const auto left = Channel(buffer, 2, fill.lengthBytes / 4, 0);
    const auto right = Channel(buffer, 2, fill.lengthBytes / 4, 1);
    ASSERT_GT(left.size(), 60u);
    for (std::size_t k = 0; k + 12 < left.size(); ++k)
        ASSERT_LE(std::llabs(left[k] - right[k + 12]), 1) << "frame " << k;
    // And it is not simply the same signal.
    EXPECT_GT(std::llabs(left[0] - right[0]), 20000);
}

TEST(ToneSynthesis, Samples_AreTakenInTheMiddleOfTheirInterval)
{
    // 12000 Hz at 48000 Hz: frame k is at (2k - 1) * 45 degrees, never at a
    // zero crossing. Left -6 dB: 127 * 0.501187 * 0.707107 = 45.01; right
    // 0 dB: 127 * 0.707107 = 89.80.
    Buffer buffer;
    SynthesizeTone(12000, 10, 48000, Levels(-6, 0), 1, buffer.data());
    const std::int64_t expected[] = {45, 90, 45, 90, -45, -90, -45, -90, 45, 90};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(SampleAt(buffer, 1, i), expected[i]) << "sample " << i;
}

TEST(ToneSynthesis, EqualChannelShortcut_GivesSameSamplesAsSeparateChannels)
{
    ToneSettings equal = Levels(-6, -6);
    equal.PhaseLeft = equal.PhaseRight = 30;
    ToneSettings apart = equal;
    apart.LevelRight = -20;
    apart.PhaseRight = 0;

    Buffer same;
    Buffer separate;
    const ToneFill fill = SynthesizeTone(997, -1, 44100, equal, 2, same.data());
    SynthesizeTone(997, -1, 44100, apart, 2, separate.data());
    const std::int64_t frames = fill.lengthBytes / 4;
    EXPECT_EQ(Channel(same, 2, frames, 0), Channel(separate, 2, frames, 0));
    EXPECT_EQ(Channel(same, 2, frames, 1), Channel(same, 2, frames, 0));
}

TEST(ToneSynthesis, LevelsAboveFullScale_ClipInsteadOfWrapping)
{
    // A hand-edited settings file may carry +6 dB: the codes stop at the
    // extremes of the format rather than turning over.
    Buffer buffer;
    const ToneFill fill = SynthesizeTone(1000, -1, 48000, Levels(6, 6), 2, buffer.data());
    const auto left = Channel(buffer, 2, fill.lengthBytes / 4, 0);
    EXPECT_EQ(*std::max_element(left.begin(), left.end()), 32767);
    EXPECT_EQ(*std::min_element(left.begin(), left.end()), -32768);
    for (std::size_t k = 0; k < 24; ++k)
        EXPECT_GE(left[k], 0) << "first half period stays positive, frame " << k;
}

TEST(ToneSynthesis, LoopedBuffer_JoinsWithoutSeam)
{
    // 370 whole periods: the step from the last frame back to the first is
    // an ordinary step of the sine.
    Buffer buffer;
    const ToneFill fill = SynthesizeTone(1000, -1, 44100, Levels(0, 0), 2, buffer.data());
    const auto left = Channel(buffer, 2, fill.lengthBytes / 4, 0);
    const std::size_t n = left.size();
    ASSERT_EQ(n, 16317u);
    // 16317 frames are exactly 370 periods, so the last frame sits half a
    // step before the period's end: sin(-d) = -sin(d) of the first frame.
    EXPECT_LE(std::llabs(left[n - 1] - (-left[0])), 1); // sin(-d) = -sin(d)
}

} // namespace

namespace {

// Dither moves each sample by at most one code from the plain one, adds its
// own variance (1/6 LSB squared for triangular dither of 2 LSB peak to peak)
// to the rounding's 1/12, gives each channel its own noise, repeats from fill
// to fill, and leaves a silent channel and the plain fill as they were.
TEST(ToneSynthesis, Dither_IsTriangularWithinOneCode_AndOffLeavesTheSamplesAsTheyWere)
{
    for (int bytesPerSample : {1, 2}) {
        SCOPED_TRACE(8 * bytesPerSample);
        Buffer plain;
        Buffer dithered;
        Buffer again;
        Buffer defaulted;
        const ToneSettings levels = Levels(-6, -6);
        const ToneFill fill = SynthesizeTone(1000, -1, 48000, levels, bytesPerSample, plain.data(), false);
        SynthesizeTone(1000, -1, 48000, levels, bytesPerSample, defaulted.data());
        SynthesizeTone(1000, -1, 48000, levels, bytesPerSample, dithered.data(), true);
        SynthesizeTone(1000, -1, 48000, levels, bytesPerSample, again.data(), true);
        EXPECT_EQ(plain.bytes, defaulted.bytes);
        EXPECT_EQ(dithered.bytes, again.bytes);

        const std::int64_t frames = fill.lengthBytes / (2 * bytesPerSample);
        const double scale = bytesPerSample == 1 ? 127.0 : 32767.0;
        const std::vector<std::int64_t> p = Channel(plain, bytesPerSample, frames, 0);
        const std::vector<std::int64_t> d = Channel(dithered, bytesPerSample, frames, 0);
        const std::vector<std::int64_t> right = Channel(dithered, bytesPerSample, frames, 1);
        double errorSquares = 0;
        int channelsDiffer = 0;
        for (std::int64_t k = 0; k < frames; ++k) {
            const auto i = static_cast<std::size_t>(k);
            ASSERT_LE(std::llabs(d[i] - p[i]), 1) << k;
            const double ideal = scale * 0.5011872336 * std::sin(std::numbers::pi * 1000.0 * (2 * k + 1) / 48000.0);
            errorSquares += (static_cast<double>(d[i]) - ideal) * (static_cast<double>(d[i]) - ideal);
            channelsDiffer += d[i] != right[i] ? 1 : 0;
        }
        EXPECT_NEAR(errorSquares / static_cast<double>(frames), 0.25, 0.02);
        EXPECT_GT(channelsDiffer, frames / 4);

        Buffer oneSilent;
        SynthesizeTone(1000, -1, 48000, Levels(0, -100), bytesPerSample, oneSilent.data(), true);
        const std::vector<std::int64_t> silent = Channel(oneSilent, bytesPerSample, frames, 1);
        EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](std::int64_t x) { return x == 0; }));
    }
}

TEST(ToneSynthesis, LongTone_StartsAsTheTimedOne_AndStaysOnItsSineFarBeyondTheBuffer)
{
    ToneSettings settings = Levels(-6, -6);
    settings.PhaseRight = 90;
    for (const int bytesPerSample : {2, 4}) {
        // The first 100 ms are the 100 ms tone, byte for byte.
        Buffer timed;
        const ToneFill fill = SynthesizeTone(997, 100, 44100, settings, bytesPerSample, timed.data());
        constexpr std::int64_t Frames = 1 << 20; // 24 s, 160 tone buffers
        std::vector<unsigned char> longTone(static_cast<std::size_t>(Frames) * 2 * bytesPerSample, Untouched);
        SynthesizeToneFrames(997, 44100, settings, bytesPerSample, longTone.data(), Frames);
        ASSERT_TRUE(std::equal(timed.bytes.begin(), timed.bytes.begin() + fill.lengthBytes, longTone.begin()));
        // Far on, still the one sine (no loop, so no seam): each code is its
        // sample rounded.
        const double scale = (bytesPerSample == 2 ? 32767.0 : 2147483392.0) * std::pow(10.0, -6 / 20.0);
        for (std::int64_t k = Frames - 1000; k < Frames; ++k) {
            const double t = std::numbers::pi * 997.0 * static_cast<double>(2 * k + 1) / 44100.0;
            for (int c = 0; c < 2; ++c) {
                std::int64_t code = 0;
                const unsigned char* p = longTone.data() + (2 * k + c) * bytesPerSample;
                if (bytesPerSample == 2)
                    code = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
                else
                    code = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) |
                                                     (static_cast<std::uint32_t>(p[1]) << 8) |
                                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                                     (static_cast<std::uint32_t>(p[3]) << 24));
                const double ideal = scale * std::sin(t + (c == 1 ? std::numbers::pi / 2 : 0.0));
                // Half a step of rounding, and the double sine's error at
                // this phase in 32-bit steps.
                ASSERT_NEAR(static_cast<double>(code), ideal, bytesPerSample == 2 ? 0.5 : 4.0) << "frame " << k;
            }
        }
    }
}

} // namespace
