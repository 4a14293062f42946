// The distortion readout's cost per block: adding a block (window, FFT,
// harmonics at their frequencies) and reading it out, at the analyser's
// sizes. Against the block's duration at 48 kHz: 4096 points last 85.3 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/distortion/DistortionReadout.h"

namespace {

std::vector<float> TestTone(int points)
{
    std::vector<float> x(static_cast<std::size_t>(points));
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 1e-5f);
    for (int n = 0; n < points; ++n)
        x[static_cast<std::size_t>(n)] =
            static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 1000.0 * n / 48000.0)) + noise(random);
    return x;
}

void BM_DistortionAddAndRead(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const std::vector<float> tone = TestTone(points);
    DistortionMeter meter(points);
    for (auto _ : state) {
        meter.Reset();
        meter.AddBlock(tone.data());
        benchmark::DoNotOptimize(meter.Read(48000));
    }
}
BENCHMARK(BM_DistortionAddAndRead)->Arg(512)->Arg(4096)->Arg(8190)->Unit(benchmark::kMicrosecond);

} // namespace
