/*
 * Drives one analyser page and its diagram on a loopback card, passing queued messages on by hand
 * so that a test decides when each block arrives. Start installs the tapped card, starts the sound
 * layer and builds the page, so it comes before any call that uses tap, diagram or page. Activate
 * and PlayTone then set up a measurement, RunBlocks captures it, and the readers take the result
 * from the diagram's curves. TearDown stops the sound before it destroys the page and the diagram.
 */
#include "AnalyserFixture.h"
#include "SoundStart.h"

#include "platform/wave/DeviceRegistry.h"
#include "platform/ui/RadioGroup.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/Mixer.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <cmath>
#include <numbers>

void AnalyserTest::SetUp()
{
    ASSERT_TRUE(session.Valid());
}

void AnalyserTest::Start(const std::function<void(TapCard&)>& configure)
{
    tap = InstallInstantTapCard(configure);

    ASSERT_EQ(StartSoundLayerAsAtProgramStart(), 0);
    // The sound layer's state outlives a test, so a bit depth changed by an earlier one is put
    // back here.
    SetDeviceBits(16, 16);
    started = true;

    diagram = std::make_unique<TDiagramm>();
    diagram->resize(TDiagramm::InitialWidth, TDiagramm::InitialHeight);
    diagram->show();
    diagram->FormActivate();
    page = std::make_unique<AnalyserPage>(settings, *diagram);
}

void AnalyserTest::TearDown()
{
    if (page)
        page->AnalyserPageLeave();
    if (started) {
        StopSoundDevices();
        // Messages still queued after the stop are handled while the card, page and diagram exist.
        Drain();
        SetWaveServices(nullptr);
    }
    page.reset();
    diagram.reset();
}

void AnalyserTest::PlayTone(std::int32_t frequencyHz, std::int16_t levelLeftDb,
                            std::int16_t levelRightDb, std::int16_t mode)
{
    ToneSettings tone;
    tone.ToneFrequency = frequencyHz;
    tone.LevelLeft = levelLeftDb;
    tone.LevelRight = levelRightDb;
    tone.Mode = mode;
    // Stopping first lets a test change the level in the middle of a run.
    StopTone();
    ASSERT_EQ(StartTone(frequencyHz, -1, settings.SampleRate, tone), 0);
}

void AnalyserTest::Activate(std::int32_t sampleRateHz, std::int32_t fftPoints)
{
    settings.SampleRate = sampleRateHz;
    settings.FFTPoints = fftPoints;
    page->AnalyserPageActivate();
}

std::pair<std::int32_t, std::int32_t> AnalyserTest::DiagramXRange() const
{
    std::int32_t xMin = 0;
    std::int32_t xMax = 0;
    diagram->GetXRange(xMin, xMax);
    return {xMin, xMax};
}

void AnalyserTest::ExpectControlsForRunning(bool running) const
{
    EXPECT_EQ(page->FFTpointsgroup->isEnabled(), !running);
    EXPECT_EQ(page->SampleFFTFreqGroup->isEnabled(), !running);
    EXPECT_TRUE(page->FFTwinGroup->isEnabled());
    EXPECT_TRUE(page->RunningGroup->isEnabled());
    EXPECT_TRUE(page->MeasureLeft->isEnabled());
    EXPECT_TRUE(page->MeasureRight->isEnabled());
}

void AnalyserTest::DeliverBlock()
{
    QCoreApplication::sendPostedEvents(tap->Relay(), 0);
}

void AnalyserTest::DeliverNextBlockMessage()
{
    QCoreApplication::sendPostedEvents(page.get(), 0);
}

void AnalyserTest::RunBlocks(int blocks)
{
    settings.RunMode = 1;
    page->RunningGroup->SetItemIndex(1);
    page->StartButtonClick();
    for (int k = 0; k < blocks; ++k) {
        // START arms the first capture, and the page's own message arms each later one: three
        // blocks run as block, message, block, message, block.
        if (k > 0)
            DeliverNextBlockMessage();
        DeliverBlock();
    }
    page->StopButtonClick();
    Drain();
}

void AnalyserTest::Drain()
{
    // Handling a message may post another, so one round is not enough; the fixed count also ends
    // if a run keeps posting.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

float AnalyserTest::Left(int bin) const
{
    return diagram->Curves.Curve1.at(static_cast<std::size_t>(bin));
}

float AnalyserTest::Right(int bin) const
{
    return diagram->Curves.Curve2.at(static_cast<std::size_t>(bin));
}

int AnalyserTest::SentPoints() const
{
    int count = 0;
    // Bin 0 has frequency 0 and does not count as a stored point.
    for (std::size_t i = 1; i < diagram->Curves.XValues.size(); ++i) {
        if (diagram->Curves.XValues[i] == 0.0f)
            break;
        ++count;
    }
    // Adds bin 0 back: 511 non-zero frequencies after it give 512 points, while an empty diagram
    // stays at 0.
    return count == 0 ? 0 : count + 1;
}

int AnalyserTest::PeakBin() const
{
    int best = 1;
    for (int i = 1; i < SentPoints(); ++i) {
        if (Left(i) > Left(best))
            best = i;
    }
    return best;
}

float AnalyserTest::OnBinLevel(double amplitude)
{
    // An amplitude of 4 gives 9.1, and each doubling adds about 6.05.
    return static_cast<float>(std::log(0.25 * amplitude) * 8.722 + 9.1);
}

float LowPassLevelDb(double frequencyHz, double rateHz)
{
    // At 1000 Hz the ratio is 1 and the gain 0.707, which gives about -3.02 on the same scale as
    // OnBinLevel.
    const double ratio = std::tan(std::numbers::pi * frequencyHz / rateHz) /
                         std::tan(std::numbers::pi * 1000.0 / rateHz);
    const double gain = 1.0 / std::sqrt(1.0 + ratio * ratio);
    return static_cast<float>(std::log(gain) * 8.722);
}
