// The analyser page on ALSA through a private PulseAudio server
// (tests/platform/PulseServer.h), run continuously as the program runs it:
// every block taken, transformed, stored and repainted into a shown
// 566 x 371 diagram, the next capture armed by message 1025. Blocks per
// second over a stretch of real time (30 s unless --seconds=N) against
// SampleRate / FFTPoints, the process's CPU and its heap allocations per
// block meanwhile; paint:0 with the diagram hidden, so without its drawing.
// Offscreen unless QT_QPA_PLATFORM says otherwise (xcb under X).
#include "bench/ProcessCpu.h"
#include "AnalyserBench.h"
#include "PulseServer.h"

#include "platform/Messages.h"
#include "platform/alsa/AlsaBackend.h"
#include "sound/Capture.h"
#include "tests/analyser/CountingAllocator.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>


namespace {

double Seconds = 30.0;

void BM_AlsaAnalyserRate(benchmark::State& state)
{
    const auto points = static_cast<std::int32_t>(state.range(0));
    const bool paintCounted = state.range(1) != 0;
    AnalyserBench bench(std::make_unique<AlsaBackend>(AlsaDeviceSet::Default));
    if (!bench.Ready(state, points))
        return;
    // A hidden diagram takes the points but draws nothing.
    if (!paintCounted)
        bench.diagram->hide();
    EventClock counter(CallbackWindow(), MessageEvent::eventType());
    // The server wakes and the stream starts: a few blocks not counted.
    bench.RunContinuously(counter, [](const EventClock& c) { return c.arrivalsNs.size() >= 5; },
                          10'000'000'000);

    const auto stretchNs = static_cast<qint64>(Seconds * 1e9);
    double rate = 0.0;
    double cpuPercent = 0.0;
    AllocationCounter allocations;
    for (auto _ : state) {
        allocations.Resume();
        const double cpuBefore = ProcessCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        rate = bench.RunContinuously(
            counter,
            [&](const EventClock& c) {
                return !c.arrivalsNs.empty() && c.arrivalsNs.back() - c.arrivalsNs.front() >= stretchNs;
            },
            stretchNs + 10'000'000'000);
        allocations.Pause();
        cpuPercent = 100.0 * (ProcessCpuSeconds() - cpuBefore) / (static_cast<double>(wall.nsecsElapsed()) * 1e-9);
        if (rate == 0.0) {
            state.SkipWithError("no blocks arrived");
            break;
        }
        state.SetIterationTime(static_cast<double>(counter.arrivalsNs.size() - 1) / rate);
    }
    const double limit = 44100.0 / points;
    state.counters["blocks"] = static_cast<double>(counter.arrivalsNs.size());
    // Start and stop of the run included, spread over its blocks.
    state.counters["allocations_per_block"] =
        static_cast<double>(allocations.Count()) / static_cast<double>(std::max<std::size_t>(counter.arrivalsNs.size(), 1));
    state.counters["blocks_per_s"] = rate;
    state.counters["limit_per_s"] = limit;
    state.counters["percent_of_limit"] = 100.0 * rate / limit;
    // All threads of this process (the stream thread included), not the server.
    state.counters["process_cpu_percent"] = cpuPercent;
}
BENCHMARK(BM_AlsaAnalyserRate)
    ->ArgsProduct({{512, 1024, 2048, 4096}, {1, 0}})
    ->ArgNames({"points", "paint"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
            Seconds = std::atof(argv[i] + 10);
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PulseServer server;
    if (!server.running()) {
        std::fprintf(stderr, "bench_analyser_alsa: no private PulseAudio server: %s\n", server.reason().c_str());
        return 1;
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
