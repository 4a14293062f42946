// Speed of the signal analysis core on the block sizes the instruments use.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/dsp/bench_signal.h"
#include "dsp/BandPass.h"
#include "dsp/SampleBlocks.h"
#include "dsp/Spectrum.h"

namespace {

// Window multiply, FFT and magnitudes of one channel block, the window built
// once as the analyser does. The copy restores the input the call overwrote.
void BM_ComputeSpectrum(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const std::vector<float> input = BenchSignal(points);
    std::vector<float> data(input.size());
    BuildWindow(2, points);
    for (auto _ : state) {
        std::memcpy(data.data(), input.data(), input.size() * sizeof(float));
        benchmark::DoNotOptimize(ComputeSpectrum(data.data(), points));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_ComputeSpectrum)->RangeMultiplier(2)->Range(512, 8192);

// One analyser block: 4096 stereo 16-bit frames.
void BM_ConvertSamples16(benchmark::State& state)
{
    constexpr int frames = 4096;
    std::vector<unsigned char> raw(frames * 4);
    std::mt19937 generator(99);
    for (unsigned char& b : raw)
        b = static_cast<unsigned char>(generator());
    std::vector<float> dest(frames * 2);
    std::int32_t count = 0;
    std::int32_t overloads = 0;
    for (auto _ : state) {
        ConvertSamples(raw.data(), static_cast<std::int32_t>(raw.size()), 16, false, dest.data(), count,
                       overloads);
        benchmark::DoNotOptimize(dest.data());
        benchmark::DoNotOptimize(overloads);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_ConvertSamples16);

// One calibration-sized sweep block through the band-pass; the copy gives
// every pass the same noise (a filtered block filtered again would decay).
void BM_FilterStereo(benchmark::State& state)
{
    constexpr int pairs = 8000;
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<SamplePair> input(pairs);
    for (SamplePair& p : input)
        p = {uniform(generator), uniform(generator)};
    std::vector<SamplePair> block(pairs);
    SetFilterRate(44100);
    BiquadCoefs coefs{};
    DesignBandPass(1000, 40.0, coefs);
    for (auto _ : state) {
        std::memcpy(block.data(), input.data(), pairs * sizeof(SamplePair));
        FilterStereo(coefs, pairs, block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pairs);
}
BENCHMARK(BM_FilterStereo);

} // namespace

BENCHMARK_MAIN();
