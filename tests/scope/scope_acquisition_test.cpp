// The oscilloscope's blocks on the loopback card with its instant clock:
// the generator's tone through the card's cable, captured at each time
// base's format, triggered and scaled as the window draws it.
#include "scope/ScopeAcquisition.h"

#include "platform/loopback/LoopbackCard.h"
#include "platform/wave/DeviceRegistry.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"
#include "tests/analyser/SoundStart.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace {

TEST(ScopeRunState, ApplyTimeBase_SetsTheCaptureOnlyWhenTheTimeBaseChanges)
{
    struct Step {
        std::int16_t timeBase;
        bool changed;
        std::int32_t rateHz;
        std::int16_t frames;
    };
    // From the start value 999; hostile values take the nearest entry's
    // capture but are remembered as given.
    const Step steps[] = {
        {5, true, 44100, 1024},  {5, false, 44100, 1024}, {8, true, 11025, 2448},
        {7, true, 11025, 1300},  {6, true, 22050, 1024},  {32767, true, 5512, 2448},
        {32767, false, 5512, 2448}, {-32768, true, 44100, 1024}, {9, true, 5512, 2448},
    };
    ScopeRunState state;
    EXPECT_EQ(state.LastTimeBase, 999);
    EXPECT_FALSE(state.ScopeRunning);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.timeBase);
        EXPECT_EQ(ApplyTimeBase(state, step.timeBase), step.changed);
        EXPECT_EQ(state.LastTimeBase, step.timeBase);
        EXPECT_EQ(state.ScopeRate, step.rateHz);
        EXPECT_EQ(state.ScopeFrames, step.frames);
        EXPECT_FLOAT_EQ(state.SamplePeriod, 1.0F / static_cast<float>(step.rateHz));
        EXPECT_FALSE(state.ScopeRunning);
    }
}

class ScopeAcquisitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settingsDir.isValid());
        previousDir = SetProgramDir(settingsDir.path().toStdString() + "/");
        auto card = std::make_unique<LoopbackCard>();
        card->setInstantClock(true);
        auto registry = std::make_unique<DeviceRegistry>();
        registry->addBackend(std::move(card));
        SetWaveServices(std::move(registry));
        started = true;
        ASSERT_EQ(StartSoundLayerAsAtProgramStart(), 0);
        SetDeviceBits(16, 16);
        SetOutFormat(OutDeviceIndex(), "", 44100, 2, 16, false);
    }

    void TearDown() override
    {
        if (started) {
            StopTone();
            StopSoundDevices();
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            SetWaveServices(nullptr);
        }
        SetProgramDir(previousDir);
    }

    // An endless sine of frequencyHz at 0 dB on both outputs, at 44.1 kHz.
    // The input hears it 5 ms after its start, and the RC of the right path
    // starts with a transient: one block is taken and dropped first.
    void PlayTone(std::int32_t frequencyHz)
    {
        tone.ToneFrequency = frequencyHz;
        ASSERT_EQ(StartTone(frequencyHz, -1, 44100, tone), 0);
        std::vector<ScopePoint> dropped;
        ASSERT_TRUE(CaptureScopeBlock(ScopeSettings{}, ScopeView{}, dropped, 5000).arrived);
    }

    // The 0 dB tone's peak at the input, full scale 1: the master 12 dB down
    // (16384), where the sound system's start puts it; no page has set the
    // wave-out volume.
    static double InputPeak() { return 16384.0 / 65535.0; }

    // The card's right path: a first-order RC low-pass at 1000 Hz through the
    // bilinear transform pre-warped at rateHz, as a gain.
    static double LowPassGain(double frequencyHz, double rateHz)
    {
        const double ratio = std::tan(std::numbers::pi * frequencyHz / rateHz) /
                             std::tan(std::numbers::pi * 1000.0 / rateHz);
        return 1.0 / std::sqrt(1.0 + ratio * ratio);
    }

    QTemporaryDir settingsDir;
    std::string previousDir;
    bool started = false;
    ToneSettings tone;
};

double HalfSwing(const std::vector<ScopePoint>& points, float ScopePoint::*trace)
{
    const auto [low, high] = std::minmax_element(points.begin(), points.end(), [&](const ScopePoint& a, const ScopePoint& b) {
        return a.*trace < b.*trace;
    });
    return ((*high).*trace - (*low).*trace) / 2.0;
}

// Rising crossings of zeroLine from the first to the last, linearly
// interpolated in time: the tone's frequency as the traces show it.
double TraceFrequency(const std::vector<ScopePoint>& points, float ScopePoint::*trace, float zeroLine)
{
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double a = points[i - 1].*trace - zeroLine;
        const double b = points[i].*trace - zeroLine;
        if (a <= 0.0 && b > 0.0) {
            const double at = points[i - 1].timeS + (points[i].timeS - points[i - 1].timeS) * a / (a - b);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) / (last - first);
}

// A 1 kHz tone at "1ms" and 50 mV per division: both channels swing the
// tone's voltage, the right one through the card's RC, and the trace of the
// trigger channel starts at its rising crossing.
TEST_F(ScopeAcquisitionTest, Tone_IsTriggeredAndScaledAsItArrives)
{
    PlayTone(1000);
    ScopeSettings settings;
    settings.TimeBase = 5;
    settings.VoltsDiv1 = 9;
    settings.VoltsDiv2 = 9;
    for (const bool onCh1 : {true, false}) {
        for (const bool rising : {true, false}) {
            SCOPED_TRACE(testing::Message() << (onCh1 ? "Ch1" : "Ch2") << (rising ? " rising" : " falling"));
            settings.TriggerOnCh1 = onCh1;
            settings.TriggerRising = rising;
            ScopeView view;
            view.triggerLevel = rising ? 0.5F : -0.5F;
            std::vector<ScopePoint> points;
            const ScopeShot shot = CaptureScopeBlock(settings, view, points, 5000);
            ASSERT_EQ(shot.startCode, 0);
            ASSERT_TRUE(shot.arrived);
            ASSERT_TRUE(shot.block.delivered);
            EXPECT_EQ(shot.block.overloads, 0);
            EXPECT_TRUE(shot.block.trigger.triggered);
            ASSERT_EQ(points.size(), 512u);
            EXPECT_FLOAT_EQ(points[1].timeS, 1.0F / 44100.0F);

            // 0.0015 * 268 V at full scale over 50 mV per division.
            const double divisions = InputPeak() * VoltScaleFor(DefaultVoltCalibration) / 0.05;
            EXPECT_NEAR(HalfSwing(points, &ScopePoint::trace2), divisions, 0.01 * divisions);
            const double right = divisions * LowPassGain(1000.0, 44100.0);
            EXPECT_NEAR(HalfSwing(points, &ScopePoint::trace1), right, 0.01 * right);

            const auto value = [&](std::size_t i) {
                return onCh1 ? points[i].trace1 - view.yOffset1 : points[i].trace2 - view.yOffset2;
            };
            // At most 2 pi * 1000 / 44100 * 2.01 divisions a sample.
            const float beyond = rising ? value(0) - view.triggerLevel : view.triggerLevel - value(0);
            EXPECT_GT(beyond, 0.0F);
            EXPECT_LT(beyond, 0.29F);
            EXPECT_TRUE(rising ? value(1) > value(0) : value(1) < value(0));
        }
    }
}

// Every time base captures at its own rate and length: a 400 Hz tone shows
// 400 Hz on the time axis the points carry, and it triggers at every rate
// (at 5512 Hz it moves up to 0.92 divisions a sample). The level sits above
// the card's noise, which would trigger in the silence before the tone
// arrives.
TEST_F(ScopeAcquisitionTest, EveryTimeBase_CapturesAtItsRate_AndTriggers)
{
    PlayTone(400);
    ScopeSettings settings;
    settings.VoltsDiv2 = 9;
    settings.TriggerOnCh1 = false;
    for (std::int16_t timeBase = 1; timeBase <= TimeBaseCount; ++timeBase) {
        const TimeBaseEntry& entry = TimeBaseSeconds(timeBase);
        SCOPED_TRACE(entry.text);
        settings.TimeBase = timeBase;
        ScopeView view;
        view.triggerLevel = 0.5F;
        std::vector<ScopePoint> points;
        const ScopeShot shot = CaptureScopeBlock(settings, view, points, 5000);
        ASSERT_EQ(shot.startCode, 0);
        ASSERT_TRUE(shot.arrived);
        ASSERT_TRUE(shot.block.delivered);
        EXPECT_TRUE(shot.block.trigger.triggered);
        ASSERT_EQ(points.size(), static_cast<std::size_t>(entry.points));
        EXPECT_FLOAT_EQ(points[1].timeS, 1.0F / static_cast<float>(entry.rateHz));
        EXPECT_EQ(GetDeviceRates().inRateHz, static_cast<std::uint32_t>(entry.rateHz));
        EXPECT_NEAR(TraceFrequency(points, &ScopePoint::trace2, view.yOffset2 + view.triggerLevel), 400.0, 2.0);
    }
}

// Ground switches and a hostile stored index reach the block as they do
// the pure scaling: the grounded channel lies on its zero line, the other
// is scaled by the nearest table entry.
TEST_F(ScopeAcquisitionTest, GroundAndClampedVoltsPerDivision_ApplyToTheCapturedBlock)
{
    PlayTone(1000);
    ScopeSettings settings;
    settings.TimeBase = -32768; // "50µs": 44100 Hz, 1024 frames
    settings.Ground1 = true;
    settings.VoltsDiv2 = 32767; // "2V"
    ScopeView view;
    std::vector<ScopePoint> points;
    const ScopeShot shot = CaptureScopeBlock(settings, view, points, 5000);
    ASSERT_TRUE(shot.arrived);
    ASSERT_TRUE(shot.block.delivered);
    ASSERT_EQ(points.size(), 512u);
    for (const ScopePoint& p : points)
        ASSERT_EQ(p.trace1, view.yOffset1);
    const double divisions = InputPeak() * VoltScaleFor(DefaultVoltCalibration) / 2.0;
    EXPECT_NEAR(HalfSwing(points, &ScopePoint::trace2), divisions, 0.01 * divisions);
}

// With the sound system down the capture cannot start: its code comes back,
// nothing is waited for, and no stale traces are left to draw.
TEST_F(ScopeAcquisitionTest, RefusedStart_GivesItsCode_AndNoTraces)
{
    StopSoundDevices();
    std::vector<ScopePoint> points(512);
    const ScopeShot shot = CaptureScopeBlock(ScopeSettings{}, ScopeView{}, points, 5000);
    EXPECT_EQ(shot.startCode, SoundErrorNoMemory);
    EXPECT_FALSE(shot.arrived);
    EXPECT_FALSE(shot.block.delivered);
    EXPECT_TRUE(points.empty());
}

} // namespace
