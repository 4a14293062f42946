// The transfer function's cost per block at the analyser's 4096 points and
// the largest size, 65536: a block of sample pairs into the averaged
// spectra (window, two real FFTs, the running means of depth 16), and the
// read-out of every bin (level, phase, coherence). Against the block's
// duration at 48 kHz: 4096 points last 85.3 ms, 65536 points 1365 ms.
// And one noise period of 65536 frames as the generator makes it.
#include <benchmark/benchmark.h>

#include <vector>

#include "dsp/noise/NoiseSynthesis.h"
#include "dsp/transfer/TransferFunction.h"

namespace {

constexpr double Rate = 48000.0;
constexpr int Depth = 16;

// Pink noise on the left, the same a little lower and late on the right.
std::vector<SamplePair> NoisePairs(int points)
{
    const std::vector<double> x = NoisePeriod(NoiseColour::Pink, Rate, NoiseSeedLeft);
    std::vector<SamplePair> pairs(static_cast<std::size_t>(points));
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = {static_cast<float>(0.1 * x[(i + x.size() - 3) % x.size()]), static_cast<float>(0.2 * x[i % x.size()])};
    return pairs;
}

void BM_TransferAddBlock(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const std::vector<SamplePair> pairs = NoisePairs(points);
    TransferEstimator estimator(points, TransferWindow::Hann, Depth);
    for (auto _ : state) {
        estimator.AddBlock(pairs);
        benchmark::ClobberMemory();
    }
    state.counters["blocks"] = static_cast<double>(estimator.Blocks());
}
BENCHMARK(BM_TransferAddBlock)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

void BM_TransferRead(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const std::vector<SamplePair> pairs = NoisePairs(points);
    TransferEstimator estimator(points, TransferWindow::Hann, Depth);
    for (int b = 0; b < Depth; ++b)
        estimator.AddBlock(pairs);
    std::vector<TransferPoint> out(static_cast<std::size_t>(estimator.Bins()));
    for (auto _ : state) {
        estimator.Read(out, Rate);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_TransferRead)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

// A block as the view would run it: taken into the averages, then read.
void BM_TransferBlockAndRead(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const std::vector<SamplePair> pairs = NoisePairs(points);
    TransferEstimator estimator(points, TransferWindow::Hann, Depth);
    std::vector<TransferPoint> out(static_cast<std::size_t>(estimator.Bins()));
    for (auto _ : state) {
        estimator.AddBlock(pairs);
        estimator.Read(out, Rate);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_TransferBlockAndRead)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

void BM_NoisePeriod(benchmark::State& state)
{
    const auto colour = state.range(0) == 0 ? NoiseColour::White : NoiseColour::Pink;
    for (auto _ : state)
        benchmark::DoNotOptimize(NoisePeriod(colour, Rate, NoiseSeedLeft));
}
BENCHMARK(BM_NoisePeriod)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
