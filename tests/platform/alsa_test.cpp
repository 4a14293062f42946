// The ALSA backend on the system's default device, pointed at a private
// sound server (PulseAudio, PipeWire) with a null sink whose monitor is the default source:
// what is played comes back on the input, so the real ALSA path is measured.
#include "platform/alsa/AlsaBackend.h"
#include "platform/alsa/AlsaErrorTexts.h"
#include "platform/alsa/AlsaMixer.h"
#include "platform/alsa/AlsaStream.h"

#include "PulseServerTest.h"
#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

namespace {

constexpr unsigned Rate = 44100;
// Only a guard against a hang; nothing is timed.
constexpr int GuardMs = 20000;

const PCMWAVEFORMAT Stereo16 = PcmFormat(Rate);

bool WaitFor(const std::function<bool()>& done, int guardMs = GuardMs)
{
    return RunEventsUntil(done, guardMs);
}

void Pause(int ms)
{
    WaitFor([] { return false; }, ms);
}

// Interleaved stereo s16 frames.
struct Frames {
    std::vector<std::int16_t> samples;
    std::size_t count() const { return samples.size() / 2; }
    double at(std::size_t frame, unsigned channel) const { return samples[2 * frame + channel] / 32768.0; }
};

// Amplitude and phase of frequencyHz in channel over [first, first + n).
std::complex<double> Dft(const Frames& frames, unsigned channel, std::size_t first, std::size_t n,
                         double frequencyHz)
{
    std::complex<double> sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double angle = -2 * std::numbers::pi * frequencyHz * static_cast<double>(i) / Rate;
        sum += frames.at(first + i, channel) * std::polar(1.0, angle);
    }
    return sum * (2.0 / static_cast<double>(n));
}

class AlsaDefaultDeviceBase : public PulseServerTest {
protected:
    void SetUp() override
    {
        PulseServerTest::SetUp();
        if (ServerMissing())
            return;
        backend = std::make_unique<AlsaBackend>(AlsaDeviceSet::Default);
        ASSERT_EQ(backend->waveInGetNumDevs(), 1u);
        ASSERT_EQ(backend->waveOutGetNumDevs(), 1u);
    }

    void TearDown() override
    {
        backend.reset();
        PulseServerTest::TearDown();
    }

    // Records frames stereo s16 frames from the default input.
    Frames Capture(std::size_t frames)
    {
        Frames out;
        out.samples.resize(frames * 2);
        WAVEHDR header;
        header.lpData = reinterpret_cast<char*>(out.samples.data());
        header.dwBufferLength = static_cast<std::uint32_t>(frames * 4);
        WaveReceiver receiver;
        HWAVEIN in = 0;
        EXPECT_EQ(backend->waveInOpen(&in, 0, Stereo16, &receiver, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
        EXPECT_EQ(backend->waveInPrepareHeader(in, &header), MMSYSERR_NOERROR);
        EXPECT_EQ(backend->waveInAddBuffer(in, &header), MMSYSERR_NOERROR);
        EXPECT_EQ(backend->waveInStart(in), MMSYSERR_NOERROR);
        EXPECT_TRUE(receiver.waitFor(1, GuardMs)) << "no block arrived";
        EXPECT_EQ(header.dwBytesRecorded, header.dwBufferLength);
        backend->waveInUnprepareHeader(in, &header);
        EXPECT_EQ(backend->waveInReset(in), MMSYSERR_NOERROR);
        EXPECT_EQ(backend->waveInClose(in), MMSYSERR_NOERROR);
        return out;
    }

    // Opens the input in format with receiver as its window and starts header.
    void StartInput(HWAVEIN& in, WAVEHDR& header, WaveReceiver& receiver, const PCMWAVEFORMAT& format = Stereo16)
    {
        ASSERT_EQ(backend->waveInOpen(&in, 0, format, &receiver, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
        ASSERT_EQ(backend->waveInPrepareHeader(in, &header), MMSYSERR_NOERROR);
        ASSERT_EQ(backend->waveInAddBuffer(in, &header), MMSYSERR_NOERROR);
        ASSERT_EQ(backend->waveInStart(in), MMSYSERR_NOERROR);
    }

    // Plays samples (stereo s16) dwLoops times when looped, else once.
    struct Player {
        AlsaBackend* backend = nullptr;
        HWAVEOUT out = 0;
        WAVEHDR header;
        std::vector<std::int16_t> samples;

        ~Player()
        {
            if (out != 0) {
                backend->waveOutReset(out);
                backend->waveOutUnprepareHeader(out, &header);
                backend->waveOutClose(out);
            }
        }
    };

    std::unique_ptr<Player> Play(std::vector<std::int16_t> samples, bool looped, std::uint32_t loops)
    {
        auto player = std::make_unique<Player>();
        player->backend = backend.get();
        player->samples = std::move(samples);
        player->header.lpData = reinterpret_cast<char*>(player->samples.data());
        player->header.dwBufferLength = static_cast<std::uint32_t>(player->samples.size() * 2);
        player->header.dwFlags = looped ? (WHDR_BEGINLOOP | WHDR_ENDLOOP) : 0;
        player->header.dwLoops = loops;
        EXPECT_EQ(backend->waveOutOpen(&player->out, 0, Stereo16, nullptr, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
        EXPECT_EQ(backend->waveOutPrepareHeader(player->out, &player->header), MMSYSERR_NOERROR);
        EXPECT_EQ(backend->waveOutWrite(player->out, &player->header), MMSYSERR_NOERROR);
        return player;
    }

    // A whole number of periods of frequencyHz, right channel phaseDeg ahead.
    static std::vector<std::int16_t> Tone(double frequencyHz, double amplitude, double phaseDeg)
    {
        const std::size_t frames = Rate / 10; // 100 periods of 1000 Hz
        std::vector<std::int16_t> samples(frames * 2);
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = 2 * std::numbers::pi * frequencyHz * static_cast<double>(i) / Rate;
            samples[2 * i] = static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(t)));
            samples[2 * i + 1] = static_cast<std::int16_t>(
                std::lround(amplitude * 32767 * std::sin(t + phaseDeg * std::numbers::pi / 180)));
        }
        return samples;
    }

    static std::vector<std::int16_t> Constant(std::size_t frames, std::int16_t left, std::int16_t right)
    {
        std::vector<std::int16_t> samples(frames * 2);
        for (std::size_t i = 0; i < frames; ++i) {
            samples[2 * i] = left;
            samples[2 * i + 1] = right;
        }
        return samples;
    }

    // Captures while a looped tone plays, after the tone has reached the input.
    Frames CaptureTone(std::vector<std::int16_t> tone)
    {
        auto player = Play(std::move(tone), true, 10000000);
        Pause(500);
        return Capture(Rate / 2);
    }

    // The first frame of the latest n frames free of silence; count() when none.
    static std::size_t GapFreeWindow(const Frames& frames, std::size_t n)
    {
        return LatestStretchWithoutSilence(frames.count(), n, 2, [&](std::size_t frame, unsigned channel) {
            return frames.samples[2 * frame + channel] == 0;
        });
    }

    // Frames of silence a new recording starts with before the played
    // signal: none on PulseAudio; pipewire-pulse hands a new recording
    // silence until the session manager has linked it to the monitor.
    // What follows must be exact.
    std::size_t LinkSilence(const char* data, std::size_t frames, unsigned frameBytes, unsigned bits)
    {
        if (Kind() != ServerKind::PipeWire)
            return 0;
        // WirePlumber links each channel's port on its own, so under load one
        // channel can start a quantum after the other: a frame is link silence
        // while any of its samples is.
        const unsigned sampleBytes = bits / 8;
        const auto silentSample = [&](const char* at) {
            for (unsigned b = 0; b < sampleBytes; ++b) {
                // 8-bit silence is 0x80; the other widths are all zero.
                if (static_cast<unsigned char>(at[b]) != (bits == 8 ? 0x80 : 0))
                    return false;
            }
            return true;
        };
        const auto partlySilent = [&](std::size_t frame) {
            for (unsigned at = 0; at < frameBytes; at += sampleBytes) {
                if (silentSample(data + frame * frameBytes + at))
                    return true;
            }
            return false;
        };
        std::size_t first = 0;
        while (first < frames && partlySilent(first))
            ++first;
        EXPECT_LT(first, frames / 2) << "the recording is mostly silence";
        return first;
    }

    std::unique_ptr<AlsaBackend> backend;
};

class AlsaDefaultDevice : public OnEachServer<AlsaDefaultDeviceBase> {};
KALVOX_ON_EACH_SERVER(AlsaDefaultDevice);

TEST_P(AlsaDefaultDevice, Caps_ReportWholeClassicTableAndVolumeSupport_OnPulseDefault)
{
    WAVEINCAPS in;
    ASSERT_EQ(backend->waveInGetDevCaps(0, in), MMSYSERR_NOERROR);
    EXPECT_EQ(in.szPname, "ALSA Default In");
    EXPECT_EQ(in.dwFormats, 0xFFFu);
    EXPECT_EQ(in.wChannels, 2);

    WAVEOUTCAPS out;
    ASSERT_EQ(backend->waveOutGetDevCaps(0, out), MMSYSERR_NOERROR);
    EXPECT_EQ(out.szPname, "ALSA Default Out");
    EXPECT_EQ(out.dwFormats, 0xFFFu);
    EXPECT_EQ(out.wChannels, 2);
    EXPECT_EQ(out.dwSupport, WAVECAPS_VOLUME | WAVECAPS_LRVOLUME);

    EXPECT_EQ(backend->waveInGetDevCaps(1, in), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(backend->waveOutGetDevCaps(1, out), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(backend->midiOutGetNumDevs(), 0u);
}

TEST_P(AlsaDefaultDevice, Tone_ComesBackAtItsFrequencyAndLevel_WhenPlayedAndCaptured)
{
    // -6 dBFS; a window of exactly 100 periods, so the DFT bin sees no leakage.
    const double amplitude = 0.5;
    const Frames frames = CaptureTone(Tone(1000, amplitude, 0));
    const std::size_t first = GapFreeWindow(frames, Rate / 10);
    ASSERT_LT(first, frames.count()) << "no 100 ms of the recording free of silence";
    for (unsigned channel = 0; channel < 2; ++channel) {
        const double level = std::abs(Dft(frames, channel, first, Rate / 10, 1000));
        EXPECT_NEAR(20 * std::log10(level / amplitude), 0.0, 0.5) << "channel " << channel;
        // The tone sits at 1000 Hz: its neighbours 10 Hz away (a whole
        // number of their periods too) hold next to nothing.
        for (const double neighbour : {990.0, 1010.0})
            EXPECT_LT(std::abs(Dft(frames, channel, first, Rate / 10, neighbour)), amplitude / 100);
    }
}

TEST_P(AlsaDefaultDevice, PhaseBetweenOutputs_ComesBackAsQuarterPeriod_WhenRightLeadsBy90Degrees)
{
    const Frames frames = CaptureTone(Tone(1000, 0.5, 90));
    const std::size_t first = GapFreeWindow(frames, Rate / 10);
    ASSERT_LT(first, frames.count()) << "no 100 ms of the recording free of silence";
    const double phase = std::arg(Dft(frames, 1, first, Rate / 10, 1000) / Dft(frames, 0, first, Rate / 10, 1000));
    // Both channels travel together, so the shift is sample-exact: 0.1° is
    // well above the 16-bit rounding of the tone.
    EXPECT_NEAR(phase * 180 / std::numbers::pi, 90.0, 0.1);
    EXPECT_NEAR(phase / (2 * std::numbers::pi) / 1000 * 1e6, 250.0, 0.5) << "microseconds";
}

struct LoopCase {
    const char* name;
    bool looped;
    std::uint32_t loops;
    std::size_t passes;
};

class AlsaLoops : public OnEachServerWith<AlsaDefaultDeviceBase, LoopCase> {};

TEST_P(AlsaLoops, Buffer_PlaysItsPassesSeamlesslyThenSilence)
{
    const LoopCase c = TestCase();
    const std::size_t bufferFrames = 2205; // 50 ms
    Frames frames;
    frames.samples.resize(Rate * 2 * 2);
    WAVEHDR header;
    header.lpData = reinterpret_cast<char*>(frames.samples.data());
    header.dwBufferLength = static_cast<std::uint32_t>(frames.samples.size() * 2);
    WaveReceiver receiver;
    HWAVEIN in = 0;
    ASSERT_NO_FATAL_FAILURE(StartInput(in, header, receiver));
    Pause(300);
    {
        auto player = Play(Constant(bufferFrames, 8000, -8000), c.looped, c.loops);
        ASSERT_TRUE(receiver.waitFor(1, GuardMs));
    }
    backend->waveInUnprepareHeader(in, &header);
    backend->waveInReset(in);
    backend->waveInClose(in);

    // The played frames must form one unbroken run: a gap between passes
    // would show as silence inside it, a repeated or lost pass in its length.
    std::size_t firstLoud = frames.count();
    std::size_t lastLoud = 0;
    for (std::size_t i = 0; i < frames.count(); ++i) {
        if (frames.samples[2 * i] != 0) {
            firstLoud = std::min(firstLoud, i);
            lastLoud = i;
        }
    }
    ASSERT_LT(firstLoud, frames.count()) << "nothing was played";
    EXPECT_EQ(lastLoud - firstLoud + 1, c.passes * bufferFrames);
    for (std::size_t i = firstLoud; i <= lastLoud; ++i) {
        ASSERT_EQ(frames.samples[2 * i], 8000) << "frame " << i;
        ASSERT_EQ(frames.samples[2 * i + 1], -8000) << "frame " << i;
    }
}

KALVOX_ON_EACH_SERVER_WITH(AlsaLoops,
                           ::testing::Values(LoopCase{"Once_Loops1", false, 1, 1}, LoopCase{"Once_Loops5", false, 5, 1},
                                             LoopCase{"Looped_Loops3", true, 3, 3},
                                             LoopCase{"Looped_Loops1", true, 1, 1}));

TEST_P(AlsaDefaultDevice, WaveOutVolume_ScalesEachChannel)
{
    Volume volume = 0;
    ASSERT_EQ(backend->waveOutGetVolume(0, volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    // Left at half, right untouched.
    ASSERT_EQ(backend->waveOutSetVolume(0, 0xFFFF8000u), MMSYSERR_NOERROR);
    ASSERT_EQ(backend->waveOutGetVolume(0, volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFF8000u);
    auto player = Play(Constant(441, 8000, 8000), true, 10000000);
    Pause(500);
    const Frames frames = Capture(4410);
    const std::size_t first =
        LinkSilence(reinterpret_cast<const char*>(frames.samples.data()), frames.count(), 4, 16);
    for (std::size_t i = first; i < frames.count(); ++i) {
        ASSERT_EQ(frames.samples[2 * i], 8000 * 32768 / 65535) << "frame " << i;
        ASSERT_EQ(frames.samples[2 * i + 1], 8000) << "frame " << i;
    }
    EXPECT_EQ(backend->waveOutSetVolume(1, 0), MMSYSERR_BADDEVICEID);
}

// A constant frame played in one format and recorded in another; the server
// converts between widths by shifting, so every value below is exact.
struct ConversionCase {
    const char* name;
    unsigned outBits;
    std::int64_t outLeft;
    std::int64_t outRight;
    Volume outVolume;
    unsigned inBits;
    unsigned inChannels;
    std::int64_t inLeft;
    std::int64_t inRight;
    // Where PipeWire differs: it mixes stereo to mono at -3 dB a channel
    // where PulseAudio takes the mean.
    std::int64_t inLeftOnPipeWire = 0;
};

class AlsaConversions : public OnEachServerWith<AlsaDefaultDeviceBase, ConversionCase> {};

std::vector<char> Encode(unsigned bits, std::int64_t value)
{
    std::vector<char> bytes(bits / 8);
    const auto raw = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((raw >> (8 * i)) & 0xFF);
    return bytes;
}

std::int64_t Decode(unsigned bits, const char* at)
{
    std::uint64_t raw = 0;
    for (unsigned i = 0; i < bits / 8; ++i)
        raw |= static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    if (bits == 8)
        return static_cast<std::int64_t>(raw);
    const std::uint64_t sign = 1ull << (bits - 1);
    return static_cast<std::int64_t>(raw ^ sign) - static_cast<std::int64_t>(sign);
}

TEST_P(AlsaConversions, ConstantFrame_ComesBackConverted_InEachWidthAndVolume)
{
    const ConversionCase c = TestCase();
    const std::size_t outFrames = 441;
    std::vector<char> played;
    for (std::size_t i = 0; i < outFrames; ++i) {
        for (const std::int64_t v : {c.outLeft, c.outRight}) {
            const auto bytes = Encode(c.outBits, v);
            played.insert(played.end(), bytes.begin(), bytes.end());
        }
    }
    const PCMWAVEFORMAT outFormat = PcmFormat(Rate, c.outBits);
    ASSERT_EQ(backend->waveOutSetVolume(0, c.outVolume), MMSYSERR_NOERROR);
    WAVEHDR outHeader;
    outHeader.lpData = played.data();
    outHeader.dwBufferLength = static_cast<std::uint32_t>(played.size());
    outHeader.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    outHeader.dwLoops = 10000000;
    HWAVEOUT out = 0;
    ASSERT_EQ(backend->waveOutOpen(nullptr, 0, outFormat, nullptr, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    ASSERT_EQ(backend->waveOutOpen(&out, 0, outFormat, nullptr, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    ASSERT_EQ(backend->waveOutPrepareHeader(out, &outHeader), MMSYSERR_NOERROR);
    ASSERT_EQ(backend->waveOutWrite(out, &outHeader), MMSYSERR_NOERROR);
    Pause(500);

    const PCMWAVEFORMAT inFormat = PcmFormat(Rate, c.inBits, c.inChannels);
    const std::size_t inFrames = 2205;
    std::vector<char> recorded(inFrames * inFormat.nBlockAlign);
    WAVEHDR inHeader;
    inHeader.lpData = recorded.data();
    inHeader.dwBufferLength = static_cast<std::uint32_t>(recorded.size());
    WaveReceiver receiver;
    HWAVEIN in = 0;
    ASSERT_EQ(backend->waveInOpen(nullptr, 0, inFormat, nullptr, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    ASSERT_NO_FATAL_FAILURE(StartInput(in, inHeader, receiver, inFormat));
    ASSERT_TRUE(receiver.waitFor(1, GuardMs));
    backend->waveInUnprepareHeader(in, &inHeader);
    backend->waveInReset(in);
    backend->waveInClose(in);
    backend->waveOutReset(out);
    backend->waveOutUnprepareHeader(out, &outHeader);
    backend->waveOutClose(out);

    ASSERT_EQ(inHeader.dwBytesRecorded, inHeader.dwBufferLength);
    const unsigned sampleBytes = c.inBits / 8;
    const std::size_t first = LinkSilence(recorded.data(), inFrames, inFormat.nBlockAlign, c.inBits);
    const std::int64_t left = Kind() == ServerKind::PipeWire && c.inLeftOnPipeWire != 0 ? c.inLeftOnPipeWire : c.inLeft;
    // On a loaded machine the server can hand silence in the middle too, where
    // the looped player was late or a channel's port is linked after the
    // other's: a sample is the converted value or silence, never another
    // value, and most frames are converted.
    const std::int64_t silence = c.inBits == 8 ? 0x80 : 0;
    std::size_t converted = 0;
    for (std::size_t f = first; f < inFrames; ++f) {
        const char* frame = recorded.data() + f * inFormat.nBlockAlign;
        const std::int64_t inLeft = Decode(c.inBits, frame);
        ASSERT_TRUE(inLeft == left || inLeft == silence) << "frame " << f << ": " << inLeft << " for " << left;
        bool whole = inLeft == left;
        if (c.inChannels == 2) {
            const std::int64_t inRight = Decode(c.inBits, frame + sampleBytes);
            ASSERT_TRUE(inRight == c.inRight || inRight == silence)
                << "frame " << f << ": " << inRight << " for " << c.inRight;
            whole = whole && inRight == c.inRight;
        }
        converted += whole ? 1 : 0;
    }
    EXPECT_GT(converted, inFrames / 2) << "frames converted of " << inFrames;
}

KALVOX_ON_EACH_SERVER_WITH(
    AlsaConversions,
    ::testing::Values(
        ConversionCase{"S16ToU8", 16, 8192, -8192, 0xFFFFFFFF, 8, 2, 160, 96},
        ConversionCase{"S16ToS32", 16, 8192, -8192, 0xFFFFFFFF, 32, 2, 8192ll << 16, -(8192ll << 16)},
        ConversionCase{"U8ToS16", 8, 192, 64, 0xFFFFFFFF, 16, 2, 16384, -16384},
        ConversionCase{"S32ToS16", 32, 16384ll << 16, -(16384ll << 16), 0xFFFFFFFF, 16, 2, 16384, -16384},
        // 32768 / 65535 is a hair above one half; the server truncates back.
        ConversionCase{"S16HalfVolume", 16, 8192, 8192, 0x80008000, 16, 2, 4096, 4096},
        ConversionCase{"U8HalfVolume", 8, 192, 64, 0x80008000, 16, 2, 8192, -8192},
        ConversionCase{"S32HalfVolume", 32, 16384ll << 16, 16384ll << 16, 0x80008000, 16, 2, 8192, 8192},
        ConversionCase{"StereoToMono", 16, 8000, 8000, 0xFFFFFFFF, 16, 1, 8000, 0, 11314}));

// The server's volumes are the whole desktop's: the aux devices are the
// program's own levels, applied to its samples in float, and the server's
// sink and source stay as they were.
TEST_P(AlsaDefaultDevice, AuxVolumes_ScaleTheProgramsOwnSamples_AndLeaveTheServersVolumes)
{
    const std::string sinkBefore = server->pactl("get-sink-volume " + std::string(PulseServer::SinkName));
    const std::string sourceBefore =
        server->pactl("get-source-volume " + std::string(PulseServer::SinkName) + ".monitor");
    ASSERT_FALSE(sinkBefore.empty());
    ASSERT_FALSE(sourceBefore.empty());

    // What a card's mixer offers, every level at full to begin with.
    const struct {
        const char* name;
        std::uint16_t technology;
    } own[] = {{"Master", 8}, {"PCM", 32}, {"Capture", 2}};
    ASSERT_EQ(backend->auxGetNumDevs(), std::size(own));
    for (unsigned i = 0; i < std::size(own); ++i) {
        AUXCAPS caps;
        ASSERT_EQ(backend->auxGetDevCaps(i, caps), MMSYSERR_NOERROR);
        EXPECT_EQ(caps.szPname, own[i].name);
        EXPECT_EQ(caps.wTechnology, own[i].technology);
        Volume volume = 0;
        ASSERT_EQ(backend->auxGetVolume(i, volume), MMSYSERR_NOERROR);
        EXPECT_EQ(volume, 0xFFFFFFFFu) << own[i].name;
    }
    AUXCAPS none;
    EXPECT_EQ(backend->auxGetDevCaps(3, none), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(backend->auxSetVolume(3, 0), MMSYSERR_BADDEVICEID);

    // Master a quarter (12.04 dB down), PCM half on the right, capture
    // three quarters on the right: each level scales its part of the path.
    ASSERT_EQ(backend->auxSetVolume(0, 0x40004000u), MMSYSERR_NOERROR);
    ASSERT_EQ(backend->auxSetVolume(1, 0x8000FFFFu), MMSYSERR_NOERROR);
    ASSERT_EQ(backend->auxSetVolume(2, 0xC000FFFFu), MMSYSERR_NOERROR);
    Volume volume = 0;
    ASSERT_EQ(backend->auxGetVolume(1, volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x8000FFFFu);

    // An odd 16-bit value recorded in 32 bits: the quarter keeps the bits a
    // 16-bit product would lose (4000.31, not 4000).
    constexpr double Played = 16001;
    auto player = Play(Constant(441, 16001, 16001), true, 10000000);
    Pause(500);
    const std::size_t frames = 2205;
    std::vector<std::int32_t> recorded(2 * frames);
    WAVEHDR header;
    header.lpData = reinterpret_cast<char*>(recorded.data());
    header.dwBufferLength = static_cast<std::uint32_t>(recorded.size() * 4);
    WaveReceiver receiver;
    HWAVEIN in = 0;
    ASSERT_NO_FATAL_FAILURE(StartInput(in, header, receiver, PcmFormat(Rate, 32)));
    ASSERT_TRUE(receiver.waitFor(1, GuardMs));
    EXPECT_EQ(server->pactl("get-sink-volume " + std::string(PulseServer::SinkName)), sinkBefore)
        << "while playing";
    EXPECT_EQ(server->pactl("get-source-volume " + std::string(PulseServer::SinkName) + ".monitor"), sourceBefore)
        << "while recording";
    backend->waveInUnprepareHeader(in, &header);
    backend->waveInReset(in);
    backend->waveInClose(in);
    player.reset();

    ASSERT_EQ(header.dwBytesRecorded, header.dwBufferLength);
    const double quarter = 16384 / 65535.0;
    const double expectedLeft = Played * quarter;
    const double expectedRight = Played * quarter * (32768 / 65535.0) * (49152 / 65535.0);
    // Floats carry 24 bits: a hundredth of a 16-bit step is far above their
    // rounding and far below the step a 16-bit product would cut off.
    const std::size_t first = LinkSilence(reinterpret_cast<const char*>(recorded.data()), frames, 8, 32);
    for (std::size_t f = first; f < frames; ++f) {
        ASSERT_NEAR(recorded[2 * f] / 65536.0, expectedLeft, 0.01) << "frame " << f;
        ASSERT_NEAR(recorded[2 * f + 1] / 65536.0, expectedRight, 0.01) << "frame " << f;
    }
    EXPECT_EQ(server->pactl("get-sink-volume " + std::string(PulseServer::SinkName)), sinkBefore);
    EXPECT_EQ(server->pactl("get-source-volume " + std::string(PulseServer::SinkName) + ".monitor"), sourceBefore);
}

TEST_P(AlsaDefaultDevice, FormatQuery_ReturnsBadFormatAndOpensNothing_WhenServerRefusesFormat)
{
    // The server takes at most 384 kHz; 12-bit samples are no PCM width here.
    EXPECT_EQ(backend->waveInOpen(nullptr, 0, PcmFormat(768000), nullptr, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
    EXPECT_EQ(backend->waveOutOpen(nullptr, 0, PcmFormat(768000), nullptr, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
    EXPECT_EQ(backend->waveInOpen(nullptr, 0, PcmFormat(Rate, 12), nullptr, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
    EXPECT_EQ(backend->waveInOpen(nullptr, 0, Stereo16, nullptr, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    EXPECT_EQ(backend->waveInOpen(nullptr, 0, PcmFormat(96000, 32), nullptr, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    EXPECT_EQ(backend->waveInOpen(nullptr, 1, Stereo16, nullptr, 0, WAVE_FORMAT_QUERY), MMSYSERR_BADDEVICEID);
    EXPECT_TRUE(server->list("source-outputs").empty());
    EXPECT_TRUE(server->list("sink-inputs").empty());

    HWAVEIN in = 0;
    WaveReceiver receiver;
    EXPECT_EQ(backend->waveInOpen(&in, 0, PcmFormat(768000), &receiver, 0, CALLBACK_WINDOW), WAVERR_BADFORMAT);
    EXPECT_EQ(in, 0u);
    // The text names what the server refused.
    EXPECT_EQ(backend->waveInGetErrorText(WAVERR_BADFORMAT, 128),
              "Das ALSA-Aufnahmegerät lehnt dieses Format ab (Abtastrate).");
}

// The server answered the open, then froze: setting the PCM up is given up
// after its limit, and from then on every call into the server fails at
// once, in the program's words, until the devices are tried again.
TEST_P(AlsaDefaultDevice, Configure_TimesOut_AndLaterCallsGiveUpAtOnce_WhenServerFreezesAfterOpen)
{
    AlsaPcm pcm;
    ASSERT_EQ(OpenAlsaPcm("default", AlsaDirection::Capture, pcm), 0);
    server->freeze();
    unsigned long period = 0;
    EXPECT_EQ(ConfigureAlsaPcm(pcm, AlsaDirection::Capture, AlsaFormat{2, Rate, 16}, period), -ETIMEDOUT);
    EXPECT_EQ(pcm, nullptr) << "the PCM belongs to the call that did not come back";
    EXPECT_FALSE(SoundServer().answering());

    AlsaPcm other;
    EXPECT_EQ(OpenAlsaPcm("default", AlsaDirection::Playback, other), -ETIMEDOUT);
    HWAVEIN in = 0;
    EXPECT_EQ(backend->waveInOpen(&in, 0, Stereo16, nullptr, 0, CALLBACK_WINDOW), WAVERR_NOTANSWERING);

    server->resume();
    backend->retryDevices();
    EXPECT_TRUE(SoundServer().answering());
    EXPECT_EQ(OpenAlsaPcm("default", AlsaDirection::Playback, other), 0);
}

TEST_P(AlsaDefaultDevice, Capture_ReturnsPartialBufferAndReportsFailureOnReset_WhenServerStops)
{
    std::vector<char> data(Rate * 4 * 10); // 10 s, far more than will be recorded
    WAVEHDR header;
    header.lpData = data.data();
    header.dwBufferLength = static_cast<std::uint32_t>(data.size());
    header.dwUser = 77;
    WaveReceiver receiver;
    HWAVEIN in = 0;
    ASSERT_NO_FATAL_FAILURE(StartInput(in, header, receiver));
    // Let frames flow (the null sink may take up to 2 s to wake), then pull the plug.
    Pause(2500);
    server->stop();

    ASSERT_TRUE(receiver.waitFor(1, GuardMs)) << "the buffer never came back";
    ASSERT_EQ(receiver.headers.size(), 1u);
    EXPECT_EQ(receiver.headers[0], &header);
    EXPECT_EQ(receiver.handles[0], in);
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    EXPECT_FALSE(header.dwFlags & WHDR_INQUEUE);
    EXPECT_GT(header.dwBytesRecorded, 0u);
    EXPECT_LT(header.dwBytesRecorded, header.dwBufferLength);
    EXPECT_EQ(header.dwBytesRecorded % 4, 0u);
    EXPECT_EQ(header.dwUser, 77u);

    // Taking the block back tells it from a whole one: the reset reports the
    // failure, once, and the dead device closes.
    EXPECT_EQ(backend->waveInUnprepareHeader(in, &header), MMSYSERR_NOERROR);
    EXPECT_EQ(backend->waveInReset(in), MMSYSERR_NODRIVER);
    EXPECT_EQ(backend->waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(backend->waveInClose(in), MMSYSERR_NOERROR);

    // ... and the next capture fails at once instead of waiting for ever.
    HWAVEIN again = 0;
    const MMRESULT open = backend->waveInOpen(&again, 0, Stereo16, &receiver, 0, CALLBACK_WINDOW);
    EXPECT_EQ(open, MMSYSERR_NODRIVER);
    EXPECT_EQ(backend->waveInGetErrorText(open, 128),
              "Das ALSA-Aufnahmegerät ist nicht vorhanden oder nicht mehr erreichbar (Karte entfernt oder "
              "Sound-Server beendet).");
    if (open == MMSYSERR_NOERROR)
        backend->waveInClose(again);
}

// A server that stops answering is not one that ended: the block comes back
// short and the reset says the device no longer answers, without the words
// for a server that is gone.
TEST_P(AlsaDefaultDevice, Capture_ReportsNotAnsweringOnReset_WhenServerFreezes)
{
    std::vector<char> data(Rate * 4 * 20); // 20 s, longer than the device is given
    WAVEHDR header;
    header.lpData = data.data();
    header.dwBufferLength = static_cast<std::uint32_t>(data.size());
    WaveReceiver receiver;
    HWAVEIN in = 0;
    ASSERT_NO_FATAL_FAILURE(StartInput(in, header, receiver));
    Pause(2500);
    server->freeze();

    ASSERT_TRUE(receiver.waitFor(1, GuardMs)) << "the buffer never came back";
    EXPECT_LT(header.dwBytesRecorded, header.dwBufferLength);
    EXPECT_EQ(backend->waveInUnprepareHeader(in, &header), MMSYSERR_NOERROR);
    const MMRESULT reset = backend->waveInReset(in);
    EXPECT_EQ(reset, WAVERR_NOTANSWERING);
    const std::string text = backend->waveInGetErrorText(reset, 128);
    EXPECT_EQ(text, "Das ALSA-Aufnahmegerät antwortet nicht mehr: Sound-Server antwortet nicht (angehalten oder "
                    "Gerät blockiert).");
    EXPECT_EQ(text.find("beendet"), std::string::npos);
    EXPECT_EQ(backend->waveOutGetErrorText(reset, 128),
              "Das ALSA-Wiedergabegerät antwortet nicht mehr: Sound-Server antwortet nicht (angehalten oder "
              "Gerät blockiert).");
    EXPECT_EQ(backend->waveInClose(in), MMSYSERR_NOERROR);
    server->resume();
}

TEST_P(AlsaDefaultDevice, Playback_ReportsFailureOnNextWrite_WhenServerStops)
{
    auto player = Play(Tone(1000, 0.5, 0), true, 10000000);
    Pause(500);
    server->stop();
    // The stream notices within its poll period; the guard only avoids a hang.
    MMRESULT result = MMSYSERR_NOERROR;
    ASSERT_TRUE(WaitFor([&] {
        result = backend->waveOutWrite(player->out, &player->header);
        if (result == MMSYSERR_NOERROR)
            backend->waveOutReset(player->out);
        return result != MMSYSERR_NOERROR;
    }));
    EXPECT_EQ(result, MMSYSERR_NODRIVER);
    // Reported once: stopping and closing the dead device then succeed.
    EXPECT_EQ(backend->waveOutReset(player->out), MMSYSERR_NOERROR);
    EXPECT_EQ(backend->waveOutUnprepareHeader(player->out, &player->header), MMSYSERR_NOERROR);
    EXPECT_EQ(backend->waveOutClose(player->out), MMSYSERR_NOERROR);
    player->out = 0;
}

TEST_P(AlsaDefaultDevice, Playback_ReportsFailureOnceThroughReset_WhenServerStops)
{
    auto player = Play(Tone(1000, 0.5, 0), true, 10000000);
    Pause(500);
    server->stop();
    // A healthy stream's reset answers 0, so the first non-zero one is the report.
    MMRESULT result = MMSYSERR_NOERROR;
    ASSERT_TRUE(WaitFor([&] { return (result = backend->waveOutReset(player->out)) != MMSYSERR_NOERROR; }));
    EXPECT_EQ(result, MMSYSERR_NODRIVER);
    EXPECT_EQ(backend->waveOutReset(player->out), MMSYSERR_NOERROR);
    EXPECT_EQ(backend->waveOutClose(player->out), MMSYSERR_NOERROR);
    player->out = 0;
}

TEST_P(AlsaDefaultDevice, Reopen_ReusesRunningStreamAndDropsWhatCameBetween)
{
    Capture(4410);
    const auto outputs = server->list("source-outputs");
    ASSERT_EQ(outputs.size(), 1u) << "the closed stream keeps running for the next block";

    // A burst played while no capture is open must not reach the next block.
    {
        auto player = Play(Constant(4410, 8000, 8000), false, 1);
        Pause(600);
    }
    const Frames frames = Capture(4410);
    EXPECT_EQ(server->list("source-outputs"), outputs) << "the same stream served the second block";
    for (std::size_t i = 0; i < frames.count(); ++i)
        ASSERT_EQ(frames.samples[2 * i], 0) << "frame " << i << " was recorded before the start";
}

TEST_P(AlsaDefaultDevice, Close_FreesDevice_WhenNoOpenTakesTheStreamBack)
{
    Capture(441);
    {
        auto player = Play(Constant(441, 1000, 1000), false, 1);
    }
    // Kept running a short while for the next block, then let go of by the
    // stream itself; the guard is far above that while.
    EXPECT_TRUE(WaitFor([&] {
        return server->list("source-outputs").empty() && server->list("sink-inputs").empty();
    }, 10 * static_cast<int>(AlsaBackend::LingerTime.count())));
}

TEST_P(AlsaDefaultDevice, Destruction_ClosesEveryStream_WhenHandlesLeftOpen)
{
    WaveReceiver receiver;
    HWAVEIN in = 0;
    std::vector<char> data(Rate * 4);
    WAVEHDR header;
    header.lpData = data.data();
    header.dwBufferLength = static_cast<std::uint32_t>(data.size());
    ASSERT_NO_FATAL_FAILURE(StartInput(in, header, receiver));
    auto player = Play(Tone(1000, 0.5, 0), true, 10000000);
    ASSERT_FALSE(server->list("source-outputs").empty());
    ASSERT_FALSE(server->list("sink-inputs").empty());
    player->out = 0; // the backend goes first, with the handle still open
    backend.reset();
    EXPECT_TRUE(server->list("source-outputs").empty());
    EXPECT_TRUE(server->list("sink-inputs").empty());
}

TEST_P(AlsaDefaultDevice, Handles_AreRefused_WhenUnknownOrHeaderUnprepared)
{
    WAVEHDR header;
    std::vector<char> data(64);
    header.lpData = data.data();
    header.dwBufferLength = 64;
    EXPECT_EQ(backend->waveInStart(12345), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(backend->waveOutWrite(12345, &header), MMSYSERR_INVALHANDLE);
    WaveReceiver receiver;
    HWAVEIN in = 0;
    ASSERT_EQ(backend->waveInOpen(&in, 0, Stereo16, &receiver, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    EXPECT_EQ(backend->waveInAddBuffer(in, &header), WAVERR_UNPREPARED);
    ASSERT_EQ(backend->waveInPrepareHeader(in, &header), MMSYSERR_NOERROR);
    ASSERT_EQ(backend->waveInAddBuffer(in, &header), MMSYSERR_NOERROR);
    EXPECT_EQ(backend->waveInUnprepareHeader(in, &header), WAVERR_STILLPLAYING);
    EXPECT_EQ(backend->waveInClose(in), WAVERR_STILLPLAYING);
    // Reset hands the queued buffer back, empty since recording never started.
    EXPECT_EQ(backend->waveInReset(in), MMSYSERR_NOERROR);
    ASSERT_TRUE(receiver.waitFor(1, GuardMs));
    EXPECT_EQ(header.dwBytesRecorded, 0u);
    EXPECT_EQ(backend->waveInUnprepareHeader(in, &header), MMSYSERR_NOERROR);
    EXPECT_EQ(backend->waveInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(backend->waveInClose(in), MMSYSERR_INVALHANDLE);
}

// The capture stream itself, on the private server's default device, with a
// start run by its read hook between a read and that chunk's delivery.
class AlsaCaptureStream : public OnEachServer<PulseServerTest> {};
KALVOX_ON_EACH_SERVER(AlsaCaptureStream);

TEST_P(AlsaCaptureStream, Block_HoldsNoFrameReadBeforeItsStart_WhenStartComesBetweenReadAndDelivery)
{
    if (ServerMissing())
        return;
    constexpr std::size_t BlockFrames = 32;
    std::vector<std::int16_t> samples(2 * BlockFrames);
    WAVEHDR header;
    header.lpData = reinterpret_cast<char*>(samples.data());
    header.dwBufferLength = static_cast<std::uint32_t>(BlockFrames * 4);

    AlsaStreamPtr stream;
    std::atomic<bool> armed{false};
    std::atomic<int> readsAfterStart{0};
    std::atomic<bool> doneBeforeLaterRead{false};
    bool startedInGap = false; // stream thread only
    const auto afterRead = [&](std::size_t frames) {
        if (!armed)
            return;
        if (!startedInGap) {
            // This chunk alone would fill the block, and it was recorded
            // before the start.
            if (frames >= BlockFrames) {
                startedInGap = true;
                stream->start();
            }
            return;
        }
        // The stream thread marks the header done, so it may read the flag.
        if (readsAfterStart++ == 0)
            doneBeforeLaterRead = (header.dwFlags & WHDR_DONE) != 0;
    };
    ASSERT_EQ(AlsaStream::Open("default", AlsaDirection::Capture, AlsaFormat{2, Rate, 16}, stream, afterRead), 0);
    WaveReceiver receiver;
    stream->setCallback(&receiver, 1);
    ASSERT_EQ(stream->addBuffer(&header), MMSYSERR_NOERROR);
    armed = true;

    ASSERT_TRUE(receiver.waitFor(1, GuardMs)) << "no block arrived";
    ASSERT_TRUE(WaitFor([&] { return readsAfterStart > 0; }));
    EXPECT_FALSE(doneBeforeLaterRead) << "the block was filled from the chunk read before its start";
    EXPECT_EQ(header.dwBytesRecorded, header.dwBufferLength);
    stream.reset();
}

// The simple mixer on its own, on the private server's control device: the
// mixer the backend uses on a card (never on a server), here on a control
// device whose volumes pactl can read.
class AlsaCardMixerBase : public PulseServerTest {
protected:
    void SetUp() override
    {
        PulseServerTest::SetUp();
        if (ServerMissing())
            return;
        mixer = std::make_unique<AlsaMixer>("default");
        master = Element(8);
        capture = Element(2);
        ASSERT_GE(master, 0) << "no Master element";
        ASSERT_GE(capture, 0) << "no Capture element";
    }

    int Element(std::uint16_t technology) const
    {
        for (unsigned i = 0; i < mixer->count(); ++i) {
            AUXCAPS caps;
            if (mixer->caps(i, caps) == MMSYSERR_NOERROR && caps.wTechnology == technology)
                return static_cast<int>(i);
        }
        return -1;
    }

    std::string SinkVolume() const { return server->pactl("get-sink-volume " + std::string(PulseServer::SinkName)); }
    std::string SourceVolume() const
    {
        return server->pactl("get-source-volume " + std::string(PulseServer::SinkName) + ".monitor");
    }

    // The server answers again after a freeze.
    void Resume()
    {
        server->resume();
        ASSERT_TRUE(WaitFor([&] { return !SinkVolume().empty(); }, 5000));
    }

    static double Decibels(double volume) { return 20 * std::log10(volume / 65535.0); }

    std::unique_ptr<AlsaMixer> mixer;
    int master = -1;
    int capture = -1;
};

class AlsaCardMixer : public OnEachServer<AlsaCardMixerBase> {};
KALVOX_ON_EACH_SERVER(AlsaCardMixer);

TEST_P(AlsaCardMixer, Levels_ScaleAmplitude_OnTheServersCubicScale)
{
    AUXCAPS caps;
    ASSERT_EQ(mixer->caps(static_cast<unsigned>(master), caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.szPname, "Master");

    // A quarter is 12.04 dB down on the server, whose raw volume goes with
    // the cube root of amplitude; 0.05 dB is the rounding of pactl's
    // readout and of the raw step.
    ASSERT_EQ(mixer->setVolume(static_cast<unsigned>(master), 0x40004000u), MMSYSERR_NOERROR);
    const auto sink = server->SinkDecibels();
    ASSERT_EQ(sink.size(), 2u);
    EXPECT_NEAR(sink[0], Decibels(16384), 0.05);
    EXPECT_NEAR(sink[1], Decibels(16384), 0.05);

    ASSERT_EQ(mixer->setVolume(static_cast<unsigned>(capture), 0x0000FFFFu), MMSYSERR_NOERROR);
    const auto source = PulseServer::Decibels(SourceVolume());
    ASSERT_EQ(source.size(), 2u);
    EXPECT_NEAR(source[0], 0.0, 0.05);
    EXPECT_LT(source[1], -200.0);

    // A change made on the server is what the element reads: raw half is
    // an eighth in amplitude.
    server->pactl("set-sink-volume " + std::string(PulseServer::SinkName) + " 32768");
    Volume volume = 0;
    ASSERT_TRUE(WaitFor([&] {
        return mixer->getVolume(static_cast<unsigned>(master), volume) == MMSYSERR_NOERROR && volume == 0x20002000u;
    }, 5000)) << std::hex << volume;
}

// However the run ended, the volumes found at the start are there again
// once the mixer closes; a mixer given up on while the server was frozen
// opens once more for it.
TEST_P(AlsaCardMixer, FoundVolumes_ArePutBack_WhenTheMixerCloses)
{
    const struct {
        const char* name;
        bool frozenMidRun;
    } cases[] = {{"closed normally", false}, {"given up on a frozen server", true}};
    for (const auto& c : cases) {
        mixer.reset();
        // Start volumes of their own, so putting back is told from a reset to 100 %.
        server->pactl("set-sink-volume " + std::string(PulseServer::SinkName) + " 50000 45000");
        server->pactl("set-source-volume " + std::string(PulseServer::SinkName) + ".monitor 40000");
        const std::string sinkBefore = SinkVolume();
        const std::string sourceBefore = SourceVolume();
        mixer = std::make_unique<AlsaMixer>("default");

        ASSERT_EQ(mixer->setVolume(static_cast<unsigned>(master), 0x40004000u), MMSYSERR_NOERROR) << c.name;
        ASSERT_EQ(mixer->setVolume(static_cast<unsigned>(capture), 0x10001000u), MMSYSERR_NOERROR) << c.name;
        EXPECT_NE(SinkVolume(), sinkBefore) << c.name;
        if (c.frozenMidRun) {
            server->freeze();
            EXPECT_EQ(mixer->setVolume(static_cast<unsigned>(master), 0x20002000u), MMSYSERR_NODRIVER) << c.name;
            ASSERT_NO_FATAL_FAILURE(Resume());
            // The call given up on lands late; the close must come after it.
            ASSERT_TRUE(WaitFor([&] { return server->SinkAt(Decibels(0x2000)); }, 5000)) << c.name;
        }
        mixer.reset();
        EXPECT_EQ(SinkVolume(), sinkBefore) << c.name;
        EXPECT_EQ(SourceVolume(), sourceBefore) << c.name;
    }
}

TEST_P(AlsaCardMixer, LaterCalls_FailWithoutAskingTheServer_AfterAReadTimedOut)
{
    const std::string sinkBefore = SinkVolume();
    server->freeze();
    Volume volume = 0;
    EXPECT_EQ(mixer->getVolume(static_cast<unsigned>(master), volume), MMSYSERR_NODRIVER);
    ASSERT_NO_FATAL_FAILURE(Resume());
    // The server answers again, yet the mixer it left is not asked: a read
    // fails as before and a write never reaches the server.
    EXPECT_EQ(mixer->getVolume(static_cast<unsigned>(master), volume), MMSYSERR_NODRIVER);
    EXPECT_EQ(mixer->setVolume(static_cast<unsigned>(master), 0x10001000u), MMSYSERR_NODRIVER);
    EXPECT_EQ(SinkVolume(), sinkBefore);
    AUXCAPS caps;
    EXPECT_EQ(mixer->caps(static_cast<unsigned>(master), caps), MMSYSERR_NOERROR) << "the elements stay known";
}

} // namespace
