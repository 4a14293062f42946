// The generator page's sweep on the loopback card, the way the program runs
// it: a shown 566 x 371 diagram window (offscreen), every step's block
// measured, stored and repainted, the next step requested through the
// message queue.
//
// BM_SweepWallTime: real time, one whole sweep (Steps + 1 points, log 20 Hz
// ... 20 kHz, reference mode with phase) from START until the page is idle,
// against the sum of its steps' block durations (Steps + 1 blocks of
// BlockFrames at the rate); the difference per step is what the card's
// latency, the message loop and the block handling add.
// BM_SweepBlock: instant clock, one SweepBlock call (taking the block,
// level and band-passed phase, the point, one repaint) per iteration.
#include "diagram/Diagramm.h"
#include "generator/ToneSynthesis.h"
#include "platform/loopback/LoopbackCard.h"
#include "platform/wave/DeviceRegistry.h"
#include "sound/Capture.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"
#include "sweep/SweepPage.h"
#include "sweep/SweepParams.h"
#include "sweep/SweepSteps.h"
#include "tests/analyser/SoundStart.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The sound system on one loopback card at rateHz (16 bits both ways), a
// shown diagram and the page, activated.
class Bench {
public:
    Bench(bool instantClock, std::uint32_t rateHz)
    {
        previousDir = SetProgramDir(settingsDir.path().toStdString() + "/");
        auto card = std::make_unique<LoopbackCard>();
        card->setInstantClock(instantClock);
        auto registry = std::make_unique<DeviceRegistry>();
        registry->addBackend(std::move(card));
        previous = SetWaveServices(std::move(registry));
        ok = StartSoundLayerAsAtProgramStart() == 0;
        SetDeviceBits(16, 16);
        SetInFormat(InDeviceIndex(), "", rateHz, 0, 0, false);
        SetOutFormat(OutDeviceIndex(), "", rateHz, 0, 0, false);
        diagram = std::make_unique<TDiagramm>();
        diagram->resize(TDiagramm::InitialWidth, TDiagramm::InitialHeight);
        diagram->show();
        diagram->FormActivate();
        // Let the window be exposed, so repaints really paint.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        params.FromFreq = 20;
        params.ToFreq = 20000;
        params.Linear = false;
        params.LeftReference = true;
        params.PhaseOn = true;
        page = std::make_unique<SweepPage>(params, *diagram, digitalLevel);
        page->SetToneSettings(tone);
    }

    ~Bench()
    {
        page->SweepPageLeave();
        page.reset();
        diagram.reset();
        StopSoundDevices();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        SetWaveServices(std::move(previous));
        SetProgramDir(previousDir);
    }

    bool Ready(benchmark::State& state, std::int32_t steps)
    {
        if (!ok) {
            state.SkipWithError("sound system did not start");
            return false;
        }
        params.Steps = steps;
        page->SweepPageActivate();
        return true;
    }

    bool Idle() const { return !params.Running && !params.StepBusy; }

    QTemporaryDir settingsDir;
    std::string previousDir;
    std::unique_ptr<WaveServices> previous;
    bool ok = false;
    SweepParams params;
    double digitalLevel = -10.0;
    ToneSettings tone;
    std::unique_ptr<TDiagramm> diagram;
    std::unique_ptr<SweepPage> page;
};

void BM_SweepWallTime(benchmark::State& state)
{
    const auto rateHz = static_cast<std::uint32_t>(state.range(0));
    const auto steps = static_cast<std::int32_t>(state.range(1));
    Bench bench(false, rateHz);
    if (!bench.Ready(state, steps))
        return;
    const StepTiming timing = SweepStepTiming(rateHz, 16, 16);
    const double blocksSeconds = static_cast<double>(steps + 1) * timing.blockFrames / rateHz;

    double wallSeconds = 0.0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bench.page->wobbelnButClick();
        while (!bench.Idle() && clock.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        wallSeconds = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(wallSeconds);
        if (!bench.Idle())
            state.SkipWithError("the sweep did not end within 120 s");
    }
    state.counters["blocks_s"] = blocksSeconds;
    state.counters["wall_s"] = wallSeconds;
    state.counters["wall_per_blocks"] = wallSeconds / blocksSeconds;
    state.counters["extra_ms_per_step"] = (wallSeconds - blocksSeconds) * 1000.0 / (steps + 1);
    state.counters["step_ms"] = timing.durationMs;
}
BENCHMARK(BM_SweepWallTime)
    ->Args({44100, 50})
    ->Args({48000, 50})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SweepBlock(benchmark::State& state)
{
    Bench bench(true, 44100);
    if (!bench.Ready(state, MaxSweepSteps()))
        return;
    bench.page->wobbelnButClick();
    for (auto _ : state) {
        state.PauseTiming();
        // Message 1027: the step's tone and capture; the card fills the
        // block at once.
        QCoreApplication::sendPostedEvents(bench.page.get(), 0);
        state.ResumeTiming();
        QCoreApplication::sendPostedEvents(CallbackWindow(), 0);
    }
    bench.page->STOPbutClick();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}
BENCHMARK(BM_SweepBlock)->Unit(benchmark::kMicrosecond);

} // namespace
