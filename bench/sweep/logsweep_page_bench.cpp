// The generator page's log sweep ("Gleitsinus") on the loopback card in
// real time, the way the program runs it: START, the span played and
// recorded, the analysis, the diagram's ~1000 points drawn and the window
// "Impulsantwort" filled, until the page is idle again.
//
// BM_LogSweepStartToCurve/rate/exponent: wall time from START to the curve
// against the signal's own duration (lead, sweep and tail, lead: what the
// span must play), and against the sweep alone; "over_signal_ms" is what
// the span's latency, the analysis and the drawing add.
// BM_LogSweepRedraw: the kept result drawn anew (gate on, 1/6 octave): what
// a change of gate, smoothing or curve 2 and each step of a dragged gate
// edge cost.
#include "bench/BenchSoundSystem.h"
#include "diagram/Diagramm.h"
#include "dsp/ToneSynthesis.h"
#include "sound/SoundState.h"
#include "sweep/LogSweepPage.h"
#include "sweep/SweepPage.h"
#include "sweep/SweepParams.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

class Bench {
public:
    Bench(bool instantClock, std::uint32_t rateHz, int exponent) : sound(BenchSoundSystem::Loopback(instantClock))
    {
        SetInFormat(InDeviceIndex(), "", rateHz, 2, 16, false);
        SetOutFormat(OutDeviceIndex(), "", rateHz, 2, 16, false);
        diagram = std::make_unique<TDiagramm>();
        diagram->resize(TDiagramm::InitialWidth, TDiagramm::InitialHeight);
        diagram->show();
        diagram->FormActivate();
        BenchSoundSystem::Drain();
        params.Log.On = true;
        params.Log.LengthExponent = exponent;
        page = std::make_unique<SweepPage>(params, *diagram, digitalLevel);
        page->SetToneSettings(tone);
        page->SweepPageActivate();
    }
    ~Bench()
    {
        page->SweepPageLeave();
        page.reset();
        diagram.reset();
    }

    // START until idle; false when it did not start or drew nothing.
    bool Run()
    {
        page->wobbelnButClick();
        if (!params.Running)
            return false;
        while (params.Running)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return page->LogSweep().HasResult();
    }

    BenchSoundSystem sound;
    SweepParams params;
    double digitalLevel = -10.0;
    ToneSettings tone;
    std::unique_ptr<TDiagramm> diagram;
    std::unique_ptr<SweepPage> page;
};

void BM_LogSweepStartToCurve(benchmark::State& state)
{
    const auto rateHz = static_cast<std::uint32_t>(state.range(0));
    Bench bench(false, rateHz, static_cast<int>(state.range(1)));
    double wallMs = 0.0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!bench.Run()) {
            state.SkipWithError("the log sweep drew no curve");
            return;
        }
        wallMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(wallMs / 1000.0);
    }
    const LogSweepDesign& design = *bench.page->LogSweep().Design();
    const double signalMs = 1000.0 * static_cast<double>(design.totalFrames) / rateHz;
    const double sweepMs = 1000.0 * static_cast<double>(design.sweepFrames) / rateHz;
    state.counters["sweep_ms"] = sweepMs;
    state.counters["signal_ms"] = signalMs;
    state.counters["over_sweep_ms"] = wallMs - sweepMs;
    state.counters["over_signal_ms"] = wallMs - signalMs;
}
BENCHMARK(BM_LogSweepStartToCurve)
    ->Args({48000, 16})
    ->Args({44100, 16})
    ->Args({48000, 18})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_LogSweepRedraw(benchmark::State& state)
{
    Bench bench(true, 48000, static_cast<int>(state.range(0)));
    if (!bench.Run()) {
        state.SkipWithError("the log sweep drew no curve");
        return;
    }
    bench.params.Log.GateOn = true;
    bench.params.Log.Smoothing = 6;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.page->LogSweep().Redraw());
}
BENCHMARK(BM_LogSweepRedraw)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace
