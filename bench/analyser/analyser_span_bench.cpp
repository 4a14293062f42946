// The analyser page at the sizes read from a gapless span (16384 and 65536
// points at 44100 Hz, a 1 kHz tone playing that the span plays on), run
// continuously as the program runs it: every block transformed (or, view:1,
// the transfer estimate of "Übertragung"), stored and repainted into a shown
// 566 x 371 diagram.
//
// BM_SpanRate: real time on the loopback card, or with --alsa on ALSA
// through a private PulseAudio server (tests/platform/PulseServer.h);
// blocks counted over 30 s (--seconds=N) against SampleRate / FFTPoints,
// and the process's CPU meanwhile (all threads; the card's or the stream's
// own included).
// BM_SpanBlockCost: the card's instant clock, wall time per block drawn:
// the span's chunks, the block's processing and its repaint (the card's
// simulation of the cable included, so an upper bound), as a share of the
// block's duration.
// Offscreen unless QT_QPA_PLATFORM says otherwise.
#include "bench/ProcessCpu.h"
#include "AnalyserBench.h"
#include "PulseServer.h"

#include "platform/alsa/AlsaBackend.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

double Seconds = 30.0;
bool OnAlsa = false;

long long BlocksIn(const AnalyserBench& bench)
{
    return bench.settings.View == 1 ? bench.page->Transfer().BlocksIn() : bench.page->Averaging().BlocksIn();
}

std::unique_ptr<WaveServices> Backend(bool instantClock)
{
    if (OnAlsa)
        return std::make_unique<AlsaBackend>(AlsaDeviceSet::Default);
    return BenchSoundSystem::Loopback(instantClock);
}

bool ReadyFor(benchmark::State& state, AnalyserBench& bench)
{
    bench.settings.View = static_cast<int>(state.range(1));
    return bench.Ready(state, static_cast<std::int32_t>(state.range(0)));
}

void BM_SpanRate(benchmark::State& state)
{
    AnalyserBench bench(Backend(false));
    if (!ReadyFor(state, bench))
        return;
    const auto points = static_cast<double>(state.range(0));
    long long blocks = 0;
    double seconds = 0.0;
    double cpuPercent = 0.0;
    for (auto _ : state) {
        bench.page->StartButtonClick();
        // The stream starts and the first block fills: not counted.
        QElapsedTimer wait;
        wait.start();
        while (BlocksIn(bench) < 1 && wait.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const long long first = BlocksIn(bench);
        const double cpuBefore = ProcessCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // Waits for each event as the program's loop does (the chunks come
        // every 4096 frames), so the CPU counted is the run's own.
        while (wall.nsecsElapsed() < static_cast<qint64>(Seconds * 1e9) && bench.settings.AnalyserRunning)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        seconds = static_cast<double>(wall.nsecsElapsed()) * 1e-9;
        blocks = BlocksIn(bench) - first;
        cpuPercent = 100.0 * (ProcessCpuSeconds() - cpuBefore) / seconds;
        const bool stillRunning = bench.settings.AnalyserRunning;
        bench.page->StopButtonClick();
        BenchSoundSystem::Drain();
        if (!stillRunning || blocks == 0) {
            state.SkipWithError("the run ended or no block came");
            break;
        }
        state.SetIterationTime(seconds);
    }
    const double limit = 44100.0 / points;
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["blocks_per_s"] = static_cast<double>(blocks) / seconds;
    state.counters["limit_per_s"] = limit;
    state.counters["percent_of_limit"] = 100.0 * static_cast<double>(blocks) / seconds / limit;
    state.counters["process_cpu_percent"] = cpuPercent;
}
BENCHMARK(BM_SpanRate)
    ->ArgsProduct({{16384, 65536}, {0, 1}})
    ->ArgNames({"points", "view"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SpanBlockCost(benchmark::State& state)
{
    if (OnAlsa) {
        state.SkipWithError("instant clock: loopback card only");
        return;
    }
    AnalyserBench bench(Backend(true));
    if (!ReadyFor(state, bench))
        return;
    const auto points = static_cast<double>(state.range(0));
    bench.page->StartButtonClick();
    while (BlocksIn(bench) < 2)
        QCoreApplication::processEvents();
    for (auto _ : state) {
        const long long before = BlocksIn(bench);
        // One block through the event loop, its repaint included.
        while (BlocksIn(bench) == before)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    bench.page->StopButtonClick();
    BenchSoundSystem::Drain();
    state.counters["block_us"] = 1e6 * points / 44100.0;
}
BENCHMARK(BM_SpanBlockCost)
    ->ArgsProduct({{16384, 65536}, {0, 1}})
    ->ArgNames({"points", "view"})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const bool seconds = std::strncmp(argv[i], "--seconds=", 10) == 0;
        const bool alsa = std::strcmp(argv[i], "--alsa") == 0;
        if (!seconds && !alsa)
            continue;
        if (seconds)
            Seconds = std::atof(argv[i] + 10);
        OnAlsa = OnAlsa || alsa;
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        --i;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::optional<PulseServer> server;
    if (OnAlsa) {
        server.emplace();
        if (!server->running()) {
            std::fprintf(stderr, "bench_analyser_span: no private PulseAudio server: %s\n", server->reason().c_str());
            return 1;
        }
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
