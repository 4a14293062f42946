/*
 * Runs the spectrum command inside the test process on small generated sound files and checks its
 * exit code, its CSV and its messages. A test writes a file into its own directory, RunSpectrum
 * passes the arguments and collects both streams, and ParseCsv checks the shape of the output and
 * turns it into rows. Expected levels come from DefaultLevel, fed with a magnitude worked out by
 * hand or by VanHannBin. The level checks rely on tones that make whole cycles in the analysed
 * block, so that their energy lands on known bins.
 */
#include "cli/SpectrumCommand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sound_file_fixture.h"

namespace {

struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

// Calls the command as a function with string streams in place of the standard ones, so a test can
// compare either stream exactly. A crash in the command therefore takes the test program down with
// it.
Result RunSpectrum(const CommandArgs& args)
{
    std::ostringstream out;
    std::ostringstream err;
    Result r;
    r.code = RunSpectrumCommand(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Keeps the printed text next to the parsed levels, because some tests are about the digits:
// "-0.0000" and "0.0000" are equal as numbers. The frequency stays text for the same reason.
struct Row {
    std::string frequency;
    double left = 0;
    double right = 0;
    std::string leftText;
    std::string rightText;
};

// Checks the CSV shape and returns its rows.
std::vector<Row> ParseCsv(const std::string& csv, int points)
{
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "frequency_hz,left_db,right_db");
    // Fixed point only, with three decimals for the frequency and four for the levels; an
    // exponent, "nan" or "inf" makes the line malformed.
    const std::regex rowPattern(R"((\d+\.\d{3}),(-?\d+\.\d{4}),(-?\d+\.\d{4}))");
    std::vector<Row> rows;
    while (std::getline(lines, line)) {
        std::smatch m;
        // The first malformed line ends the parsing, and the rows read so far are returned.
        // Callers that index rows after an ASSERT on the size stop there instead of reading past
        // the end.
        if (!std::regex_match(line, m, rowPattern)) {
            ADD_FAILURE() << "malformed line " << rows.size() << ": '" << line << "'";
            return rows;
        }
        rows.push_back({m[1], std::stod(m[2]), std::stod(m[3]), m[2], m[3]});
    }
    // Bins 0 to N/2 - 1 are printed, the one at half the sample rate is not: 1024 points give 512
    // rows.
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(points / 2));
    // getline accepts a last line without its newline, so that is checked separately.
    EXPECT_EQ(csv.back(), '\n');
    return rows;
}

// The analyser's level of a magnitude with the default calibration.
double DefaultLevel(double magnitude)
{
    // A natural logarithm, so 8.722 is close to the 20 / ln 10 = 8.686 of true decibels but not
    // equal to it. A magnitude of 0.125 gives -2.0794 * 8.722 + 9.1 = -9.037.
    return std::log(magnitude) * 8.722 + 9.1;
}

// Magnitude of one bin of the codes' first 1024 frames under van Hann, by a
// direct DFT in double: the reference for quantised tones, whose rounding
// error is periodic and so lands partly in the tone's own bin.
double VanHannBin(const std::vector<std::int32_t>& codes, int bits, int bin)
{
    // Takes the codes of one channel, not interleaved, and needs at least 1024 of them.
    constexpr int n = 1024;
    const double fullScale = std::ldexp(1.0, bits - 1);
    double re = 0.0;
    double im = 0.0;
    for (int i = 0; i < n; ++i) {
        // Divided by n rather than n - 1, the window is periodic in the block, and a tone on a bin
        // spreads to its two neighbours and no further.
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n);
        const double x = codes[static_cast<std::size_t>(i)] / fullScale * w;
        re += x * std::cos(2.0 * std::numbers::pi * bin * i / n);
        im += x * std::sin(2.0 * std::numbers::pi * bin * i / n);
    }
    // The window averages 0.5 and a sine puts half its amplitude into its bin, so after the
    // division by n an amplitude of 0.5 reads 0.125.
    return std::hypot(re, im) / n;
}

// Index of the loudest bin of a column.
std::size_t Peak(const std::vector<Row>& rows, bool left)
{
    // Of equally loud bins the lowest index wins, and an empty list gives 0.
    std::size_t best = 0;
    for (std::size_t i = 1; i < rows.size(); ++i)
        if ((left ? rows[i].left : rows[i].right) > (left ? rows[best].left : rows[best].right))
            best = i;
    return best;
}

class SpectrumCommandTest : public SoundFileTest {
protected:
    // Stereo 16-bit, 44100 Hz: left 0.5 of full scale on bin 64 of 1024,
    // right 0.25 on bin 100.
    std::string TwoToneFile(int frames = 2048)
    {
        // The empty braces are the default shape, 16-bit stereo at 44100 Hz. Both tones make whole
        // cycles in 1024 frames, so they sit exactly on their bins there.
        return Write("tones.wav", {},
                     Interleave(SineCodes(16, 0.5, 64, 1024, frames), SineCodes(16, 0.25, 100, 1024, frames)));
    }
};

TEST_F(SpectrumCommandTest, PrintsHeaderAndOneFixedPointLinePerBin)
{
    const Result r = RunSpectrum({TwoToneFile()});
    ASSERT_EQ(r.code, ExitOk) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<Row> rows = ParseCsv(r.out, 1024);
    ASSERT_EQ(rows.size(), 512u);
    // A bin is 22050 / 512 = 43.066 Hz wide, so bin 64 lies at 2756.25 Hz and the last one at
    // 22050 * 511 / 512 = 22006.934 Hz.
    EXPECT_EQ(rows[0].frequency, "0.000");
    EXPECT_EQ(rows[1].frequency, "43.066");
    EXPECT_EQ(rows[64].frequency, "2756.250");
    EXPECT_EQ(rows[511].frequency, "22006.934");
}

TEST_F(SpectrumCommandTest, GivesAnalyserLevels_ForSinesOnBinsInTheirOwnChannels)
{
    const Result r = RunSpectrum({TwoToneFile()});
    ASSERT_EQ(r.code, ExitOk) << r.err;
    const std::vector<Row> rows = ParseCsv(r.out, 1024);
    ASSERT_EQ(rows.size(), 512u);
    // van Hann: a bin gets a quarter of the amplitude, each neighbour half of
    // that. 16-bit rounding moves the level by about 1e-5 dB; four printed
    // decimals add 5e-5.
    EXPECT_NEAR(rows[64].left, DefaultLevel(0.125), 2e-4);
    // Neighbours get half the magnitude of the tone's bin: 0.0625 beside 0.125 on the left,
    // 0.03125 beside 0.0625 on the right.
    EXPECT_NEAR(rows[63].left, DefaultLevel(0.0625), 2e-4);
    EXPECT_NEAR(rows[65].left, DefaultLevel(0.0625), 2e-4);
    EXPECT_NEAR(rows[100].right, DefaultLevel(0.0625), 2e-4);
    EXPECT_NEAR(rows[99].right, DefaultLevel(0.03125), 2e-4);
    // Each tone stays in its channel: device left is the left column.
    EXPECT_LT(rows[64].right, -100.0);
    EXPECT_LT(rows[100].left, -100.0);
    EXPECT_LT(rows[300].left, -100.0);
}

TEST_F(SpectrumCommandTest, PrintsFloorLevel_ForSilentChannel)
{
    const std::vector<std::int32_t> silence(2048, 0);
    const std::string file = Write("half.wav", {}, Interleave(SineCodes(16, 0.5, 64, 1024, 2048), silence));
    const Result r = RunSpectrum({file});
    ASSERT_EQ(r.code, ExitOk) << r.err;
    const std::vector<Row> rows = ParseCsv(r.out, 1024);
    // A magnitude of zero has no logarithm, so a fixed floor is printed instead. It is compared as
    // text, which also pins its four decimals.
    for (const Row& row : rows)
        ASSERT_EQ(row.rightText, "-192.0000") << row.frequency;
}

TEST_F(SpectrumCommandTest, ScalesFrequencyWithHalfRateInWholeHertz_ForOddRate)
{
    SoundFileShape shape;
    shape.sampleRate = 11025;
    const Result r = RunSpectrum({Write("odd.wav", shape, Interleave(SineCodes(16, 0.5, 64, 1024, 1024),
                                                                    SineCodes(16, 0.5, 64, 1024, 1024)))});
    ASSERT_EQ(r.code, ExitOk) << r.err;
    const std::vector<Row> rows = ParseCsv(r.out, 1024);
    // The bin width is 5512 / 512 = 10.765625 Hz, printed 10.766; with 5512.5 it would print
    // 10.767.
    ASSERT_EQ(rows.size(), 512u);
    // 11025 div 2 = 5512: the scale ends short of 5512.5.
    EXPECT_EQ(rows[1].frequency, "10.766");
    EXPECT_EQ(rows[511].frequency, "5501.234");
}

// The column is (rate div 2) x bin / (N div 2) to three decimals, exactly:
// through a single the last bins at 4096 points come out one step high, and
// the half-way values (689.0625) must round away from zero, not to even.
TEST_F(SpectrumCommandTest, PrintsExactFrequencyRoundedHalfAwayFromZero_AtEverySize)
{
    struct Case {
        int sampleRate;
        int points;
        std::size_t bin;
        const char* frequency;
    };
    // 44100 Hz, 4096 points, bin 64 is 22050 * 64 / 2048 = 689.0625, a tie that has to print
    // 689.063 where rounding to even gives 689.062. The 11025 Hz case combines a tie with the
    // halved rate: 5512 * 4 / 512 = 43.0625.
    const Case cases[] = {
        {44100, 4096, 0, "0.000"},      {44100, 4096, 1, "10.767"},
        {44100, 4096, 2047, "22039.233"}, {44100, 8192, 4094, "22039.233"},
        {44100, 8192, 4095, "22044.617"}, {44100, 4096, 64, "689.063"},
        {44100, 512, 232, "19982.813"},  {48000, 2048, 3, "70.313"},
        {48000, 8192, 4092, "23976.563"}, {96000, 4096, 2047, "47976.563"},
        {11025, 1024, 4, "43.063"},
    };
    for (const Case& c : cases) {
        SoundFileShape shape;
        shape.sampleRate = c.sampleRate;
        // The file holds exactly as many frames as are analysed. Its content does not matter here,
        // as only the frequency column is compared.
        const std::vector<std::int32_t> tone = SineCodes(16, 0.5, 64, 1024, c.points);
        // The name depends on the rate alone, so a later case with the same rate overwrites the
        // file; each case must write before it runs.
        const std::string file = Write("rate" + std::to_string(c.sampleRate) + ".wav", shape, Interleave(tone, tone));
        const Result r = RunSpectrum({"--points", std::to_string(c.points), file});
        ASSERT_EQ(r.code, ExitOk) << r.err;
        const std::vector<Row> rows = ParseCsv(r.out, c.points);
        ASSERT_LT(c.bin, rows.size());
        EXPECT_EQ(rows[c.bin].frequency, c.frequency) << c.sampleRate << " Hz, " << c.points << " points, bin " << c.bin;
    }
}

// name is the file name as well, extension included, and the parameter's test name is derived from
// it, so no two cases may share one.
struct FormatCase {
    const char* name;
    int format;
    int channels;
    int sampleRate;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FormatCase. Without it a failing case is shown as the raw bytes of the struct.
void PrintTo(const FormatCase& fc, std::ostream* os)
{
    *os << fc.name;
}

class SpectrumFormat : public SpectrumCommandTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(SpectrumFormat, ReadsEveryWidthThroughTheCapturePath)
{
    const FormatCase fc = GetParam();
    SoundFileShape shape{fc.format, fc.channels, fc.sampleRate};
    // Support for some formats, such as FLAC, depends on how libsndfile was built. The skip leaves
    // the test body, so nothing below runs for such a format.
    if (!CanWrite(shape))
        GTEST_SKIP() << "this libsndfile cannot write " << fc.name;
    // Gives 32 for the float and double files as well; Write scales those codes to +-1.0, so the
    // same reference serves all the formats.
    const int bits = BitsOf(fc.format);
    const std::vector<std::int32_t> left = SineCodes(bits, 0.5, 64, 1024, 1500);
    const std::vector<std::int32_t> right = SineCodes(bits, 0.25, 100, 1024, 1500);
    const std::string file = Write(fc.name, shape, fc.channels == 1 ? left : Interleave(left, right));

    const Result r = RunSpectrum({file});
    ASSERT_EQ(r.code, ExitOk) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<Row> rows = ParseCsv(r.out, 1024);
    ASSERT_EQ(rows.size(), 512u);

    // Against a double DFT of the same codes: single-precision FFT and four
    // printed decimals leave about 1e-4 dB.
    const double tolerance = 2e-4;
    EXPECT_NEAR(rows[64].left, DefaultLevel(VanHannBin(left, bits, 64)), tolerance);
    // At 8 bits the rounding error is too large for the ideal value: a step is 1/128 of full
    // scale, and part of the error falls into the tone's own bin. Those files are held to the DFT
    // of their rounded codes alone.
    if (bits > 8) {
        EXPECT_NEAR(rows[64].left, DefaultLevel(0.125), tolerance);
    }
    // An offset or sign slip in reading shows up as a strong bin 0.
    EXPECT_LT(rows[0].left, bits == 8 ? -60.0 : -100.0);
    // Bin 64 of 512 is an eighth of the halved rate, which is an integer, so three decimals hold
    // it exactly and rounding plays no part: 22050 Hz gives 11025 / 8 = 1378.125. The integer
    // division matters for 11025 Hz, which gives 5512 / 8 = 689.
    std::ostringstream expectedFrequency;
    expectedFrequency.precision(3);
    expectedFrequency << std::fixed << static_cast<float>((fc.sampleRate / 2) * 64.0 / 512);
    EXPECT_EQ(rows[64].frequency, expectedFrequency.str());

    // A mono file holds the left tone only, and both columns must agree to the last printed digit.
    if (fc.channels == 1) {
        for (const Row& row : rows)
            ASSERT_EQ(row.leftText, row.rightText) << "mono feeds both channels, bin " << row.frequency;
    } else {
        EXPECT_NEAR(rows[100].right, DefaultLevel(VanHannBin(right, bits, 100)), tolerance);
        // The left tone must not show up on the right. The bound is looser at 8 bits, where the
        // rounding error of the right tone itself spreads over other bins.
        EXPECT_LT(rows[64].right, bits == 8 ? -50.0 : -90.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SpectrumFormat,
    testing::Values(FormatCase{"wav_u8_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 8000},
                    FormatCase{"wav_u8_mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 22050},
                    FormatCase{"wav_16_mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100},
                    FormatCase{"wav_24_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000},
                    FormatCase{"wav_32_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, 96000},
                    FormatCase{"wav_32_mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, 44100},
                    FormatCase{"aiff_s8_stereo.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 2, 11025},
                    FormatCase{"aiff_16_stereo.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100},
                    FormatCase{"aiff_24_mono.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 48000},
                    FormatCase{"aiff_32_stereo.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 2, 32000},
                    FormatCase{"flac_s8_mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, 1, 8000},
                    FormatCase{"flac_16_stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100},
                    FormatCase{"flac_24_stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 96000},
                    FormatCase{"wav_float_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000},
                    FormatCase{"wav_float_mono.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100},
                    FormatCase{"wav_double_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, 44100},
                    FormatCase{"aiff_float_stereo.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2, 44100}),
    [](const testing::TestParamInfo<FormatCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so
        // "wav_16_mono.wav" becomes "wav_16_mono_wav".
        std::string name = info.param.name;
        for (char& c : name)
            if (c == '.')
                c = '_';
        return name;
    });

TEST_F(SpectrumCommandTest, AnalysesFromStartFrame)
{
    std::vector<std::int32_t> left = SineCodes(16, 0.5, 64, 1024, 1024);
    const std::vector<std::int32_t> later = SineCodes(16, 0.5, 32, 1024, 1024);
    // Frames 0 to 1023 carry the tone on bin 64 and frames 1024 to 2047 the one on bin 32, so the
    // peak tells which part was analysed.
    left.insert(left.end(), later.begin(), later.end());
    const std::string file = Write("two_parts.wav", {}, Interleave(left, left));

    const Result first = RunSpectrum({file});
    ASSERT_EQ(first.code, ExitOk) << first.err;
    EXPECT_EQ(Peak(ParseCsv(first.out, 1024), true), 64u);

    // The option counts frames, not samples: taken as samples of a stereo file, 1024 would start
    // at frame 512, inside the first tone. The block also ends exactly with the file, which must
    // still be accepted.
    const Result second = RunSpectrum({"--start", "1024", file});
    ASSERT_EQ(second.code, ExitOk) << second.err;
    const std::vector<Row> rows = ParseCsv(second.out, 1024);
    EXPECT_EQ(Peak(rows, true), 32u);
    EXPECT_NEAR(rows[32].left, DefaultLevel(0.125), 2e-4);
}

TEST_F(SpectrumCommandTest, AcceptsEverySizeUpTo8192)
{
    // 375 Hz at 48000 Hz falls on a bin at every size: bin N / 128.
    SoundFileShape shape;
    shape.sampleRate = 48000;
    // 64 cycles in 8192 frames are 375 Hz at 48000 Hz. The shortest block, 512 frames, still holds
    // 4 whole cycles, so the tone is on a bin at each size.
    const std::vector<std::int32_t> tone = SineCodes(16, 0.5, 64, 8192, 8192);
    const std::string file = Write("long.wav", shape, Interleave(tone, tone));
    for (const int points : {512, 1024, 2048, 4096, 8192}) {
        const Result r = RunSpectrum({"--points", std::to_string(points), file});
        ASSERT_EQ(r.code, ExitOk) << points << ": " << r.err;
        const std::vector<Row> rows = ParseCsv(r.out, points);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(points / 2));
        // The level expected stays the same at all sizes, since the magnitude is divided by the
        // number of points; only the bin moves, from 4 at 512 points to 64 at 8192.
        const std::size_t bin = static_cast<std::size_t>(points / 128);
        EXPECT_EQ(rows[bin].frequency, "375.000") << points;
        EXPECT_NEAR(rows[bin].left, DefaultLevel(0.125), 2e-4) << points;
    }
}

TEST_F(SpectrumCommandTest, SelectsWindowByIndexOrCaptionIgnoringCase)
{
    const std::string file = TwoToneFile();
    // Index 5 and the caption Flat-Top name the same window, so the outputs must be identical
    // whatever the case of the letters.
    const Result byIndex = RunSpectrum({"--window", "5", file});
    ASSERT_EQ(byIndex.code, ExitOk) << byIndex.err;
    for (const char* caption : {"Flat-Top", "flat-top", "FLAT-TOP"}) {
        const Result byName = RunSpectrum({"--window", caption, file});
        EXPECT_EQ(byName.code, ExitOk) << caption;
        EXPECT_EQ(byName.out, byIndex.out) << caption;
    }
    // Flat-Top: half of 0.1881 * 2.60016 of the amplitude 0.5 in the bin.
    EXPECT_NEAR(ParseCsv(byIndex.out, 1024)[64].left, DefaultLevel(0.5 * 0.1881 * 2.60016 / 2), 2e-4);

    // The default window is van Hann, so naming it, here in the form with an equals sign, must
    // change nothing.
    EXPECT_EQ(RunSpectrum({"--window=VAN HANN", file}).out, RunSpectrum({file}).out);
    const Result none = RunSpectrum({"--window", "none", file});
    ASSERT_EQ(none.code, ExitOk);
    const std::vector<Row> rows = ParseCsv(none.out, 1024);
    // The same 0.125 as under van Hann: without a window the level is still weighted by one half,
    // a quarter of the amplitude in all.
    EXPECT_NEAR(rows[64].left, DefaultLevel(0.125), 2e-4);
    EXPECT_LT(rows[63].left, -100.0) << "no window: no spread into the neighbours";
}

TEST_F(SpectrumCommandTest, AppliesFactorAndOffset)
{
    const std::string file = TwoToneFile();
    const Result r = RunSpectrum({"--factor", "8.685889638", "--offset=-3.5", file});
    ASSERT_EQ(r.code, ExitOk) << r.err;
    const std::vector<Row> rows = ParseCsv(r.out, 1024);
    // 20 / ln 10 turns the level into decibels of the magnitude.
    EXPECT_NEAR(rows[64].left, 20.0 * std::log10(0.125) - 3.5, 2e-4);
    // The floor is set after factor and offset, or instead of them; an offset of -3.5 must not
    // turn it into -195.5.
    EXPECT_EQ(rows[0].leftText, "-192.0000") << "the floor does not scale";
}

// Full scale +-1.0 of a float file is the integer full scale: a float sine
// reads as the same sine in 16 bits does, and one of twice full scale 6 dB
// higher, with one line on stderr saying so.
TEST_F(SpectrumCommandTest, FloatFile_IsMeasuredBeyondFullScale_WithOneWarningLine)
{
    struct Case {
        double amplitude;
        double magnitude; // at bin 64 under "None"
        std::string warning;
    };
    // Amplitude 1.0 touches full scale without passing it and must not warn, so the limit itself
    // still counts as inside.
    const Case cases[] = {
        {0.5, 0.125, ""},
        {1.0, 0.25, ""},
        {2.0, 0.5, "samples beyond full scale (up to 2.000); measured as they are\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amplitude);
        std::vector<float> samples;
        for (int n = 0; n < 1024; ++n) {
            // The added 256 is a quarter turn and makes the sine a cosine, so the first sample is
            // the exact peak. That is why the warning can name 2.000 as the largest value.
            const double x = c.amplitude * std::sin(2.0 * std::numbers::pi * (64 * n + 256) / 1024.0);
            samples.push_back(static_cast<float>(x));
            samples.push_back(0.0f);
        }
        const std::string file = WriteFloats("loud.wav", samples);
        const Result r = RunSpectrum({"--window", "None", file});
        ASSERT_EQ(r.code, ExitOk) << r.err;
        const std::vector<Row> rows = ParseCsv(r.out, 1024);
        ASSERT_EQ(rows.size(), 512u);
        EXPECT_NEAR(rows[64].left, DefaultLevel(c.magnitude), 2e-4);
        EXPECT_EQ(rows[64].rightText, "-192.0000");
        // The block holds 64 periods of 16 frames with 10 loud samples each, which makes the 640
        // in the message. The silent right channel adds none.
        if (c.warning.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            // 2 cos(n pi / 8): 10 of every 16 samples lie beyond 1.
            EXPECT_EQ(r.err, "kalvox-cli spectrum: warning: '" + file + "' has 640 " + c.warning);
        }
    }
}

// A level that rounds to zero prints without a sign. Full-scale DC under
// "None" gives bin 0 a magnitude of exactly 0.5 * 32767 / 32768, so a
// factor of 0.01 and an offset of 0.00693 put its level at -1.8e-6.
TEST_F(SpectrumCommandTest, LevelThatRoundsToZero_PrintsWithoutSign)
{
    const std::string file = Write("dc.wav", {}, std::vector<std::int32_t>(2 * 1024, 32767));
    const Result r = RunSpectrum({"--window", "None", "--factor", "0.01", "--offset", "0.00693", file});
    ASSERT_EQ(r.code, ExitOk) << r.err;
    const std::vector<Row> rows = ParseCsv(r.out, 1024);
    ASSERT_FALSE(rows.empty());
    // Rounding -1.8e-6 to four decimals yields a negative zero, which plain formatting would print
    // as "-0.0000".
    EXPECT_EQ(rows[0].leftText, "0.0000");
    EXPECT_EQ(rows[0].rightText, "0.0000");
    EXPECT_EQ(r.out.find(",-0.0000"), std::string::npos);
}

TEST_F(SpectrumCommandTest, UnwritableOutput_Exits1_WithOneLine)
{
    const std::string file = TwoToneFile();
    std::ostringstream out;
    // A stream already marked bad drops what is written to it, as a broken standard output does.
    // RunSpectrum makes its own stream, so the command is called directly here.
    out.setstate(std::ios::badbit);
    std::ostringstream err;
    EXPECT_EQ(RunSpectrumCommand({file}, out, err), ExitFailure);
    EXPECT_EQ(err.str(), "kalvox-cli spectrum: cannot write the result to standard output\n");
}

TEST_F(SpectrumCommandTest, PrintsUsage_WithoutArgumentsOrForHelp)
{
    // Calling without arguments is an error, so the usage goes to stderr with ExitBadInput; asked
    // for with --help, the same text is the result and goes to stdout with ExitOk.
    const Result bare = RunSpectrum({});
    EXPECT_EQ(bare.code, ExitBadInput);
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.err, SpectrumUsage);

    const Result help = RunSpectrum({"--help"});
    EXPECT_EQ(help.code, ExitOk);
    EXPECT_EQ(help.out, SpectrumUsage);
    EXPECT_EQ(help.err, "");
    EXPECT_NE(std::string(SpectrumUsage).find(
                  "kalvox-cli spectrum [--points N] [--window W] [--start FRAME] [--factor F] [--offset DB] FILE"),
              std::string::npos);
}

// args are passed on as they are, with real paths for the files. message is a part of the error
// line that must occur in it, not the whole line.
struct BadCase {
    CommandArgs args; // "@valid", "@short", ... stand for the fixture files
    std::string message;
};

TEST_F(SpectrumCommandTest, RefusesBadInputWithOneLineAndNoOutput)
{
    SoundFileShape threeSpec;
    threeSpec.channels = 3;
    SoundFileShape ulawSpec;
    ulawSpec.format = SF_FORMAT_WAV | SF_FORMAT_ULAW;
    SoundFileShape mono;
    mono.channels = 1;

    const std::string valid = TwoToneFile(2048);
    const std::string shortFile = Write("short.wav", {}, std::vector<std::int32_t>(2 * 1000, 0));
    std::vector<float> floats(2 * 2048, 0.25f);
    // Index 2 * 100 + 1 is the right channel of frame 100, so the check has to cover both channels
    // and count in frames.
    floats[2 * 100 + 1] = std::numeric_limits<float>::quiet_NaN();
    const std::string nanFile = WriteFloats("nan.wav", floats);
    // Takes the NaN out again, so that the infinity in the left channel of frame 1500 is the only
    // bad sample of the next file.
    floats[2 * 100 + 1] = 0.0f;
    floats[2 * 1500] = -std::numeric_limits<float>::infinity();
    const std::string infFile = WriteFloats("inf.wav", floats);
    // 1e300 is finite in a double but beyond the range of a float, hence the file of doubles. It
    // has to be refused by its size, not as an infinity.
    const std::string hugeFile = WriteDoubles("huge.wav", std::vector<double>(2 * 2048, 1e300));
    const std::string ulawFile = Write("ulaw.wav", ulawSpec, std::vector<std::int32_t>(2 * 2048, 0));
    const std::string threeFile = Write("three.wav", threeSpec, std::vector<std::int32_t>(3 * 2048, 0));
    // One frame short of the default block of 1024.
    const std::string monoShort = Write("mono.wav", mono, std::vector<std::int32_t>(1023, 0));
    const std::string textFile = WriteBytes("notes.wav", "these are not samples\n");
    const std::string emptyFile = WriteBytes("empty.wav", "");
    const std::string missing = (dir / "missing.wav").string();

    // Several cases sit on a limit: --start 1025 leaves 1023 of the 2048 frames, and
    // 99999999999999 does not fit 32 bits. "1e999" is beyond a double, while "1e308" parses and
    // fails on the range. Line breaks in a value have to come back escaped, or the message would
    // take more than one line. After "--" an argument is a file name even if it looks like an
    // option.
    const BadCase cases[] = {
        {{"--bogus", valid}, "unknown option '--bogus'"},
        {{"-x", valid}, "unknown option '-x'"},
        {{"--points"}, "option --points needs a value"},
        {{valid, "--window"}, "option --window needs a value"},
        {{"--points", "1000", valid}, "bad --points '1000'"},
        {{"--points", "16384", valid}, "bad --points '16384'"},
        {{"--points=abc", valid}, "bad --points 'abc'"},
        {{"--points", "", valid}, "bad --points ''"},
        {{"--points", "1024.0", valid}, "bad --points '1024.0'"},
        {{"--window", "9", valid}, "bad --window '9'"},
        {{"--window", "-1", valid}, "bad --window '-1'"},
        {{"--window", "hanning", valid}, "bad --window 'hanning'"},
        {{"--start", "-1", valid}, "bad --start '-1'"},
        {{"--start", "12x", valid}, "bad --start '12x'"},
        {{"--factor", "nan", valid}, "bad --factor 'nan'"},
        {{"--factor", "inf", valid}, "bad --factor 'inf'"},
        {{"--offset", "abc", valid}, "bad --offset 'abc'"},
        {{"--offset", "1e999", valid}, "bad --offset '1e999'"},
        {{"--factor", "1e308", valid}, "bad --factor '1e308': a number from 0.01 to 100"},
        {{"--factor", "0", valid}, "bad --factor '0': a number from 0.01 to 100"},
        {{"--factor", "-8.722", valid}, "bad --factor '-8.722': a number from 0.01 to 100"},
        {{"--offset", "1e300", valid}, "bad --offset '1e300': a number from -1000 to 1000"},
        {{"--offset=-1000.5", valid}, "bad --offset '-1000.5': a number from -1000 to 1000"},
        {{"--window", "van\nHann", valid}, "bad --window 'van\\nHann'"},
        {{"--start", "1\r\n", valid}, "bad --start '1\\r\\n'"},
        {{nanFile}, "'" + nanFile + "' holds a sample that is not a finite number (frame 100)"},
        {{"--start", "1000", infFile}, "'" + infFile + "' holds a sample that is not a finite number (frame 1500)"},
        {{hugeFile}, "'" + hugeFile + "' holds a sample beyond 1e30 times full scale (frame 0)"},
        {{valid, valid}, "unexpected argument"},
        {{"--points", "512"}, "no FILE given"},
        {{missing}, "cannot read '" + missing + "'"},
        {{textFile}, "cannot read '" + textFile + "'"},
        {{emptyFile}, "cannot read '" + emptyFile + "'"},
        {{"--", "--points"}, "cannot read '--points'"},
        {{ulawFile}, "does not hold PCM samples"},
        {{threeFile}, "has 3 channels"},
        {{shortFile}, "fewer than 1024 frames after frame 0"},
        {{monoShort}, "fewer than 1024 frames after frame 0"},
        {{"--start", "1025", valid}, "fewer than 1024 frames after frame 1025"},
        {{"--start", "99999999999999", valid}, "fewer than 1024 frames after frame 99999999999999"},
        {{"--points", "4096", valid}, "fewer than 4096 frames after frame 0"},
    };
    for (const BadCase& bad : cases) {
        std::string shown;
        // The brackets make an empty argument visible in a failure message.
        for (const std::string& a : bad.args)
            shown += "[" + a + "] ";
        const Result r = RunSpectrum(bad.args);
        EXPECT_EQ(r.code, ExitBadInput) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.err.rfind("kalvox-cli spectrum: ", 0), 0u) << shown << r.err;
        EXPECT_NE(r.err.find(bad.message), std::string::npos) << shown << r.err;
        // One newline in all, and at the very end, means exactly one complete line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << r.err;
        EXPECT_EQ(r.err.back(), '\n') << shown;
    }
}

TEST_F(SpectrumCommandTest, RefusesTruncatedFile_AsTooShort)
{
    const std::string file = TwoToneFile(2048);
    // Header and 500 frames of a file that claims 2048.
    std::filesystem::resize_file(file, 44 + 500 * 4);
    // The frame count in the header is no longer true, so the shortage shows only in what can
    // really be read: 500 frames of 4 bytes.
    const Result r = RunSpectrum({file});
    EXPECT_EQ(r.code, ExitBadInput);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("fewer than 1024 frames"), std::string::npos) << r.err;
}

TEST_F(SpectrumCommandTest, NeverCrashes_OnDamagedHeaders)
{
    SoundFileShape aiff;
    aiff.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_24;
    SoundFileShape flac;
    flac.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SoundFileShape u8;
    u8.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    std::vector<std::string> originals = {TwoToneFile(1100)};
    // 2200 codes written as stereo are 1100 frames, with successive codes going to left and right
    // in turn. The sound is of no interest here; the file only has to be long enough for one
    // block.
    const std::vector<std::int32_t> tone24 = SineCodes(24, 0.5, 64, 1024, 2 * 1100);
    originals.push_back(Write("base.aiff", aiff, tone24));
    if (CanWrite(flac))
        originals.push_back(Write("base.flac", flac, SineCodes(16, 0.5, 64, 1024, 2 * 1100)));
    originals.push_back(Write("base_u8.wav", u8, SineCodes(8, 0.5, 64, 1024, 2 * 1100)));

    // A fixed seed damages the files in the same way on each run, so a failure can be repeated
    // from the printed variant number. One more or one fewer draw changes the variants after it.
    std::mt19937 generator(4242);
    for (const std::string& original : originals) {
        std::ifstream in(original, std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Keeps the writes below 80 in range and the length used as a divisor above zero.
        ASSERT_GT(bytes.size(), 80u);
        for (int variant = 0; variant < 150; ++variant) {
            std::string damaged = bytes;
            const int flips = 1 + static_cast<int>(generator() % 4);
            for (int f = 0; f < flips; ++f) {
                // Mostly the header, where the sizes and the format live.
                const std::size_t at = generator() % 80;
                damaged[at] = static_cast<char>(generator() & 0xFF);
            }
            // One variant in ten is also cut to a random length, which may be zero.
            if (variant % 10 == 9)
                damaged.resize(generator() % damaged.size());
            // Keeps the original's extension, so the damaged file still looks like its own kind by
            // name. Each variant overwrites the previous one of that extension.
            const std::string file = WriteBytes("damaged" + std::filesystem::path(original).extension().string(),
                                                damaged);
            const Result r = RunSpectrum({file});
            // Damage may hit a byte that does not matter, so success is allowed as well as
            // refusal; another exit code is not.
            ASSERT_TRUE(r.code == ExitOk || r.code == ExitBadInput) << original << " " << variant;
            if (r.code == ExitOk) {
                // The header line and 512 rows: a damaged file that is accepted must still give a
                // full table.
                ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 513) << original << " " << variant;
            } else {
                ASSERT_EQ(r.out, "");
                ASSERT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            }
        }
    }
}

} // namespace

// The input correction is the analyser's: off the right channel only, the
// file's value at each bin's frequency; the left column stays as it was.
TEST_F(SpectrumCommandTest, InputCorrection_IsTakenOffTheRightChannel)
{
    const std::string tones = TwoToneFile();
    const std::string korr = (dir / "korr.txt").string();
    // The stream is a temporary and closes with the statement, so the command reads a complete
    // file. The quoted first line takes no part in the values expected below.
    std::ofstream(korr) << "\"Sens Factor =-1.23dB, SERNO: 7001234\"\n100 3\n10000 5\n";
    const Result plain = RunSpectrum({tones});
    const Result corrected = RunSpectrum({"--input-correction", korr, tones});
    ASSERT_EQ(corrected.code, ExitOk) << corrected.err;
    const std::vector<Row> before = ParseCsv(plain.out, 1024);
    const std::vector<Row> after = ParseCsv(corrected.out, 1024);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        const double f = std::stod(after[i].frequency);
        // Between the two points the value runs linearly over the logarithm of the frequency: 1000
        // Hz is halfway and gets 4. Outside them the nearer end value holds, and bin 0 is caught
        // by the first test before its logarithm is taken.
        const double value = f <= 100 ? 3.0 : f >= 10000 ? 5.0 : 3.0 + 2.0 * std::log10(f / 100.0) / 2.0;
        EXPECT_EQ(after[i].leftText, before[i].leftText);
        // An empty bin keeps its floor level; the rest within the two
        // printed roundings.
        if (before[i].right == -192.0)
            EXPECT_EQ(after[i].right, -192.0) << f << " Hz";
        else
            EXPECT_NEAR(after[i].right, before[i].right - value, 1.5e-4) << f << " Hz";
    }

    // Two equal frequencies are refused, so the column must rise strictly. Lines are counted from
    // 1, and the first may already be a point.
    std::ofstream(korr) << "100 3\n100 5\n";
    const Result bad = RunSpectrum({"--input-correction", korr, tones});
    EXPECT_EQ(bad.code, ExitBadInput);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "kalvox-cli spectrum: bad --input-correction '" + korr + "': line 2: frequency does not rise\n");
}
