// A settings file of many short lines read and written as the program does
// at its start and close: one document, the main window's keys read, then
// written and saved. Linear in the file's size.
#include "platform/Profile.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

// Short key lines in the section read first, about bytes in all.
void WriteBigFile(const std::string& path, std::size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << "[MAIN]\n";
    std::size_t written = 7;
    char line[32];
    for (int i = 0; written < bytes; ++i) {
        const int n = std::snprintf(line, sizeof line, "x%07d=%d\n", i, i % 1000);
        out.write(line, n);
        written += static_cast<std::size_t>(n);
    }
}

const char* const Sections[] = {"MAIN", "EICH", "VOLUME", "FFT", "DIAGRAMM", "WOB", "OSZI"};

void BM_ProfileReadWriteSixtyKeys(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/kalvox1.cfg";
    const auto bytes = static_cast<std::size_t>(state.range(0)) * 1000000;
    for (auto _ : state) {
        state.PauseTiming();
        WriteBigFile(path, bytes); // a file this process has not indexed yet
        state.ResumeTiming();
        ProfileDocument document(path);
        for (int i = 0; i < 60; ++i)
            benchmark::DoNotOptimize(document.Get(Sections[i % 7], "KEY" + std::to_string(i), "0", 200));
        for (int i = 0; i < 60; ++i)
            document.Set(Sections[i % 7], "KEY" + std::to_string(i), std::to_string(i));
        document.Save(path);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ProfileReadWriteSixtyKeys)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace
BENCHMARK_MAIN();
