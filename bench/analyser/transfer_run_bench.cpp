// The transfer view's block run alone, without a page, a diagram or a
// device: one TransferRun::AddBlock per iteration (both channels' FFTs into
// the averaged spectra of "Mittelung 16", then level, phase and coherence of
// every bin) on pink noise at 48000 Hz, at 4096 and 65536 points. Against
// the block's duration (block_us): 85.3 ms and 1365 ms.
#include "analyser/TransferRun.h"

#include "dsp/noise/NoiseSynthesis.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

void BM_TransferRunBlock(benchmark::State& state)
{
    const auto points = static_cast<std::int32_t>(state.range(0));
    AnalyserSettings settings;
    settings.SampleRate = 48000;
    settings.FFTPoints = points;
    settings.Average = 2; // "16"
    const std::vector<double> noise = NoisePeriod(NoiseColour::Pink, settings.SampleRate, NoiseSeedLeft);
    std::vector<SamplePair> block(static_cast<std::size_t>(points));
    for (std::size_t n = 0; n < block.size(); ++n) {
        const double x = 0.1 * noise[n % noise.size()];
        block[n] = {static_cast<float>(0.5 * x), static_cast<float>(x)};
    }
    TransferRun run;
    run.Restart(settings);
    for (auto _ : state) {
        run.AddBlock(block, settings);
        benchmark::DoNotOptimize(run.Levels().data());
        benchmark::ClobberMemory();
    }
    state.counters["block_us"] = 1e6 * static_cast<double>(points) / settings.SampleRate;
}
BENCHMARK(BM_TransferRunBlock)->Arg(4096)->Arg(65536)->ArgName("points")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
