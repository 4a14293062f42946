/*
 * Times SynthesizeTone writing 16-bit samples into a reused buffer: the two fixed-length cases
 * share one timed loop and differ only in the settings they pass, while the endless case has its
 * own.
 */
#include "dsp/ToneSynthesis.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A full 65520-byte 16-bit buffer: 1000 ms at 44100 Hz is cut to it.
void FillFullBuffer(benchmark::State& state, const ToneSettings& settings)
{
    std::vector<unsigned char> buffer(ToneBufferBytes);
    for (auto _ : state) {
        const ToneFill fill = SynthesizeTone(1000, 1000, 44100, settings, 2, buffer.data());
        benchmark::DoNotOptimize(fill);
        // Letting the buffer's address escape makes the clobber below count as a read of the
        // samples, so the compiler can't drop the writes being timed.
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    // Counts a whole buffer per call: one second takes at least 44100 * 2 = 88200 bytes, more than
    // the buffer holds.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * ToneBufferBytes);
}

void BM_SynthesizeTone_16Bit_EqualChannels(benchmark::State& state)
{
    FillFullBuffer(state, ToneSettings{1000, -6, -6, 0, 0, 0});
}

void BM_SynthesizeTone_16Bit_DifferentPhases(benchmark::State& state)
{
    FillFullBuffer(state, ToneSettings{1000, -6, -6, 90, 0, 0});
}

// The endless tone as the generator starts it: loop search plus fill.
void BM_SynthesizeTone_16Bit_EndlessLoop(benchmark::State& state)
{
    const ToneSettings settings{997, 0, 0, 0, 0, 0};
    std::vector<unsigned char> buffer(ToneBufferBytes);
    for (auto _ : state) {
        const ToneFill fill = SynthesizeTone(997, -1, 44100, settings, 2, buffer.data());
        benchmark::DoNotOptimize(fill);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_SynthesizeTone_16Bit_EqualChannels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SynthesizeTone_16Bit_DifferentPhases)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SynthesizeTone_16Bit_EndlessLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
