// The analyser's block run alone, without a page, a diagram or a device:
// one SpectrumRun::AddBlock per iteration on a block of a 1 kHz tone at
// 44100 Hz (both channels' spectra, averaging, levels; with readouts:1 also
// "Mittelung 16", "Spitze halten" and the distortion readout of both
// channels). BM_BlockHandler in bench_analyser times the same block with
// the page and the diagram around it.
#include "analyser/SpectrumRun.h"

#include "dsp/Spectrum.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

void BM_SpectrumRunBlock(benchmark::State& state)
{
    const auto points = static_cast<std::int32_t>(state.range(0));
    const bool readouts = state.range(1) != 0;
    AnalyserSettings settings;
    settings.SampleRate = 44100;
    settings.FFTPoints = points;
    settings.Average = readouts ? 2 : 0;
    settings.PeakHold = readouts;
    settings.ThdShow = readouts;
    BuildWindow(settings.WindowType, points);

    std::vector<SamplePair> block(static_cast<std::size_t>(points));
    for (std::size_t n = 0; n < block.size(); ++n) {
        const double phase = 2.0 * std::numbers::pi * 1000.0 * static_cast<double>(n) / settings.SampleRate;
        // A little second harmonic, so the readout has one to find.
        const double wave = 0.5 * std::sin(phase) + 0.005 * std::sin(2.0 * phase);
        block[n].Left = static_cast<float>(wave);
        block[n].Right = static_cast<float>(0.5 * wave);
    }

    SpectrumRun run;
    run.Restart(settings);
    for (auto _ : state) {
        if (!run.AddBlock(block, settings)) {
            state.SkipWithError("the block held no spectrum");
            break;
        }
        benchmark::DoNotOptimize(run.Levels(0).data());
        benchmark::ClobberMemory();
    }
    state.counters["block_us"] = 1e6 * static_cast<double>(points) / settings.SampleRate;
}
BENCHMARK(BM_SpectrumRunBlock)
    ->ArgsProduct({{4096}, {0, 1}})
    ->ArgNames({"points", "readouts"})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
