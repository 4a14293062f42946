// Shows the diagram window with a two-channel spectrum of a 1 kHz tone, as
// the analyser leaves it, and saves the window and its bitmap as PNG files.
// Usage: diagram_screenshot [FILE.png] [sweep] [WIDTHxHEIGHT]
#include "diagram/Diagramm.h"

#include <QApplication>
#include <QPixmap>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <random>

// Both modes fill the diagram, then let the event loop run for 300 ms before grabbing the window,
// so that pending layout and paint events are handled first. The exit code is 0 when the pictures
// were saved and 1 otherwise.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/diagram.png");

    bool sweep = false;
    QSize size(TDiagramm::InitialWidth, TDiagramm::InitialHeight);
    // Options start at the second argument, so a file name has to come before them. "800x500"
    // splits at the x into 800 and 500.
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLatin1(argv[i]);
        const QStringList parts = arg.split(u'x');
        if (arg == QStringLiteral("sweep"))
            sweep = true;
        else if (parts.size() == 2)
            size = QSize(parts[0].toInt(), parts[1].toInt());
    }

    TDiagramm diagram;
    diagram.resize(size);
    diagram.show();
    // Activation has to precede SetupDiagram; calling it here avoids waiting for the event loop to
    // deliver it.
    diagram.FormActivate();
    if (sweep) {
        // A frequency response with phase: the RC low-pass of the loopback
        // card's right channel, 31 logarithmic steps from 20 Hz to 20 kHz.
        diagram.ResetDiagram();
        diagram.SetCurveVisibility(true, true);
        diagram.SetCurveAxes(true, true);
        float yMax = 5.0F;
        float yMin = -40.0F;
        std::int32_t xMax = 20000;
        std::int32_t xMin = 20;
        diagram.SetupDiagram(QStringLiteral("Wobbeln: RC-Tiefpass 1 kHz, Pegel und Phase"), 31, yMax, yMin,
                             xMax, xMin, 2.0F);
        // The argument order is minimum first, the reverse of SetupDiagram's.
        diagram.SetYRange1(yMin, yMax);
        // Curve 2 has its own axis here, so SetupDiagram leaves its range unset and it must be
        // given separately. The phase runs from about 0 down towards -90 degrees.
        diagram.SetYRange2(-90.0F, 90.0F);
        for (int i = 0; i <= 30; ++i) {
            // Equal steps in the logarithm: i = 0 gives 20 Hz, i = 10 gives 200 Hz and i = 30
            // gives 20000 Hz.
            const double f = 20.0 * std::pow(1000.0, i / 30.0);
            const double ratio = f / 1000.0;
            // At 1000 Hz the ratio is 1, which gives -3.01 dB and a phase of -45 degrees.
            const float values[2] = {static_cast<float>(-10.0 * std::log10(1.0 + ratio * ratio)),
                                     static_cast<float>(-std::atan(ratio) * 180.0 / 3.14159265358979)};
            diagram.SetPoint(values, static_cast<float>(f), 2, static_cast<std::int16_t>(i));
        }
        diagram.repaint();
        // Capturing locals by reference works because main is still inside exec() when the timer
        // fires.
        QTimer::singleShot(300, &app, [&] {
            diagram.repaint();
            const bool saved = diagram.grab().save(path);
            std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
            app.exit(saved ? 0 : 1);
        });
        return app.exec();
    }

    const int fftPoints = 1024;
    const int rate = 44100;
    float yMax = 0.0F;
    float yMin = -110.0F;
    std::int32_t xMax = rate / 2;
    std::int32_t xMin = 20;
    diagram.SetCurveVisibility(true, true);
    diagram.SetCurveAxes(true, false);
    diagram.SetupDiagram(QStringLiteral("Kommentar: 1 kHz, -12 dBFS, Hann, links direkt / rechts RC-Tiefpass"),
                         fftPoints / 2, yMax, yMin, xMax, xMin, 5.0F);
    diagram.SetYRange1(yMin, yMax);

    // The fixed seed repeats the same noise from run to run with the same standard library.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0F, 2.5F);
    const double binHz = static_cast<double>(rate) / fftPoints;
    // Bin 0, the constant part, is skipped, so bin i is stored at index i - 1. Bins are 44100 /
    // 1024 = 43.07 Hz apart, and bin 512 lies at 22050 Hz.
    for (int i = 1; i <= fftPoints / 2; ++i) {
        const double f = i * binHz;
        const double distance = std::fabs(f - 1000.0) / binHz;
        // Window main lobe around the tone, harmonics of a slightly
        // distorting card, and a noise floor near -100 dB.
        double left = -100.0 + noise(random);
        // The distance is counted in bins. Bin 23 at 990.5 Hz is 0.22 bins away and gets about
        // -12.7 dB; two bins away the lobe is at -68 dB. The maximum keeps the noise wherever the
        // lobe falls below it.
        if (distance < 3.0)
            left = std::max(left, -12.0 - 14.0 * distance * distance);
        // The harmonics fall by 6 dB each, from -84 dB at 2 kHz to -102 dB at 5 kHz, where the
        // noise mostly hides them.
        for (int h = 2; h <= 5; ++h)
            if (std::fabs(f - 1000.0 * h) / binHz < 1.5)
                left = std::max(left, -72.0 - 6.0 * h);
        // The filter's loss in dB, about 3 at 1 kHz, so the right channel's peak lies near -15 dB.
        const double rc = 10.0 * std::log10(1.0 + (f / 1000.0) * (f / 1000.0));
        double right = -100.0 + noise(random);
        if (distance < 3.0)
            right = std::max(right, -12.0 - rc - 14.0 * distance * distance);
        const float values[2] = {static_cast<float>(left), static_cast<float>(right)};
        diagram.SetPoint(values, static_cast<float>(f), 2, static_cast<std::int16_t>(i - 1));
    }
    // A level measurement in progress: pressed at -12 dB, dragged down.
    const int x = static_cast<int>(std::lround(diagram.FrequencyToX(1000.0F)));
    // Converts a level on curve 1's scale to a pixel row. It reads the current layout, so it is
    // valid only after the set-up and SetYRange1.
    const auto row = [&](float v) { return ValueToY(diagram.Layout, v, diagram.Curves.YMin1, diagram.Layout.YScale1); };
    // No release follows, since releasing would clear the cursors and the readout before the
    // picture is taken. The drag covers 40 dB, which is a fall to about 1 % in amplitude.
    diagram.FormMouseDown(Qt::LeftButton, x, row(-12.0F));
    diagram.FormMouseMove(x + 60, row(-52.0F));
    diagram.repaint();

    QTimer::singleShot(300, &app, [&] {
        diagram.repaint();
        const bool windowSaved = diagram.grab().save(path);
        // The bitmap goes beside the window picture: /tmp/diagram.png gives
        // /tmp/diagram-bitmap.png.
        const bool bitmapSaved = diagram.DiagramBitmap.save(QString(path).replace(".png", "-bitmap.png"));
        std::printf("%s %s\n", windowSaved ? "saved" : "FAILED", qPrintable(path));
        app.exit(windowSaved && bitmapSaved ? 0 : 1);
    });
    return app.exec();
}
