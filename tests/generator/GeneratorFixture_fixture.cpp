/*
 * Measures what a playing tone looks like after it has passed through the loopback card. Start
 * installs the tap, brings up the sound layer and then builds the dialog and the window, so
 * WriteSettings has to come first. Hear captures blocks through the sound layer's callback while
 * events are pumped, and ToneIn turns a block into amplitude and phase. TearDown undoes this in
 * reverse, windows before devices.
 */
#include "GeneratorFixture.h"

#include "platform/wave/DeviceRegistry.h"
#include "sound/Capture.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"
#include "tests/analyser/SoundStart.h"
#include "tests/platform/WaveTestSupport.h"

#include <QFile>
#include <cmath>
#include <numbers>

HeardTone ToneIn(const std::vector<float>& samples, double frequencyHz, double rateHz)
{
    const double w = 2.0 * std::numbers::pi * frequencyHz / rateHz;
    double sinPart = 0;
    double cosPart = 0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        sinPart += samples[n] * std::sin(w * static_cast<double>(n));
        cosPart += samples[n] * std::cos(w * static_cast<double>(n));
    }
    // For a * sin(wn + p) over whole periods the sums are a * N/2 * cos(p) and a * N/2 * sin(p),
    // hence the factor 2/N and atan2(cosPart, sinPart).
    const double scale = 2.0 / static_cast<double>(samples.size());
    return {std::hypot(sinPart, cosPart) * scale, std::atan2(cosPart, sinPart)};
}

void GeneratorTest::SetUp()
{
    ASSERT_TRUE(session.Valid());
}

void GeneratorTest::TearDown()
{
    // The window goes first, as it was handed a pointer to the dialog.
    generator.reset();
    options.reset();
    if (started) {
        StopSoundDevices();
        RunEventsUntil([] { return false; }, 20);
        SetWaveServices(nullptr);
    }
}

void GeneratorTest::WriteSettings(const std::string& text) const
{
    QFile file(QString::fromStdString(SettingsFile()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

std::string GeneratorTest::SettingsText() const
{
    QFile file(QString::fromStdString(SettingsFile()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

void GeneratorTest::Start(const std::function<void(TapCard&)>& configure)
{
    tap = InstallInstantTapCard(configure);
    ASSERT_EQ(StartSoundLayerAsAtProgramStart(), 0);
    started = true;
    SetDeviceBits(16, 16);
    SetDeviceRates(Rate, Rate);

    options = std::make_unique<TWaveOutOpt>();
    generator = std::make_unique<TWavegen>();
    generator->AttachOptions(options.get());
}

HeardBlock GeneratorTest::Hear()
{
    // 2048 frames are about 43 ms, well past the settling time.
    EXPECT_TRUE(Capture(2048).arrived);
    return Capture(BlockFrames);
}

HeardBlock GeneratorTest::Capture(std::int32_t frames)
{
    // Shared, so a block that arrives late never writes into a dead frame.
    auto block = std::make_shared<HeardBlock>();
    const std::int32_t result = StartCapture(frames, Rate, 0, [block] {
        std::int32_t count = 0;
        std::int32_t overloads = 0;
        std::int32_t tag = 0;
        const SamplePair* pairs = GetSampleBlock(count, overloads, tag);
        block->arrived = true;
        // The count covers single values, two per pair: 9600 values are 4800 pairs.
        for (std::int32_t i = 0; pairs != nullptr && i < count / 2; ++i) {
            block->left.push_back(pairs[i].Left);
            block->right.push_back(pairs[i].Right);
        }
    });
    EXPECT_EQ(result, 0);
    if (result == 0)
        RunEventsUntil([&] { return block->arrived; }, 5000);
    return *block;
}
