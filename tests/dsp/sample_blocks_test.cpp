/*
 * Checks ConvertSamples, which turns little-endian PCM bytes of 8, 16, 24 or 32 bits into floats
 * of about -1 to 1. Tests build raw bytes, mostly with Le16 or Le32, and most send them through
 * Convert into a destination prefilled with Sentinel, so values, counts and untouched slots can
 * all be compared. With swap false the first sample of a frame lands in slot 1 and the second in
 * slot 0; with swap true they keep their order. The frame cases run once for each setting.
 */
#include "dsp/SampleBlocks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Low byte first. Going through the unsigned type keeps the shift free of sign bits: -32768
// becomes 0x8000 and is stored as 0x00, 0x80.
std::vector<unsigned char> Le16(std::initializer_list<std::int16_t> values)
{
    std::vector<unsigned char> bytes;
    for (std::int16_t v : values) {
        const auto u = static_cast<std::uint16_t>(v);
        bytes.push_back(static_cast<unsigned char>(u & 0xFF));
        bytes.push_back(static_cast<unsigned char>(u >> 8));
    }
    return bytes;
}

std::vector<unsigned char> Le32(std::initializer_list<std::int32_t> values)
{
    std::vector<unsigned char> bytes;
    for (std::int32_t v : values) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<unsigned char>((u >> shift) & 0xFF));
    }
    return bytes;
}

// Lies outside the range a conversion can give and is exact in single precision, so an equality
// test tells an untouched slot from a written one.
constexpr float Sentinel = -7.25f;

struct Conversion {
    std::vector<float> dest;
    // Both counts start at -1, so an expected 0 passes only when ConvertSamples has really stored
    // it.
    std::int32_t sampleCount = -1;
    std::int32_t overloads = -1;
    float* returned = nullptr;
};

// The byte count is passed apart from the vector so that a test can claim fewer bytes than there
// are, or a negative number. destSize must leave room for every sample converted.
Conversion Convert(const std::vector<unsigned char>& raw, std::int32_t byteCount,
                   std::uint16_t bits, bool swap, std::size_t destSize = 64)
{
    Conversion c;
    c.dest.assign(destSize, Sentinel);
    c.returned = ConvertSamples(raw.data(), byteCount, bits, swap, c.dest.data(), c.sampleCount,
                                c.overloads);
    // Returning moves the vector or builds it in place, so its buffer stays where it was and the
    // returned pointer can still be compared with dest.data().
    return c;
}

// One stereo frame per case, given in device order (left, right).
struct FrameCase {
    const char* name;
    std::uint16_t bits;
    std::vector<unsigned char> raw;
    float left;
    float right;
    // Samples at full scale in either direction: at 8 bits the codes 0 and 255 count, 1 and 254 do
    // not.
    std::int32_t overloads;
};

// Found by GoogleTest through the argument's namespace; a failure then shows the case name instead
// of a dump of the struct.
void PrintTo(const FrameCase& fc, std::ostream* os)
{
    *os << fc.name;
}

class ConvertSamplesFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(ConvertSamplesFrame, ScalesAndCountsFullScale_WhenChannelsNotSwapped)
{
    const FrameCase& fc = GetParam();
    const Conversion c = Convert(fc.raw, static_cast<std::int32_t>(fc.raw.size()), fc.bits, false);
    EXPECT_EQ(c.sampleCount, 2);
    EXPECT_EQ(c.overloads, fc.overloads);
    // Exact: every expected value is the single nearest the quotient.
    EXPECT_EQ(c.dest[1], fc.left) << "Left sits in slot 1";
    EXPECT_EQ(c.dest[0], fc.right) << "Right sits in slot 0";
    // The first slot after the frame must stay untouched.
    EXPECT_EQ(c.dest[2], Sentinel);
}

TEST_P(ConvertSamplesFrame, KeepsDeviceOrder_WhenChannelsSwapped)
{
    const FrameCase& fc = GetParam();
    const Conversion c = Convert(fc.raw, static_cast<std::int32_t>(fc.raw.size()), fc.bits, true);
    EXPECT_EQ(c.sampleCount, 2);
    EXPECT_EQ(c.overloads, fc.overloads);
    EXPECT_EQ(c.dest[0], fc.left);
    EXPECT_EQ(c.dest[1], fc.right);
}

// The 32-bit divisor is 2147483647, and this quotient is so close to 1 that it rounds to 1.0f.
// NearFullScale32 therefore differs from full scale only in its overload count of 0.
const float Max32 = static_cast<float>(2147483646.0L / 2147483647.0L);

// At 32 bits both -2147483647 and the minimum count as overloads, hence 2. In FullScale24 only the
// minimum counts: 0x7FFFFF00 is 2147483392, short of 2147483647. The minimum is written as
// -0x7FFFFFFF - 1 because 0x80000000 does not fit a signed 32-bit literal.
INSTANTIATE_TEST_SUITE_P(
    AllWidths, ConvertSamplesFrame,
    testing::Values(
        FrameCase{"Silence8", 8, {128, 128}, 0.0f, 0.0f, 0},
        FrameCase{"FullScale8", 8, {0, 255}, -1.0f, 127.0f / 128.0f, 2},
        FrameCase{"NearFullScale8", 8, {1, 254}, -127.0f / 128.0f, 126.0f / 128.0f, 0},
        FrameCase{"Half8", 8, {192, 64}, 0.5f, -0.5f, 0},
        FrameCase{"Silence16", 16, Le16({0, 0}), 0.0f, 0.0f, 0},
        FrameCase{"FullScale16", 16, Le16({-32768, 32767}), -1.0f, 32767.0f / 32768.0f, 2},
        FrameCase{"NearFullScale16", 16, Le16({-32767, 32766}), -32767.0f / 32768.0f,
                  32766.0f / 32768.0f, 0},
        FrameCase{"Half16", 16, Le16({16384, -16384}), 0.5f, -0.5f, 0},
        FrameCase{"PositiveFullScale32", 32, Le32({2147483647, 0}), 1.0f, 0.0f, 1},
        FrameCase{"NegativeFullScale32", 32, Le32({-2147483647, std::numeric_limits<std::int32_t>::min()}),
                  -1.0f, static_cast<float>(-2147483648.0L / 2147483647.0L), 2},
        FrameCase{"NearFullScale32", 32, Le32({2147483646, -2147483646}), Max32, -Max32, 0},
        FrameCase{"Half32", 32, Le32({1073741824, -1073741824}),
                  static_cast<float>(1073741824.0L / 2147483647.0L),
                  static_cast<float>(-1073741824.0L / 2147483647.0L), 0},
        // 24-bit samples come left-justified in 4-byte containers.
        FrameCase{"FullScale24", 24, Le32({0x7FFFFF00, -0x7FFFFFFF - 1}),
                  static_cast<float>(2147483392.0L / 2147483647.0L),
                  static_cast<float>(-2147483648.0L / 2147483647.0L), 1},
        FrameCase{"Half24", 24, Le32({0x40000000, -0x40000000}),
                  static_cast<float>(1073741824.0L / 2147483647.0L),
                  static_cast<float>(-1073741824.0L / 2147483647.0L), 0}),
    [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST(ConvertSamples, ReturnsDest)
{
    const auto raw = Le16({1, 2});
    const Conversion c = Convert(raw, 4, 16, false);
    EXPECT_EQ(c.returned, c.dest.data());
}

TEST(ConvertSamples, CountsBothChannels_ForBlockOf4096StereoFrames)
{
    // 4096 frames of two 2-byte samples make 16384 bytes and 8192 floats; the four extra slots
    // catch a write past the end.
    std::vector<unsigned char> raw(16384);
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<unsigned char>(i * 37 + 11);
    const Conversion c = Convert(raw, 16384, 16, false, 8192 + 4);
    EXPECT_EQ(c.sampleCount, 8192);
    EXPECT_EQ(c.dest[8192], Sentinel);
    // Last frame: device left lands in slot 8191, device right in slot 8190.
    const auto sampleAt = [&raw](std::size_t i) {
        // The two bytes are joined as an int, and the cast to 16 bits brings the sign back: 0x8000
        // becomes -32768.
        return static_cast<std::int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8)) / 32768.0f;
    };
    EXPECT_EQ(c.dest[8191], sampleAt(8190));
    EXPECT_EQ(c.dest[8190], sampleAt(8191));
}

TEST(ConvertSamples, YieldsZerosWithoutOverloads_ForSilent16BitBlock)
{
    const std::vector<unsigned char> raw(4096, 0);
    const Conversion c = Convert(raw, 4096, 16, false, 2048);
    EXPECT_EQ(c.sampleCount, 2048);
    EXPECT_EQ(c.overloads, 0);
    // The destination holds exactly the 2048 converted samples, so no Sentinel is left to meet
    // here.
    for (float v : c.dest)
        ASSERT_EQ(v, 0.0f);
}

struct PartialCase {
    std::uint16_t bits;
    std::int32_t byteCount;
    std::int32_t samples;
};

void PrintTo(const PartialCase& pc, std::ostream* os)
{
    *os << pc.bits << " bits, " << pc.byteCount << " bytes";
}

class ConvertSamplesPartial : public testing::TestWithParam<PartialCase> {};

TEST_P(ConvertSamplesPartial, IgnoresTrailingPartialSample)
{
    const PartialCase pc = GetParam();
    // Positive full-scale codes throughout, so a converted partial sample
    // would show in Overloads.
    std::vector<unsigned char> sample;
    if (pc.bits == 8)
        sample = {255};
    else if (pc.bits == 16)
        sample = Le16({32767});
    else
        sample = Le32({2147483647});
    std::vector<unsigned char> raw;
    // Fills at least one whole sample beyond byteCount, so a conversion that rounded up would read
    // real full-scale bytes and be counted. For 5 bytes at 16 bits the buffer grows to 8.
    while (raw.size() < static_cast<std::size_t>(pc.byteCount) + sample.size())
        raw.insert(raw.end(), sample.begin(), sample.end());

    const Conversion c = Convert(raw, pc.byteCount, pc.bits, false);
    EXPECT_EQ(c.sampleCount, pc.samples);
    EXPECT_EQ(c.overloads, pc.samples);
    int written = 0;
    for (float v : c.dest)
        written += v != Sentinel;
    EXPECT_EQ(written, pc.samples);
    // An odd count ends in a left sample, which goes to slot 1 of its frame;
    // the frame's right slot stays as it was.
    if (pc.samples % 2 == 1) {
        // With 3 samples, slots 1, 0 and 3 are written: slot 3 holds the last left sample and slot
        // 2 keeps Sentinel.
        EXPECT_NE(c.dest[static_cast<std::size_t>(pc.samples)], Sentinel);
        EXPECT_EQ(c.dest[static_cast<std::size_t>(pc.samples - 1)], Sentinel);
    }
}

// The 24-bit case divides by the 4-byte container, so 13 bytes give 3 samples and not 4.
INSTANTIATE_TEST_SUITE_P(AllWidths, ConvertSamplesPartial,
                         testing::Values(PartialCase{16, 5, 2}, PartialCase{16, 7, 3},
                                         PartialCase{32, 7, 1}, PartialCase{32, 11, 2},
                                         PartialCase{24, 13, 3}, PartialCase{8, 5, 5},
                                         PartialCase{16, 1, 0}, PartialCase{32, 3, 0}));

TEST(ConvertSamples, ReadsUnalignedRawData)
{
    std::vector<unsigned char> raw = Le32({1073741824, -2147483647});
    // One byte in front puts the first sample at an odd address, where reading it through an
    // int32_t pointer would not be allowed.
    raw.insert(raw.begin(), 0xAA);
    std::array<float, 2> dest{};
    std::int32_t count = 0;
    std::int32_t overloads = 0;
    ConvertSamples(raw.data() + 1, 8, 32, false, dest.data(), count, overloads);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(overloads, 1);
    EXPECT_EQ(dest[1], static_cast<float>(1073741824.0L / 2147483647.0L));
    EXPECT_EQ(dest[0], -1.0f);
}

TEST(ConvertSamples, ConvertsNothing_WhenWidthUnknownOrCountNegative)
{
    const auto raw = Le16({100, 200, 300, 400});
    for (const std::uint16_t bits : {0, 12, 20, 64}) {
        const Conversion c = Convert(raw, 8, bits, false);
        EXPECT_EQ(c.sampleCount, 0) << bits;
        EXPECT_EQ(c.overloads, 0) << bits;
        EXPECT_EQ(c.dest[0], Sentinel) << bits;
    }
    // The raw data and width are valid here, so only the negative count can stop the conversion.
    const Conversion negative = Convert(raw, -8, 16, false);
    EXPECT_EQ(negative.sampleCount, 0);
    EXPECT_EQ(negative.dest[0], Sentinel);
}

} // namespace
