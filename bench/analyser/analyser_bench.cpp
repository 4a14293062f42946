// The analyser page on the loopback card, the way the program runs it: a
// tone plays, the page runs continuously, every block is transformed, stored
// and repainted into a visible 566 x 371 diagram window (offscreen).
//
// BM_ContinuousRate: real time, the blocks drawn per second against the
// limit SampleRate / FFTPoints; the rate is taken between the first and the
// last block drawn, so the start-up of the run does not count.
// BM_BlockHandler: instant clock, one AnalyserBlockHandler call (taking the
// block, two spectra, 2 x FFTPoints/2 points) and the repaint it leads to
// per iteration; paint:0 with the diagram hidden, so without the drawing.
// The ...WithReadouts variants run the same with "Mittelung 16", "Spitze
// halten" and "Klirrfaktor" on; BM_SpectrumAveraging times averaging and
// peak hold of one block alone.
// BM_BlockAllocations: instant clock, the heap allocations of one whole
// block through the event loop (data message, handler, message 1025, the
// next capture armed), after a warm-up; with the diagram's drawing (the
// plot and its child controls) counted or, the window hidden, left out.
#include "AnalyserBench.h"

#include "analyser/SpectrumAveraging.h"

#include "correction/Corrections.h"
#include "platform/Messages.h"
#include "sound/Capture.h"
#include "tests/analyser/CountingAllocator.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace {

void ContinuousRate(benchmark::State& state, bool readouts)
{
    const auto points = static_cast<std::int32_t>(state.range(0));
    // Enough blocks for a rate good to a few parts in a thousand.
    const auto blocks = static_cast<std::size_t>(state.range(1));
    AnalyserBench bench(BenchSoundSystem::Loopback(false));
    bench.readouts = readouts;
    if (!bench.Ready(state, points))
        return;
    EventClock counter(CallbackWindow(), MessageEvent::eventType());

    double rate = 0.0;
    for (auto _ : state) {
        rate = bench.RunContinuously(
            counter, [&](const EventClock& c) { return c.arrivalsNs.size() >= blocks + 1; },
            60'000'000'000);
        if (rate == 0.0) {
            state.SkipWithError("no blocks were drawn");
            break;
        }
        state.SetIterationTime(static_cast<double>(counter.arrivalsNs.size() - 1) / rate);
    }
    const double limit = 44100.0 / points;
    state.counters["blocks_per_s"] = rate;
    state.counters["limit_per_s"] = limit;
    state.counters["percent_of_limit"] = 100.0 * rate / limit;
}

void BM_ContinuousRate(benchmark::State& state)
{
    ContinuousRate(state, false);
}
BENCHMARK(BM_ContinuousRate)
    ->Args({512, 200})
    ->Args({1024, 150})
    ->Args({2048, 80})
    ->Args({4096, 40})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ContinuousRateWithReadouts(benchmark::State& state)
{
    ContinuousRate(state, true);
}
BENCHMARK(BM_ContinuousRateWithReadouts)
    ->Args({4096, 40})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A run on the instant clock with one AnalyserBlockHandler timed per
// iteration, then the stop.
void TimeBlockHandler(benchmark::State& state, AnalyserBench& bench)
{
    bench.page->StartButtonClick();
    // The first block is handed over in the loop below.
    for (auto _ : state) {
        // Only the handler is timed: the card has filled the block already.
        QCoreApplication::sendPostedEvents(CallbackWindow(), 0);
        state.PauseTiming();
        // The handler posted message 1025; start the next capture as it would.
        QCoreApplication::removePostedEvents(bench.page.get());
        bench.page->AnalyserNextBlock();
        state.ResumeTiming();
        // The block's picture, drawn while the next capture records.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    bench.page->StopButtonClick();
    BenchSoundSystem::Drain();
}

// Arguments (points, paint): ready for points, and with paint 0 the diagram
// hidden, where it takes the points but draws nothing.
bool ReadyWithPaintOrNot(benchmark::State& state, AnalyserBench& bench)
{
    if (!bench.Ready(state, static_cast<std::int32_t>(state.range(0))))
        return false;
    if (state.range(1) == 0)
        bench.diagram->hide();
    return true;
}

void BM_BlockHandler(benchmark::State& state)
{
    AnalyserBench bench(BenchSoundSystem::Loopback(true));
    if (!ReadyWithPaintOrNot(state, bench))
        return;
    EventClock counter(bench.diagram.get(), QEvent::Paint);
    TimeBlockHandler(state, bench);
    state.counters["paints_per_block"] =
        static_cast<double>(counter.arrivalsNs.size()) / static_cast<double>(state.iterations());
    state.counters["block_us"] = 1e6 * static_cast<double>(state.range(0)) / 44100.0;
}
BENCHMARK(BM_BlockHandler)
    ->ArgsProduct({{512, 1024, 2048, 4096}, {1, 0}})
    ->ArgNames({"points", "paint"})
    ->Unit(benchmark::kMicrosecond);

// BM_BlockHandler with an input correction of 100,000 points on both
// curves: the per-bin table is computed at the first block, so each block
// adds one subtraction per bin and point.
void BM_BlockHandlerCorrected(benchmark::State& state)
{
    const auto points = static_cast<std::int32_t>(state.range(0));
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("mic.txt")).toStdString();
    {
        std::ofstream text(file);
        for (int i = 0; i < 100000; ++i)
            text << 10.0 + 0.2 * i << ' ' << (i % 7) * 0.1 << '\n';
    }
    Corrections corrections;
    corrections.Load(CorrectionSide::Input, file);
    corrections.SetInputChannels(CorrectionChannels::Both);
    AnalyserBench bench(BenchSoundSystem::Loopback(true));
    if (!bench.Ready(state, points))
        return;
    bench.page->SetCorrections(corrections);
    TimeBlockHandler(state, bench);
}
BENCHMARK(BM_BlockHandlerCorrected)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_BlockHandlerWithReadouts(benchmark::State& state)
{
    const auto points = static_cast<std::int32_t>(state.range(0));
    AnalyserBench bench(BenchSoundSystem::Loopback(true));
    bench.readouts = true;
    if (!bench.Ready(state, points))
        return;
    TimeBlockHandler(state, bench);
}
BENCHMARK(BM_BlockHandlerWithReadouts)->Arg(4096)->Unit(benchmark::kMicrosecond);

// Averaging of both channels' 2048 bins over 64 blocks with peak hold: one
// block's AddBlock.
void BM_SpectrumAveraging(benchmark::State& state)
{
    const int bins = static_cast<int>(state.range(0));
    SpectrumAveraging averaging;
    averaging.Configure(3, bins, true);
    std::vector<float> left(static_cast<std::size_t>(bins), 0.01f);
    std::vector<float> right(static_cast<std::size_t>(bins), 0.02f);
    for (auto _ : state) {
        averaging.AddBlock(left.data(), right.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpectrumAveraging)->Arg(2048)->Unit(benchmark::kMicrosecond);

void BM_BlockAllocations(benchmark::State& state)
{
    AnalyserBench bench(BenchSoundSystem::Loopback(true));
    if (!ReadyWithPaintOrNot(state, bench))
        return;
    AllocationCounter counter;
    EventClock blocks(CallbackWindow(), MessageEvent::eventType());
    bench.page->StartButtonClick();
    // One block: the card has posted it; the event loop hands it to the
    // handler, which posts message 1025, which arms the next capture.
    const auto oneBlock = [] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < 50; ++i)
        oneBlock();
    const std::size_t before = blocks.arrivalsNs.size();
    counter.Resume();
    for (auto _ : state)
        oneBlock();
    counter.Pause();
    const auto handled = static_cast<double>(blocks.arrivalsNs.size() - before);
    state.counters["blocks"] = handled;
    state.counters["allocations_per_block"] = handled > 0 ? static_cast<double>(counter.Count()) / handled : -1;
    bench.page->StopButtonClick();
    BenchSoundSystem::Drain();
}
BENCHMARK(BM_BlockAllocations)
    ->ArgsProduct({{512, 1024, 4096}, {0, 1}})
    ->ArgNames({"points", "paint"})
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

} // namespace
