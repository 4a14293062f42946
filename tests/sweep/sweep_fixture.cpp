/*
 * Drives a sweep page against an installed tap card, with the test deciding when each queued event
 * arrives. Start brings up card, sound layer, diagram and page in that order, and TearDown takes
 * them down again. The functions at the end give the low-pass response that measured points are
 * compared with.
 */
#include "SweepFixture.h"

#include "platform/wave/DeviceRegistry.h"
#include "sound/Capture.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"
#include "tests/analyser/SoundStart.h"

#include <QCoreApplication>
#include <cmath>
#include <numbers>

void SweepTest::SetUp()
{
    ASSERT_TRUE(session.Valid());
}

void SweepTest::Start(std::uint32_t outRateHz, const std::function<void(TapCard&)>& configure)
{
    tap = InstallInstantTapCard(configure);

    ASSERT_EQ(StartSoundLayerAsAtProgramStart(), 0);
    SetDeviceBits(16, 16);
    SetOutFormat(OutDeviceIndex(), "", outRateHz, 2, 16, false);
    started = true;

    diagram = std::make_unique<TDiagramm>();
    diagram->resize(TDiagramm::InitialWidth, TDiagramm::InitialHeight);
    diagram->show();
    diagram->FormActivate();
    page = std::make_unique<SweepPage>(params, *diagram, digitalLevel);
    page->SetToneSettings(tone);
}

void SweepTest::TearDown()
{
    // The page leaves while devices and diagram still exist. The checks let this run when Start
    // was not called or gave up early.
    if (page)
        page->SweepPageLeave();
    if (started) {
        StopSoundDevices();
        Drain();
        SetWaveServices(nullptr);
    }
    // The page was built on a reference to the diagram, so it goes first.
    page.reset();
    diagram.reset();
}

void SweepTest::Activate()
{
    page->SweepPageActivate();
}

void SweepTest::DeliverStep()
{
    // Delivers only events queued for the page, so a finished block waits until DeliverBlock.
    QCoreApplication::sendPostedEvents(page.get(), 0);
}

void SweepTest::DeliverBlock()
{
    QCoreApplication::sendPostedEvents(tap->Relay(), 0);
}

void SweepTest::RunSweep()
{
    page->wobbelnButClick();
    // A sweep has Steps + 1 points; the few spare rounds bound the loop if a flag never clears.
    for (int round = 0; round < params.Steps + 5 && (params.Running || params.StepBusy); ++round) {
        DeliverStep();
        DeliverBlock();
    }
    Drain();
}

void SweepTest::Drain()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

std::vector<SweepTest::Point> SweepTest::Points() const
{
    std::vector<Point> points;
    const CurveData& curves = diagram->Curves;
    // A zero x value marks the end of the curve.
    for (std::size_t i = 0; i < curves.XValues.size() && curves.XValues[i] != 0.0F; ++i)
        points.push_back({curves.XValues[i], curves.Curve1[i], curves.Curve2[i]});
    return points;
}

namespace {
double WarpedRatio(double frequencyHz, double rateHz)
{
    // The ratio is exactly 1 at 1000 Hz, which gives -3.01 dB and -45 degrees at either rate.
    return std::tan(std::numbers::pi * frequencyHz / rateHz) / std::tan(std::numbers::pi * 1000.0 / rateHz);
}
} // namespace

double LowPassGainDb(double frequencyHz, double rateHz)
{
    const double ratio = WarpedRatio(frequencyHz, rateHz);
    return -10.0 * std::log10(1.0 + ratio * ratio);
}

double LowPassPhaseDeg(double frequencyHz, double rateHz)
{
    return -std::atan(WarpedRatio(frequencyHz, rateHz)) * 180.0 / std::numbers::pi;
}
