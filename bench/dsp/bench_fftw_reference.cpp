// The same spectrum work as BM_ComputeSpectrum done by FFTW's single-precision
// real transform, planned once with FFTW_MEASURE: the yardstick for our FFT.
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/dsp/bench_signal.h"
#include "dsp/Spectrum.h"

namespace {

// Buffers from fftwf_alloc_real and fftwf_alloc_complex must go back through fftwf_free, as the
// library may align them for SIMD; plain delete would not match that allocator.
struct FftwFree {
    void operator()(void* p) const { fftwf_free(p); }
};
struct PlanDestroy {
    void operator()(fftwf_plan_s* p) const { fftwf_destroy_plan(p); }
};

void BM_FftwReference(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const std::vector<float> input = BenchSignal(points);
    BuildWindow(2, points);
    const std::vector<float> window(WindowTable(), WindowTable() + points);

    std::unique_ptr<float, FftwFree> in(fftwf_alloc_real(static_cast<std::size_t>(points)));
    // A real transform of N points yields N/2 + 1 bins, so 512 points need 257 entries, although
    // the loop below reads just the first 256.
    std::unique_ptr<fftwf_complex, FftwFree> out(fftwf_alloc_complex(static_cast<std::size_t>(points / 2 + 1)));
    // Planning with FFTW_MEASURE overwrites both arrays, so the input is written after this call,
    // inside the loop. The plan is declared after the buffers and is therefore destroyed before
    // them.
    std::unique_ptr<fftwf_plan_s, PlanDestroy> plan(
        fftwf_plan_dft_r2c_1d(points, in.get(), out.get(), FFTW_MEASURE));
    std::vector<float> magnitudes(static_cast<std::size_t>(points / 2));
    const float scale = 1.0f / static_cast<float>(points);

    for (auto _ : state) {
        float* x = in.get();
        for (int i = 0; i < points; ++i)
            x[i] = input[static_cast<std::size_t>(i)] * window[static_cast<std::size_t>(i)];
        fftwf_execute(plan.get());
        const fftwf_complex* X = out.get();
        // FFTW leaves its result unnormalised, so the 1/points factor is applied here, together
        // with the magnitude.
        for (int k = 0; k < points / 2; ++k)
            magnitudes[static_cast<std::size_t>(k)] = std::sqrt(X[k][0] * X[k][0] + X[k][1] * X[k][1]) * scale;
        benchmark::DoNotOptimize(magnitudes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_FftwReference)->RangeMultiplier(2)->Range(512, 8192);

} // namespace
