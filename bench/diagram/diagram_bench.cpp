// Drawing the diagram: a 566 x 371 window with two curves, as an analyser
// block (512 points) and a long sweep or a 4096-point block (2048 points)
// leave it; and what one analyser block costs the diagram. Run with
// QT_QPA_PLATFORM=offscreen.
#include "diagram/Diagramm.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

std::unique_ptr<TDiagramm> MakeDiagram(int points, bool xLog)
{
    auto diagram = std::make_unique<TDiagramm>();
    diagram->resize(566, 371);
    diagram->Settings.XLog = xLog;
    diagram->FormActivate();
    diagram->SetCurveVisibility(true, true);
    float yMax = 0.0F;
    float yMin = -110.0F;
    std::int32_t xMax = 22050;
    std::int32_t xMin = 20;
    diagram->SetupDiagram(QStringLiteral("Benchmark"), static_cast<std::int16_t>(points - 1), yMax, yMin,
                          xMax, xMin, 5.0F);
    std::mt19937 random(1);
    // A noise floor near -100 dB with a 3 dB spread, as a quiet input gives.
    std::normal_distribution<float> level(-100.0F, 3.0F);
    for (int i = 0; i < points; ++i) {
        const float values[2] = {level(random), level(random)};
        const float f = 22050.0F * static_cast<float>(i + 1) / static_cast<float>(points);
        diagram->SetPoint(values, f, 2, static_cast<std::int16_t>(i));
    }
    return diagram;
}

void DrawDiagram(benchmark::State& state)
{
    const auto diagram = MakeDiagram(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        diagram->DrawDiagram(diagram->DiagramBitmap);
        benchmark::DoNotOptimize(diagram->DiagramBitmap.constBits());
    }
    state.SetLabel(state.range(1) != 0 ? "log axis" : "linear axis");
}

// The frame alone: plot, margins, grid, scales, labels and title.
void DrawFrameOnly(benchmark::State& state)
{
    const auto diagram = MakeDiagram(512, true);
    diagram->SetCurveVisibility(false, false);
    for (auto _ : state) {
        diagram->DrawDiagram(diagram->DiagramBitmap);
        benchmark::DoNotOptimize(diagram->DiagramBitmap.constBits());
    }
}

// What a block of the analyser asks of the layout: visibility and axes,
// once through SetCurveDisplay (range 1) or as the two separate calls.
void CurveDisplayLayout(benchmark::State& state)
{
    const auto diagram = MakeDiagram(512, true);
    const bool combined = state.range(0) != 0;
    for (auto _ : state) {
        if (combined) {
            diagram->SetCurveDisplay(true, true, true, false);
        } else {
            diagram->SetCurveVisibility(true, true);
            diagram->SetCurveAxes(true, false);
        }
        benchmark::DoNotOptimize(diagram->Layout.PlotRect);
    }
    state.SetLabel(combined ? "one layout" : "two layouts");
}

// What the diagram does for one analyser block of range(0) FFT points (half
// as many diagram points, log axis): the points stored and the picture
// drawn, composed from the kept background (range(1) = 1, as a paint
// does it) or redrawn in full (0, as every paint did before).
void BlockDrawing(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0)) / 2;
    const bool composed = state.range(1) != 0;
    const auto diagram = MakeDiagram(points, true);
    std::vector<float> levels(static_cast<std::size_t>(2 * points));
    std::mt19937 random(2);
    std::normal_distribution<float> level(-100.0F, 3.0F);
    for (float& v : levels)
        v = level(random);
    for (auto _ : state) {
        for (int i = 0; i < points; ++i)
            diagram->SetPoint(&levels[static_cast<std::size_t>(2 * i)],
                              22050.0F * static_cast<float>(i) / static_cast<float>(points), 2,
                              static_cast<std::int16_t>(i));
        if (composed)
            diagram->ComposeDiagram();
        else
            diagram->DrawDiagram(diagram->DiagramBitmap);
        benchmark::DoNotOptimize(diagram->DiagramBitmap.constBits());
        // The next block brings other levels: rotate them by one point.
        std::rotate(levels.begin(), levels.begin() + 2, levels.end());
    }
    state.SetLabel(composed ? "composed from the background" : "full redraw");
}

void StoreBlock(benchmark::State& state)
{
    const auto diagram = MakeDiagram(2049, true);
    const float values[2] = {-50.0F, -60.0F};
    for (auto _ : state)
        for (std::int16_t i = 0; i < 2049; ++i)
            benchmark::DoNotOptimize(diagram->SetPoint(values, 100.0F + i, 2, i));
    state.SetItemsProcessed(state.iterations() * 2049);
}

} // namespace

BENCHMARK(DrawDiagram)->Args({512, 1})->Args({2048, 1})->Args({512, 0})->Args({2048, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawFrameOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(CurveDisplayLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BlockDrawing)
    ->ArgsProduct({{512, 1024, 4096}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(StoreBlock)->Unit(benchmark::kMicrosecond);
