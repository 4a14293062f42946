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

std::unique_ptr<TDiagramm> MakeDiagram(int points, bool xLog, QSize size = QSize(566, 371))
{
    auto diagram = std::make_unique<TDiagramm>();
    diagram->resize(size);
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

// Two levels per point, a noise floor as a block brings it.
std::vector<float> BlockLevels(int points)
{
    std::vector<float> levels(static_cast<std::size_t>(2 * points));
    std::mt19937 random(2);
    std::normal_distribution<float> level(-100.0F, 3.0F);
    for (float& v : levels)
        v = level(random);
    return levels;
}

void StoreBlock(TDiagramm& diagram, const std::vector<float>& levels, int points)
{
    for (int i = 0; i < points; ++i)
        diagram.SetPoint(&levels[static_cast<std::size_t>(2 * i)],
                         22050.0F * static_cast<float>(i) / static_cast<float>(points), 2,
                         static_cast<std::int16_t>(i));
}

// The picture as a paint composes it, or redrawn in full.
void DrawBlock(TDiagramm& diagram, bool composed)
{
    if (composed)
        diagram.ComposeDiagram();
    else
        diagram.DrawDiagram(diagram.DiagramBitmap);
    benchmark::DoNotOptimize(diagram.DiagramBitmap.constBits());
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
    std::vector<float> levels = BlockLevels(points);
    for (auto _ : state) {
        StoreBlock(*diagram, levels, points);
        DrawBlock(*diagram, composed);
        // The next block brings other levels: rotate them by one point.
        std::rotate(levels.begin(), levels.begin() + 2, levels.end());
    }
    state.SetLabel(composed ? "composed from the background" : "full redraw");
}

// The same with "Klirrfaktor" shown: an 800 x 500 window with the
// distortion band's two readings under the plot, their text new with every
// block; range(0) = 1 composes, 0 redraws in full.
void BlockDrawingWithBand(benchmark::State& state)
{
    const int points = 256;
    const bool composed = state.range(0) != 0;
    const auto diagram = MakeDiagram(points, true, QSize(800, 500));
    diagram->Band.HarmonicHz[0] = {2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000};
    diagram->Band.HarmonicCount[0] = 8;
    diagram->ShowDistortionBand(true);
    std::vector<float> levels = BlockLevels(points);
    int block = 0;
    for (auto _ : state) {
        StoreBlock(*diagram, levels, points);
        const double db = -99.0 - 0.01 * (block++ % 100);
        diagram->Band.Lines[0] =
            QStringLiteral("links: 1000.00 Hz  -12.04 dBFS  THD 0.001114 % (%1 dB)  THD+N 0.003162 % (-90.0 dB)  "
                           "SNR 90.2 dB")
                .arg(db, 0, 'f', 1);
        diagram->Band.Lines[1] = QStringLiteral("rechts: kein Grundton");
        diagram->SetCurveDisplay(true, true, true, false);
        DrawBlock(*diagram, composed);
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
BENCHMARK(BlockDrawingWithBand)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(StoreBlock)->Unit(benchmark::kMicrosecond);
