// Speed of the signal analysis core on the block sizes the instruments use.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <utility>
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

// What ComputeSpectrum's structure costs written tight, the yardstick for
// it: the same loops (bit reversal, the butterflies group by group with one
// cosine and sine per stage and the twiddles from the rotation recurrence in
// double), on contiguous singles with no conversion in the butterflies (the
// products in single, where ComputeSpectrum takes them in double), the
// 1/Points scale and the window in one pass, the magnitudes in single.
void TightSpectrum(float* re, float* im, const float* window, int n)
{
    const float scale = 1.0f / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        re[i] = re[i] * window[i] * scale;
        im[i] = 0.0f;
    }
    int j = 0;
    for (int i = 1; i < n; ++i) {
        int k = n / 2;
        while (j + k > n - 1)
            k /= 2;
        j = (j & (k - 1)) + k;
        if (j > i) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (int m = 1; m < n; m *= 2) {
        const int step = 2 * m;
        const double angle = std::numbers::pi / m;
        const double wpr = std::cos(angle);
        const double wpi = std::sin(angle);
        double wr = 1.0;
        double wi = 0.0;
        for (int g = 0; g < m; ++g) {
            const float fr = static_cast<float>(wr);
            const float fi = static_cast<float>(wi);
            for (int i = g; i < n; i += step) {
                const int jj = i + m;
                const float tr = fr * re[jj] - fi * im[jj];
                const float ti = fr * im[jj] + fi * re[jj];
                re[jj] = re[i] - tr;
                im[jj] = im[i] - ti;
                re[i] += tr;
                im[i] += ti;
            }
            const double t = wr * wpr - wi * wpi;
            wi = wi * wpr + wr * wpi;
            wr = t;
        }
    }
    for (int k = 0; k < n / 2; ++k)
        re[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
}

void BM_TightSpectrumReference(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const std::vector<float> input = BenchSignal(points);
    BuildWindow(2, points);
    const std::vector<float> window(WindowTable(), WindowTable() + points);
    std::vector<float> re(input.size());
    std::vector<float> im(input.size());
    for (auto _ : state) {
        std::memcpy(re.data(), input.data(), input.size() * sizeof(float));
        TightSpectrum(re.data(), im.data(), window.data(), points);
        benchmark::DoNotOptimize(re.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_TightSpectrumReference)->RangeMultiplier(2)->Range(512, 8192);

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
