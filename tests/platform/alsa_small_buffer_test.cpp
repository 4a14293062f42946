// The ALSA backend on a device whose buffer is small and fixed (a test-only
// external plugin, SmallBufferPcm.cpp, loaded through an ALSA configuration
// of the test's own): the streams take the buffer the device offers instead
// of failing, and what a device really refuses is named.
#include "platform/alsa/AlsaBackend.h"
#include "platform/alsa/AlsaStream.h"

#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Upper limit in milliseconds on the wait for a recorded block, so a stream that delivers nothing
// fails the test instead of hanging it.
constexpr int GuardMs = 20000;

class SmallBufferDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kalvox-small-pcm-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before ALSA can read it. The "!" in pcm.!default replaces the stock default device
        // instead of merging with it.
        std::ofstream(dir / "asound.conf") << "pcm_type.kalvox_small { lib \"" << KALVOX_SMALL_PCM_PATH << "\" }\n"
                                           << "pcm.kalvox_small { type kalvox_small }\n"
                                           << "pcm.!default { type kalvox_small }\n";
        // The variable replaces ALSA's normal configuration lookup, so the stock alsa.conf must be
        // listed too, and first, for the second file to override its default.
        setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + (dir / "asound.conf").string()).c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("ALSA_CONFIG_PATH");
        // With an error code remove_all reports a failure here instead of throwing, so a leftover
        // directory does not fail a test.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::filesystem::path dir;
};

TEST_F(SmallBufferDevice, Streams_OpenInEachDirectionAndRecordWholeBlocks_WhenTheBufferIsSmallAndFixed)
{
    for (const auto direction : {AlsaDirection::Capture, AlsaDirection::Playback}) {
        AlsaStreamPtr stream;
        // Starts on a value other than None, so the check below proves that a successful Open
        // writes it.
        AlsaRefusal refused = AlsaRefusal::Rate;
        EXPECT_EQ(AlsaStream::Open("kalvox_small", direction, AlsaFormat{2, 44100, 16}, stream, {}, SoundServer(),
                                   &refused),
                  0);
        EXPECT_EQ(refused, AlsaRefusal::None);
        ASSERT_TRUE(stream);
        if (direction == AlsaDirection::Capture) {
            // Longer than the device's whole buffer (2048 frames).
            std::vector<char> data(4410 * 4);
            WAVEHDR header;
            header.lpData = data.data();
            header.dwBufferLength = static_cast<std::uint32_t>(data.size());
            WaveReceiver receiver;
            stream->setCallback(&receiver, 1);
            ASSERT_EQ(stream->addBuffer(&header), MMSYSERR_NOERROR);
            ASSERT_EQ(stream->start(), MMSYSERR_NOERROR);
            ASSERT_TRUE(receiver.waitFor(1, GuardMs)) << "no block arrived";
            EXPECT_EQ(header.dwBytesRecorded, header.dwBufferLength);
            EXPECT_EQ(stream->reset(), MMSYSERR_NOERROR);
        }
        stream.reset();
    }
}

struct RefusalCase {
    const char* name;
    PCMWAVEFORMAT format;
    MMRESULT code;
    const char* text;
};

// The fixture already derives from Test, so only the parameter interface is added; the private
// configuration applies here as well.
class SmallBufferRefusals : public SmallBufferDevice, public ::testing::WithParamInterface<RefusalCase> {};

// The device takes 1 or 2 channels at 8 ... 96 kHz; a refusal says which.
TEST_P(SmallBufferRefusals, Open_NamesWhatTheDeviceRefuses)
{
    // The one default device is the plugin, through the pcm.!default entry the fixture wrote.
    AlsaBackend backend(AlsaDeviceSet::Default);
    ASSERT_EQ(backend.waveInGetNumDevs(), 1u);
    const RefusalCase& c = GetParam();
    EXPECT_EQ(backend.waveInOpen(nullptr, 0, c.format, nullptr, 0, WAVE_FORMAT_QUERY), c.code);
    // Both cases share one code, so the text has to come from the latest refusal; it is checked
    // after the query and again after the real open.
    EXPECT_EQ(backend.waveInGetErrorText(c.code, 256), c.text);
    HWAVEIN in = 0;
    EXPECT_EQ(backend.waveInOpen(&in, 0, c.format, nullptr, 0, CALLBACK_WINDOW), c.code);
    EXPECT_EQ(backend.waveInGetErrorText(c.code, 256), c.text);
    // What the device takes opens, and the next text is the general one again.
    EXPECT_EQ(backend.waveInOpen(&in, 0, PcmFormat(44100), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    EXPECT_EQ(backend.waveInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(backend.waveInGetErrorText(WAVERR_BADFORMAT, 256),
              "Das ALSA-Aufnahmegerät lehnt dieses Format ab (Abtastrate, Kanalzahl oder Bitbreite).");
}

// Each case breaks one limit only: 3 channels at an accepted 44100 Hz, or 192000 Hz with an
// accepted 2 channels. The text can then name a single cause.
INSTANTIATE_TEST_SUITE_P(
    Formats, SmallBufferRefusals,
    ::testing::Values(RefusalCase{"Channels", PcmFormat(44100, 16, 3), WAVERR_BADFORMAT,
                                  "Das ALSA-Aufnahmegerät lehnt dieses Format ab (Kanalzahl)."},
                      RefusalCase{"Rate", PcmFormat(192000, 16, 2), WAVERR_BADFORMAT,
                                  "Das ALSA-Aufnahmegerät lehnt dieses Format ab (Abtastrate)."}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

} // namespace
