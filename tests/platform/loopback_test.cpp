#include "platform/loopback/LoopbackCard.h"

#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;

double Db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

struct Block {
    std::vector<double> left;
    std::vector<double> right;
    std::vector<std::int64_t> leftCodes;
    std::vector<std::int64_t> rightCodes;
};

double Divisor(unsigned bits)
{
    return bits == 8 ? 128.0 : bits == 16 ? 32768.0 : 2147483647.0;
}

Block Decode(const char* data, std::uint32_t bytes, unsigned bits, unsigned channels)
{
    Block b;
    const unsigned width = bits / 8;
    const std::uint32_t frames = bytes / (width * channels);
    auto code = [&](std::size_t offset) -> std::int64_t {
        switch (bits) {
        case 8: return static_cast<unsigned char>(data[offset]);
        case 16: {
            std::int16_t v;
            std::memcpy(&v, data + offset, 2);
            return v;
        }
        default: {
            std::int32_t v;
            std::memcpy(&v, data + offset, 4);
            return v;
        }
        }
    };
    auto value = [&](std::int64_t c) { return (bits == 8 ? c - 128 : c) / Divisor(bits); };
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::int64_t l = code(std::size_t{i} * width * channels);
        const std::int64_t r = channels == 2 ? code(std::size_t{i} * width * channels + width) : l;
        b.leftCodes.push_back(l);
        b.rightCodes.push_back(r);
        b.left.push_back(value(l));
        b.right.push_back(value(r));
    }
    return b;
}

// Amplitude and phase of a tone at frequencyHz in x (a whole number of its
// periods long), and the largest difference between x and that tone.
struct ToneFit {
    double amplitude = 0.0;
    double phase = 0.0;
    double maxResidual = 0.0;
};

ToneFit FitTone(const std::vector<double>& x, double frequencyHz, double rateHz)
{
    const double w = 2.0 * Pi * frequencyHz / rateHz;
    double a = 0.0;
    double b = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        a += x[k] * std::cos(w * k);
        b += x[k] * std::sin(w * k);
    }
    a *= 2.0 / x.size();
    b *= 2.0 / x.size();
    ToneFit fit;
    fit.amplitude = std::hypot(a, b);
    fit.phase = std::atan2(a, b);
    for (std::size_t k = 0; k < x.size(); ++k)
        fit.maxResidual = std::max(fit.maxResidual, std::abs(x[k] - a * std::cos(w * k) - b * std::sin(w * k)));
    return fit;
}

double Rms(const std::vector<double>& x)
{
    double sum = 0.0;
    for (double v : x)
        sum += v * v;
    return std::sqrt(sum / x.size());
}

// Wraps an angle difference to (-pi, pi].
double WrapAngle(double a)
{
    while (a > Pi)
        a -= 2.0 * Pi;
    while (a <= -Pi)
        a += 2.0 * Pi;
    return a;
}

std::vector<char> EncodeStereo16(std::size_t frames, const std::function<std::pair<double, double>(std::size_t)>& fn)
{
    std::vector<char> bytes(frames * 4);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto [l, r] = fn(i);
        for (int c = 0; c < 2; ++c) {
            const double x = c == 0 ? l : r;
            const auto v = static_cast<std::int16_t>(std::clamp(std::floor(x * 32768.0 + 0.5), -32768.0, 32767.0));
            std::memcpy(bytes.data() + i * 4 + c * 2, &v, 2);
        }
    }
    return bytes;
}

constexpr std::uint32_t Looped = WHDR_BEGINLOOP | WHDR_ENDLOOP;

// Plays 16-bit stereo data on a card's output from construction on (looped
// dwLoops times when flags carry both loop bits), stopped when destroyed.
class OutputPlayer {
public:
    OutputPlayer(LoopbackCard& card, std::uint32_t rateHz, std::vector<char> data, std::uint32_t flags = Looped,
                 std::uint32_t loops = 10000000)
        : card_(card), data_(std::move(data))
    {
        header_.lpData = data_.data();
        header_.dwBufferLength = static_cast<std::uint32_t>(data_.size());
        header_.dwFlags = flags;
        header_.dwLoops = loops;
        EXPECT_EQ(card_.waveOutOpen(&handle_, 0, PcmFormat(rateHz), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
        EXPECT_EQ(card_.waveOutPrepareHeader(handle_, &header_), MMSYSERR_NOERROR);
        EXPECT_EQ(card_.waveOutWrite(handle_, &header_), MMSYSERR_NOERROR);
    }
    OutputPlayer(const OutputPlayer&) = delete;
    OutputPlayer& operator=(const OutputPlayer&) = delete;

    ~OutputPlayer()
    {
        EXPECT_EQ(card_.waveOutReset(handle_), MMSYSERR_NOERROR);
        EXPECT_EQ(card_.waveOutUnprepareHeader(handle_, &header_), MMSYSERR_NOERROR);
        EXPECT_EQ(card_.waveOutClose(handle_), MMSYSERR_NOERROR);
    }

private:
    LoopbackCard& card_;
    std::vector<char> data_;
    WAVEHDR header_;
    HWAVEOUT handle_ = 0;
};

// One block from card, recorded the way the sound layer records it.
Block CaptureBlock(LoopbackCard& card, WaveReceiver& receiver, std::uint32_t frames, std::uint32_t rateHz,
                   unsigned bits = 16, unsigned channels = 2)
{
    const PCMWAVEFORMAT f = PcmFormat(rateHz, bits, channels);
    std::vector<char> data(std::size_t{frames} * f.nBlockAlign);
    WAVEHDR header;
    header.lpData = data.data();
    header.dwBufferLength = static_cast<std::uint32_t>(data.size());
    header.dwLoops = 1;
    HWAVEIN in = 0;
    const std::size_t before = receiver.headers.size();
    EXPECT_EQ(card.waveInOpen(nullptr, 0, f, nullptr, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveInOpen(&in, 0, f, &receiver, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveInPrepareHeader(in, &header), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveInAddBuffer(in, &header), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveInStart(in), MMSYSERR_NOERROR);
    EXPECT_TRUE(receiver.waitFor(before + 1));
    EXPECT_EQ(receiver.headers.back(), &header);
    EXPECT_EQ(header.dwBytesRecorded, data.size());
    EXPECT_EQ(card.waveInUnprepareHeader(in, &header), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveInClose(in), MMSYSERR_NOERROR);
    return Decode(data.data(), header.dwBytesRecorded, bits, channels);
}

// The card with the instant clock, an output player and a capture helper.
class LoopbackTest : public testing::Test {
protected:
    void SetUp() override { card.setInstantClock(true); }

    void TearDown() override { stopOutput(); }

    // Plays frames of fn at rateHz (16-bit stereo); looped dwLoops times
    // when flags carry both loop bits.
    void startOutput(std::uint32_t rateHz, std::size_t frames,
                     const std::function<std::pair<double, double>(std::size_t)>& fn,
                     std::uint32_t flags = Looped, std::uint32_t loops = 10000000)
    {
        stopOutput();
        player.emplace(card, rateHz, EncodeStereo16(frames, fn), flags, loops);
    }

    // A looped sine of frequencyHz with whole periods in a 10 ms buffer.
    void startSine(std::uint32_t rateHz, double frequencyHz, double leftAmplitude, double rightAmplitude)
    {
        const std::size_t frames = rateHz / 100;
        startOutput(rateHz, frames, [=](std::size_t i) {
            const double s = std::sin(2.0 * Pi * frequencyHz * i / rateHz);
            return std::pair{leftAmplitude * s, rightAmplitude * s};
        });
    }

    void stopOutput() { player.reset(); }

    // One block, recorded the way the sound layer records it.
    Block capture(std::uint32_t frames, std::uint32_t rateHz, unsigned bits = 16, unsigned channels = 2)
    {
        return CaptureBlock(card, receiver, frames, rateHz, bits, channels);
    }

    void setAux(unsigned device, Volume v) { ASSERT_EQ(card.auxSetVolume(device, v), MMSYSERR_NOERROR); }

    LoopbackCard card;
    WaveReceiver receiver;
    std::optional<OutputPlayer> player;
};

// Noise (uniform, 1e-5 RMS: peak 1.8e-5) plus half a 16-bit step each for
// the output's and the input's rounding.
constexpr double Tolerance16 = 2.0e-5 + 1.0 / 32768.0;

TEST_F(LoopbackTest, Devices_AreOneInOneOutAndFiveAux_WithTheirNamesAndCodes)
{
    EXPECT_EQ(card.waveInGetNumDevs(), 1u);
    EXPECT_EQ(card.waveOutGetNumDevs(), 1u);
    EXPECT_EQ(card.auxGetNumDevs(), 5u);
    EXPECT_EQ(card.midiOutGetNumDevs(), 0u);
    WAVEINCAPS in;
    ASSERT_EQ(card.waveInGetDevCaps(0, in), MMSYSERR_NOERROR);
    EXPECT_EQ(in.szPname, "Kalvox Loopback In");
    EXPECT_EQ(in.dwFormats, 0xFFFu);
    EXPECT_EQ(in.wChannels, 2u);
    WAVEOUTCAPS out;
    ASSERT_EQ(card.waveOutGetDevCaps(0, out), MMSYSERR_NOERROR);
    EXPECT_EQ(out.szPname, "Kalvox Loopback Out");
    EXPECT_EQ(out.dwFormats, 0xFFFu);
    EXPECT_EQ(out.wChannels, 2u);
    EXPECT_EQ(card.waveInGetDevCaps(1, in), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(card.waveOutGetDevCaps(1, out), MMSYSERR_BADDEVICEID);

    const struct {
        const char* name;
        std::uint16_t technology;
    } aux[] = {{"Line", 2}, {"CD", 1}, {"Mic", 4}, {"Master", 8}, {"Wave", 32}};
    for (unsigned i = 0; i < 5; ++i) {
        AUXCAPS caps;
        ASSERT_EQ(card.auxGetDevCaps(i, caps), MMSYSERR_NOERROR);
        EXPECT_EQ(caps.szPname, aux[i].name);
        EXPECT_EQ(caps.wTechnology, aux[i].technology);
    }
    AUXCAPS caps;
    EXPECT_EQ(card.auxGetDevCaps(5, caps), MMSYSERR_BADDEVICEID);
}

TEST_F(LoopbackTest, Volumes_StartWithThePlaybackPathOpenAndCdMicMuted)
{
    const Volume expected[] = {0xFFFFFFFFu, 0u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (unsigned i = 0; i < 5; ++i) {
        Volume v = 1;
        ASSERT_EQ(card.auxGetVolume(i, v), MMSYSERR_NOERROR);
        EXPECT_EQ(v, expected[i]) << "aux " << i;
    }
    Volume v = 0;
    ASSERT_EQ(card.waveOutGetVolume(0, v), MMSYSERR_NOERROR);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_EQ(card.auxSetVolume(5, 0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(card.waveOutSetVolume(1, 0), MMSYSERR_BADDEVICEID);
    ASSERT_EQ(card.auxSetVolume(LoopbackCard::AuxMaster, 0x40001234u), MMSYSERR_NOERROR);
    ASSERT_EQ(card.auxGetVolume(LoopbackCard::AuxMaster, v), MMSYSERR_NOERROR);
    EXPECT_EQ(v, 0x40001234u);
}

TEST_F(LoopbackTest, LeftPath_HearsAPlayedOnceBufferAtUnityFiveMsLate_ThenSilence)
{
    // 10 ms of DC 0.5 at 48 kHz, played once; the input at 48 kHz sees it
    // from frame 240 (5 ms) to frame 719, silence before and after.
    startOutput(48000, 480, [](std::size_t) { return std::pair{0.5, 0.0}; }, 0, 1);
    const Block b = capture(1440, 48000);
    for (std::size_t k = 0; k < b.left.size(); ++k) {
        if (k == 239 || k == 240 || k == 719 || k == 720)
            continue; // the edges fall between two output samples
        const double expected = (k > 240 && k < 719) ? 0.5 : 0.0;
        ASSERT_NEAR(b.left[k], expected, Tolerance16) << "frame " << k;
    }
}

// Uniform noise (1e-5 RMS: peak 1.7321e-5) plus half a 32-bit step.
constexpr double Tolerance32 = 1.7321e-5 + 1.0 / 2147483647.0;

// Seeded white noise in [-0.5, 0.5) on each channel: every frequency up to
// half the rate, so any interpolation between frames shows.
std::vector<std::pair<double, double>> WhiteNoise(std::size_t frames, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<std::pair<double, double>> noise(frames);
    for (auto& frame : noise)
        frame = {uniform(generator), uniform(generator)};
    return noise;
}

// x as the 16-bit output plays it.
double Played16(double x)
{
    return std::clamp(std::floor(x * 32768.0 + 0.5), -32768.0, 32767.0) / 32768.0;
}

class SameRate : public LoopbackTest, public testing::WithParamInterface<std::uint32_t> {};

TEST_P(SameRate, InputFrameIsTheOutputFrameAWholeLatencyEarlier_LeftAsPlayedRightThroughTheRc)
{
    const std::uint32_t rate = GetParam();
    constexpr std::size_t Frames = 2000;
    const auto noise = WhiteNoise(Frames, 11);
    startOutput(rate, Frames, [&](std::size_t i) { return noise[i]; }, 0, 1);
    const Block b = capture(Frames + rate / 50, rate, 32); // on past the end by 20 ms

    // What the output plays, frame for frame: the left channel as it is, the
    // right through the pre-warped bilinear RC low-pass at the output rate.
    const std::size_t n = b.left.size();
    std::vector<double> left(n, 0.0);
    std::vector<double> right(n, 0.0);
    const double k = std::tan(Pi * 1000.0 / rate);
    const double b0 = k / (1.0 + k);
    const double a1 = (k - 1.0) / (k + 1.0);
    double x1 = 0.0;
    double y1 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = i < Frames ? Played16(noise[i].second) : 0.0;
        left[i] = i < Frames ? Played16(noise[i].first) : 0.0;
        right[i] = b0 * (x + x1) - a1 * y1;
        x1 = x;
        y1 = right[i];
    }

    // The latencies (in whole frames, up to 10 ms) at which every input
    // frame is that output frame; between frames nothing would match.
    std::vector<std::size_t> latencies;
    for (std::size_t d = 0; d <= rate / 100; ++d) {
        bool all = true;
        for (std::size_t i = 0; i < n && all; ++i) {
            const double l = i >= d ? left[i - d] : 0.0;
            const double r = i >= d ? right[i - d] : 0.0;
            all = std::abs(b.left[i] - l) <= Tolerance32 && std::abs(b.right[i] - r) <= Tolerance32;
        }
        if (all)
            latencies.push_back(d);
    }
    ASSERT_EQ(latencies.size(), 1u);
    EXPECT_NEAR(static_cast<double>(latencies[0]), 0.005 * rate, 0.5) << "5 ms to the nearest frame";
}

INSTANTIATE_TEST_SUITE_P(Rates, SameRate, testing::Values(44100u, 48000u, 11025u, 96000u));

struct RcCase {
    std::uint32_t outRate;
    std::uint32_t inRate;
    double frequencyHz;
};

class RightPath : public LoopbackTest, public testing::WithParamInterface<RcCase> {};

TEST_P(RightPath, IsAFirstOrderLowPassWithItsCornerAt1000Hz_AtTheOutputRate)
{
    const RcCase c = GetParam();
    startSine(c.outRate, c.frequencyHz, 0.5, 0.5);
    capture(c.inRate / 10, c.inRate); // past the latency and the filter's settling
    const Block b = capture(c.inRate / 10, c.inRate, 32);
    const ToneFit left = FitTone(b.left, c.frequencyHz, c.inRate);
    const ToneFit right = FitTone(b.right, c.frequencyHz, c.inRate);

    // Pre-warped bilinear first-order low-pass at the output rate.
    const double k = std::tan(Pi * 1000.0 / c.outRate);
    const double v = std::tan(Pi * c.frequencyHz / c.outRate) / k;
    const double gainDb = Db(1.0 / std::sqrt(1.0 + v * v));
    const double phase = -std::atan(v);
    // 0.05 dB and 0.2 degrees: noise and 32-bit steps are far below that.
    EXPECT_NEAR(Db(right.amplitude / left.amplitude), gainDb, 0.05);
    EXPECT_NEAR(WrapAngle(right.phase - left.phase), phase, 0.2 * Pi / 180.0);
    if (c.frequencyHz == 1000.0) {
        EXPECT_NEAR(Db(right.amplitude / left.amplitude), -3.0103, 0.05);
        EXPECT_NEAR(WrapAngle(right.phase - left.phase), -Pi / 4.0, 0.2 * Pi / 180.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, RightPath,
                         testing::Values(RcCase{48000, 48000, 1000.0}, RcCase{44100, 44100, 1000.0},
                                         RcCase{96000, 48000, 1000.0}, RcCase{48000, 48000, 100.0},
                                         RcCase{48000, 48000, 4000.0}, RcCase{8000, 48000, 2000.0},
                                         RcCase{8000, 8000, 1000.0}));

TEST_F(LoopbackTest, LeftPath_KeepsTheLevelAndTheDelayOfTheTone)
{
    // 100 Hz: the 5 ms delay is half a period, so the input is inverted
    // against the output's phase.
    startSine(48000, 100.0, 0.5, 0.0);
    capture(4800, 48000);
    const Block a = capture(4800, 48000, 32);
    const ToneFit fit = FitTone(a.left, 100.0, 48000);
    EXPECT_NEAR(fit.amplitude, 0.5, 1e-4);
    EXPECT_LT(fit.maxResidual, 1e-4);
    // The capture started 105 ms after the output: 10.5 periods.
    EXPECT_NEAR(std::abs(WrapAngle(fit.phase - Pi)), 0.0, 1e-3);
}

TEST_F(LoopbackTest, FilterAndPlayback_RunOnAcrossCaptures)
{
    // Two blocks in a row are one continuous recording of the tone.
    startSine(48000, 1000.0, 0.5, 0.5);
    capture(480, 48000);
    const Block first = capture(2400, 48000, 32);
    const Block second = capture(2400, 48000, 32);
    std::vector<double> left = first.left;
    std::vector<double> right = first.right;
    left.insert(left.end(), second.left.begin(), second.left.end());
    right.insert(right.end(), second.right.begin(), second.right.end());
    EXPECT_LT(FitTone(left, 1000.0, 48000).maxResidual, 1e-4);
    EXPECT_LT(FitTone(right, 1000.0, 48000).maxResidual, 1e-4);
}

TEST_F(LoopbackTest, LoopedBuffer_RepeatsWithoutASeam)
{
    // 48 frames: a single period of 1000 Hz, so the block crosses 100 loop
    // points; a doubled or dropped sample there would leave a residual of
    // about 0.065.
    startOutput(48000, 48, [](std::size_t i) {
        const double s = 0.5 * std::sin(2.0 * Pi * i / 48.0);
        return std::pair{s, s};
    });
    capture(480, 48000);
    const Block b = capture(4800, 48000);
    EXPECT_LT(FitTone(b.left, 1000.0, 48000).maxResidual, Tolerance16);
    EXPECT_LT(FitTone(b.right, 1000.0, 48000).maxResidual, Tolerance16);
}

struct PassCase {
    std::uint32_t flags;
    std::uint32_t loops;
    std::size_t passes;
};

class Passes : public LoopbackTest, public testing::WithParamInterface<PassCase> {};

TEST_P(Passes, BufferPlaysItsPasses_ThenSilence)
{
    const PassCase c = GetParam();
    // 5 ms of DC 0.5 per pass at 48 kHz: 240 frames.
    startOutput(48000, 240, [](std::size_t) { return std::pair{0.5, 0.0}; }, c.flags, c.loops);
    const Block b = capture(2400, 48000);
    const std::size_t end = 240 + 240 * c.passes;
    for (std::size_t k = 0; k < b.left.size(); ++k) {
        if (k + 1 >= 240 && k <= 241)
            continue;
        if (k + 1 >= end && k <= end + 1)
            continue;
        const double expected = (k > 240 && k < end) ? 0.5 : 0.0;
        ASSERT_NEAR(b.left[k], expected, Tolerance16) << "frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, Passes,
                         testing::Values(PassCase{0, 5, 1},                            // no loop flags: once
                                         PassCase{WHDR_BEGINLOOP, 5, 1},               // half a loop: once
                                         PassCase{WHDR_BEGINLOOP | WHDR_ENDLOOP, 3, 3},
                                         PassCase{WHDR_BEGINLOOP | WHDR_ENDLOOP, 0, 1}));

TEST_F(LoopbackTest, Reset_StopsTheOutputAtOnce)
{
    startSine(48000, 1000.0, 0.5, 0.5);
    capture(480, 48000);
    stopOutput();
    capture(480, 48000); // the last 5 ms of the tone and the filter's tail
    const Block b = capture(2400, 48000, 32);
    EXPECT_LT(Rms(b.left), 3e-5);
    EXPECT_LT(Rms(b.right), 3e-5);
}

TEST_F(LoopbackTest, Capture_LongAfterTheWrite_HearsTheLoopWhereItHasGotTo)
{
    // The card skips what nobody heard; the loop position and the filter
    // must come out as if every sample had been played.
    startOutput(48000, 48, [](std::size_t i) {
        const double s = 0.5 * std::sin(2.0 * Pi * i / 48.0);
        return std::pair{s, s};
    });
    card.advanceInstantClock(59259.0 / 48000.0);
    const Block b = capture(4800, 48000, 32);
    // Frame 0 hears output frame 59259 - 240: 1229.5625 periods.
    const double expected = 2.0 * Pi * 0.5625;
    const ToneFit left = FitTone(b.left, 1000.0, 48000);
    const ToneFit right = FitTone(b.right, 1000.0, 48000);
    EXPECT_NEAR(WrapAngle(left.phase - expected), 0.0, 1e-3);
    EXPECT_NEAR(WrapAngle(right.phase - expected), -Pi / 4.0, 2e-3);
    EXPECT_NEAR(Db(right.amplitude / left.amplitude), -3.0103, 0.05);
    EXPECT_LT(right.maxResidual, 1e-4);
}

struct ResampleCase {
    std::uint32_t outRate;
    std::uint32_t inRate;
    double toneHz;
    double productHz; // an image or alias of the tone; 0 for none
};

class RateMismatch : public LoopbackTest, public testing::WithParamInterface<ResampleCase> {};

TEST_P(RateMismatch, PassbandIsFlat_To045OfTheLowerRate)
{
    const ResampleCase c = GetParam();
    startSine(c.outRate, c.toneHz, 0.5, 0.5);
    capture(c.inRate / 10, c.inRate);
    const Block b = capture(c.inRate / 10, c.inRate, 32);
    // 0.05 dB, what the card promises; noise and 32-bit steps move the
    // fitted level by less than 1e-4 dB.
    EXPECT_NEAR(Db(FitTone(b.left, c.toneHz, c.inRate).amplitude / 0.5), 0.0, 0.05);
}

std::string ResampleName(const testing::TestParamInfo<ResampleCase>& info)
{
    const ResampleCase& c = info.param;
    std::string name = std::to_string(c.outRate) + "To" + std::to_string(c.inRate) + "_" +
                       std::to_string(static_cast<int>(c.toneHz)) + "Hz";
    if (c.productHz > 0)
        name += "_At" + std::to_string(static_cast<int>(c.productHz)) + "Hz";
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rates, RateMismatch,
                         testing::Values(ResampleCase{48000, 44100, 1000.0, 0}, ResampleCase{48000, 44100, 19800.0, 0},
                                         ResampleCase{44100, 48000, 19800.0, 0}, ResampleCase{8000, 48000, 3600.0, 0},
                                         ResampleCase{96000, 8000, 3600.0, 0}, ResampleCase{22000, 11000, 4900.0, 0}),
                         ResampleName);

class RateMismatchProducts : public RateMismatch {};

TEST_P(RateMismatchProducts, ImagesAndAliases_AreAtLeast80DbDown)
{
    const ResampleCase c = GetParam();
    startSine(c.outRate, c.toneHz, 0.5, 0.5);
    capture(c.inRate / 10, c.inRate);
    const Block b = capture(c.inRate / 10, c.inRate, 32);
    // The noise's share of one frequency over the block is near -120 dB
    // below the tone, far under the bound.
    EXPECT_LT(Db(FitTone(b.left, c.productHz, c.inRate).amplitude / 0.5), -80.0);
    EXPECT_LT(Db(FitTone(b.right, c.productHz, c.inRate).amplitude / 0.5), -80.0);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RateMismatchProducts,
    testing::Values(ResampleCase{48000, 44100, 23000.0, 21100.0}, // alias above the input's half rate
                    ResampleCase{96000, 8000, 5000.0, 3000.0},
                    ResampleCase{8000, 48000, 3000.0, 5000.0}, // images of the output's rate
                    ResampleCase{8000, 48000, 3000.0, 11000.0},
                    ResampleCase{44100, 48000, 20000.0, 23900.0}),
    ResampleName);

TEST_F(LoopbackTest, MonoInput_HearsTheMeanOfBothChannels_MonoOutputFeedsBoth)
{
    startOutput(48000, 480, [](std::size_t) { return std::pair{0.6, 0.2}; }, WHDR_BEGINLOOP | WHDR_ENDLOOP, 100);
    capture(4800, 48000); // the right path settles to its DC gain of 1
    const Block mono = capture(480, 48000, 16, 1);
    for (double v : mono.left)
        ASSERT_NEAR(v, 0.4, Tolerance16);
    stopOutput();

    // A mono 8-bit output buffer: 0xC0 is +0.5 on both channels.
    std::vector<char> data(4800, static_cast<char>(0xC0));
    WAVEHDR h;
    h.lpData = data.data();
    h.dwBufferLength = static_cast<std::uint32_t>(data.size());
    h.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    h.dwLoops = 100;
    HWAVEOUT out = 0;
    ASSERT_EQ(card.waveOutOpen(&out, 0, PcmFormat(48000, 8, 1), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    ASSERT_EQ(card.waveOutPrepareHeader(out, &h), MMSYSERR_NOERROR);
    ASSERT_EQ(card.waveOutWrite(out, &h), MMSYSERR_NOERROR);
    capture(4800, 48000);
    const Block stereo = capture(480, 48000);
    for (std::size_t k = 0; k < stereo.left.size(); ++k) {
        ASSERT_NEAR(stereo.left[k], 0.5, Tolerance16);
        ASSERT_NEAR(stereo.right[k], 0.5, Tolerance16);
    }
    EXPECT_EQ(card.waveOutReset(out), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveOutClose(out), MMSYSERR_NOERROR);
}

struct VolumeCase {
    int device; // an aux device, or -1 for the wave-out device's own volume
    Volume volume;
    double leftFactor;
    double rightFactor;
};

class Volumes : public LoopbackTest, public testing::WithParamInterface<VolumeCase> {};

TEST_P(Volumes, ScaleTheRecordedTone_PerChannel)
{
    const VolumeCase c = GetParam();
    startSine(48000, 100.0, 0.5, 0.5);
    capture(4800, 48000);
    const Block before = capture(4800, 48000, 32);
    if (c.device < 0)
        ASSERT_EQ(card.waveOutSetVolume(0, c.volume), MMSYSERR_NOERROR);
    else
        setAux(static_cast<unsigned>(c.device), c.volume);
    const Block after = capture(4800, 48000, 32);
    const double l0 = FitTone(before.left, 100.0, 48000).amplitude;
    const double r0 = FitTone(before.right, 100.0, 48000).amplitude;
    // 1e-4 absolute: the noise left in the fitted amplitude is about 2e-7.
    EXPECT_NEAR(FitTone(after.left, 100.0, 48000).amplitude / l0, c.leftFactor, 1e-4);
    EXPECT_NEAR(FitTone(after.right, 100.0, 48000).amplitude / r0, c.rightFactor, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, Volumes,
    testing::Values(VolumeCase{LoopbackCard::AuxMaster, 0x40004000u, 16384.0 / 65535, 16384.0 / 65535},
                    VolumeCase{LoopbackCard::AuxMaster, 0xFFFF8000u, 32768.0 / 65535, 1.0},
                    VolumeCase{LoopbackCard::AuxWave, 0x2000FFFFu, 1.0, 8192.0 / 65535},
                    VolumeCase{-1, 0x80008000u, 32768.0 / 65535, 32768.0 / 65535},
                    VolumeCase{LoopbackCard::AuxLine, 0x00000000u, 0.0, 0.0},
                    VolumeCase{LoopbackCard::AuxLine, 0x1000C000u, 49152.0 / 65535, 4096.0 / 65535},
                    VolumeCase{LoopbackCard::AuxMic, 0xFFFFFFFFu, 1.0, 1.0},
                    VolumeCase{LoopbackCard::AuxCd, 0x00000000u, 1.0, 1.0}));

TEST_F(LoopbackTest, Volumes_Multiply_MasterTimesWaveTimesDevice)
{
    startSine(48000, 100.0, 0.5, 0.5);
    capture(4800, 48000);
    const double l0 = FitTone(capture(4800, 48000, 32).left, 100.0, 48000).amplitude;
    setAux(LoopbackCard::AuxMaster, 0x40004000u);
    setAux(LoopbackCard::AuxWave, 0x80008000u);
    ASSERT_EQ(card.waveOutSetVolume(0, 0xC000C000u), MMSYSERR_NOERROR);
    setAux(LoopbackCard::AuxLine, 0xFFFFFFFFu);
    const double l1 = FitTone(capture(4800, 48000, 32).left, 100.0, 48000).amplitude;
    EXPECT_NEAR(l1 / l0, (16384.0 / 65535) * (32768.0 / 65535) * (49152.0 / 65535), 1e-4);
}

TEST_F(LoopbackTest, CdInput_Carries440HzAtMinus12DbFs_OnBothChannels)
{
    setAux(LoopbackCard::AuxCd, 0xFFFFFFFFu);
    // 44 kHz: 100 samples per period of 440 Hz, 44 periods per block.
    const Block b = capture(4400, 44000, 32);
    for (const auto* channel : {&b.left, &b.right}) {
        const ToneFit fit = FitTone(*channel, 440.0, 44000);
        EXPECT_NEAR(Db(fit.amplitude), -12.0, 0.01);
        EXPECT_LT(fit.maxResidual, 1e-4); // nothing but the tone and the noise
    }
    // Half the CD volume, half the tone.
    setAux(LoopbackCard::AuxCd, 0x80008000u);
    const Block half = capture(4400, 44000, 32);
    EXPECT_NEAR(FitTone(half.left, 440.0, 44000).amplitude, 0.251189 * 32768.0 / 65535, 1e-4);
}

TEST_F(LoopbackTest, MicInput_IsSilence)
{
    setAux(LoopbackCard::AuxMic, 0xFFFFFFFFu);
    setAux(LoopbackCard::AuxLine, 0);
    const Block b = capture(4800, 48000, 32);
    EXPECT_LT(Rms(b.left), 2e-5);
    EXPECT_LT(Rms(b.right), 2e-5);
}

TEST_F(LoopbackTest, NoiseFloor_IsAbout100DbBelowFullScale_AndRepeatsWithItsSeed)
{
    const Block b = capture(8190, 48000, 32);
    // 16380 samples: the RMS estimate is good to about 1 %.
    EXPECT_NEAR(Db(Rms(b.left)), -100.0, 0.5);
    EXPECT_NEAR(Db(Rms(b.right)), -100.0, 0.5);
    EXPECT_NE(b.leftCodes, b.rightCodes);

    // 16 bits: the noise is about a third of a step; rounding adds its own.
    const Block b16 = capture(8190, 48000, 16);
    EXPECT_GT(Db(Rms(b16.left)), -101.0);
    EXPECT_LT(Db(Rms(b16.left)), -95.0);

    LoopbackCard other;
    other.setInstantClock(true);
    card.setNoiseSeed(17);
    const Block again1 = capture(1000, 48000, 32);
    card.setNoiseSeed(17);
    const Block again2 = capture(1000, 48000, 32);
    EXPECT_EQ(again1.leftCodes, again2.leftCodes);
    card.setNoiseSeed(18);
    const Block different = capture(1000, 48000, 32);
    EXPECT_NE(again1.leftCodes, different.leftCodes);
}

struct ClipCase {
    unsigned bits;
    std::int64_t top;
    std::int64_t bottom;
};

class Clipping : public LoopbackTest, public testing::WithParamInterface<ClipCase> {};

TEST_P(Clipping, Overloads_StopAtTheFullScaleCodes)
{
    const ClipCase c = GetParam();
    // Full-scale DC plus the CD tone drives both channels past full scale.
    startOutput(48000, 480, [](std::size_t) { return std::pair{1.0, -1.0}; });
    setAux(LoopbackCard::AuxCd, 0xFFFFFFFFu);
    capture(4800, 48000, c.bits);
    const Block b = capture(4800, 48000, c.bits);
    const auto [leftMin, leftMax] = std::minmax_element(b.leftCodes.begin(), b.leftCodes.end());
    const auto [rightMin, rightMax] = std::minmax_element(b.rightCodes.begin(), b.rightCodes.end());
    EXPECT_EQ(*leftMax, c.top);
    EXPECT_EQ(*rightMin, c.bottom);
    // About half the samples sit at the code, none wrapped round.
    const auto atTop = std::count(b.leftCodes.begin(), b.leftCodes.end(), c.top);
    const auto atBottom = std::count(b.rightCodes.begin(), b.rightCodes.end(), c.bottom);
    EXPECT_GT(atTop, 2000);
    EXPECT_GT(atBottom, 2000);
    const std::int64_t mid = c.bits == 8 ? 128 : 0;
    const double span = static_cast<double>(c.top - mid);
    EXPECT_GT((*leftMin - mid) / span, 0.7);
    EXPECT_LT((*rightMax - mid) / span, -0.7);
}

INSTANTIATE_TEST_SUITE_P(Widths, Clipping,
                         testing::Values(ClipCase{8, 255, 0}, ClipCase{16, 32767, -32768},
                                         ClipCase{32, 2147483647, -2147483648LL}));

struct FormatCase {
    const char* what;
    PCMWAVEFORMAT format;
    MMRESULT expected;
};

PCMWAVEFORMAT With(PCMWAVEFORMAT f, const std::function<void(PCMWAVEFORMAT&)>& change)
{
    change(f);
    return f;
}

TEST_F(LoopbackTest, Formats_OutsideTheCardsRange_AreBadFormat)
{
    const FormatCase cases[] = {
        {"4000 Hz", PcmFormat(4000), MMSYSERR_NOERROR},
        {"96000 Hz", PcmFormat(96000), MMSYSERR_NOERROR},
        {"mono 8 bit 11025 Hz", PcmFormat(11025, 8, 1), MMSYSERR_NOERROR},
        {"stereo 32 bit", PcmFormat(44100, 32, 2), MMSYSERR_NOERROR},
        {"3999 Hz", PcmFormat(3999), WAVERR_BADFORMAT},
        {"96001 Hz", PcmFormat(96001), WAVERR_BADFORMAT},
        {"0 Hz", PcmFormat(0), WAVERR_BADFORMAT},
        {"24 bit", PcmFormat(44100, 24), WAVERR_BADFORMAT},
        {"12 bit", PcmFormat(44100, 12), WAVERR_BADFORMAT},
        {"3 channels", PcmFormat(44100, 16, 3), WAVERR_BADFORMAT},
        {"0 channels", PcmFormat(44100, 16, 0), WAVERR_BADFORMAT},
        {"not PCM", With(PcmFormat(44100), [](PCMWAVEFORMAT& f) { f.wFormatTag = 3; }), WAVERR_BADFORMAT},
        {"wrong block align", With(PcmFormat(44100), [](PCMWAVEFORMAT& f) { f.nBlockAlign = 2; }), WAVERR_BADFORMAT},
        {"wrong byte rate", With(PcmFormat(44100), [](PCMWAVEFORMAT& f) { f.nAvgBytesPerSec = 1; }), WAVERR_BADFORMAT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(card.waveInOpen(nullptr, 0, c.format, nullptr, 0, WAVE_FORMAT_QUERY), c.expected) << c.what;
        EXPECT_EQ(card.waveOutOpen(nullptr, 0, c.format, nullptr, 0, WAVE_FORMAT_QUERY), c.expected) << c.what;
        HWAVEIN in = 0;
        HWAVEOUT out = 0;
        EXPECT_EQ(card.waveInOpen(&in, 0, c.format, &receiver, 0, CALLBACK_WINDOW), c.expected) << c.what;
        EXPECT_EQ(card.waveOutOpen(&out, 0, c.format, nullptr, 0, CALLBACK_WINDOW), c.expected) << c.what;
        if (in != 0) {
            EXPECT_EQ(card.waveInClose(in), MMSYSERR_NOERROR);
        }
        if (out != 0) {
            EXPECT_EQ(card.waveOutClose(out), MMSYSERR_NOERROR);
        }
    }
    EXPECT_EQ(card.waveInOpen(nullptr, 1, PcmFormat(44100), nullptr, 0, WAVE_FORMAT_QUERY), MMSYSERR_BADDEVICEID);
}

TEST_F(LoopbackTest, Calls_OutOfOrder_GiveTheirClassicCodes)
{
    HWAVEIN in = 0;
    ASSERT_EQ(card.waveInOpen(&in, 0, PcmFormat(48000), &receiver, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    HWAVEIN second = 0;
    EXPECT_EQ(card.waveInOpen(&second, 0, PcmFormat(48000), &receiver, 0, CALLBACK_WINDOW), MMSYSERR_ALLOCATED);
    EXPECT_EQ(card.waveInOpen(nullptr, 0, PcmFormat(48000), &receiver, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
    EXPECT_EQ(card.waveInStart(in + 100), MMSYSERR_INVALHANDLE);

    std::vector<char> data(400);
    WAVEHDR h;
    h.lpData = data.data();
    h.dwBufferLength = 400;
    EXPECT_EQ(card.waveInAddBuffer(in, &h), WAVERR_UNPREPARED);
    EXPECT_EQ(card.waveInPrepareHeader(in, &h), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveInAddBuffer(in, &h), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveInAddBuffer(in, &h), WAVERR_STILLPLAYING);
    EXPECT_EQ(card.waveInUnprepareHeader(in, &h), WAVERR_STILLPLAYING);
    EXPECT_EQ(card.waveInClose(in), WAVERR_STILLPLAYING);
    EXPECT_EQ(card.waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveInUnprepareHeader(in, &h), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveInClose(in), MMSYSERR_INVALHANDLE);

    HWAVEOUT out = 0;
    ASSERT_EQ(card.waveOutOpen(&out, 0, PcmFormat(48000), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    WAVEHDR o;
    o.lpData = data.data();
    o.dwBufferLength = 400;
    o.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    o.dwLoops = 1000;
    EXPECT_EQ(card.waveOutWrite(out, &o), WAVERR_UNPREPARED);
    EXPECT_EQ(card.waveOutPrepareHeader(out, &o), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveOutWrite(out, &o), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveOutUnprepareHeader(out, &o), WAVERR_STILLPLAYING);
    EXPECT_EQ(card.waveOutClose(out), WAVERR_STILLPLAYING);
    EXPECT_EQ(card.waveOutReset(out), MMSYSERR_NOERROR);
    EXPECT_NE(o.dwFlags & WHDR_DONE, 0u);
    EXPECT_EQ(card.waveOutUnprepareHeader(out, &o), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveOutWrite(out, &o), MMSYSERR_INVALHANDLE);
}

TEST_F(LoopbackTest, Reset_ReturnsAnUnstartedBufferEmpty)
{
    HWAVEIN in = 0;
    ASSERT_EQ(card.waveInOpen(&in, 0, PcmFormat(48000), &receiver, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    std::vector<char> data(4000);
    WAVEHDR h;
    h.lpData = data.data();
    h.dwBufferLength = 4000;
    h.dwBytesRecorded = 123;
    ASSERT_EQ(card.waveInPrepareHeader(in, &h), MMSYSERR_NOERROR);
    ASSERT_EQ(card.waveInAddBuffer(in, &h), MMSYSERR_NOERROR);
    ASSERT_EQ(card.waveInReset(in), MMSYSERR_NOERROR);
    ASSERT_TRUE(receiver.waitFor(1));
    EXPECT_EQ(receiver.headers[0], &h);
    EXPECT_EQ(h.dwBytesRecorded, 0u);
    EXPECT_NE(h.dwFlags & WHDR_DONE, 0u);
    EXPECT_EQ(h.dwFlags & WHDR_INQUEUE, 0u);
    EXPECT_EQ(card.waveInUnprepareHeader(in, &h), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveInClose(in), MMSYSERR_NOERROR);
}

TEST_F(LoopbackTest, Buffers_QueuedTogether_FollowEachOtherWithoutAGap)
{
    startSine(48000, 1000.0, 0.5, 0.5);
    capture(480, 48000);
    receiver.headers.clear();
    HWAVEIN in = 0;
    ASSERT_EQ(card.waveInOpen(&in, 0, PcmFormat(48000, 32), &receiver, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    std::vector<char> a(2400 * 8), b(2400 * 8);
    WAVEHDR ha, hb;
    ha.lpData = a.data();
    ha.dwBufferLength = static_cast<std::uint32_t>(a.size());
    hb.lpData = b.data();
    hb.dwBufferLength = static_cast<std::uint32_t>(b.size());
    for (WAVEHDR* h : {&ha, &hb}) {
        ASSERT_EQ(card.waveInPrepareHeader(in, h), MMSYSERR_NOERROR);
        ASSERT_EQ(card.waveInAddBuffer(in, h), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(card.waveInStart(in), MMSYSERR_NOERROR);
    ASSERT_TRUE(receiver.waitFor(2));
    EXPECT_EQ(receiver.headers[0], &ha);
    EXPECT_EQ(receiver.headers[1], &hb);
    const Block first = Decode(a.data(), ha.dwBytesRecorded, 32, 2);
    const Block second = Decode(b.data(), hb.dwBytesRecorded, 32, 2);
    std::vector<double> left = first.left;
    left.insert(left.end(), second.left.begin(), second.left.end());
    EXPECT_LT(FitTone(left, 1000.0, 48000).maxResidual, 1e-4);
    EXPECT_EQ(card.waveInReset(in), MMSYSERR_NOERROR);
    for (WAVEHDR* h : {&ha, &hb})
        EXPECT_EQ(card.waveInUnprepareHeader(in, h), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveInClose(in), MMSYSERR_NOERROR);
}

// Real time: the only checks are that blocks arrive (within a generous
// bound) and what they hold, never how long they took.
class LoopbackRealTime : public testing::Test {
protected:
    // Plays data (16-bit stereo at rateHz) looped until stopOutput.
    void startLoop(std::vector<char> data, std::uint32_t rateHz) { player.emplace(card, rateHz, std::move(data)); }

    void stopOutput() { player.reset(); }

    // Opens the input in format and starts one buffer of frames.
    void startCapture(const PCMWAVEFORMAT& format, std::size_t frames)
    {
        ASSERT_EQ(card.waveInOpen(&in, 0, format, &receiver, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
        inData.assign(frames * format.nBlockAlign, 0);
        inHeader = WAVEHDR{};
        inHeader.lpData = inData.data();
        inHeader.dwBufferLength = static_cast<std::uint32_t>(inData.size());
        ASSERT_EQ(card.waveInPrepareHeader(in, &inHeader), MMSYSERR_NOERROR);
        ASSERT_EQ(card.waveInAddBuffer(in, &inHeader), MMSYSERR_NOERROR);
        ASSERT_EQ(card.waveInStart(in), MMSYSERR_NOERROR);
    }

    void closeCapture()
    {
        EXPECT_EQ(card.waveInUnprepareHeader(in, &inHeader), MMSYSERR_NOERROR);
        EXPECT_EQ(card.waveInClose(in), MMSYSERR_NOERROR);
    }

    LoopbackCard card;
    WaveReceiver receiver;
    std::optional<OutputPlayer> player;
    std::vector<char> inData;
    WAVEHDR inHeader;
    HWAVEIN in = 0;
};

TEST_F(LoopbackRealTime, StartedBuffer_IsDeliveredWhole)
{
    ASSERT_FALSE(card.instantClock());
    HWAVEIN in = 0;
    ASSERT_EQ(card.waveInOpen(&in, 0, PcmFormat(44100), &receiver, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    for (int round = 0; round < 3; ++round) {
        std::vector<char> data(441 * 4);
        WAVEHDR h;
        h.lpData = data.data();
        h.dwBufferLength = static_cast<std::uint32_t>(data.size());
        ASSERT_EQ(card.waveInPrepareHeader(in, &h), MMSYSERR_NOERROR);
        ASSERT_EQ(card.waveInAddBuffer(in, &h), MMSYSERR_NOERROR);
        ASSERT_EQ(card.waveInStart(in), MMSYSERR_NOERROR);
        ASSERT_TRUE(receiver.waitFor(round + 1)) << "round " << round;
        EXPECT_EQ(receiver.headers.back(), &h);
        EXPECT_EQ(h.dwBytesRecorded, data.size());
        EXPECT_NE(h.dwFlags & WHDR_DONE, 0u);
        EXPECT_EQ(card.waveInUnprepareHeader(in, &h), MMSYSERR_NOERROR);
        EXPECT_EQ(card.waveInReset(in), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(card.waveInClose(in), MMSYSERR_NOERROR);
}

TEST_F(LoopbackRealTime, Reset_ReturnsWhatTheBufferHoldsSoFar)
{
    // DC 0.5 on the left, then a 2 s buffer (8190 frames at 4 kHz) reset
    // after 100 ms: part of it is recorded, and that part hears the output.
    ASSERT_NO_FATAL_FAILURE(startLoop(EncodeStereo16(400, [](std::size_t) { return std::pair{0.5, 0.0}; }), 4000));
    // The reset must come before the buffer's 2 s have run out, or the card
    // rightly hands back a whole buffer; a loaded machine can hold the test
    // up that long, and then the try is made again. A capture started within
    // 20 ms of the last one's end continues its timeline, so a new try waits
    // that out: its buffer then starts no earlier than the try's own clock.
    constexpr auto BufferTime = std::chrono::nanoseconds(8190LL * 1'000'000'000 / 4000);
    constexpr int MaxTries = 10;
    bool resetInTime = false;
    for (int attempt = 0; attempt < MaxTries && !resetInTime; ++attempt) {
        if (attempt > 0) {
            closeCapture();
            receiver.headers.clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const auto tryStart = std::chrono::steady_clock::now();
        ASSERT_NO_FATAL_FAILURE(startCapture(PcmFormat(4000), 8190));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(card.waveInReset(in), MMSYSERR_NOERROR);
        resetInTime = std::chrono::steady_clock::now() - tryStart < BufferTime;
        ASSERT_TRUE(receiver.waitFor(1));
    }
    if (!resetInTime)
        GTEST_SKIP() << "the machine never let the reset come within the buffer's time";
    const WAVEHDR& h = inHeader;
    EXPECT_EQ(receiver.headers[0], &h);
    EXPECT_GT(h.dwBytesRecorded, 0u);
    EXPECT_LT(h.dwBytesRecorded, inData.size());
    EXPECT_EQ(h.dwBytesRecorded % 4, 0u);
    EXPECT_EQ(h.dwFlags & WHDR_INQUEUE, 0u);
    const Block b = Decode(inData.data(), h.dwBytesRecorded, 16, 2);
    // From 5 ms (20 frames) on, the input hears the output's DC.
    for (std::size_t k = 21; k < b.left.size(); ++k)
        ASSERT_NEAR(b.left[k], 0.5, Tolerance16) << "frame " << k;

    closeCapture();
    stopOutput();
}

TEST_F(LoopbackRealTime, CaptureAfterAPause_HearsTheToneAsItPlaysOn)
{
    // A pause well past the filter's warm-up: the card jumps ahead over what
    // nobody heard and must land on the right loop position and filter state.
    ASSERT_NO_FATAL_FAILURE(startLoop(EncodeStereo16(48, [](std::size_t i) {
        const double s = 0.5 * std::sin(2.0 * Pi * i / 48.0);
        return std::pair{s, s};
    }), 48000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    ASSERT_NO_FATAL_FAILURE(startCapture(PcmFormat(48000, 32), 960));
    ASSERT_TRUE(receiver.waitFor(1));
    const Block b = Decode(inData.data(), inHeader.dwBytesRecorded, 32, 2);
    ASSERT_EQ(b.left.size(), 960u);
    const ToneFit left = FitTone(b.left, 1000.0, 48000);
    const ToneFit right = FitTone(b.right, 1000.0, 48000);
    EXPECT_LT(left.maxResidual, 1e-4);
    EXPECT_LT(right.maxResidual, 1e-4);
    EXPECT_NEAR(Db(right.amplitude / left.amplitude), -3.0103, 0.05);

    closeCapture();
    stopOutput();
}

TEST_F(LoopbackRealTime, SwitchingToTheInstantClock_DeliversWhatWaits)
{
    ASSERT_NO_FATAL_FAILURE(startCapture(PcmFormat(4000), 8000));
    card.setInstantClock(true);
    ASSERT_TRUE(receiver.waitFor(1));
    EXPECT_EQ(inHeader.dwBytesRecorded, inData.size());
    closeCapture();
}

TEST_F(LoopbackRealTime, Block_HoldsTheSameSamplesAsWithTheInstantClock_ForTheSameStartOffset)
{
    // A looped 10 kHz tone at 44.1 kHz: 100 periods in 441 frames, so the
    // block's start within the loop (its offset) shows in every sample.
    constexpr std::uint32_t Rate = 44100;
    constexpr std::size_t Loop = 441;
    constexpr std::uint32_t Frames = 1000;
    constexpr std::uint64_t Seed = 5;
    auto tone = [](std::size_t i) {
        const double s = std::sin(2.0 * Pi * 10000.0 * static_cast<double>(i) / Rate);
        return std::pair{0.5 * s, 0.4 * s};
    };
    ASSERT_NO_FATAL_FAILURE(startLoop(EncodeStereo16(4 * Loop, tone), Rate));
    // Past the 20 ms in which a capture would continue an earlier one.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    card.setNoiseSeed(Seed);
    ASSERT_NO_FATAL_FAILURE(startCapture(PcmFormat(Rate), Frames));
    ASSERT_TRUE(receiver.waitFor(1));
    const Block realTime = Decode(inData.data(), inHeader.dwBytesRecorded, 16, 2);
    closeCapture();
    stopOutput();
    ASSERT_EQ(realTime.leftCodes.size(), Frames);

    // Every offset within the loop on the instant clock: a first block of
    // pad frames puts the second at that offset; its noise starts anew.
    std::vector<std::size_t> matches;
    for (std::size_t pad = 4 * Loop; pad < 5 * Loop; ++pad) {
        LoopbackCard instant;
        instant.setInstantClock(true);
        WaveReceiver instantReceiver;
        OutputPlayer played(instant, Rate, EncodeStereo16(4 * Loop, tone));
        CaptureBlock(instant, instantReceiver, static_cast<std::uint32_t>(pad), Rate);
        instant.setNoiseSeed(Seed);
        const Block b = CaptureBlock(instant, instantReceiver, Frames, Rate);
        if (b.leftCodes == realTime.leftCodes && b.rightCodes == realTime.rightCodes)
            matches.push_back(pad);
    }
    EXPECT_EQ(matches.size(), 1u) << "one offset within the loop gives the real-time block, code for code";
}

} // namespace
