// What the ALSA backend decides without a server: which device names lead
// to a sound server (from ALSA's configuration alone), and the program's
// samples to and from the floats a server is handed, with their gains.
#include "platform/alsa/FloatSamples.h"
#include "platform/alsa/SoundServerDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

// A private ALSA configuration beside the system's, for this process.
class AlsaConfiguration : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists("/usr/share/alsa/alsa.conf"))
            GTEST_SKIP() << "ALSA's configuration not installed (package libasound2-data)";
        char pattern[] = "/tmp/kalvox-alsa-conf-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        const char* previous = std::getenv("ALSA_CONFIG_PATH");
        if (previous != nullptr)
            saved = previous;
        hadPath = previous != nullptr;
    }

    void TearDown() override
    {
        if (hadPath)
            setenv("ALSA_CONFIG_PATH", saved.c_str(), 1);
        else
            unsetenv("ALSA_CONFIG_PATH");
        std::error_code ignored;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ignored);
    }

    void Use(const std::string& text)
    {
        const std::string file = dir + "/asound-" + std::to_string(++files) + ".conf";
        std::ofstream(file) << text;
        setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + file).c_str(), 1);
    }

    std::string dir;
    std::string saved;
    bool hadPath = false;
    int files = 0;
};

TEST_F(AlsaConfiguration, ServerDevices_AreToldByTheirTypeOrTheirSlaves_WithoutOpeningAnything)
{
    // None of these servers exists: only the configuration is read.
    Use("pcm.viaPulse { type pulse server \"unix:/nonexistent\" }\n"
        "pcm.viaPipewire { type pipewire }\n"
        "pcm.plugged { type plug slave.pcm \"viaPipewire\" }\n"
        "pcm.softened { type softvol slave { pcm \"plugged\" } control { name \"Soft\" } }\n"
        "pcm.card { type hw card 7 }\n"
        "pcm.pluggedCard { type plug slave.pcm \"card\" }\n"
        "pcm.!default { type null }\n"
        "ctl.!default { type pulse server \"unix:/nonexistent\" }\n"
        "pcm.onlyCtl { type null }\n"
        "ctl.onlyCtl { type pipewire }\n");
    const struct {
        const char* name;
        bool server;
    } cases[] = {
        {"viaPulse", true}, {"viaPipewire", true}, {"plugged", true},  {"softened", true},
        {"card", false},    {"pluggedCard", false}, {"missing", false}, {"default", true},
        {"onlyCtl", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSoundServerDevice(c.name), c.server) << c.name;
}

TEST_F(AlsaConfiguration, ServerDevices_FollowTheConfigurationAsItChanges)
{
    Use("pcm.!default { type pulse }\nctl.!default { type pulse }\n");
    EXPECT_TRUE(IsSoundServerDevice("default"));
    Use("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    EXPECT_FALSE(IsSoundServerDevice("default"));
}

std::vector<char> Encode(unsigned bits, const std::vector<std::int64_t>& values)
{
    std::vector<char> bytes;
    for (const std::int64_t value : values) {
        const auto raw = static_cast<std::uint64_t>(bits == 8 ? value + 128 : value);
        for (unsigned i = 0; i < bits / 8; ++i)
            bytes.push_back(static_cast<char>((raw >> (8 * i)) & 0xFF));
    }
    return bytes;
}

std::vector<std::int64_t> Decode(unsigned bits, const std::vector<char>& bytes)
{
    std::vector<std::int64_t> values;
    for (std::size_t at = 0; at < bytes.size(); at += bits / 8) {
        std::uint64_t raw = 0;
        for (unsigned i = 0; i < bits / 8; ++i)
            raw |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        if (bits == 8) {
            values.push_back(static_cast<std::int64_t>(raw) - 128);
        } else {
            const std::uint64_t sign = 1ull << (bits - 1);
            values.push_back(static_cast<std::int64_t>(raw ^ sign) - static_cast<std::int64_t>(sign));
        }
    }
    return values;
}

// Every code of a width comes back as itself at gain 1, the extremes too.
TEST(FloatSamples, EveryCode_ComesBackItself_AtUnityGain)
{
    for (const unsigned bits : {8u, 16u, 32u}) {
        const std::int64_t top = (std::int64_t{1} << (bits - 1)) - 1;
        // 32-bit codes above 2^24 are what floats round: the extremes and
        // codes of 24 significant bits stand for them.
        const std::vector<std::int64_t> codes = {-top - 1, bits == 32 ? -(std::int64_t{0x7FFFFF} << 8) : -top,
                                                 -1, 0, 1, top / 3, top,
                                                 bits == 32 ? std::int64_t{0x7FFFFF} << 8 : top - 1};
        const std::vector<char> in = Encode(bits, codes);
        std::vector<float> floats(codes.size());
        ToFloatSamples(in.data(), codes.size() / 2, 2, bits, {1.0F, 1.0F}, floats.data());
        std::vector<char> out(in.size());
        FromFloatSamples(floats.data(), codes.size() / 2, 2, bits, {1.0F, 1.0F}, out.data());
        const std::vector<std::int64_t> back = Decode(bits, out);
        for (std::size_t i = 0; i < codes.size(); ++i) {
            if (bits == 32 && codes[i] == top / 3)
                EXPECT_NEAR(static_cast<double>(back[i]), static_cast<double>(codes[i]), 128.0) << bits;
            else
                EXPECT_EQ(back[i], codes[i]) << bits << " bits, code " << codes[i];
        }
    }
}

// Gains per channel (the first the left, every other the right) and
// rounding to the nearest code, held at full scale, a NaN as silence.
TEST(FloatSamples, Gains_ScaleEachChannel_AndTheWayInRoundsAndHolds)
{
    const std::vector<char> in = Encode(16, {16001, 16001, -16001, -16001});
    std::vector<float> floats(4);
    ToFloatSamples(in.data(), 2, 2, 16, {0.25F, 0.5F}, floats.data());
    // A quarter of an odd code keeps its fraction: nothing is cut to 16 bits.
    EXPECT_FLOAT_EQ(floats[0] * 32768.0F, 4000.25F);
    EXPECT_FLOAT_EQ(floats[1] * 32768.0F, 8000.5F);
    EXPECT_FLOAT_EQ(floats[2] * 32768.0F, -4000.25F);

    const std::vector<float> wire = {4000.6F / 32768.0F, 1.5F, -1.5F, std::numeric_limits<float>::quiet_NaN(),
                                     0.25F, 0.25F};
    std::vector<char> out(wire.size() * 2);
    FromFloatSamples(wire.data(), 2, 3, 16, {1.0F, 2.0F}, out.data());
    const std::vector<std::int64_t> codes = Decode(16, out);
    EXPECT_EQ(codes, (std::vector<std::int64_t>{4001, 32767, -32768, 0, 16384, 16384}));

    std::vector<char> eight(2);
    const float loud[2] = {2.0F, -2.0F};
    FromFloatSamples(loud, 1, 2, 8, {1.0F, 1.0F}, eight.data());
    EXPECT_EQ(Decode(8, eight), (std::vector<std::int64_t>{127, -128}));
}

} // namespace
