// Through the ALSA backend on a private PulseAudio server:
// - BM_BlockLatency: open + start to the block's arrival (and close), per
//   block size at 44100 Hz, against the block's own duration;
// - BM_ContinuousCapture: the sound layer's capture re-armed from each
//   block's handler (re-opening the device per block, as the analyser
//   does), blocks per second against SampleRate / FFTPoints.
#include "bench/ProcessCpu.h"
#include "PulseServer.h"
#include "WaveTestSupport.h"

#include "platform/alsa/AlsaBackend.h"
#include "platform/wave/DeviceRegistry.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/Mixer.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>


namespace {

constexpr unsigned Rate = 44100;

void BM_BlockLatency(benchmark::State& state)
{
    const auto frames = static_cast<std::size_t>(state.range(0));
    AlsaBackend backend(AlsaDeviceSet::Default);
    if (backend.waveInGetNumDevs() == 0) {
        state.SkipWithError("no default ALSA input");
        return;
    }
    std::vector<char> data(frames * 4);
    WaveReceiver receiver;
    const PCMWAVEFORMAT format = PcmFormat(Rate);
    auto block = [&] {
        WAVEHDR header;
        header.lpData = data.data();
        header.dwBufferLength = static_cast<std::uint32_t>(data.size());
        HWAVEIN in = 0;
        receiver.headers.clear();
        backend.waveInOpen(nullptr, 0, format, nullptr, 0, WAVE_FORMAT_QUERY);
        backend.waveInOpen(&in, 0, format, &receiver, 0, CALLBACK_WINDOW);
        backend.waveInPrepareHeader(in, &header);
        backend.waveInAddBuffer(in, &header);
        backend.waveInStart(in);
        while (receiver.headers.empty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        backend.waveInUnprepareHeader(in, &header);
        backend.waveInReset(in);
        backend.waveInClose(in);
    };
    // The first open after the server idled pays its wake-up; measure the
    // steady state the instruments see.
    block();
    for (auto _ : state)
        block();
    state.counters["block_ms"] = 1000.0 * static_cast<double>(frames) / Rate;
}
BENCHMARK(BM_BlockLatency)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// A tone written right after a capture starts: how far into the block its
// first frame lands (the sweep starts both together and skips the first
// fifth of its block, 37 ms at 44100 Hz).
void BM_ToneToInputLatency(benchmark::State& state)
{
    AlsaBackend backend(AlsaDeviceSet::Default);
    if (backend.waveInGetNumDevs() == 0 || backend.waveOutGetNumDevs() == 0) {
        state.SkipWithError("no default ALSA device");
        return;
    }
    const PCMWAVEFORMAT format = PcmFormat(Rate);
    std::vector<std::int16_t> recorded(Rate / 2 * 2);
    std::vector<std::int16_t> tone(Rate / 5 * 2, 8000);
    WaveReceiver receiver;
    double framesSum = 0;
    long measured = 0;
    auto once = [&](bool count) {
        WAVEHDR in{};
        in.lpData = reinterpret_cast<char*>(recorded.data());
        in.dwBufferLength = static_cast<std::uint32_t>(recorded.size() * 2);
        WAVEHDR out{};
        out.lpData = reinterpret_cast<char*>(tone.data());
        out.dwBufferLength = static_cast<std::uint32_t>(tone.size() * 2);
        HWAVEIN inHandle = 0;
        HWAVEOUT outHandle = 0;
        receiver.headers.clear();
        backend.waveInOpen(&inHandle, 0, format, &receiver, 0, CALLBACK_WINDOW);
        backend.waveInPrepareHeader(inHandle, &in);
        backend.waveInAddBuffer(inHandle, &in);
        backend.waveOutOpen(&outHandle, 0, format, nullptr, 0, CALLBACK_WINDOW);
        backend.waveOutPrepareHeader(outHandle, &out);
        backend.waveInStart(inHandle);
        backend.waveOutWrite(outHandle, &out);
        while (receiver.headers.empty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        backend.waveInUnprepareHeader(inHandle, &in);
        backend.waveInReset(inHandle);
        backend.waveInClose(inHandle);
        backend.waveOutReset(outHandle);
        backend.waveOutUnprepareHeader(outHandle, &out);
        backend.waveOutClose(outHandle);
        for (std::size_t i = 0; i < recorded.size() / 2; ++i) {
            if (recorded[2 * i] != 0) {
                if (count) {
                    framesSum += static_cast<double>(i);
                    ++measured;
                }
                break;
            }
        }
    };
    once(false);
    for (auto _ : state) {
        once(true);
        // Let the tone's tail leave the sink before the next round.
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    state.counters["latency_ms"] = measured > 0 ? 1000.0 * framesSum / static_cast<double>(measured) / Rate : -1;
    state.counters["rounds_with_tone"] = static_cast<double>(measured);
}
BENCHMARK(BM_ToneToInputLatency)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_ContinuousCapture(benchmark::State& state)
{
    const auto fftPoints = static_cast<std::int32_t>(state.range(0));
    QTemporaryDir settingsDir;
    const std::string previousDir = SetProgramDir(settingsDir.path().toStdString());
    auto registry = std::make_unique<DeviceRegistry>();
    registry->addBackend(std::make_unique<AlsaBackend>(AlsaDeviceSet::Default));
    auto previous = SetWaveServices(std::move(registry));
    BuildFeatureList();
    SelectInDevice(0);
    SelectOutDevice(0);
    InitSoundSystem();

    // Blocks are counted from the first start to the arrival of the last,
    // so the window holds whole blocks only.
    const long wanted = fftPoints <= 1024 ? 200 : 60;
    long blocks = 0;
    bool running = true;
    std::int32_t failure = 0;
    QElapsedTimer timer;
    double seconds = 0;
    std::function<void()> handler = [&] {
        std::int32_t count = 0, overloads = 0, tag = 0;
        if (GetSampleBlock(count, overloads, tag) != nullptr && count == 2 * fftPoints && running) {
            if (++blocks == wanted) {
                seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
                running = false;
            }
        }
        if (running) {
            // Re-armed through the event loop, as the analyser's own message does.
            QTimer::singleShot(0, [&] {
                if (const std::int32_t code = StartCapture(fftPoints, Rate, 0, handler); code != 0)
                    failure = code;
            });
        }
    };
    // Warm-up: the server wakes, the stream starts.
    running = false;
    StartCapture(fftPoints, Rate, 0, handler);
    while (CaptureRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();

    double cpuSeconds = 0;
    for (auto _ : state) {
        blocks = 0;
        running = true;
        const double cpuBefore = ProcessCpuSeconds();
        timer.start();
        StartCapture(fftPoints, Rate, 0, handler);
        while (running && failure == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        cpuSeconds = ProcessCpuSeconds() - cpuBefore;
        while (CaptureRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double limit = static_cast<double>(Rate) / fftPoints;
    state.counters["blocks_per_s"] = static_cast<double>(blocks) / seconds;
    state.counters["limit_per_s"] = limit;
    // All threads of this process (the stream thread included), not the server.
    state.counters["process_cpu_percent"] = 100.0 * cpuSeconds / seconds;
    state.counters["percent_of_limit"] = 100.0 * static_cast<double>(blocks) / seconds / limit;
    if (failure != 0)
        state.SkipWithError("StartCapture failed");

    DoneSoundSystem();
    QCoreApplication::processEvents();
    SetWaveServices(std::move(previous));
    SetProgramDir(previousDir);
}
BENCHMARK(BM_ContinuousCapture)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PulseServer server;
    if (!server.running()) {
        std::fprintf(stderr, "bench_alsa: no private PulseAudio server: %s\n", server.reason().c_str());
        return 1;
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
