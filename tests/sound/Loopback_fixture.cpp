/*
 * Puts the sound layer on a loopback card for each test, takes one block through StartCapture and
 * GetSampleBlock, and measures single channels of it. SetUp installs the card inside a
 * DeviceRegistry before the feature list is built, the devices chosen and the sound system
 * started; TearDown undoes this in reverse. Capture hands its pairs to FitSine or
 * ZeroCrossingFrequency, which read them through Value and keep no state.
 */
#include "Loopback.h"

#include "platform/wave/DeviceRegistry.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/Mixer.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"

#include "tests/platform/WaveTestSupport.h"

#include <QCoreApplication>
#include <array>
#include <memory>
#include <cmath>
#include <numbers>

namespace {

double Value(const SamplePair& pair, Channel channel)
{
    return channel == Channel::Left ? pair.Left : pair.Right;
}

// Solves the 3 x 3 system m x = v by Cramer's rule.
std::array<double, 3> Solve3(const std::array<std::array<double, 3>, 3>& m,
                             const std::array<double, 3>& v)
{
    // Expansion along the first row.
    auto det = [](const std::array<std::array<double, 3>, 3>& a) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    // A zero determinant leaves no finite solution, so the three basis functions must be
    // independent over the block: at least three pairs, and a frequency other than 0.
    const double d = det(m);
    std::array<double, 3> x{};
    for (int k = 0; k < 3; ++k) {
        auto mk = m;
        for (int r = 0; r < 3; ++r)
            mk[r][k] = v[r];
        x[k] = det(mk) / d;
    }
    return x;
}

} // namespace

double SineFit::LevelDb() const
{
    // Amplitude 1 reads 0 dB and 0.5 about -6.02 dB; amplitude 0 gives minus infinity.
    return 20.0 * std::log10(amplitude);
}

SineFit FitSine(const std::vector<SamplePair>& pairs, Channel channel, double frequencyHz,
                double rateHz)
{
    // Phase step per frame, in radians.
    const double w = 2.0 * std::numbers::pi * frequencyHz / rateHz;
    std::array<std::array<double, 3>, 3> m{};
    std::array<double, 3> v{};
    for (std::size_t n = 0; n < pairs.size(); ++n) {
        const std::array<double, 3> basis{std::sin(w * n), std::cos(w * n), 1.0};
        const double x = Value(pairs[n], channel);
        for (int r = 0; r < 3; ++r) {
            v[r] += basis[r] * x;
            for (int c = 0; c < 3; ++c)
                m[r][c] += basis[r] * basis[c];
        }
    }
    // The constant term takes up a DC offset, which would otherwise count as residue.
    const auto [a, b, offset] = Solve3(m, v);
    SineFit fit;
    fit.amplitude = std::hypot(a, b);
    // A sin(wn + p) equals A cos p sin(wn) + A sin p cos(wn), so a is the cosine part and b the
    // sine part of the phase.
    fit.phaseRad = std::atan2(b, a);
    for (std::size_t n = 0; n < pairs.size(); ++n) {
        const double model = a * std::sin(w * n) + b * std::cos(w * n) + offset;
        const double residual = Value(pairs[n], channel) - model;
        fit.maxResidual = std::max(fit.maxResidual, std::abs(residual));
        fit.rmsResidual += residual * residual;
    }
    if (!pairs.empty())
        fit.rmsResidual = std::sqrt(fit.rmsResidual / static_cast<double>(pairs.size()));
    return fit;
}

double ZeroCrossingFrequency(const std::vector<SamplePair>& pairs, Channel channel, double rateHz)
{
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t n = 1; n < pairs.size(); ++n) {
        const double x0 = Value(pairs[n - 1], channel);
        const double x1 = Value(pairs[n], channel);
        if (x0 < 0 && x1 >= 0) {
            // Linear interpolation: -0.25 at frame 10 and 0.75 at frame 11 cross at 10.25.
            const double at = static_cast<double>(n - 1) + x0 / (x0 - x1);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    // N crossings span N - 1 periods: three of them over 88.2 frames at 44100 Hz give 1000 Hz.
    return (crossings - 1) * rateHz / (last - first);
}

void LoopbackSoundTest::SetUp()
{
    auto loopback = std::make_unique<LoopbackCard>();
    // Taken before the registry becomes the owner.
    card = loopback.get();
    card->setInstantClock(true);
    auto registry = std::make_unique<DeviceRegistry>();
    registry->addBackend(std::move(loopback));
    SetWaveServices(std::move(registry));
    SetInputSource(AuxLine);
    SetInLevelPercent(100);
    BuildFeatureList();
    SelectInDevice(0);
    SelectOutDevice(0);
    ASSERT_EQ(InitSoundSystem(), 0);
    SetDeviceBits(16, 16);
}

void LoopbackSoundTest::TearDown()
{
    DoneSoundSystem();
    // Delivers what is still queued while the card exists.
    QCoreApplication::processEvents();
    SetWaveServices(nullptr);
    card = nullptr;
}

CapturedBlock LoopbackSoundTest::Capture(std::int32_t frames, std::int32_t rateHz)
{
    // Shared, so a block that arrives late never writes into a dead frame.
    auto block = std::make_shared<CapturedBlock>();
    block->result = StartCapture(frames, rateHz, 0, [block] {
        std::int32_t count = 0;
        std::int32_t overloads = 0;
        std::int32_t tag = 0;
        const SamplePair* pairs = GetSampleBlock(count, overloads, tag);
        // Set before the null check, so a failed block ends the wait too.
        block->arrived = true;
        if (pairs == nullptr)
            return;
        // The count is in samples, two to a pair.
        block->pairs.assign(pairs, pairs + count / 2);
        block->overloads = overloads;
    });
    if (block->result == 0)
        RunEventsUntil([&] { return block->arrived; }, 5000);
    return *block;
}
