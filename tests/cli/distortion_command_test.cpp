// kalvox-cli distortion. The readout against a least-squares fit of the
// fundamental and its harmonics to the same loopback recording (an
// independent route to THD and THD+N); the command's output contract in the
// process on the loopback card with its instant clock, on a 16-bit and a
// float file; and its refusals as a program.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <QCoreApplication>

#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/DistortionCommand.h"
#include "cli/SoundSession.h"
#include "dsp/distortion/DistortionReadout.h"
#include "platform/Profile.h"
#include "platform/wave/WaveServices.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "tests/analyser/TapCard.h"
#include "RunProgram.h"
#include "TappedCommandTest.h"
#include "sound_file_fixture.h"

namespace {

using Result = CommandResult;

// Solves the normal equations a x = b (n x n, symmetric positive definite)
// by Gaussian elimination with partial pivoting.
std::vector<double> Solve(std::vector<double> a, std::vector<double> b)
{
    const std::size_t n = b.size();
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t row = col + 1; row < n; ++row)
            if (std::abs(a[row * n + col]) > std::abs(a[pivot * n + col]))
                pivot = row;
        for (std::size_t k = 0; k < n; ++k)
            std::swap(a[col * n + k], a[pivot * n + k]);
        std::swap(b[col], b[pivot]);
        for (std::size_t row = col + 1; row < n; ++row) {
            const double f = a[row * n + col] / a[col * n + col];
            for (std::size_t k = col; k < n; ++k)
                a[row * n + k] -= f * a[col * n + k];
            b[row] -= f * b[col];
        }
    }
    std::vector<double> x(n);
    for (std::size_t i = n; i-- > 0;) {
        double s = b[i];
        for (std::size_t k = i + 1; k < n; ++k)
            s -= a[i * n + k] * x[k];
        x[i] = s / a[i * n + i];
    }
    return x;
}

// Power ratios to the fundamental.
struct FitReading {
    double thd = 0;
    double thdn = 0;
};

// Residual power of the best DC + cos + sin fit at frequency f.
double SineFitResidual(const std::vector<double>& x, double f, double rateHz)
{
    double s[3][3] = {};
    double t[3] = {};
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double phase = 2.0 * std::numbers::pi * f * static_cast<double>(i) / rateHz;
        const double row[3] = {1.0, std::cos(phase), std::sin(phase)};
        for (int r = 0; r < 3; ++r) {
            t[r] += row[r] * x[i];
            for (int c = 0; c < 3; ++c)
                s[r][c] += row[r] * row[c];
        }
    }
    std::vector<double> a;
    for (auto& r : s)
        a.insert(a.end(), r, r + 3);
    const std::vector<double> c = Solve(a, {t[0], t[1], t[2]});
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double phase = 2.0 * std::numbers::pi * f * static_cast<double>(i) / rateHz;
        const double e = x[i] - c[0] - c[1] * std::cos(phase) - c[2] * std::sin(phase);
        sum += e * e;
    }
    return sum;
}

// The tone's frequency by a golden-section search of the sine fit within
// a bin of the nominal one (the generator's loop may bend it slightly).
double FittedFrequency(const std::vector<double>& x, double nominalHz, double rateHz)
{
    const double bin = rateHz / static_cast<double>(x.size());
    double a = nominalHz - bin;
    double b = nominalHz + bin;
    const double g = (std::sqrt(5.0) - 1) / 2;
    double c = b - g * (b - a);
    double d = a + g * (b - a);
    double fc = SineFitResidual(x, c, rateHz);
    double fd = SineFitResidual(x, d, rateHz);
    for (int i = 0; i < 60; ++i) {
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - g * (b - a);
            fc = SineFitResidual(x, c, rateHz);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + g * (b - a);
            fd = SineFitResidual(x, d, rateHz);
        }
    }
    return (a + b) / 2;
}

// DC, the fundamental at its fitted frequency and harmonics 2 ... 9 fitted
// by least squares. THD: the harmonics' power less the noise each fit
// takes up (2 sigma^2 / N for white noise); THD+N: the residual's power in
// 20 Hz ... 20 kHz, by a plain DFT of the residual, plus the harmonics'.
FitReading LeastSquaresFit(const std::vector<double>& x, double nominalHz, double rateHz)
{
    const double toneHz = FittedFrequency(x, nominalHz, rateHz);

    const std::size_t n = x.size();
    constexpr int Orders = 9;
    const std::size_t terms = 1 + 2 * Orders;
    std::vector<double> ata(terms * terms, 0.0);
    std::vector<double> atx(terms, 0.0);
    std::vector<double> row(terms);
    const auto basis = [&](std::size_t i) {
        row[0] = 1.0;
        for (int h = 1; h <= Orders; ++h) {
            const double phase = 2.0 * std::numbers::pi * h * toneHz * static_cast<double>(i) / rateHz;
            row[static_cast<std::size_t>(2 * h - 1)] = std::cos(phase);
            row[static_cast<std::size_t>(2 * h)] = std::sin(phase);
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        basis(i);
        for (std::size_t r = 0; r < terms; ++r) {
            atx[r] += row[r] * x[i];
            for (std::size_t c = 0; c < terms; ++c)
                ata[r * terms + c] += row[r] * row[c];
        }
    }
    const std::vector<double> c = Solve(ata, atx);
    std::vector<double> residual(n);
    double residualSquares = 0;
    for (std::size_t i = 0; i < n; ++i) {
        basis(i);
        double fit = 0;
        for (std::size_t t = 0; t < terms; ++t)
            fit += c[t] * row[t];
        residual[i] = x[i] - fit;
        residualSquares += residual[i] * residual[i];
    }
    const double variance = residualSquares / static_cast<double>(n - terms);
    const auto power = [&](int h) {
        const double a = c[static_cast<std::size_t>(2 * h - 1)];
        const double b = c[static_cast<std::size_t>(2 * h)];
        return (a * a + b * b) / 2;
    };
    double harmonics = 0;
    double harmonicsInBand = 0;
    for (int h = 2; h <= Orders && h * toneHz < rateHz / 2; ++h) {
        const double p = power(h) - 2 * variance / static_cast<double>(n);
        harmonics += p;
        if (h * toneHz <= NoiseBandHighHz)
            harmonicsInBand += power(h);
    }
    double bandPower = 0;
    const double top = std::min(NoiseBandHighHz, rateHz / 2);
    for (std::size_t k = 1; k < n / 2; ++k) {
        const double f = static_cast<double>(k) * rateHz / static_cast<double>(n);
        if (f < NoiseBandLowHz || f > top)
            continue;
        std::complex<double> sum = 0;
        std::complex<double> turn = 1.0;
        const std::complex<double> step =
            std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
        for (std::size_t i = 0; i < n; ++i) {
            sum += residual[i] * turn;
            turn *= step;
        }
        bandPower += 2.0 * std::norm(sum) / (static_cast<double>(n) * static_cast<double>(n));
    }
    const double fundamental = power(1);
    return {harmonics / fundamental, (bandPower + harmonicsInBand) / fundamental};
}

// In this process on a fresh tapped loopback card, instant clock, with a
// private program directory.
class DistortionCommandTest : public TappedCommandTest {
protected:
    Result Distortion(const CommandArgs& args)
    {
        return RunCaught([&](std::ostream& out, std::ostream& err) { return RunDistortionCommand(args, out, err); });
    }

    // One block of the left (straight) input at 16 bits both ways, after a
    // short block to settle, with the tone at 0 dB (the card hears it at
    // -12 dBFS). Short, so the block ends before the endless tone's loop
    // first comes round: where a tone has no whole number of samples per
    // period the loop's remainder makes a small step there.
    std::vector<double> RecordLeft(std::int32_t toneHz, std::int32_t rateHz, std::int32_t frames)
    {
        const CommandSoundSession session(0, 0);
        SetInFormat(InDeviceIndex(), "", static_cast<std::uint32_t>(rateHz), 2, 16, false);
        SetOutFormat(OutDeviceIndex(), "", static_cast<std::uint32_t>(rateHz), 2, 16, false);
        ToneSettings tone;
        tone.ToneFrequency = toneHz;
        StartEndlessTone(tone, rateHz);
        CaptureCommandBlock(512, rateHz);
        const CommandBlock block = CaptureCommandBlock(frames, rateHz);
        std::vector<double> left;
        for (const SamplePair& pair : block.pairs)
            left.push_back(pair.Left);
        return left;
    }

    // The left input's reading over blocks of frames (after one to settle)
    // of a 1 kHz tone at 48 kHz, 16 bits both ways, with or without dither.
    DistortionReading ReadLeftTone(bool dither, std::int32_t frames, int blocks)
    {
        const CommandSoundSession session(0, 0);
        SetInFormat(InDeviceIndex(), "", 48000, 2, 16, false);
        SetOutFormat(OutDeviceIndex(), "", 48000, 2, 16, false);
        SetToneDither(dither);
        ToneSettings tone;
        tone.ToneFrequency = 1000;
        StartEndlessTone(tone, 48000);
        SetToneDither(false);
        CaptureCommandBlock(512, 48000);
        DistortionMeter meter(frames);
        for (int i = 0; i < blocks; ++i) {
            const CommandBlock block = CaptureCommandBlock(frames, 48000);
            EXPECT_EQ(block.pairs.size(), static_cast<std::size_t>(frames));
            meter.AddBlock(&block.pairs.front().Left, 2);
        }
        return meter.Read(48000);
    }

};

// 1 kHz at 48 kHz repeats every 48 samples, so the output's quantisation
// lands on the harmonics: THD and THD+N as the fit reads them, over eight
// recordings (the readout averages their spectra, the fit its readings).
// 997 Hz at 44.1 kHz spreads it as noise: THD+N as the fit reads it, and
// THD, on either route, down under the noise.
TEST_F(DistortionCommandTest, LoopbackTone_ReadsWhatALeastSquaresFitOfTheSameRecordingsGives)
{
    struct Case {
        std::int32_t toneHz;
        std::int32_t rateHz;
        bool harmonicsAboveNoise;
    };
    const Case cases[] = {{1000, 48000, true}, {997, 44100, false}};
    constexpr std::int32_t Frames = 8190;
    constexpr int Recordings = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.toneHz) + " Hz at " + std::to_string(c.rateHz));
        DistortionMeter meter(Frames);
        FitReading fit;
        for (int i = 0; i < Recordings; ++i) {
            const std::vector<double> left = RecordLeft(c.toneHz, c.rateHz, Frames);
            ASSERT_EQ(left.size(), static_cast<std::size_t>(Frames));
            meter.AddBlock(left.data());
            const FitReading one = LeastSquaresFit(left, c.toneHz, c.rateHz);
            fit.thd += one.thd / Recordings;
            fit.thdn += one.thdn / Recordings;
        }
        const DistortionReading r = meter.Read(c.rateHz);
        ASSERT_TRUE(r.Found);
        EXPECT_NEAR(RatioDb(ThdnRatio(r)), RatioDb(fit.thdn), 0.3);
        if (c.harmonicsAboveNoise) {
            EXPECT_NEAR(RatioDb(ThdRatio(r)), RatioDb(fit.thd), 0.3);
        } else {
            EXPECT_LT(RatioDb(ThdRatio(r)), -105.0);
            EXPECT_LT(RatioDb(fit.thd), -105.0);
        }
        EXPECT_NEAR(r.FundamentalHz, c.toneHz, 0.01 * c.rateHz / Frames);
        EXPECT_NEAR(FundamentalLevelDbfs(r), -12.04, 0.05);
        RecordProperty(std::to_string(c.toneHz) + "Hz",
                       "readout THD " + std::to_string(RatioDb(ThdRatio(r))) + " THD+N " +
                           std::to_string(RatioDb(ThdnRatio(r))) + ", fit THD " + std::to_string(RatioDb(fit.thd)) +
                           " THD+N " + std::to_string(RatioDb(fit.thdn)));
    }
}

// A harmonic stands above the floor when its power is over three times the
// noise the readout's window gathers at its frequency (the floor per bin
// times the window's noise bandwidth, 2.63 bins for the 7-term
// Blackman-Harris).
int HarmonicsAboveTheFloor(const DistortionReading& r, int points, double rateHz)
{
    const int low = static_cast<int>(std::ceil(NoiseBandLowHz * points / rateHz));
    const int high = static_cast<int>(std::floor(std::min(NoiseBandHighHz, rateHz / 2) * points / rateHz));
    const double floorPerBin = r.NoiseMeanSquare / (high - low + 1);
    int standing = 0;
    for (int h = 0; h < r.HarmonicCount; ++h)
        standing += r.Harmonics[static_cast<std::size_t>(h)].MeanSquare > 3.0 * 2.63 * floorPerBin ? 1 : 0;
    return standing;
}

// 1 kHz at 48 kHz repeats every 48 samples, so without dither the output's
// rounding error lies on the harmonics; dithered, it is noise: over 64
// blocks no harmonic stands above the floor, and THD+N is no worse than a
// few dB.
TEST_F(DistortionCommandTest, DitheredTone_HasNoHarmonicAboveTheNoiseFloor)
{
    constexpr int Frames = 4096;
    const DistortionReading plain = ReadLeftTone(false, Frames, 64);
    const DistortionReading dithered = ReadLeftTone(true, Frames, 64);
    ASSERT_TRUE(plain.Found);
    ASSERT_TRUE(dithered.Found);
    EXPECT_GT(HarmonicsAboveTheFloor(plain, Frames, 48000), 0);
    EXPECT_EQ(HarmonicsAboveTheFloor(dithered, Frames, 48000), 0);
    EXPECT_LT(RatioDb(ThdRatio(dithered)), RatioDb(ThdRatio(plain)));
    EXPECT_LT(RatioDb(ThdnRatio(dithered)), RatioDb(ThdnRatio(plain)) + 3.0);
    EXPECT_FALSE(ToneDither());
}

// The device form on the loopback card (its default devices): the header,
// one line per channel with the fields' shapes, and the harmonic table.
TEST_F(DistortionCommandTest, DeviceForm_WritesTheContract)
{
    const Result r = Distortion({"--tone", "1000", "--rate", "48000", "--average", "2", "--harmonics"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "channel,fundamental_hz,level_dbfs,thd_pct,thd_db,thdn_pct,thdn_db,snr_db");
    const std::regex reading(R"((left|right),(\d+\.\d{4}),(-?\d+\.\d{4}),([\d.]+),(-?\d+\.\d{4}),([\d.]+),(-?\d+\.\d{4}),(-?\d+\.\d{4}))");
    for (const char* channel : {"left", "right"}) {
        ASSERT_TRUE(std::getline(lines, line));
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, reading)) << line;
        EXPECT_EQ(m[1], channel);
        EXPECT_NEAR(std::stod(m[2]), 1000.0, 0.01);
        // The straight left input hears the tone at -12 dBFS; the right one
        // through the RC low-pass, 3 dB down at its corner.
        EXPECT_NEAR(std::stod(m[3]), channel[0] == 'l' ? -12.04 : -15.05, 0.1);
        EXPECT_LT(std::stod(m[7]), -80.0);
        EXPECT_NEAR(std::stod(m[6]), 100.0 * std::pow(10.0, std::stod(m[7]) / 20.0), 1e-3 * std::stod(m[6]));
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "channel,harmonic,frequency_hz,level_dbc");
    const std::regex harmonic(R"((left|right),([2-9]),(\d+\.\d{4}),(-?\d+\.\d{4}))");
    int count = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, harmonic)) << line;
        EXPECT_NEAR(std::stod(m[3]), 1000.0 * std::stoi(m[2]), 0.1);
        ++count;
    }
    EXPECT_EQ(count, 16);
}

// A 16-bit and a float file with a tone and a second harmonic at -60 dBc,
// in blocks of 4096, on both channels and on one.
TEST_F(DistortionCommandTest, FileForm_ReadsIntegerAndFloatFiles)
{
    constexpr int Frames = 4 * 4096;
    constexpr double Rate = 44100;
    std::vector<double> tone(Frames);
    for (int n = 0; n < Frames; ++n) {
        const double w = 2 * std::numbers::pi * 1234.5 * n / Rate;
        tone[static_cast<std::size_t>(n)] = 0.5 * std::sin(w) + 0.0005 * std::sin(2 * w);
    }
    std::vector<std::int32_t> codes;
    for (double x : tone) {
        codes.push_back(static_cast<std::int32_t>(std::lround(x * 32767)));
        codes.push_back(static_cast<std::int32_t>(std::lround(x * 32767)));
    }
    const std::string pcm = Write("tone16.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100}, codes);
    const std::string floats = (dir / "tonefloat.wav").string();
    {
        SF_INFO info{};
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        info.channels = 1;
        info.samplerate = 44100;
        SNDFILE* file = sf_open(floats.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<float> samples(tone.begin(), tone.end());
        EXPECT_EQ(sf_writef_float(file, samples.data(), Frames), Frames);
        sf_close(file);
    }
    struct Case {
        std::string file;
        CommandArgs extra;
        int lines;
    };
    const Case cases[] = {{pcm, {}, 2}, {pcm, {"--channel", "right"}, 1}, {floats, {"--channel=left"}, 1}, {floats, {}, 2}};
    for (const Case& c : cases) {
        CommandArgs args = {c.file, "--points", "4096"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = Distortion(args);
        SCOPED_TRACE(c.file);
        ASSERT_EQ(r.code, 0) << r.err;
        std::istringstream lines(r.out);
        std::string line;
        std::getline(lines, line);
        int count = 0;
        while (std::getline(lines, line)) {
            ++count;
            std::vector<std::string> fields;
            std::stringstream split(line);
            for (std::string f; std::getline(split, f, ',');)
                fields.push_back(f);
            ASSERT_EQ(fields.size(), 8u) << line;
            if (c.extra.size() == 2 && c.extra[1] == "right") {
                EXPECT_EQ(fields[0], "right");
            }
            EXPECT_NEAR(std::stod(fields[1]), 1234.5, 0.01 * Rate / 4096);
            EXPECT_NEAR(std::stod(fields[2]), -6.02, 0.05);
            EXPECT_NEAR(std::stod(fields[4]), -60.0, 0.2);
        }
        EXPECT_EQ(count, c.lines);
    }
}

// The fields of the reading lines (after the header), by channel.
std::map<std::string, std::vector<std::string>> ReadingFields(const std::string& csv)
{
    std::map<std::string, std::vector<std::string>> byChannel;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string f; std::getline(split, f, ',');)
            fields.push_back(f);
        if (fields.size() == 8)
            byChannel[fields[0]] = fields;
    }
    return byChannel;
}

// Each channel of a stereo file is its own: a clean 1 kHz tone at -6 dBFS on
// the left, 2.5 kHz at -20 dBFS with its second harmonic at -40 dBc on the
// right.
TEST_F(DistortionCommandTest, FileForm_ReadsTheChannelAsked_OfAStereoFile)
{
    constexpr int Frames = 4 * 4096;
    std::vector<float> samples;
    for (int n = 0; n < Frames; ++n) {
        const double t = n / 48000.0;
        samples.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * t)));
        const double w = 2 * std::numbers::pi * 2500 * t;
        samples.push_back(static_cast<float>(0.1 * std::sin(w) + 0.001 * std::sin(2 * w)));
    }
    const std::string file = WriteFloats("two.wav", samples, 2, 48000);
    struct Case {
        std::string channel;
        std::vector<std::string> lines;
    };
    const Case cases[] = {{"right", {"right"}}, {"left", {"left"}}, {"both", {"left", "right"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        const Result r = Distortion({file, "--points", "4096", "--channel", c.channel});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const auto byChannel = ReadingFields(r.out);
        ASSERT_EQ(byChannel.size(), c.lines.size()) << r.out;
        for (const std::string& name : c.lines) {
            ASSERT_EQ(byChannel.count(name), 1u) << r.out;
            const std::vector<std::string>& f = byChannel.at(name);
            if (name == "left") {
                EXPECT_NEAR(std::stod(f[1]), 1000.0, 0.01);
                EXPECT_NEAR(std::stod(f[2]), -6.0206, 0.01);
                EXPECT_LT(std::stod(f[4]), -100.0);
            } else {
                EXPECT_NEAR(std::stod(f[1]), 2500.0, 0.01);
                EXPECT_NEAR(std::stod(f[2]), -20.0, 0.01);
                EXPECT_NEAR(std::stod(f[4]), -40.0, 0.05);
                EXPECT_EQ(f[3], "1.000") << "1 % to 4 significant digits";
            }
        }
    }
}

// A file shorter than the default block is read as one block of all its
// frames, said on stderr; floats beyond full scale are measured as they
// are, with one line saying so.
TEST_F(DistortionCommandTest, FileForm_ShortFileAndFloatsBeyondFullScale_AreMeasuredAndSaidOnce)
{
    struct Case {
        int frames;
        double amplitude;
        std::string err; // after "kalvox-cli distortion: 'FILE' has "
    };
    const Case cases[] = {
        {10000, 0.5, "10000 frames, fewer than the default 65536: one block of 10000 points\n"},
        {65536, 1.5, " samples beyond full scale (up to 1.500); measured as they are\n"},
        {70000, 1.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        std::vector<float> samples;
        int beyond = 0;
        for (int n = 0; n < c.frames; ++n) {
            samples.push_back(static_cast<float>(c.amplitude * std::sin(2 * std::numbers::pi * 997.0 * n / 44100)));
            beyond += std::fabs(samples.back()) > 1.0F ? 1 : 0;
        }
        const std::string file = WriteFloats("tone.wav", samples, 1, 44100);
        const Result r = Distortion({file, "--channel", "left"});
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string said = beyond > 0 ? "warning: '" + file + "' has " + std::to_string(beyond) + c.err
                                            : "'" + file + "' has " + c.err;
        EXPECT_EQ(r.err, c.err.empty() ? "" : "kalvox-cli distortion: " + said);
        const auto byChannel = ReadingFields(r.out);
        ASSERT_EQ(byChannel.count("left"), 1u) << r.out;
        EXPECT_NEAR(std::stod(byChannel.at("left")[1]), 997.0, 0.01);
        EXPECT_NEAR(std::stod(byChannel.at("left")[2]), 20.0 * std::log10(c.amplitude), 0.01);
    }
}

// As a program: each refused argument and file gives exit status 2, one line
// on stderr and nothing on stdout.
class DistortionCliProgramTest : public SoundFileTest {
protected:
    ProgramResult Run(const std::string& arguments) { return RunProgram(dir, "distortion " + arguments); }
};

TEST_F(DistortionCliProgramTest, RefusesBadArgumentsAndFiles_WithOneLine)
{
    Write("silent.wav", {}, std::vector<std::int32_t>(2 * 8192, 0));
    Write("short.wav", {}, std::vector<std::int32_t>(2 * 100, 0));
    WriteBytes("junk.wav", "not a sound file");
    std::vector<float> samples(2 * 4096, 0.25f);
    samples[2 * 7] = std::numeric_limits<float>::quiet_NaN();
    WriteFloats("nan.wav", samples);
    samples[2 * 7] = 0.0f;
    samples[2 * 4095 + 1] = std::numeric_limits<float>::infinity();
    WriteFloats("inf.wav", samples);
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"silent.wav --points 4096", "no fundamental found (left channel)"},
        {"short.wav --points 4096", "'short.wav' has fewer than 4096 frames (a smaller --points reads it)"},
        {"short.wav", "'short.wav' has fewer than 256 frames"},
        {"nan.wav --points 4096", "'nan.wav' holds a sample that is not a finite number (frame 7)"},
        {"inf.wav --channel left --points 4096", "'inf.wav' holds a sample that is not a finite number (frame 4095)"},
        {"--tone 24000", "bad --tone '24000': below half the rate (48000 Hz)"},
        {"--tone 22050 --rate 44100", "bad --tone '22050': below half the rate (44100 Hz)"},
        {"--tone 1000 --rate \"$(printf '4\\nx')\"", "bad --rate '4\\nx': a whole number from 4000 to 96000"},
        {"missing.wav", "cannot read 'missing.wav': System error : No such file or directory."},
        {"silent.wav --channel middle", "bad --channel 'middle': use left, right or both"},
        {"silent.wav --points 100", "bad --points '100': a whole number from 256 to 1048576"},
        {"silent.wav --rate 48000", "--in, --out, --level, --rate and --average need --tone, not a FILE"},
        {"silent.wav --harmonics=yes", "option --harmonics takes no value"},
        {"--tone 30000 --rate 48000", "bad --tone '30000': below half the rate (48000 Hz)"},
        {"--tone 1000 --points 8192", "bad --points '8192': the devices take 256 ... 8190"},
        {"--tone 1000 --level 1", "bad --level '1': a whole number from -99 to 0"},
        {"--tone 1000 --average 0", "bad --average '0': a whole number from 1 to 1000"},
        {"--tone 1000 --channel left", "--channel is for files; the devices give both channels"},
        {"--tone 1000 extra.wav", "unexpected argument 'extra.wav'"},
        {"--tone", "option --tone needs a value"},
        {"--colour red x.wav", "unknown option '--colour'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramResult r = Run(c.arguments);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "kalvox-cli distortion: " + c.message + "\n");
    }
}

} // namespace
