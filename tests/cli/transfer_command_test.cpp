// kalvox-cli transfer, run as a program on the loopback card: the right
// path's RC low-pass read back against its exact H(f) with pink and white
// noise, a whole-period block without a window, the frd form and the
// refused arguments. And the estimator on recordings made through the card
// with record --play: a music-like piece (synthesised here, no recording of
// music being at hand) and noise with an independent noise added on the
// right, whose coherence falls as S / (S + N) says.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "correction/CorrectionFile.h"
#include "dsp/noise/NoiseSynthesis.h"
#include "dsp/transfer/TransferFunction.h"
#include "sound/SoundState.h"
#include "RcLowPassResponse.h"
#include "LoopbackDevice.h"
#include "RunProgram.h"
#include "SpanRecording.h"
#include "sound_file_fixture.h"

namespace {

struct Row {
    double frequencyHz, levelDb, phaseDeg, coherence;
};

std::vector<Row> ParseRows(const std::string& csv, std::string& header)
{
    std::istringstream lines(csv);
    std::getline(lines, header);
    std::vector<Row> rows;
    std::string line;
    while (std::getline(lines, line)) {
        Row r{};
        char c1 = 0, c2 = 0, c3 = 0;
        std::istringstream fields(line);
        fields >> r.frequencyHz >> c1 >> r.levelDb >> c2 >> r.phaseDeg >> c3 >> r.coherence;
        EXPECT_TRUE(fields && c1 == ',' && c2 == ',' && c3 == ',') << line;
        rows.push_back(r);
    }
    return rows;
}

// How far the readings between lowHz and highHz stray from the RC's H(f).
struct Deviation {
    double levelDb = 0;
    double phaseDeg = 0;
    double lowestCoherence = 1;
    int bins = 0;
};

template <typename Rows>
Deviation AgainstLowPass(const Rows& rows, double rateHz, double lowHz, double highHz)
{
    Deviation d;
    for (const auto& r : rows) {
        if (r.frequencyHz < lowHz || r.frequencyHz > highHz)
            continue;
        d.levelDb = std::max(d.levelDb, std::abs(r.levelDb - LowPassGainDb(r.frequencyHz, rateHz)));
        d.phaseDeg = std::max(d.phaseDeg, std::abs(r.phaseDeg - LowPassPhaseDeg(r.frequencyHz, rateHz)));
        d.lowestCoherence = std::min(d.lowestCoherence, r.coherence);
        ++d.bins;
    }
    return d;
}

class TransferProgramTest : public SoundFileTest {
protected:
    void SetUp() override
    {
        SoundFileTest::SetUp();
        if (!LoopbackIsDeviceZero())
            GTEST_SKIP() << "device 0 is a real sound card here; the expected response is the loopback card's RC";
    }
    ProgramResult Run(const std::string& arguments) { return RunProgram(dir, "transfer " + arguments); }
};

struct NoiseCase {
    const char* arguments;
    double rateHz;
};

class TransferNoiseTest : public TransferProgramTest, public testing::WithParamInterface<NoiseCase> {};

// 16 averages of 4096 points: within 0.1 dB and 1 degree of H(f) from 50 Hz
// to 15 kHz with coherence above 0.99, one line per bin below half the rate.
TEST_P(TransferNoiseTest, Transfer_ReadsTheCardsLowPass_Within01DbAnd1Degree)
{
    const NoiseCase c = GetParam();
    const ProgramResult r = Run(c.arguments);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "kalvox-cli transfer: devices: wave-in device 0 (Kalvox Loopback In), wave-out device 0 "
                     "(Kalvox Loopback Out)\n");
    std::string header;
    const std::vector<Row> rows = ParseRows(r.out, header);
    EXPECT_EQ(header, "frequency_hz,level_db,phase_deg,coherence");
    ASSERT_EQ(rows.size(), 2047u);
    EXPECT_NEAR(rows.front().frequencyHz, c.rateHz / 4096, 1e-4);
    EXPECT_NEAR(rows.back().frequencyHz, 2047 * c.rateHz / 4096, 1e-4);
    const Deviation d = AgainstLowPass(rows, c.rateHz, 50.0, 15000.0);
    EXPECT_GE(d.bins, static_cast<int>((15000.0 - 50.0) / (c.rateHz / 4096)));
    EXPECT_LT(d.levelDb, 0.1);
    EXPECT_LT(d.phaseDeg, 1.0);
    EXPECT_GT(d.lowestCoherence, 0.99);
}

INSTANTIATE_TEST_SUITE_P(Colours, TransferNoiseTest,
                         testing::Values(NoiseCase{"", 44100.0},
                                         NoiseCase{"--wave white --rate 48000 --average 16 --points 4096", 48000.0},
                                         NoiseCase{"--in loopback --out loopback --wave=pink --format=csv", 44100.0}));

// A block of 65536 points holds one whole period of the noise: every line
// on a bin, no window, so two blocks read the RC from 20 Hz to 1 kHz to
// within 0.01 dB and 0.05 degrees (what is left is the card's own noise;
// 4096-point Hann blocks are ten times further off at 20 Hz).
TEST_F(TransferProgramTest, Transfer_WholePeriodBlocks_ReadWithoutLeakage)
{
    const ProgramResult r = Run("--points 65536 --average 2");
    ASSERT_EQ(r.code, 0) << r.err;
    std::string header;
    const std::vector<Row> rows = ParseRows(r.out, header);
    ASSERT_EQ(rows.size(), 32767u);
    const Deviation d = AgainstLowPass(rows, 44100.0, 20.0, 1000.0);
    EXPECT_LT(d.levelDb, 0.01);
    EXPECT_LT(d.phaseDeg, 0.05);
    EXPECT_GT(d.lowestCoherence, 0.9999);
}

// The frd form is a correction file: '*' lines, then rising frequencies
// with level and phase, as the correction reader takes them.
TEST_F(TransferProgramTest, Transfer_WritesACorrectionFile_ForFrd)
{
    const ProgramResult r = Run("--format frd --points 512 --average 4");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("* Kalvox transfer ", 0), 0u) << r.out.substr(0, 80);
    EXPECT_NE(r.out.find("* rate: 44100 Hz\n"), std::string::npos);
    EXPECT_NE(r.out.find("* pink noise, 512 points, 4 averages\n"), std::string::npos);
    const CorrectionReadResult read = ParseCorrectionText(r.out);
    ASSERT_TRUE(std::holds_alternative<CorrectionCurve>(read))
        << CorrectionProblemTextEnglish(std::get<CorrectionError>(read).problem);
    const CorrectionCurve& curve = std::get<CorrectionCurve>(read);
    EXPECT_TRUE(curve.hasPhase);
    ASSERT_EQ(curve.points.size(), 255u);
    EXPECT_NEAR(curve.points.front().frequencyHz, 44100.0 / 512, 1e-9);
    const CorrectionPoint& corner = curve.points[11]; // 1033.6 Hz
    EXPECT_NEAR(corner.levelDb, LowPassGainDb(corner.frequencyHz, 44100.0), 0.5);
    EXPECT_NEAR(corner.phaseDeg, LowPassPhaseDeg(corner.frequencyHz, 44100.0), 3.0);
}

struct Refused {
    const char* arguments;
    const char* line;
};

class TransferRefusedTest : public TransferProgramTest, public testing::WithParamInterface<Refused> {};

// Every refusal is exit 2 and one line, before any device is opened.
TEST_P(TransferRefusedTest, Transfer_ExitsWith2AndOneLine_OnBadArguments)
{
    const ProgramResult r = Run(GetParam().arguments);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, std::string("kalvox-cli transfer: ") + GetParam().line + "\n");
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, TransferRefusedTest,
    testing::Values(
        Refused{"--points 1000", "bad --points '1000': use 512, 1024, 2048, 4096, 8192, 16384, 32768 or 65536"},
        Refused{"--points 256", "bad --points '256': use 512, 1024, 2048, 4096, 8192, 16384, 32768 or 65536"},
        Refused{"--average 0", "bad --average '0': a whole number from 1 to 1024"},
        Refused{"--average 1025", "bad --average '1025': a whole number from 1 to 1024"},
        Refused{"--points 65536 --average 300", "bad --average '300': at most 256 blocks of 65536 points"},
        Refused{"--wave sin", "bad --wave 'sin': use pink or white"},
        Refused{"--format txt", "bad --format 'txt': use csv or frd"},
        Refused{"--rate 100", "bad --rate '100': a whole number from 4000 to 192000"},
        Refused{"--rate", "option --rate needs a value"},
        Refused{"--points 4096 --lin", "unknown option '--lin'"},
        Refused{"out.csv", "unexpected argument 'out.csv'"},
        Refused{"--in 99", "no wave-in device 99 (see kalvox-cli devices)"}));

TEST_F(TransferProgramTest, Transfer_PrintsUsage_ForHelp)
{
    const ProgramResult r = Run("--help");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("Usage: kalvox-cli transfer [--in N] [--out N] [--rate R] [--points N] [--average N]\n", 0),
              0u);
    EXPECT_NE(r.out.find("frequency_hz,level_db,phase_deg,coherence"), std::string::npos);
}

// --- Recordings through the card, read by the estimator ---------------------

constexpr int Rate = 44100;
constexpr int Points = 4096;
constexpr int Averages = 16;
// Half a second before the blocks, as the command leaves it.
constexpr std::size_t Lead = Rate / 2;
constexpr int RecordedFrames = static_cast<int>(Lead) + Points * Averages + 1000;

TransferEstimator EstimateFrom(const RecordedChannels& rec)
{
    TransferEstimator estimator(Points);
    for (int b = 0; b < Averages; ++b) {
        const std::size_t at = Lead + static_cast<std::size_t>(b) * Points;
        estimator.AddBlock(rec.left.data() + at, rec.right.data() + at);
    }
    return estimator;
}

std::vector<TransferPoint> PointsOf(const TransferEstimator& estimator)
{
    std::vector<TransferPoint> points(static_cast<std::size_t>(estimator.Bins()));
    estimator.Read(points, Rate);
    return points;
}

struct TransferRows {
    std::vector<TransferPoint> points;
    auto begin() const { return rows.begin(); }
    auto end() const { return rows.end(); }
    std::vector<Row> rows;
};

TransferRows RowsOf(const TransferEstimator& estimator)
{
    TransferRows t;
    t.points = PointsOf(estimator);
    for (const TransferPoint& p : t.points)
        t.rows.push_back({p.FrequencyHz, p.LevelDb, p.PhaseDeg, p.Coherence});
    return t;
}

// A music-like piece, mono: a chord of three piano-like notes (eight
// harmonics falling as 1/n, each note decaying over a second) every half
// second through a short progression, a bass note under each chord, and a
// brush (noise bursts decaying in 50 ms) on every eighth, peaking at -6 dB.
std::vector<std::int32_t> MusicCodes(int frames)
{
    const double chords[4][4] = {{261.63, 329.63, 392.00, 65.41},
                                 {220.00, 261.63, 329.63, 55.00},
                                 {174.61, 220.00, 261.63, 43.65},
                                 {196.00, 246.94, 293.66, 49.00}};
    std::mt19937 random(1977);
    std::normal_distribution<double> brush(0.0, 1.0);
    std::vector<double> music(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / Rate;
        const int bar = static_cast<int>(t / 0.5);
        const double sinceChord = t - 0.5 * bar;
        const double* chord = chords[bar % 4];
        double v = 0;
        for (int note = 0; note < 4; ++note) {
            const double f = chord[note];
            for (int h = 1; h <= 8 && h * f < Rate / 2.0; ++h)
                v += (note == 3 ? 0.6 : 0.25) / h * std::exp(-sinceChord * (1.0 + 0.4 * h)) *
                     std::sin(2 * std::numbers::pi * h * f * t + note + h);
        }
        const double sinceBrush = t - 0.0625 * static_cast<int>(t / 0.0625);
        v += 1.2 * std::exp(-sinceBrush / 0.05) * brush(random);
        music[static_cast<std::size_t>(i)] = v;
    }
    double peak = 0;
    for (const double v : music)
        peak = std::max(peak, std::abs(v));
    std::vector<std::int32_t> codes(music.size());
    for (std::size_t i = 0; i < music.size(); ++i)
        codes[i] = static_cast<std::int32_t>(std::lround(music[i] / peak * 0.5 * 32767));
    return codes;
}

// Music through the card: the RC reads within 0.1 dB and 1 degree of H(f)
// from 50 Hz to 15 kHz after 16 averages, with coherence above 0.99 there
// (the brush puts power between the notes' lines).
TEST_F(TransferProgramTest, RecordedMusic_ReadsTheCardsLowPass_Within01DbAnd1Degree)
{
    Write("music.wav", SoundFileShape{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, Rate}, MusicCodes(RecordedFrames));
    const ProgramResult r =
        RunProgram(dir, "record --frames " + std::to_string(RecordedFrames) + " --play music.wav out.wav");
    ASSERT_EQ(r.code, 0) << r.err;
    const RecordedChannels rec = ReadRecording(dir / "out.wav");
    ASSERT_EQ(rec.left.size(), static_cast<std::size_t>(RecordedFrames));
    const Deviation d = AgainstLowPass(RowsOf(EstimateFrom(rec)), Rate, 50.0, 15000.0);
    EXPECT_GT(d.bins, 1300);
    EXPECT_LT(d.levelDb, 0.1);
    EXPECT_LT(d.phaseDeg, 1.0);
    EXPECT_GT(d.lowestCoherence, 0.99);
}

// Left: noise A; right: A + c B with B independent of A and of its colour.
// Both pass the RC on the right, so the coherence is S / (S + N) =
// 1 / (1 + c^2) in every bin, up by about (1 - g^2)^2 / 16 for 16 averages
// (the bins' mean from 50 Hz to 15 kHz; a bin alone scatters by 0.1), and
// H1 still reads the RC.
TEST_F(TransferProgramTest, IndependentNoiseAdded_LowersTheCoherence_AsTheoryGives)
{
    const std::vector<double> a = NoisePeriod(NoiseColour::Pink, Rate, NoiseSeedLeft);
    const std::vector<double> b = NoisePeriod(NoiseColour::Pink, Rate, NoiseSeedRight);
    for (const double c : {0.5, 1.0, 2.0}) {
        // Peaks of A + 2 B stay below full scale.
        const double scale = 0.05 * 32767;
        std::vector<std::int32_t> left(static_cast<std::size_t>(RecordedFrames));
        std::vector<std::int32_t> right(left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            const std::size_t k = i % a.size();
            left[i] = static_cast<std::int32_t>(std::lround(scale * a[k]));
            right[i] = static_cast<std::int32_t>(std::lround(scale * (a[k] + c * b[k])));
        }
        Write("noise.wav", SoundFileShape{}, Interleave(left, right));
        const ProgramResult r =
            RunProgram(dir, "record --frames " + std::to_string(RecordedFrames) + " --play noise.wav out.wav");
        ASSERT_EQ(r.code, 0) << r.err;
        const TransferRows t = RowsOf(EstimateFrom(ReadRecording(dir / "out.wav")));
        double sum = 0;
        double levelError = 0;
        int bins = 0;
        for (const Row& row : t.rows) {
            if (row.frequencyHz < 50.0 || row.frequencyHz > 15000.0)
                continue;
            sum += row.coherence;
            levelError += row.levelDb - LowPassGainDb(row.frequencyHz, Rate);
            ++bins;
        }
        const double theory = 1.0 / (1.0 + c * c);
        EXPECT_NEAR(sum / bins, theory + (1 - theory) * (1 - theory) / Averages, 0.02) << "c = " << c;
        EXPECT_NEAR(levelError / bins, 0.0, 0.1) << "c = " << c;
    }
}

} // namespace
