// BM_ParseCorrection: the text of a correction file of N points (tab
// separated, as measuring software writes them) into a curve.
// BM_ParseLongFirstLine/P/M: a file whose first line is M MiB of pattern P
// (0: "SERNO:" and no stop, 1: blanks after "Sens", 2: "SERNO:" repeated,
// 3: digits of a factor), then two points.
// BM_CorrectionLevelAt: one value between the points of a curve of N points.
#include "correction/CorrectionFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

std::string PointsText(int count)
{
    std::string text = "\"Sens Factor =-1.23dB, SERNO: 7001234\"\n";
    for (int i = 0; i < count; ++i)
        text += std::to_string(10.0 + i * 0.2) + '\t' + std::to_string(std::sin(i * 0.001)) + '\n';
    return text;
}

void BM_ParseCorrection(benchmark::State& state)
{
    const std::string text = PointsText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CorrectionReadResult result = ParseCorrectionText(text);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseCorrection)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);

std::string LongFirstLine(int pattern, std::size_t bytes)
{
    static const char* const heads[] = {"* SERNO:", "* Sens", "*", "* Sens Factor ="};
    static const char* const fills[] = {"x", " ", "SERNO:", "1"};
    std::string text = heads[pattern];
    const std::string fill = fills[pattern];
    while (text.size() + fill.size() <= bytes)
        text += fill;
    return text + (pattern == 1 ? "Factor" : "") + "\n20 0\n100 1\n";
}

void BM_ParseLongFirstLine(benchmark::State& state)
{
    const std::string text =
        LongFirstLine(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)) << 20);
    for (auto _ : state) {
        CorrectionReadResult result = ParseCorrectionText(text);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseLongFirstLine)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 63}})
    ->Unit(benchmark::kMillisecond);

void BM_CorrectionLevelAt(benchmark::State& state)
{
    const auto result = ParseCorrectionText(PointsText(static_cast<int>(state.range(0))));
    const CorrectionCurve& curve = std::get<CorrectionCurve>(result);
    double f = 20.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CorrectionLevelAt(curve, f));
        f = f > 19000.0 ? 20.0 : f * 1.01;
    }
}
BENCHMARK(BM_CorrectionLevelAt)->Arg(100)->Arg(100000);

} // namespace
