// Shows the diagram window with three kept spectra as references, the live
// spectrum over them and two markers on its tones, and saves the window as
// a PNG, to look at the references and markers as a user sees them.
// Usage: overlay_screenshot [FILE.png] [WIDTHxHEIGHT] [bw]
#include "diagram/DiagramOverlay.h"
#include "diagram/Diagramm.h"
#include "dsp/Spectrum.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int Points = 4096;
constexpr int Rate = 48000;

// The analyser's levels of a tone and its third harmonic with some noise.
void ShowSpectrum(TDiagramm& diagram, double toneHz, double levelDb, unsigned seed)
{
    BuildWindow(2, Points);
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0F, 1e-5F);
    std::vector<float> data(Points);
    const double amplitude = 4.0 * std::pow(10.0, levelDb / 20.0);
    for (int n = 0; n < Points; ++n)
        data[static_cast<std::size_t>(n)] = static_cast<float>(
            amplitude * (std::sin(2.0 * std::numbers::pi * toneHz * n / Rate) +
                         0.01 * std::sin(2.0 * std::numbers::pi * 3.0 * toneHz * n / Rate)) + noise(random));
    ComputeSpectrum(data.data(), Points);
    for (int k = 0; k < Points / 2; ++k) {
        const float level = static_cast<float>(20.0 * std::log10(std::max(data[static_cast<std::size_t>(k)], 1e-9F)));
        const float values[2] = {level, level - 6.0F};
        diagram.SetPoint(values, static_cast<float>(k * double(Rate) / Points), 2, static_cast<std::int16_t>(k));
    }
    diagram.Origin = {CurveInstrument::Analyser, 2, Points};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/overlay.png");
    QSize size(TDiagramm::InitialWidth, TDiagramm::InitialHeight);
    bool bw = false;
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLatin1(argv[i]);
        const QStringList parts = arg.split(u'x');
        if (arg == QStringLiteral("bw"))
            bw = true;
        else if (parts.size() == 2)
            size = QSize(parts[0].toInt(), parts[1].toInt());
    }

    TDiagramm diagram;
    DiagramOverlay overlay(diagram);
    diagram.resize(size);
    diagram.show();
    diagram.FormActivate();
    if (bw) {
        // "S/W Druckfarben", as the options dialog's message sets it.
        diagram.Settings.PrintBW = true;
        diagram.SetPrintColours(true);
    }
    diagram.SetCurveVisibility(true, false);
    diagram.SetCurveAxes(true, false);
    float yMax = 0.0F;
    float yMin = -120.0F;
    std::int32_t xMax = Rate / 2;
    std::int32_t xMin = 20;
    diagram.SetupDiagram(QStringLiteral("Analyser: 3 Vergleichskurven, 2 Marker"), Points / 2 - 1, yMax, yMin, xMax,
                         xMin, 5.0F);
    diagram.SetYRange1(yMin, yMax);
    // Three earlier measurements kept, then the one running now.
    const double earlier[3][2] = {{700.0, -30.0}, {850.0, -24.0}, {1200.0, -36.0}};
    for (unsigned i = 0; i < 3; ++i) {
        ShowSpectrum(diagram, earlier[i][0], earlier[i][1], i);
        overlay.KeepShownCurves();
    }
    ShowSpectrum(diagram, 1000.0, -20.0, 9);
    diagram.repaint();
    const auto row = [&](float v) { return ValueToY(diagram.Layout, v, diagram.Curves.YMin1, diagram.Layout.YScale1); };
    const auto column = [&](float f) { return static_cast<int>(std::lround(diagram.FrequencyToX(f))); };
    overlay.PlaceMarker(column(1000.0F), row(-20.0F));
    overlay.PlaceMarker(column(3000.0F), row(-60.0F));
    diagram.repaint();

    QTimer::singleShot(300, &app, [&] {
        diagram.repaint();
        const bool saved = diagram.grab().save(path);
        std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
        for (const DiagramMarker& m : overlay.Markers().markers)
            std::printf("marker set=%d %.3f Hz %.3f dB\n", m.set, m.frequencyHz, m.value);
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
