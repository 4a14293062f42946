// The generator page's sweep on the loopback card and through ALSA, the way
// the program runs it: a shown 566 x 371 diagram window (offscreen), every
// step's block measured, stored and repainted, the next step requested
// through the message queue.
//
// BM_SweepWallTime: real time, one whole sweep (Steps + 1 points, log 20 Hz
// ... 20 kHz, reference mode with phase) from START until the page is idle,
// against the sum of its steps' block durations (Steps + 1 blocks of
// BlockFrames at the rate); the difference per step is what the card's
// latency, the message loop and the block handling add. Each step's time
// is split by the wave calls it makes: the start of tone and capture, how
// late the block arrives after its own duration, taking it (stop, reset,
// close), and the page's handling until the next step's first call.
// BM_SweepWallTimeAlsa: the same through the ALSA backend on a private
// PulseAudio server (tone to its null sink, capture from the sink's
// monitor); also where the tone starts in the block and the latencies the
// server reports for the two streams.
// BM_SweepBlock: instant clock, one SweepBlock call (taking the block,
// level and band-passed phase, the point, one repaint) per iteration.
#include "bench/BenchSoundSystem.h"
#include "diagram/Diagramm.h"
#include "dsp/ToneSynthesis.h"
#include "platform/Messages.h"
#include "platform/alsa/AlsaBackend.h"
#include "platform/loopback/LoopbackCard.h"
#include "platform/wave/DeviceRegistry.h"
#include "sound/Capture.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"
#include "sweep/SweepPage.h"
#include "sweep/SweepParams.h"
#include "sweep/SweepSteps.h"
#include "tests/analyser/SoundStart.h"
#include "tests/platform/PulseServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The sound system on the given services at rateHz (16 bits both ways), a
// shown diagram and the page, activated.
class Bench {
public:
    Bench(std::unique_ptr<WaveServices> services, std::uint32_t rateHz) : sound(std::move(services))
    {
        SetInFormat(InDeviceIndex(), "", rateHz, 0, 0, false);
        SetOutFormat(OutDeviceIndex(), "", rateHz, 0, 0, false);
        diagram = std::make_unique<TDiagramm>();
        diagram->resize(TDiagramm::InitialWidth, TDiagramm::InitialHeight);
        diagram->show();
        diagram->FormActivate();
        // Let the window be exposed, so repaints really paint.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        params.FromFreq = 20;
        params.ToFreq = 20000;
        params.Linear = false;
        params.LeftReference = true;
        params.PhaseOn = true;
        page = std::make_unique<SweepPage>(params, *diagram, digitalLevel);
        page->SetToneSettings(tone);
    }

    ~Bench()
    {
        page->SweepPageLeave();
        page.reset();
        diagram.reset();
    }

    bool Ready(benchmark::State& state, std::int32_t steps)
    {
        if (!sound.Started()) {
            state.SkipWithError("sound system did not start");
            return false;
        }
        params.Steps = steps;
        page->SweepPageActivate();
        return true;
    }

    bool Idle() const { return !params.Running && !params.StepBusy; }

    BenchSoundSystem sound;
    SweepParams params;
    double digitalLevel = -10.0;
    ToneSettings tone;
    std::unique_ptr<TDiagramm> diagram;
    std::unique_ptr<SweepPage> page;
};

// One sweep per iteration from START until the page is idle, timed by hand;
// the counters of the last one. False when the sweep did not end.
bool TimeSweeps(benchmark::State& state, Bench& bench, std::uint32_t rateHz, std::int32_t steps,
                const std::function<void()>& beforeSweep = {})
{
    const StepTiming timing = SweepStepTiming(rateHz, 16, 16);
    const double blocksSeconds = static_cast<double>(steps + 1) * timing.blockFrames / rateHz;

    double wallSeconds = 0.0;
    bool ended = true;
    for (auto _ : state) {
        if (beforeSweep)
            beforeSweep();
        QElapsedTimer clock;
        clock.start();
        bench.page->wobbelnButClick();
        while (!bench.Idle() && clock.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        wallSeconds = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(wallSeconds);
        if (!bench.Idle()) {
            state.SkipWithError("the sweep did not end within 120 s");
            ended = false;
        }
    }
    state.counters["blocks_s"] = blocksSeconds;
    state.counters["wall_s"] = wallSeconds;
    state.counters["wall_per_blocks"] = wallSeconds / blocksSeconds;
    state.counters["extra_ms_per_step"] = (wallSeconds - blocksSeconds) * 1000.0 / (steps + 1);
    state.counters["step_ms"] = timing.durationMs;
    return ended;
}

// Passes every call on and notes, per sweep step, when its first call came,
// when the capture had started, when the block's message reached the
// callback window, when the capture was closed, and the first frame of the
// block that is not silence (the null sink's monitor is exactly 0 without a
// tone).
class StepClock final : public QObject, public WaveServices {
public:
    using Clock = std::chrono::steady_clock;
    struct Step {
        Clock::time_point begin, started, delivered, closed;
        long onsetFrame = -1;
    };

    explicit StepClock(std::unique_ptr<WaveServices> inner) : inner(std::move(inner)) {}

    void Clear()
    {
        steps.clear();
        phase = Phase::Idle;
    }
    const std::vector<Step>& Steps() const { return steps; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const MessageEvent* message = AsMessage(event);
        if (message != nullptr && message->message == MM_WIM_DATA && phase == Phase::Recording) {
            steps.back().delivered = Clock::now();
            phase = Phase::Taking;
        }
        return QObject::eventFilter(watched, event);
    }

    unsigned waveInGetNumDevs() override { return inner->waveInGetNumDevs(); }
    unsigned waveOutGetNumDevs() override { return inner->waveOutGetNumDevs(); }
    unsigned auxGetNumDevs() override { return inner->auxGetNumDevs(); }
    unsigned midiOutGetNumDevs() override { return inner->midiOutGetNumDevs(); }
    MMRESULT waveInGetDevCaps(unsigned device, WAVEINCAPS& caps) override { return inner->waveInGetDevCaps(device, caps); }
    MMRESULT waveOutGetDevCaps(unsigned device, WAVEOUTCAPS& caps) override { return inner->waveOutGetDevCaps(device, caps); }
    MMRESULT auxGetDevCaps(unsigned device, AUXCAPS& caps) override { return inner->auxGetDevCaps(device, caps); }
    MMRESULT waveInOpen(HWAVEIN* handle, unsigned device, const PCMWAVEFORMAT& format, QObject* callback,
                        std::uintptr_t instance, std::uint32_t flags) override
    {
        Call();
        if (callback != nullptr && watched.insert(callback).second)
            callback->installEventFilter(this);
        return inner->waveInOpen(handle, device, format, callback, instance, flags);
    }
    MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header) override { Call(); return inner->waveInPrepareHeader(handle, header); }
    MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header) override
    {
        Call();
        const MMRESULT result = inner->waveInUnprepareHeader(handle, header);
        if (phase == Phase::Taking && header != nullptr && steps.back().onsetFrame < 0) {
            const auto* samples = reinterpret_cast<const std::int16_t*>(header->lpData);
            const long frames = static_cast<long>(header->dwBytesRecorded / 4);
            for (long i = 0; i < frames; ++i) {
                if (samples[2 * i] != 0 || samples[2 * i + 1] != 0) {
                    steps.back().onsetFrame = i;
                    break;
                }
            }
        }
        return result;
    }
    MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header) override { Call(); return inner->waveInAddBuffer(handle, header); }
    MMRESULT waveInStart(HWAVEIN handle) override
    {
        Call();
        const MMRESULT result = inner->waveInStart(handle);
        if (phase == Phase::Starting) {
            steps.back().started = Clock::now();
            phase = Phase::Recording;
        }
        return result;
    }
    MMRESULT waveInReset(HWAVEIN handle) override { Call(); return inner->waveInReset(handle); }
    MMRESULT waveInClose(HWAVEIN handle) override
    {
        Call();
        const MMRESULT result = inner->waveInClose(handle);
        if (phase == Phase::Taking) {
            steps.back().closed = Clock::now();
            phase = Phase::Idle;
        }
        return result;
    }
    MMRESULT waveOutOpen(HWAVEOUT* handle, unsigned device, const PCMWAVEFORMAT& format, QObject* callback,
                         std::uintptr_t instance, std::uint32_t flags) override
    {
        Call();
        return inner->waveOutOpen(handle, device, format, callback, instance, flags);
    }
    MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header) override { Call(); return inner->waveOutPrepareHeader(handle, header); }
    MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header) override { Call(); return inner->waveOutUnprepareHeader(handle, header); }
    MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* header) override { Call(); return inner->waveOutWrite(handle, header); }
    MMRESULT waveOutReset(HWAVEOUT handle) override { Call(); return inner->waveOutReset(handle); }
    MMRESULT waveOutClose(HWAVEOUT handle) override { Call(); return inner->waveOutClose(handle); }
    std::string waveInGetErrorText(MMRESULT code, std::size_t size) override { return inner->waveInGetErrorText(code, size); }
    std::string waveOutGetErrorText(MMRESULT code, std::size_t size) override { return inner->waveOutGetErrorText(code, size); }
    MMRESULT waveOutGetVolume(unsigned device, Volume& volume) override { return inner->waveOutGetVolume(device, volume); }
    MMRESULT waveOutSetVolume(unsigned device, Volume volume) override { return inner->waveOutSetVolume(device, volume); }
    MMRESULT auxGetVolume(unsigned device, Volume& volume) override { return inner->auxGetVolume(device, volume); }
    MMRESULT auxSetVolume(unsigned device, Volume volume) override { return inner->auxSetVolume(device, volume); }

private:
    enum class Phase { Idle, Starting, Recording, Taking };

    // The first device call after a block was taken opens the next step.
    void Call()
    {
        if (phase != Phase::Idle)
            return;
        steps.push_back({});
        steps.back().begin = Clock::now();
        phase = Phase::Starting;
    }

    std::unique_ptr<WaveServices> inner;
    std::set<QObject*> watched;
    std::vector<Step> steps;
    Phase phase = Phase::Idle;
};

double Ms(StepClock::Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The first "label: N usec" in pactl's listing, in ms; -1 when missing.
double ListedLatencyMs(const std::string& listing, const std::string& label)
{
    const std::size_t at = listing.find(label + ": ");
    if (at == std::string::npos)
        return -1;
    return std::strtod(listing.c_str() + at + label.size() + 2, nullptr) / 1000.0;
}

// Splits the last sweep's time per step, averaged over steps 1 ... Steps
// (the first pays the streams' opening, reported on its own): start_ms the
// tone's and capture's start calls, late_ms the block's arrival after its
// own duration, take_ms stopping the tone and taking the block, handle_ms
// from the capture's close to the next step's first call (the point, the
// repaint, the message loop). With toneOnset, where the tone starts in the
// block. False when the calls do not split into the sweep's steps.
bool StepCounters(benchmark::State& state, const StepClock& calls, std::uint32_t rateHz, std::int32_t steps,
                  bool toneOnset)
{
    // The STOP after the last block closes the tone once more: calls that
    // start no capture are no step.
    std::vector<StepClock::Step> taken = calls.Steps();
    while (!taken.empty() && taken.back().closed == StepClock::Clock::time_point{})
        taken.pop_back();
    if (taken.size() != static_cast<std::size_t>(steps + 1)) {
        state.SkipWithError(("the device calls split into " + std::to_string(taken.size()) + " steps").c_str());
        return false;
    }
    const double blockMs = 1000.0 * SweepStepTiming(rateHz, 16, 16).blockFrames / rateHz;
    double startMs = 0, lateMs = 0, takeMs = 0, handleMs = 0, onsetMs = 0, onsetMaxMs = 0;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const StepClock::Step& step = taken[i];
        if (i + 1 < taken.size())
            handleMs += Ms(taken[i + 1].begin - step.closed);
        if (i == 0) {
            state.counters["first_start_ms"] = Ms(step.started - step.begin);
            state.counters["first_late_ms"] = Ms(step.delivered - step.started) - blockMs;
            continue;
        }
        startMs += Ms(step.started - step.begin);
        lateMs += Ms(step.delivered - step.started) - blockMs;
        takeMs += Ms(step.closed - step.delivered);
        const double onset = step.onsetFrame < 0 ? blockMs : 1000.0 * step.onsetFrame / rateHz;
        onsetMs += onset;
        onsetMaxMs = std::max(onsetMaxMs, onset);
    }
    const double later = static_cast<double>(taken.size() - 1);
    state.counters["start_ms"] = startMs / later;
    state.counters["late_ms"] = lateMs / later;
    state.counters["take_ms"] = takeMs / later;
    state.counters["handle_ms"] = handleMs / later;
    if (toneOnset) {
        state.counters["tone_onset_ms"] = onsetMs / later;
        state.counters["tone_onset_max_ms"] = onsetMaxMs;
    }
    return true;
}

void BM_SweepWallTime(benchmark::State& state)
{
    const auto rateHz = static_cast<std::uint32_t>(state.range(0));
    const auto steps = static_cast<std::int32_t>(state.range(1));
    auto clock = std::make_unique<StepClock>(BenchSoundSystem::Loopback(false));
    StepClock& calls = *clock;
    Bench bench(std::move(clock), rateHz);
    if (!bench.Ready(state, steps))
        return;
    if (TimeSweeps(state, bench, rateHz, steps, [&] { calls.Clear(); }))
        // The card's input noise leaves no silence to find the tone in.
        StepCounters(state, calls, rateHz, steps, false);
}
BENCHMARK(BM_SweepWallTime)
    ->Args({44100, 50})
    ->Args({48000, 50})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SweepWallTimeAlsa(benchmark::State& state)
{
    const auto rateHz = static_cast<std::uint32_t>(state.range(0));
    const auto steps = static_cast<std::int32_t>(state.range(1));
    PulseServer server;
    if (!server.running()) {
        state.SkipWithError(("no private PulseAudio server: " + server.reason()).c_str());
        return;
    }
    auto clock = std::make_unique<StepClock>(std::make_unique<AlsaBackend>(AlsaDeviceSet::Default));
    StepClock& calls = *clock;
    Bench bench(std::move(clock), rateHz);
    if (!bench.Ready(state, steps))
        return;
    if (!TimeSweeps(state, bench, rateHz, steps, [&] { calls.Clear(); }))
        return;
    // The closed streams linger a while: the server still lists them.
    const std::string sinkInputs = server.pactl("list sink-inputs");
    const std::string sourceOutputs = server.pactl("list source-outputs");
    if (!StepCounters(state, calls, rateHz, steps, true))
        return;
    state.counters["out_buffer_ms"] = ListedLatencyMs(sinkInputs, "Buffer Latency");
    state.counters["out_sink_ms"] = ListedLatencyMs(sinkInputs, "Sink Latency");
    state.counters["in_buffer_ms"] = ListedLatencyMs(sourceOutputs, "Buffer Latency");
    state.counters["in_source_ms"] = ListedLatencyMs(sourceOutputs, "Source Latency");
}
BENCHMARK(BM_SweepWallTimeAlsa)
    ->Args({44100, 50})
    ->Args({48000, 50})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SweepBlock(benchmark::State& state)
{
    Bench bench(BenchSoundSystem::Loopback(true), 44100);
    if (!bench.Ready(state, MaxSweepSteps()))
        return;
    bench.page->wobbelnButClick();
    for (auto _ : state) {
        state.PauseTiming();
        // Message 1027: the step's tone and capture; the card fills the
        // block at once.
        QCoreApplication::sendPostedEvents(bench.page.get(), 0);
        state.ResumeTiming();
        QCoreApplication::sendPostedEvents(CallbackWindow(), 0);
    }
    bench.page->STOPbutClick();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}
BENCHMARK(BM_SweepBlock)->Unit(benchmark::kMicrosecond);

} // namespace
