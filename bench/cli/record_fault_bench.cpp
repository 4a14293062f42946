// kalvox-cli record of one 8190-frame block at 8 kHz (about a second) on a
// fresh private server per run (PulseAudio, or PipeWire with pipewire-pulse);
// 300 ms into the block the server is killed (SIGKILL) or frozen (SIGSTOP). The time measured runs from the
// fault to the program's exit; the counters give its exit status.
#include "PulseServer.h"
#include "RunProgram.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

enum class Fault { Kill, Freeze };

bool WaitForCapture(const PulseServer& server)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!server.list("source-outputs").empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void BM_RecordGivesUp(benchmark::State& state)
{
    const auto fault = static_cast<Fault>(state.range(0));
    const auto kind = static_cast<ServerKind>(state.range(1));
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kalvox-record-fault-bench";
    std::filesystem::create_directories(dir);
    int exitTwo = 0;
    int hung = 0;
    for (auto _ : state) {
        PulseServer server(kind);
        if (!server.running()) {
            state.SkipWithError(server.reason().c_str());
            break;
        }
        RunningProgram program(dir, "record --rate 8000 --frames 8190 --bits 16 rec.wav");
        if (!WaitForCapture(server)) {
            state.SkipWithError("the server never recorded");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = std::chrono::steady_clock::now();
        if (fault == Fault::Kill)
            server.killNow();
        else
            server.freeze();
        const ProgramResult result = program.finish(120000);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        exitTwo += result.code == 2 ? 1 : 0;
        hung += program.hung ? 1 : 0;
        std::filesystem::remove(dir / "rec.wav");
    }
    state.counters["exit2"] = exitTwo;
    state.counters["hung"] = hung;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

BENCHMARK(BM_RecordGivesUp)
    ->ArgNames({"freeze", "pipewire"})
    ->ArgsProduct({{static_cast<int>(Fault::Kill), static_cast<int>(Fault::Freeze)},
                   {static_cast<int>(ServerKind::PulseAudio), static_cast<int>(ServerKind::PipeWire)}})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
