// BM_LogSweepAnalysis: one recording of a sweep of 2^N frames at 48 kHz
// (the loopback card's paths computed here: the reference straight, the RC
// on the measured input, the card's noise) analysed as a run does it:
// repeats averaged, deconvolution against the reference, the harmonics,
// then the response with its level, phase and group delay, gated (1 ms,
// 5 ms; second argument 1) or over the whole linear response with the
// group delay's windows (0), and the 1/48 octave rows. One core: FFTW
// plans single-threaded, made once (the first iteration's plans for the
// group delay's windows are kept for the others).
// BM_LogSweepMeasurement: real time on the loopback card, a whole 2^16
// measurement at 48 kHz through LogSweepRun, from its Start to the rows,
// against the signal's own duration (lead, sweep, tail, lead) and the
// sweep's.
#include "bench/BenchSoundSystem.h"
#include "dsp/logsweep/LogSweepAnalyser.h"
#include "sound/SoundState.h"
#include "sweep/LogSweepRun.h"
#include "tests/dsp/LogSweepFixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr double Rate = 48000;
const LogSweepGate BenchGate{true, 1.0, 5.0};

void BM_LogSweepAnalysis(benchmark::State& state)
{
    LogSweepSettings s;
    s.frames = std::int64_t{1} << state.range(0);
    LogSweepAnalyser analyser(s, Rate);
    std::vector<double> left = DelayedBy(analyser.played(), 240, CardMasterGain);
    std::vector<double> right = CardRc(Rate).Filter(left);
    std::mt19937_64 random(1);
    AddCardNoise(left, random);
    AddCardNoise(right, random);
    LogSweepRecording recording;
    recording.reference = left;
    recording.measured = right;
    recording.latencyFrames = 240;
    double analyseS = 0;
    double respondS = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const LogSweepResult result = analyser.Analyse(recording);
        const auto t1 = std::chrono::steady_clock::now();
        const std::vector<LogSweepRow> rows =
            ResponseRows(analyser.Respond(result, state.range(1) != 0 ? BenchGate : LogSweepGate{}, 0), s.fromHz,
                         s.toHz);
        const auto t2 = std::chrono::steady_clock::now();
        if (result.measurement.fault != LogSweepFault::None || rows.empty()) {
            state.SkipWithError(result.measurement.faultText.c_str());
            return;
        }
        benchmark::DoNotOptimize(rows.data());
        analyseS += std::chrono::duration<double>(t1 - t0).count();
        respondS += std::chrono::duration<double>(t2 - t1).count();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["deconvolution_harmonics_ms"] = 1000 * analyseS / n;
    state.counters["gate_response_rows_ms"] = 1000 * respondS / n;
    state.counters["transform_length"] = static_cast<double>(analyser.design().periodFrames);
}
BENCHMARK(BM_LogSweepAnalysis)
    ->Args({16, 1})
    ->Args({16, 0})
    ->Args({20, 1})
    ->Args({20, 0})
    ->Unit(benchmark::kMillisecond);

void BM_LogSweepMeasurement(benchmark::State& state)
{
    BenchSoundSystem sound(BenchSoundSystem::Loopback(false));
    if (!sound.Started()) {
        state.SkipWithError("the sound system did not start");
        return;
    }
    SetInFormat(InDeviceIndex(), "", static_cast<std::uint32_t>(Rate), 2, 32, false);
    SetOutFormat(OutDeviceIndex(), "", static_cast<std::uint32_t>(Rate), 2, 32, false);
    LogSweepSettings s;
    LogSweepAnalyser analyser(s, Rate);
    const LogSweepDesign& d = analyser.design();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        LogSweepRun run(analyser, true);
        QEventLoop loop;
        std::optional<LogSweepRunOutcome> outcome;
        if (run.Start({}, [&](const LogSweepRunOutcome& o) {
                outcome = o;
                loop.quit();
            }) != 0) {
            state.SkipWithError("the span did not start");
            return;
        }
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        if (!outcome || !outcome->spanError.empty() || outcome->result.measurement.fault != LogSweepFault::None) {
            state.SkipWithError("the measurement failed");
            return;
        }
        const std::vector<LogSweepRow> rows =
            ResponseRows(analyser.Respond(outcome->result, BenchGate, 0), s.fromHz, s.toHz);
        benchmark::DoNotOptimize(rows.data());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["signal_s"] = static_cast<double>(d.totalFrames) / Rate;
    state.counters["sweep_s"] = static_cast<double>(d.sweepFrames) / Rate;
}
BENCHMARK(BM_LogSweepMeasurement)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
