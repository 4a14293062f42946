// The picture a paint composes from the kept background must be the one a
// full redraw (DrawDiagram, as printing and the SVG export draw it) gives,
// pixel for pixel, also right after each change that must renew the
// background: a stale background shows here as a difference.
#include "DiagramTestSupport.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace {

// The options dialog as far as the settings message needs it.
struct Options final : DiagramOptionsLink {
    // The test places its wishes in own and then calls SettingsMessage, which asks for them
    // through GetSettings; the other two calls have nothing to do here.
    void SetSettings(const DiagramSettings&) override {}
    void GetSettings(DiagramSettings& s) const override { s = own; }
    void ShowOptions() override {}
    // Copied from the diagram's Settings before a field is changed, so that the message alters
    // this field and leaves the others as they are.
    DiagramSettings own;
};

// One window size with its display options. Names repeat in the table below, so a look is told
// apart by the text from Describe and not by its name.
struct Look {
    const char* name;
    int width;
    int height;
    bool xLog;
    bool axis2;     // curve 2 on its own degree scale, as the sweep draws phase
    bool printBW;   // the black-and-white set of the options
    // Last and with a default, so looks without a band can leave it out.
    bool band = false; // the distortion readout's band under the plot
};

std::string Describe(const Look& look)
{
    return std::string(look.name) + " " + std::to_string(look.width) + " x " + std::to_string(look.height) +
           (look.xLog ? " log" : " linear") + (look.axis2 ? ", two scales" : ", one scale") +
           (look.printBW ? ", black and white" : "") + (look.band ? ", distortion band" : "");
}

// Holds one diagram, set up for the look under test, with a first spectrum stored. The tests
// change it step by step and call ExpectSameAsFullRedraw after each step.
class ComposedPicture : public testing::TestWithParam<Look> {
protected:
    void SetUp() override
    {
        const Look& look = GetParam();
        diagram = MakeActiveDiagram(look.width, look.height);
        diagram->SetOptionsDialog(&options);
        diagram->Settings.XLog = look.xLog;
        diagram->SetCurveDisplay(true, true, true, look.axis2);
        // SetUpRanges passes on SetupDiagram's result, which is 1 when curve 2 has a scale of its
        // own and 0 otherwise. The range of that second scale is set afterwards.
        ASSERT_EQ(SetUpRanges(*diagram, 0.0F, -110.0F, 22050, 20, 511), look.axis2 ? 1 : 0);
        if (look.axis2)
            diagram->SetYRange2(-90.0F, 90.0F);
        // The black-and-white set is switched on the way the options dialog does it, through the
        // settings message, and not by writing to Settings.
        if (look.printBW) {
            options.own = diagram->Settings;
            options.own.PrintBW = true;
            diagram->SettingsMessage();
        }
        if (look.band)
            ShowBand();
        StoreSpectrum(1);
    }

    // Both channels' readings, as the analyser writes them.
    void ShowBand()
    {
        // Wider than the lines shown; the texts below differ in length, down to a channel that has
        // no tone and hence no harmonics.
        diagram->Band.WidestLine = QStringLiteral(
            "rechts: 22050.00 Hz  -100.00 dBFS  THD 1.234e-05 % (-157.2 dB)  THD+N 1.234e-05 % (-157.2 dB)  "
            "SNR -157.2 dB");
        diagram->Band.Lines[0] = QStringLiteral(
            "links: 1000.00 Hz  -12.04 dBFS  THD 0.001114 % (-99.1 dB)  THD+N 0.003162 % (-90.0 dB)  SNR 90.2 dB");
        diagram->Band.Lines[1] = QStringLiteral("rechts: kein Grundton");
        diagram->Band.HarmonicHz[0] = {2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000};
        diagram->Band.HarmonicCount[0] = 8;
        diagram->ShowDistortionBand(true);
    }

    void TearDown() override { diagram->SetOptionsDialog(nullptr); }

    // A tone at 1 kHz over a noise floor, seeded, as a block of 2 * bins
    // points leaves it.
    void StoreSpectrum(unsigned seed, int bins = 512)
    {
        // A fixed seed gives the same spectrum on each run, so a difference can be reproduced;
        // another seed gives another floor and thus a picture that visibly changes.
        std::mt19937 random(seed);
        std::normal_distribution<float> noise(-100.0F, 4.0F);
        for (int i = 0; i < bins; ++i) {
            // Bins are spaced evenly from 0 to just below 22050 Hz. With 512 of them they lie
            // about 43 Hz apart, and the tone takes bins 22 to 25, from 947 to 1077 Hz.
            const float f = 22050.0F * static_cast<float>(i) / static_cast<float>(bins);
            const float tone = std::abs(f - 1000.0F) < 80.0F ? -12.0F : noise(random);
            // Curve 2 gets noise around -60, 40 above the floor of curve 1, which keeps the two
            // curves apart on a common scale.
            const float values[2] = {tone, noise(random) + 40.0F};
            diagram->SetPoint(values, f, 2, i);
        }
    }

    // Composes, then redraws in full, and reports where the two differ.
    void ExpectSameAsFullRedraw(const std::string& after)
    {
        // Composing has to come first: the full redraw paints into the same bitmap and would
        // overwrite what is to be compared.
        diagram->ComposeDiagram();
        // A deep copy, as the next line draws over the original.
        const QImage composed = diagram->DiagramBitmap.copy();
        diagram->DrawDiagram(diagram->DiagramBitmap);
        const QImage& full = diagram->DiagramBitmap;
        // Fatal, since the loops run over the size of one picture and read both.
        ASSERT_EQ(composed.size(), full.size()) << after;
        int differing = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                if (composed.pixel(x, y) != full.pixel(x, y) && differing++ == 0)
                    first = QPoint(x, y);
        EXPECT_EQ(differing, 0) << Describe(GetParam()) << ", after " << after << ": first at " << first.x()
                                << ", " << first.y();
    }

    Options options;
    std::unique_ptr<TDiagramm> diagram;
};

} // namespace

TEST_P(ComposedPicture, EqualsTheFullRedraw_AfterEachChangeOfTheBackground)
{
    // Before any change: the first picture after the set-up has to match as well.
    ExpectSameAsFullRedraw("the set-up");
    // A background kept from one change must not show after the next one.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a new block", [&] { StoreSpectrum(2); }},
        {"the title typed", [&] { diagram->Edit1->setText(QStringLiteral("Messung 2: Klirrfaktor")); }},
        {"the top of the range raised", [&] { diagram->SpinButton1UpClick(); }},
        {"the bottom of the range raised", [&] { diagram->SpinButton2UpClick(); }},
        {"the low frequency end scrolled", [&] { diagram->ScrollBarLFScroll(QAbstractSlider::SliderSingleStepAdd); }},
        {"the high frequency end scrolled", [&] { diagram->ScrollBarHFScroll(QAbstractSlider::SliderSingleStepSub); }},
        {"the colours changed", [&] {
             // Taken afresh from the diagram, because the steps before have moved the ranges; an
             // older copy would undo them along with the change of colours.
             options.own = diagram->Settings;
             options.own.ColDia = 0x00203040;
             options.own.ColGrid = 0x0000FF00;
             options.own.ColLine1 = 0x00FFFFFF;
             options.own.ColText = 0x0000FFFF;
             options.own.ColMargin = 0x00800000;
             diagram->SettingsMessage();
         }},
        {"the axis mode switched", [&] {
             options.own = diagram->Settings;
             options.own.XLog = !options.own.XLog;
             diagram->SettingsMessage();
         }},
        {"the window enlarged", [&] {
             diagram->resize(diagram->width() + 37, diagram->height() + 23);
             // Called by hand: the window is never shown, and Qt holds back the resize event of a
             // hidden widget until it is shown.
             diagram->FormResize();
         }},
        {"the window made small", [&] {
             // No later step calls resize again, so the steps after this one start from the
             // smallest window.
             diagram->resize(TDiagramm::MinimumWidth, TDiagramm::MinimumHeight);
             diagram->FormResize();
         }},
        {"the curves' scales changed", [&] { diagram->SetCurveDisplay(true, false, true, !GetParam().axis2); }},
        {"the peak-hold curves shown", [&] {
             // 512 values, as many as the block stored before. The peaks lie 3 and 5 above the
             // curves, so they show as lines of their own.
             for (std::size_t i = 0; i < 512; ++i) {
                 diagram->PeakCurves[0][i] = diagram->Curves.Curve1[i] + 3.0F;
                 diagram->PeakCurves[1][i] = diagram->Curves.Curve2[i] + 5.0F;
             }
             diagram->ShowPeaks = {true, true};
         }},
        {"the distortion band shown", [&] {
             diagram->Band.Lines[0] = QStringLiteral("links: 1000.00 Hz  -12.04 dBFS  THD 0.001114 % (-99.1 dB)");
             diagram->Band.HarmonicHz[0] = {2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000};
             diagram->Band.HarmonicCount[0] = 8;
             diagram->ShowDistortionBand(true);
         }},
        {"the band's second line", [&] {
             // Only the text is written, without a call to the diagram, so composing has to notice
             // the change by itself.
             diagram->Band.Lines[1] = QStringLiteral("rechts: kein Grundton");
         }},
        {"the band gone", [&] {
             diagram->ShowDistortionBand(false);
             // The peak-hold curves go together with the band, so the next steps start without
             // either.
             diagram->ShowPeaks = {};
         }},
        {"the curves named", [&] {
             diagram->SetLegend({{QStringLiteral("Pegel"), {}},
                                 {QStringLiteral("THD"), "thd_db"},
                                 {QStringLiteral("THD+N"), "thdn_db"},
                                 Curve2Unit::Decibels});
         }},
        {"the curves corrected", [&] { diagram->SetCorrected(true); }},
        {"the correction gone", [&] { diagram->SetCorrected(false); }},
        {"a reset and a new set-up", [&] {
             SetUpRanges(*diagram, 10.0F, -80.0F, 20000, 100, 255);
             StoreSpectrum(3);
         }},
        // The analyser's span sizes: up to 32768 bins, thinned per column.
        {"a set-up for 8192 points", [&] {
             SetUpRanges(*diagram, 0.0F, -110.0F, 22050, 2, 4096);
             StoreSpectrum(4, 4096);
         }},
        {"a set-up for 65536 points", [&] {
             SetUpRanges(*diagram, 0.0F, -110.0F, 22050, 1, 32768);
             StoreSpectrum(5, 32768);
         }},
        {"the peak-hold curves of 65536 points", [&] {
             // All 32768 bins of the block just stored, not the 512 of the earlier peak step.
             for (std::size_t i = 0; i < 32768; ++i) {
                 diagram->PeakCurves[0][i] = diagram->Curves.Curve1[i] + 3.0F;
                 diagram->PeakCurves[1][i] = diagram->Curves.Curve2[i] + 5.0F;
             }
             diagram->ShowPeaks = {true, true};
         }},
        {"a new block of 65536 points", [&] { StoreSpectrum(6, 32768); }},
        // The transfer view: the bins of low coherence dotted.
        {"every third thousand bins dotted", [&] {
             diagram->ShowPeaks = {};
             diagram->WeakPoints.assign(32768, 0);
             // Marks bins 1000 to 1999, 4000 to 4999 and so on, and also the first 40. Long runs
             // and a short one at the low end thus alternate with solid stretches.
             for (std::size_t i = 0; i < 32768; ++i)
                 diagram->WeakPoints[i] = (i / 1000) % 3 == 1 || i < 40 ? 1 : 0;
             diagram->ShowWeak = true;
         }},
        {"the dotted bins on a 4096-point block", [&] {
             SetUpRanges(*diagram, 0.0F, -110.0F, 22050, 10, 2048);
             StoreSpectrum(7, 2048);
             // The marks are sized anew to the 2048 bins of this block. Every seventh is set, so
             // single dotted bins stand between solid ones.
             diagram->WeakPoints.assign(2048, 0);
             for (std::size_t i = 0; i < 2048; i += 7)
                 diagram->WeakPoints[i] = 1;
         }},
    };
    // The comparison follows each change at once; checked only at the end, a stale background
    // could have been renewed by a later step.
    for (const auto& [what, change] : changes) {
        change();
        ExpectSameAsFullRedraw(what);
    }
}

TEST_P(ComposedPicture, EqualsTheFullRedraw_WithTheReadoutOverCurvesTitleAndTag)
{
    diagram->Edit1->setText(QStringLiteral("Kommentar:"));
    // The drags are placed relative to the plot's edges, so that the same table serves each window
    // size.
    const PixelRect& plot = diagram->Layout.PlotRect;
    const QPoint tag(plot.right - 10, 6);
    // One mouse drag and what it measures. At most one of the two flags is set; with neither it is
    // a level.
    struct Drag {
        const char* what;
        QPoint from;
        QPoint to;
        bool frequency;
        bool slope;
    };
    const Drag drags[] = {
        {"a level difference in the plot", {plot.left + 60, plot.top + 40}, {plot.left + 90, plot.top + 100}, false, false},
        {"a level difference from the tag", tag, {plot.left + 90, plot.top + 20}, false, false},
        {"a frequency over the title", {plot.left + 100, plot.top + 20}, {plot.left + 30, 2}, true, false},
        {"a slope from the tag", tag, {plot.left + 20, plot.bottom - 5}, false, true},
    };
    for (const Drag& drag : drags) {
        // Exactly one of the three kinds of measurement is on for each drag, whatever the drag
        // before it left behind.
        diagram->Settings.MeasureFrequency = drag.frequency;
        diagram->Settings.MeasureLevel = !drag.frequency && !drag.slope;
        diagram->Settings.MeasureSlope = drag.slope;
        diagram->FormMouseDown(Qt::LeftButton, drag.from.x(), drag.from.y());
        diagram->FormMouseMove(drag.to.x(), drag.to.y());
        // Compared with the button still down, while the readout lies over the picture, and again
        // after the release, when what it covered must be back.
        ExpectSameAsFullRedraw(drag.what);
        diagram->FormMouseUp(Qt::LeftButton);
        ExpectSameAsFullRedraw(std::string(drag.what) + " and the button released");
    }
}

// Sizes from 170 x 120 to 1200 x 800, with both axis modes, one and two scales, the
// black-and-white set and the distortion band. No name generator is given, so gtest numbers the
// looks by their place in this list.
INSTANTIATE_TEST_SUITE_P(
    Looks, ComposedPicture,
    testing::Values(Look{"analyser", 566, 371, true, false, false}, Look{"analyser", 566, 371, false, false, false},
                    Look{"sweep", 566, 371, true, true, false}, Look{"sweep", 566, 371, false, true, false},
                    Look{"small", 170, 120, true, false, false}, Look{"small", 170, 120, false, true, false},
                    Look{"default size", 400, 320, true, true, true},
                    Look{"large", 1200, 800, false, false, true}, Look{"large", 1200, 800, true, true, false},
                    Look{"analyser", 566, 371, true, false, false, true},
                    Look{"default size", 400, 320, true, false, true, true},
                    Look{"large", 800, 500, false, false, false, true}));
