// Gapless spans in real time through the sound layer, 60 seconds each (the
// argument), on the loopback card and through the ALSA backend on a private
// PulseAudio and PipeWire server:
// - frames_delivered against frames_expected (must be equal: no loss);
// - cpu_pct_of_core: the process's CPU time per second of audio, in percent
//   of one core;
// - delivery_ms_median / _max: from the moment a chunk's last frame was
//   recorded (the start's return plus its frames at the rate) to its
//   handler call: the chunk's wait for its last period, the hand-over and
//   the event loop;
// - allocs_per_chunk: allocations of the whole process per chunk in the
//   steady state (from the second chunk on);
// - latency_frames: the output-to-input offset the span reported.
// BM_AlsaSpanSizes shows the period and buffer sizes the server gave a span.
// Run under load with scripts/measure or by hand (see the issue note).
#include "bench/BenchSoundSystem.h"
#include "bench/ProcessCpu.h"
#include "PulseServer.h"
#include "tests/analyser/CountingAllocator.h"

#include "platform/alsa/AlsaBackend.h"
#include "platform/alsa/AlsaSpan.h"
#include "sound/SoundState.h"
#include "sound/Span.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr std::int32_t Rate = 48000;

struct SpanFigures {
    std::uint64_t delivered = 0;
    std::uint64_t chunks = 0;
    std::vector<double> deliveryMs;
    bool ended = false;
    SpanResult result;
};

// One span of seconds at Rate on the devices the sound system has, a
// 997 Hz tone out; the figures of its run.
void RunSpan(benchmark::State& state, std::unique_ptr<WaveServices> backend)
{
    const auto seconds = static_cast<std::uint64_t>(state.range(0));
    const BenchSoundSystem sound(std::move(backend));
    if (!sound.Started()) {
        state.SkipWithError("the sound system did not start");
        return;
    }
    SetInFormat(InDeviceIndex(), "", Rate, 2, 16, false);
    SetOutFormat(OutDeviceIndex(), "", Rate, 2, 16, false);
    const std::uint64_t frames = seconds * Rate;
    std::vector<SamplePair> output(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const auto x = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 997.0 * n / Rate));
        output[n] = SamplePair{x, x};
    }
    std::vector<SamplePair> kept(frames);

    for (auto _ : state) {
        SpanFigures figures;
        figures.deliveryMs.reserve(frames / 4096 + 2);
        SpanRequest request;
        request.inputFrames = frames;
        request.chunkFrames = 4096;
        // From the return of the start: both directions start at its end.
        QElapsedTimer clock;
        const double cpuBefore = ProcessCpuSeconds();
        const std::int32_t started = StartSpanFromPairs(
            output, request,
            [&](const SpanChunk& chunk) {
                const double recordedMs =
                    1000.0 * static_cast<double>(chunk.firstFrame + static_cast<std::uint64_t>(chunk.frames)) / Rate;
                figures.deliveryMs.push_back(static_cast<double>(clock.nsecsElapsed()) * 1e-6 - recordedMs);
                std::copy(chunk.pairs, chunk.pairs + chunk.frames, kept.begin() + static_cast<std::ptrdiff_t>(chunk.firstFrame));
                figures.delivered += static_cast<std::uint64_t>(chunk.frames);
                if (++figures.chunks == 1)
                    counting_allocator::counting = true;
            },
            [&](const SpanResult& result) {
                counting_allocator::counting = false;
                figures.ended = true;
                figures.result = result;
            });
        if (started != 0) {
            state.SkipWithError(("the span did not start: " + SpanErrorText(started)).c_str());
            return;
        }
        clock.start();
        counting_allocator::allocations = 0;
        while (!figures.ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        if (figures.result.code != 0)
            state.SkipWithError(SpanErrorText(figures.result).c_str());
        std::vector<double> sorted = figures.deliveryMs;
        std::sort(sorted.begin(), sorted.end());
        state.counters["frames_expected"] = static_cast<double>(frames);
        state.counters["frames_delivered"] = static_cast<double>(figures.delivered);
        state.counters["cpu_pct_of_core"] = 100.0 * cpu / static_cast<double>(seconds);
        state.counters["delivery_ms_median"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        state.counters["delivery_ms_max"] = sorted.empty() ? 0 : sorted.back();
        state.counters["allocs_per_chunk"] =
            figures.chunks > 1 ? static_cast<double>(counting_allocator::allocations.load()) /
                                     static_cast<double>(figures.chunks - 1)
                               : 0.0;
        state.counters["latency_frames"] = static_cast<double>(figures.result.latency.frames);
    }
}

void BM_SpanLoopback(benchmark::State& state)
{
    RunSpan(state, BenchSoundSystem::Loopback(false));
}
BENCHMARK(BM_SpanLoopback)->Arg(60)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_SpanAlsa(benchmark::State& state)
{
    const auto kind = static_cast<ServerKind>(state.range(1));
    PulseServer server(kind);
    if (!server.running()) {
        state.SkipWithError(server.reason().c_str());
        return;
    }
    state.SetLabel(ServerName(kind));
    RunSpan(state, std::make_unique<AlsaBackend>(AlsaDeviceSet::Default));
}
BENCHMARK(BM_SpanAlsa)
    ->Args({60, static_cast<int>(ServerKind::PulseAudio)})
    ->Args({60, static_cast<int>(ServerKind::PipeWire)})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// The sizes a span's PCMs get from the server for what SpanCaptureSizes and
// SpanPlaybackSizes ask, and whether they were linked.
void BM_AlsaSpanSizes(benchmark::State& state)
{
    const auto kind = static_cast<ServerKind>(state.range(0));
    PulseServer server(kind);
    if (!server.running()) {
        state.SkipWithError(server.reason().c_str());
        return;
    }
    state.SetLabel(ServerName(kind));
    PCMWAVEFORMAT format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = Rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 4 * Rate;
    for (auto _ : state) {
        auto buffer = std::make_shared<SpanBuffer>(format, std::vector<char>(4 * Rate), format, Rate, Rate, 4096);
        AlsaSpanPtr span;
        AlsaSpanSamples samples;
        samples.inFloat = samples.outFloat = true;
        if (AlsaSpan::Open("default", "default", buffer, samples, span) != 0) {
            state.SkipWithError("the span did not open");
            return;
        }
        const AlsaSpanSetup setup = span->setup();
        state.counters["capture_period"] = static_cast<double>(setup.capturePeriodFrames);
        state.counters["capture_buffer"] = static_cast<double>(setup.captureBufferFrames);
        state.counters["playback_period"] = static_cast<double>(setup.playbackPeriodFrames);
        state.counters["playback_buffer"] = static_cast<double>(setup.playbackBufferFrames);
        state.counters["linked"] = setup.linked ? 1 : 0;
    }
}
BENCHMARK(BM_AlsaSpanSizes)
    ->Arg(static_cast<int>(ServerKind::PulseAudio))
    ->Arg(static_cast<int>(ServerKind::PipeWire))
    ->Iterations(1);

} // namespace
