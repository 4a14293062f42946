// kalvox-cli record, run as a program: on a machine without sound hardware
// device 0 is the loopback card, so the file holds the tone as the card's
// paths return it with the mixer's start state (master 12 dB down).
#include <gtest/gtest.h>

#include <sndfile.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/RecordCommand.h"
#include "platform/wave/WaveServices.h"
#include "sound/Capture.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "LoopbackDevice.h"
#include "RunProgram.h"
#include "SpanRecording.h"
#include "sound_file_fixture.h"

namespace {

// One recorded file split into its channels. libsndfile scales integer samples to -1 ... 1 when it
// reads them as double, so levels computed from these vectors are relative to full scale whatever
// the file's sample width.
struct WaveFile {
    SF_INFO info{};
    std::vector<double> left;
    std::vector<double> right;
};

// Reads a whole file into memory. If it can't be opened both channels stay empty, so a test has to
// assert the frame count before it indexes into them.
WaveFile ReadWave(const std::filesystem::path& path)
{
    WaveFile file;
    SNDFILE* handle = sf_open(path.c_str(), SFM_READ, &file.info);
    if (handle == nullptr)
        return file;
    // A libsndfile frame holds one sample per channel, so the buffer needs frames times channels
    // values, while the read call below counts in frames.
    std::vector<double> frames(static_cast<std::size_t>(file.info.frames * file.info.channels));
    sf_readf_double(handle, frames.data(), file.info.frames);
    sf_close(handle);
    // Takes the interleaved samples in pairs, left first. This fits two-channel files only; the
    // bound i + 1 keeps an odd last value from being read as a pair.
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
        file.left.push_back(frames[i]);
        file.right.push_back(frames[i + 1]);
    }
    return file;
}

// Level in dB of the frequency's component over a whole number of periods
// (exact for a pure tone there: no leakage).
double ToneLevelDb(const std::vector<double>& samples, std::size_t first, std::size_t count,
                   double frequencyHz, double rateHz)
{
    // Correlates the samples with a rotating unit vector of the wanted frequency. The caller must
    // keep first + count within the vector, as the index isn't checked.
    std::complex<double> sum;
    for (std::size_t n = 0; n < count; ++n) {
        const double phase = 2 * std::numbers::pi * frequencyHz * static_cast<double>(n) / rateHz;
        sum += samples[first + n] * std::polar(1.0, -phase);
    }
    // A sine of amplitude A adds up to a magnitude of A * count / 2, so the factor 2 / count gives
    // A back. Amplitude 1 is 0 dB and amplitude 0.1 is -20 dB.
    return 20 * std::log10(2.0 * std::abs(sum) / static_cast<double>(count));
}

// Measures the frequency without assuming it, which the level of one fixed frequency can't do: it
// counts rising zero crossings and divides the periods between the first and the last by the time
// they span.
double ZeroCrossingFrequency(const std::vector<double>& samples, std::size_t first, double rateHz)
{
    // Crossing positions are never negative, so -1 can stand for "none seen yet".
    double firstAt = -1;
    double lastAt = -1;
    int crossings = 0;
    for (std::size_t n = first + 1; n < samples.size(); ++n) {
        if (samples[n - 1] < 0 && samples[n] >= 0) {
            // Places the crossing between the two samples by a straight line: with -0.25 at n - 1
            // and 0.75 at n it lies at n - 1 + 0.25.
            const double at = static_cast<double>(n - 1) + samples[n - 1] / (samples[n - 1] - samples[n]);
            if (firstAt < 0)
                firstAt = at;
            lastAt = at;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods. Fewer than two give no period to measure, and 0 then
    // fails the comparison in the test.
    return crossings < 2 ? 0.0 : (crossings - 1) * rateHz / (lastAt - firstAt);
}

// The master's start state, 16384 of 65535.
const double MasterDb = 20 * std::log10(16384.0 / 65535.0);
// The right path's RC low-pass at its 1 kHz corner.
const double CornerDb = -10 * std::log10(2.0);
// Quantisation and the card's -100 dBFS noise are far below this, and so is
// the low-pass's bilinear warping (0.007 dB).
constexpr double LevelToleranceDb = 0.05;

class RecordProgramTest : public SoundFileTest {
protected:
    void SetUp() override
    {
        SoundFileTest::SetUp();
        if (!LoopbackIsDeviceZero())
            GTEST_SKIP() << "device 0 is a real sound card here; the expected levels are the loopback card's";
    }

    ProgramResult Run(const std::string& arguments) { return RunProgram(dir, "record " + arguments); }
};

TEST_F(RecordProgramTest, Record_WritesTone_WithDefaults)
{
    // The settings file is looked for beside the built program, not in the test's directory, so
    // its state is noted before the run and compared afterwards.
    const std::filesystem::path settings =
        std::filesystem::path(KALVOX_CLI_PATH).parent_path() / "kalvox1.cfg";
    const bool settingsBefore = std::filesystem::exists(settings);
    const std::string settingsText = settingsBefore ? ReadAll(settings) : "";

    const ProgramResult r = Run("out.wav");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "out.wav: 8000 frames at 44100 Hz, 16 bits, 0 overloads\n");

    const WaveFile file = ReadWave(dir / "out.wav");
    EXPECT_EQ(file.info.channels, 2);
    EXPECT_EQ(file.info.samplerate, 44100);
    EXPECT_EQ(file.info.frames, 8000);
    EXPECT_EQ(file.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Has to stop the test on a mismatch: the level checks below read up to frame 5409 without a
    // bounds check.
    ASSERT_EQ(file.left.size(), 8000u);

    // From frame 1000 on the 5 ms latency and the low-pass have settled;
    // 4410 frames are 100 periods.
    EXPECT_NEAR(ZeroCrossingFrequency(file.left, 1000, 44100), 1000.0, 0.5);
    EXPECT_NEAR(ToneLevelDb(file.left, 1000, 4410, 1000, 44100), MasterDb, LevelToleranceDb);
    // About -12.04 dB from the master and another -3.01 dB from the low-pass, so -15.05 dB on the
    // right.
    EXPECT_NEAR(ToneLevelDb(file.right, 1000, 4410, 1000, 44100), MasterDb + CornerDb, LevelToleranceDb);

    // The run leaves the program's settings file as it found it.
    EXPECT_EQ(std::filesystem::exists(settings), settingsBefore);
    if (settingsBefore) {
        EXPECT_EQ(ReadAll(settings), settingsText);
    }
}

struct FormatCase {
    std::string arguments;
    int format;
    int rateHz;
    int frames;
    double frequencyHz;
    // For "--level -20" this is -12.04 - 20 = -32.04 dB.
    double levelDb; // of the left channel, tone level plus the master
};

// Derives from the program fixture, so these cases too are skipped where device 0 is not the
// loopback card.
class RecordFormatTest : public RecordProgramTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(RecordFormatTest, Record_WritesInputWidthRateAndTone)
{
    const FormatCase& c = GetParam();
    const ProgramResult r = Run(c.arguments + " out.wav");
    ASSERT_EQ(r.code, 0) << r.err;
    const WaveFile file = ReadWave(dir / "out.wav");
    EXPECT_EQ(file.info.format, SF_FORMAT_WAV | c.format);
    EXPECT_EQ(file.info.samplerate, c.rateHz);
    // Asserted because the measuring window below is computed from the expected frame count.
    ASSERT_EQ(file.info.frames, c.frames);
    // 8-bit quantisation (steps of 1/128) allows a little more.
    const double tolerance = c.format == SF_FORMAT_PCM_U8 ? 0.2 : LevelToleranceDb;
    // Skips 600 frames of settling and takes as many whole periods as fit in the rest, since a cut
    // period would leak into the level. For 8000 frames of 1000 Hz at 44100 Hz: 7400 / 44.1 =
    // 167.8, so 167 periods, or 7365 frames after rounding, ending before frame 8000.
    const auto periods = static_cast<std::size_t>(std::floor((c.frames - 600) * c.frequencyHz / c.rateHz));
    const auto frames = static_cast<std::size_t>(std::lround(periods * c.rateHz / c.frequencyHz));
    EXPECT_NEAR(ToneLevelDb(file.left, 600, frames, c.frequencyHz, c.rateHz), c.levelDb, tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Options, RecordFormatTest,
    testing::Values(FormatCase{"--bits 8", SF_FORMAT_PCM_U8, 44100, 8000, 1000, MasterDb},
                    FormatCase{"--bits=32", SF_FORMAT_PCM_32, 44100, 8000, 1000, MasterDb},
                    FormatCase{"--rate 48000 --frames 2400 --freq 500", SF_FORMAT_PCM_16, 48000, 2400, 500,
                               MasterDb},
                    FormatCase{"--level -20", SF_FORMAT_PCM_16, 44100, 8000, 1000, MasterDb - 20},
                    FormatCase{"--frames 8190 --rate 8000 --freq 100", SF_FORMAT_PCM_16, 8000, 8190, 100,
                               MasterDb}));

struct NoiseRecording {
    const char* arguments;
    int frames;
    double rmsDb; // of the left input: the level - 13 dB and the master
    bool pink;
};

class RecordNoiseTest : public RecordProgramTest, public testing::WithParamInterface<NoiseRecording> {};

// White and pink noise, as a block and as a span: the left input holds the
// noise's RMS (the level, 13 dB lower, and the master; a 0.1 s stretch of
// white within 0.3 dB, of pink, whose power sits in few low lines, within
// 1.5 dB), the two channels' noises are independent (the right one through
// the RC), and pink's octaves fall by 3 dB each (the span holds a whole
// period, whose lines are exact).
TEST_P(RecordNoiseTest, Record_PlaysTheNoise_AtItsRmsWithIndependentChannels)
{
    const NoiseRecording& c = GetParam();
    const ProgramResult r = Run(std::string(c.arguments) + " out.wav");
    ASSERT_EQ(r.code, 0) << r.err;
    const WaveFile file = ReadWave(dir / "out.wav");
    ASSERT_EQ(file.info.frames, c.frames);
    constexpr std::size_t First = 600;
    constexpr std::size_t Stretch = 4410;
    double left = 0, right = 0, cross = 0;
    for (std::size_t i = First; i < First + Stretch; ++i) {
        left += file.left[i] * file.left[i];
        right += file.right[i] * file.right[i];
        cross += file.left[i] * file.right[i];
    }
    EXPECT_NEAR(10 * std::log10(left / Stretch), c.rmsDb, c.pink ? 1.5 : 0.3);
    EXPECT_LT(std::abs(cross) / std::sqrt(left * right), c.pink ? 0.3 : 0.1);
    if (c.frames < 65536 + 1000)
        return;
    // Octave bands of one whole period from 125 Hz to 8 kHz.
    std::vector<double> period(file.left.begin() + First, file.left.begin() + First + 65536);
    std::vector<std::complex<double>> lines(65536 / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(65536, period.data(), reinterpret_cast<fftw_complex*>(lines.data()),
                                          FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> power(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k)
        power[k] = std::norm(lines[k]);
    const auto band = [&](double centre) {
        double sum = 0;
        for (int k = 1; k < 65536 / 2; ++k) {
            const double hz = k * 44100.0 / 65536;
            if (hz >= centre / std::sqrt(2.0) && hz < centre * std::sqrt(2.0))
                sum += power[static_cast<std::size_t>(k)];
        }
        return 10 * std::log10(sum);
    };
    const double slope = c.pink ? 0.0 : 10 * std::log10(2.0); // band power per octave
    for (double centre = 250; centre <= 8000; centre *= 2)
        EXPECT_NEAR(band(centre) - band(centre / 2), slope, 0.5) << centre << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Waves, RecordNoiseTest,
    testing::Values(NoiseRecording{"--wave white", 8000, MasterDb - 13, false},
                    NoiseRecording{"--wave white --level -10 --bits 32", 8000, MasterDb - 23, false},
                    NoiseRecording{"--wave pink --frames 70000", 70000, MasterDb - 13, true},
                    NoiseRecording{"--wave white --frames 70000", 70000, MasterDb - 13, false}));

TEST_F(RecordProgramTest, Record_PhaseLeft90_LeadsRightByQuarterPeriodPlusLowPass)
{
    // At 100 Hz the low-pass lags by atan(0.1) = 5.7 degrees.
    const ProgramResult r = Run("--rate 48000 --freq 100 --phase-left 90 out.wav");
    ASSERT_EQ(r.code, 0) << r.err;
    const WaveFile file = ReadWave(dir / "out.wav");
    auto phase = [&](const std::vector<double>& x) {
        std::complex<double> sum;
        // 4800 frames at 48000 Hz are exactly 10 periods of 100 Hz, and the start at 960 skips two
        // more periods for settling.
        for (std::size_t n = 0; n < 4800; ++n)
            sum += x[960 + n] * std::polar(1.0, -2 * std::numbers::pi * 100.0 * n / 48000.0);
        return std::arg(sum);
    };
    // Both channels are measured from the same start frame, so the unknown delay of the recording
    // cancels in the difference. The remainder brings it into -180 ... 180 degrees, as each single
    // phase may have wrapped on its own. Expected are 90 + 5.7 = 95.7 degrees.
    const double leadDeg = std::remainder(phase(file.left) - phase(file.right), 2 * std::numbers::pi) *
                           180 / std::numbers::pi;
    EXPECT_NEAR(leadDeg, 90 + std::atan(0.1) * 180 / std::numbers::pi, 0.5);
}

struct RefusedCase {
    std::string arguments;
    std::string message; // the part of stderr that says why
};

class RecordRefusedTest : public RecordProgramTest, public testing::WithParamInterface<RefusedCase> {};

// The message is searched for as a part of stderr, so a case can pin down just the words that
// matter. No out.wav may be left behind, even where the refusal comes from the device and not from
// the arguments.
TEST_P(RecordRefusedTest, Record_ExitsWith2AndText_OnBadInput)
{
    const RefusedCase& c = GetParam();
    const ProgramResult r = Run(c.arguments);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordRefusedTest,
    testing::Values(
        RefusedCase{"", "Usage: kalvox-cli record"},
        RefusedCase{"--frames 16777217 out.wav", "kalvox-cli record: bad --frames '16777217'"},
        RefusedCase{"--seconds 0 out.wav", "bad --seconds '0'"},
        RefusedCase{"--seconds 400 out.wav", "bad --seconds '400.000': 1 ... 16777216 frames at 44100 Hz"},
        RefusedCase{"--play missing.wav out.wav", "cannot read 'missing.wav'"},
        RefusedCase{"--frames 10000 --bits 8 out.wav", "a recording above 8190 frames needs --bits 16 or 32"},
        RefusedCase{"--frames 0 out.wav", "bad --frames '0'"},
        RefusedCase{"--bits 24 out.wav", "bad --bits '24': use 8, 16 or 32"},
        RefusedCase{"--wave tri out.wav", "bad --wave 'tri': use sin, sqr, white or pink"},
        RefusedCase{"--level 3 out.wav", "bad --level '3'"},
        RefusedCase{"--freq 0 out.wav", "bad --freq '0'"},
        RefusedCase{"--rate fast out.wav", "bad --rate 'fast'"},
        RefusedCase{"--colour red out.wav", "unknown option '--colour'"},
        RefusedCase{"--frames", "option --frames needs a value"},
        RefusedCase{"--frames 100", "no FILE given"},
        RefusedCase{"a.wav out.wav", "unexpected argument 'out.wav'"},
        RefusedCase{"--in 7 out.wav", "no wave-in device 7"},
        RefusedCase{"--out 3 out.wav", "no wave-out device 3"},
        // A tone at or above half the rate, the default one too.
        RefusedCase{"--rate 8000 --freq 4000 out.wav", "kalvox-cli record: bad --freq '4000': below half the rate (8000 Hz)\n"},
        RefusedCase{"--freq 22050 out.wav", "kalvox-cli record: bad --freq '22050': below half the rate (44100 Hz)\n"},
        RefusedCase{"--seconds 1 --freq 24000 out.wav", "kalvox-cli record: bad --freq '24000': below half the rate (44100 Hz)\n"},
        RefusedCase{"--rate 2000 out.wav", "kalvox-cli record: bad --freq '1000': below half the rate (2000 Hz)\n"},
        // The card plays 4000 ... 96000 Hz: the tone's format query fails.
        RefusedCase{"--rate 2000 --freq 500 out.wav", "kalvox-cli record: wave-out device 0 (Kalvox Loopback Out): Fehler bei Frequenzausgabe ("},
        RefusedCase{"--rate 2000 --freq 500 out.wav", " )\n"},
        RefusedCase{"missing-dir/out.wav", "cannot write 'missing-dir/out.wav'"}));

TEST_F(RecordProgramTest, Record_TenSecondSpan_IsGapless_WithTheCablesLatencyExactly)
{
    const ProgramResult r = Run("--seconds 10 --freq 997 out.wav");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "out.wav: 441000 frames at 44100 Hz, 16 bits, 0 overloads\n");
    // 5 ms at 44.1 kHz, the cable's whole frames.
    EXPECT_NE(r.err.find("kalvox-cli record: latency: 221 frames (5.011 ms), exact\n"), std::string::npos) << r.err;
    const RecordedChannels rec = ReadRecording(dir / "out.wav");
    ASSERT_EQ(rec.left.size(), 441000u);

    // The card's -100 dBFS noise and the 16-bit steps (-101 dBFS) leave
    // -98 dBFS around one sine over the whole file; a lost or doubled frame
    // would leave the tone's step, far above.
    const std::size_t first = 221;
    const double toneHz = 997;
    const StretchFit whole = FitStretch(rec.left, first, rec.left.size() - first, toneHz, 44100);
    EXPECT_NEAR(whole.levelDb(), MasterDb, LevelToleranceDb);
    EXPECT_LT(whole.residualDb(), -96.0);
    // Every 8192 frames fit the same sine: the noise moves level and phase
    // by about 1e-5 dB and 1e-4 degrees, a frame lost by 8 degrees.
    for (std::size_t at = first; at + 8192 <= rec.left.size(); at += 8192) {
        const StretchFit part = FitStretch(rec.left, at, 8192, toneHz, 44100);
        EXPECT_NEAR(part.levelDb(), whole.levelDb(), 0.001) << "at frame " << at;
        const double phaseDeg =
            std::remainder(part.phaseRad - whole.phaseRad, 2 * std::numbers::pi) * 180 / std::numbers::pi;
        EXPECT_NEAR(phaseDeg, 0.0, 0.01) << "at frame " << at;
    }
}

TEST_F(RecordProgramTest, Record_PlayedFile_ComesBackOnTheLeftInput_SampleForSampleAfterTheLatency)
{
    std::mt19937 random(2027);
    std::uniform_int_distribution<std::int32_t> code(-20000, 20000);
    std::vector<std::int32_t> codes(20000);
    for (auto& c : codes)
        c = code(random);
    Write("known.wav", SoundFileShape{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100}, codes);
    const ProgramResult r = Run("--frames 30000 --play known.wav out.wav");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto latency = LatencyFramesIn(r.err);
    ASSERT_TRUE(latency) << r.err;
    ASSERT_EQ(*latency, 221);
    const RecordedChannels rec = ReadRecording(dir / "out.wav");
    ASSERT_EQ(rec.left.size(), 30000u);
    const double gain = 16384.0 / 65535.0;
    // Rounding to 16 bits (half a step) and the card's noise (below 0.6 of
    // a step) keep every sample within 1.2 steps.
    for (std::size_t k = 0; k < codes.size(); ++k)
        ASSERT_NEAR(rec.left[k + 221] * 32768, gain * codes[k], 1.2) << "frame " << k;
    // The file is mono: the right input hears it too, through the low-pass.
    const StretchFit right = FitStretch(rec.right, 221, 1000, 1000, 44100);
    EXPECT_GT(right.rmsResidual, 0.01);
    // After the file, silence.
    for (std::size_t k = codes.size() + 221 + 50; k < rec.left.size(); ++k)
        ASSERT_NEAR(rec.left[k] * 32768, 0.0, 1.2) << "frame " << k;
}

TEST_F(RecordProgramTest, Record_RefusesAPlayFile_AtAnotherRate)
{
    Write("fast.wav", SoundFileShape{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000}, std::vector<std::int32_t>(200));
    const ProgramResult r = Run("--play fast.wav out.wav");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "kalvox-cli record: 'fast.wav' is at 48000 Hz, the recording at 44100 Hz: --play needs the "
                     "same rate\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
}

TEST_F(RecordProgramTest, Record_PrintsUsage_ForHelp)
{
    // Help that was asked for succeeds on stdout; the same usage text for an empty argument list
    // is an error with code 2 on stderr.
    const ProgramResult r = Run("--help");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("Usage: kalvox-cli record", 0), 0u) << r.out;
}

} // namespace

namespace {

// A card that accepts everything and never fills a buffer.
class MuteCard final : public WaveServices {
public:
    unsigned waveInGetNumDevs() override { return 1; }
    unsigned waveOutGetNumDevs() override { return 1; }
    // No aux devices are reported, and the aux calls below answer with a bad device id to match.
    unsigned auxGetNumDevs() override { return 0; }
    unsigned midiOutGetNumDevs() override { return 0; }
    MMRESULT waveInGetDevCaps(unsigned, WAVEINCAPS& caps) override
    {
        caps.szPname = "Mute In";
        caps.dwFormats = 0xFFF;
        caps.wChannels = 2;
        return 0;
    }
    MMRESULT waveOutGetDevCaps(unsigned, WAVEOUTCAPS& caps) override
    {
        caps.szPname = "Mute Out";
        caps.dwFormats = 0xFFF;
        caps.wChannels = 2;
        return 0;
    }
    MMRESULT auxGetDevCaps(unsigned, AUXCAPS&) override { return MMSYSERR_BADDEVICEID; }
    MMRESULT waveInOpen(HWAVEIN* handle, unsigned, const PCMWAVEFORMAT&, QObject*, std::uintptr_t,
                        std::uint32_t flags) override
    {
        // A query only asks whether the format would be accepted and opens nothing, so the handle
        // is written for a real open alone.
        if ((flags & WAVE_FORMAT_QUERY) == 0)
            *handle = 1;
        return 0;
    }
    MMRESULT waveInPrepareHeader(HWAVEIN, WAVEHDR*) override { return 0; }
    MMRESULT waveInUnprepareHeader(HWAVEIN, WAVEHDR*) override { return 0; }
    // Accepts the buffer but neither marks it as done nor notifies anyone. This is what leaves the
    // recorder waiting until its time limit.
    MMRESULT waveInAddBuffer(HWAVEIN, WAVEHDR*) override { return 0; }
    MMRESULT waveInStart(HWAVEIN) override { return 0; }
    MMRESULT waveInReset(HWAVEIN) override { return 0; }
    MMRESULT waveInClose(HWAVEIN) override { return 0; }
    MMRESULT waveOutOpen(HWAVEOUT* handle, unsigned, const PCMWAVEFORMAT&, QObject*, std::uintptr_t,
                         std::uint32_t flags) override
    {
        // Differs from the input's handle 1, so the two can't be mistaken for each other.
        if ((flags & WAVE_FORMAT_QUERY) == 0)
            *handle = 2;
        return 0;
    }
    MMRESULT waveOutPrepareHeader(HWAVEOUT, WAVEHDR*) override { return 0; }
    MMRESULT waveOutUnprepareHeader(HWAVEOUT, WAVEHDR*) override { return 0; }
    MMRESULT waveOutWrite(HWAVEOUT, WAVEHDR*) override { return 0; }
    MMRESULT waveOutReset(HWAVEOUT) override { return 0; }
    MMRESULT waveOutClose(HWAVEOUT) override { return 0; }
    // Short, different texts show in a message which side an error came from.
    std::string waveInGetErrorText(MMRESULT, std::size_t) override { return "in"; }
    std::string waveOutGetErrorText(MMRESULT, std::size_t) override { return "out"; }
    MMRESULT waveOutGetVolume(unsigned, Volume& volume) override
    {
        volume = 0;
        return 0;
    }
    MMRESULT waveOutSetVolume(unsigned, Volume) override { return 0; }
    MMRESULT auxGetVolume(unsigned, Volume&) override { return MMSYSERR_BADDEVICEID; }
    MMRESULT auxSetVolume(unsigned, Volume) override { return MMSYSERR_BADDEVICEID; }
};

// Uses the plain file fixture because the test brings its own card: it needs no loopback card and
// runs whatever device 0 is.
class RecordTimeoutTest : public SoundFileTest {};

// 8000 frames at 44.1 kHz: 0.18 s, and 2 s for the device.
TEST_F(RecordTimeoutTest, Record_EndsWithError_WhenNoBlockArrivesWithinItsDurationAnd2Seconds)
{
    auto previous = SetWaveServices(std::make_unique<MuteCard>());
    const std::string file = (dir / "out.wav").string();
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunRecordCommand({file}, out, err), ExitBadInput);
    EXPECT_EQ(err.str(), "kalvox-cli record: wave-in device 0 (Mute In): no block arrived within 2.2 seconds\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(std::filesystem::exists(file));
    // The tone is stopped and the input closed on the way out.
    EXPECT_FALSE(ToneRunning());
    EXPECT_FALSE(ToneOpen());
    EXPECT_FALSE(CaptureOpen());
    EXPECT_FALSE(CaptureRunning());
    SetWaveServices(std::move(previous));
}

} // namespace
