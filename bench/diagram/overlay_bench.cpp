// What references and markers cost an analyser block of 4096 points (2048
// bins) in a 566 x 371 diagram: the block stored, the markers reading their
// peaks again and the picture composed, with four references and two
// markers against none; and the markers' own work alone. A block of 4096
// frames lasts 85.3 ms at 48 kHz, so 0.5 % of it is 427 us. Run with
// QT_QPA_PLATFORM=offscreen.
#include "diagram/DiagramOverlay.h"
#include "diagram/Diagramm.h"
#include "dsp/Spectrum.h"

#include <QApplication>
#include <QFontMetrics>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int Points = 4096;
constexpr int Rate = 48000;

// Levels of two tones over a noise floor, as the analyser leaves them.
std::vector<float> Spectrum(int window, double firstHz, double secondHz, unsigned seed)
{
    BuildWindow(window, Points);
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0F, 1e-5F);
    std::vector<float> data(Points);
    for (int n = 0; n < Points; ++n)
        data[static_cast<std::size_t>(n)] = static_cast<float>(
            0.4 * std::sin(2.0 * std::numbers::pi * firstHz * n / Rate) +
            0.01 * std::sin(2.0 * std::numbers::pi * secondHz * n / Rate + 1.0)) + noise(random);
    ComputeSpectrum(data.data(), Points);
    std::vector<float> levels(Points / 2);
    for (std::size_t k = 0; k < levels.size(); ++k)
        levels[k] = static_cast<float>(20.0 * std::log10(std::max(data[k], 1e-12F)));
    return levels;
}

struct Bench {
    std::unique_ptr<TDiagramm> diagram = std::make_unique<TDiagramm>();
    DiagramOverlay* overlay = new DiagramOverlay(*diagram);

    void Store(const std::vector<float>& levels, int window)
    {
        for (int k = 0; k < Points / 2; ++k) {
            const float values[2] = {levels[static_cast<std::size_t>(k)], levels[static_cast<std::size_t>(k)] - 6.0F};
            diagram->SetPoint(values, static_cast<float>(k * double(Rate) / Points), 2, static_cast<std::int16_t>(k));
        }
        diagram->Origin = {CurveInstrument::Analyser, window, Points};
    }

    Bench(int window, int references, int markers)
    {
        diagram->resize(566, 371);
        diagram->FormActivate();
        diagram->SetCurveDisplay(true, true, true, false);
        float yMax = 0.0F, yMin = -140.0F;
        std::int32_t xMax = Rate / 2, xMin = 20;
        diagram->SetupDiagram(QStringLiteral("Benchmark"), Points / 2 - 1, yMax, yMin, xMax, xMin, 5.0F);
        diagram->SetYRange1(yMin, yMax);
        for (int r = 0; r < references; ++r) {
            Store(Spectrum(window, 700.0 + 150.0 * r, 5000.0 + 300.0 * r, static_cast<unsigned>(r)), window);
            overlay->KeepShownCurves();
        }
        Store(Spectrum(window, 1000.0, 6100.0, 9), window);
        diagram->ComposeDiagram();
        const auto at = [&](float hz, float level) {
            overlay->PlaceMarker(static_cast<int>(std::lround(diagram->FrequencyToX(hz))),
                                 ValueToY(diagram->Layout, level, diagram->Curves.YMin1, diagram->Layout.YScale1));
        };
        if (markers > 0)
            at(1000.0F, diagram->Curves.Curve1[static_cast<std::size_t>(std::lround(1000.0 * Points / Rate))]);
        if (markers > 1)
            at(6100.0F, diagram->Curves.Curve1[static_cast<std::size_t>(std::lround(6100.0 * Points / Rate))]);
    }
};

// One block: stored, the markers' peaks read again, the picture composed.
void OverlayBlock(benchmark::State& state)
{
    const int window = static_cast<int>(state.range(2));
    Bench bench(window, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // Two blocks of a tone drifting by a third of a bin, taken in turn.
    const std::vector<float> blocks[2] = {Spectrum(window, 1000.0, 6100.0, 9), Spectrum(window, 1003.9, 6103.9, 10)};
    int i = 0;
    for (auto _ : state) {
        bench.Store(blocks[i++ & 1], window);
        bench.overlay->FollowMarkers();
        bench.diagram->ComposeDiagram();
        benchmark::DoNotOptimize(bench.diagram->DiagramBitmap.constBits());
    }
}
BENCHMARK(OverlayBlock)
    ->ArgNames({"refs", "markers", "window"})
    ->Args({0, 0, 2})
    ->Args({4, 2, 2})
    ->Args({4, 2, 0})
    ->Args({4, 2, 1})
    ->Unit(benchmark::kMicrosecond);

// The markers' share alone: their peaks read again and their texts placed.
void MarkersOfABlock(benchmark::State& state)
{
    const int window = static_cast<int>(state.range(0));
    Bench bench(window, 4, 2);
    const QFontMetrics metrics(DiagramFont(ScreenFontSize), &MetricsDevice());
    for (auto _ : state) {
        bench.overlay->FollowMarkers();
        benchmark::DoNotOptimize(bench.overlay->MarkerPlaces(metrics, bench.diagram->Picture()));
    }
}
BENCHMARK(MarkersOfABlock)->ArgName("window")->Arg(2)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
