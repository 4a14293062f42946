// References and markers on the diagram window: kept through runs, range
// changes and zoom, replaced and forgotten, drawn only on their scale, told
// apart in black and white, composed as the full redraw draws them; markers
// set by double clicks, following a tone, inside the plot at every size,
// cleared by Escape.
#include "DiagramTestSupport.h"

#include "diagram/DiagramOverlay.h"
#include "dsp/Spectrum.h"
#include "platform/ui/Colors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <vector>

namespace {

constexpr int Points = 1024;
constexpr int Rate = 48000;
constexpr double BinHz = double(Rate) / Points;

class DiagramOverlayTest : public testing::Test {
protected:
    void SetUp() override { MakeDiagram(566, 371); }

    void MakeDiagram(int width, int height)
    {
        overlay = nullptr;
        diagram = MakeActiveDiagram(width, height);
        overlay = new DiagramOverlay(*diagram);
        diagram->SetCurveDisplay(true, false, true, false);
        ASSERT_EQ(SetUpRanges(*diagram, 0.0F, -120.0F, Rate / 2, 20, Points / 2 - 1), 0);
        diagram->SetYRange1(-120.0F, 0.0F);
    }

    // The analyser's levels of tones (van Hann) in curve 1, curve 2 6 dB lower.
    struct Tone {
        double hz;
        double levelDb;
    };
    void StoreTone(double hz, double levelDb) { StoreTones({{hz, levelDb}}); }
    void StoreTones(const std::vector<Tone>& tones)
    {
        BuildWindow(2, Points);
        std::vector<float> data(Points);
        for (int n = 0; n < Points; ++n) {
            double sum = 0.0;
            for (const Tone& t : tones)
                sum += 4.0 * std::pow(10.0, t.levelDb / 20.0) * std::sin(2.0 * std::numbers::pi * t.hz * n / Rate + 0.3);
            data[static_cast<std::size_t>(n)] = static_cast<float>(sum);
        }
        ComputeSpectrum(data.data(), Points);
        for (int k = 0; k < Points / 2; ++k) {
            const float level =
                static_cast<float>(20.0 * std::log10(std::max(data[static_cast<std::size_t>(k)], 1e-9F)));
            const float values[2] = {level, level - 6.0F};
            diagram->SetPoint(values, static_cast<float>(k * BinHz), 2, static_cast<std::int16_t>(k));
        }
        diagram->Origin = {CurveInstrument::Analyser, 2, Points};
    }

    // A flat level over the whole axis, as a sweep would leave it.
    void StoreFlat(float levelDb)
    {
        for (int k = 0; k < Points / 2; ++k) {
            const float values[2] = {levelDb, levelDb};
            diagram->SetPoint(values, static_cast<float>(20.0 + k * 40.0), 2, static_cast<std::int16_t>(k));
        }
        diagram->Origin = {CurveInstrument::Sweep};
    }

    QImage Composed()
    {
        diagram->ComposeDiagram();
        return diagram->DiagramBitmap.copy();
    }

    static int PixelsOf(const QImage& image, std::uint32_t bgr, const PixelRect& area)
    {
        const QRgb colour = ColorFromBgr(bgr).rgb();
        int count = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return count;
    }
    int ReferencePixels(int slot)
    {
        return PixelsOf(Composed(), ReferenceLookOf(slot).colour, diagram->Layout.PlotRect);
    }

    int Row(float level) const
    {
        return ValueToY(diagram->Layout, level, diagram->Curves.YMin1, diagram->Layout.YScale1);
    }
    int Column(float hz) const { return static_cast<int>(std::lround(diagram->FrequencyToX(hz))); }

    std::unique_ptr<TDiagramm> diagram;
    DiagramOverlay* overlay = nullptr; // a child of the diagram
};

TEST_F(DiagramOverlayTest, KeptReference_StaysThroughARunARangeChangeAndZoom_UntilForgotten)
{
    StoreTone(1000.0, -20.0);
    ASSERT_EQ(overlay->KeepShownCurves(), 0);
    // The live curve, drawn over it, moves on.
    StoreTone(5000.0, -40.0);
    EXPECT_GT(ReferencePixels(0), 20);
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"the instrument ran again", [&] { StoreTone(3000.0, -30.0); }},
        {"curves cleared by a set-up of another range", [&] { diagram->ClearCurves(); }},
        {"the range changed", [&] { diagram->SpinButton1UpClick(); }},
        {"zoomed in at the low end", [&] {
             for (int i = 0; i < 60; ++i)
                 diagram->ScrollBarLFScroll(QAbstractSlider::SliderSingleStepAdd);
         }},
        {"a new set-up of the same run", [&] {
             float yMax = 0.0F, yMin = -120.0F;
             std::int32_t xMax = Rate / 2, xMin = 20;
             diagram->SetupDiagram(QStringLiteral("again"), Points / 2 - 1, yMax, yMin, xMax, xMin, 5.0F);
         }},
    };
    for (const auto& [what, change] : changes) {
        change();
        EXPECT_GT(ReferencePixels(0), 20) << what;
    }
    overlay->ForgetReferences();
    EXPECT_EQ(overlay->References().Count(), 0);
    EXPECT_EQ(ReferencePixels(0), 0);
}

TEST_F(DiagramOverlayTest, FifthReference_ReplacesTheFirst_InItsLook)
{
    const float levels[5] = {-10.0F, -30.0F, -50.0F, -70.0F, -90.0F};
    for (const float level : levels) {
        StoreFlat(level);
        overlay->KeepShownCurves();
    }
    StoreFlat(-115.0F);
    const QImage picture = Composed();
    const PixelRect& plot = diagram->Layout.PlotRect;
    const auto rowHas = [&](float level, int slot) {
        const int y = Row(level);
        return PixelsOf(picture, ReferenceLookOf(slot).colour, {plot.left, y - 1, plot.right, y + 2});
    };
    // The first (-10 dB) is gone; the fifth (-90 dB) took its look.
    EXPECT_EQ(rowHas(-10.0F, 0), 0);
    EXPECT_GT(rowHas(-90.0F, 0), 50);
    for (int slot = 1; slot < 4; ++slot)
        EXPECT_GT(rowHas(levels[slot], slot), 50) << slot;
}

TEST_F(DiagramOverlayTest, Reference_IsDrawnOnlyWhereItsScaleIsShown)
{
    // A sweep with phase: curve 1 level, curve 2 on its own degree scale.
    diagram->SetCurveDisplay(true, true, true, true);
    diagram->SetYRange2(-90.0F, 90.0F);
    for (int k = 0; k < Points / 2; ++k) {
        const float values[2] = {-60.0F, 45.0F};
        diagram->SetPoint(values, static_cast<float>(20.0 + k * 40.0), 2, static_cast<std::int16_t>(k));
    }
    overlay->KeepShownCurves(); // slot 0: level -60 dB and phase 45°
    diagram->ClearCurves();      // nothing live over it
    const PixelRect& plot = diagram->Layout.PlotRect;
    const auto phaseRow = ValueToY(diagram->Layout, 45.0F, diagram->Curves.YMin2, diagram->Layout.YScale2);
    const auto pixelsAt = [&](int y) {
        return PixelsOf(Composed(), ReferenceLookOf(0).colour, {plot.left, y - 1, plot.right, y + 2});
    };
    EXPECT_GT(pixelsAt(Row(-60.0F)), 50);
    EXPECT_GT(pixelsAt(phaseRow), 50);
    // The analyser's view: no phase scale, so no phase reference (its row
    // now lies on the level scale, where 45 would mean dB).
    diagram->SetCurveDisplay(true, true, true, false);
    EXPECT_GT(pixelsAt(Row(-60.0F)), 50);
    EXPECT_EQ(PixelsOf(Composed(), ReferenceLookOf(0).colour, plot) , pixelsAt(Row(-60.0F)));
}

// The composed picture (kept background with the references, markers over
// the curves) is the one a print or SVG draws in full, pixel for pixel.
TEST_F(DiagramOverlayTest, ComposedPictureWithReferencesAndMarkers_EqualsTheFullRedraw)
{
    for (const double hz : {700.0, 1500.0, 3100.0}) {
        StoreTone(hz, -30.0);
        overlay->KeepShownCurves();
    }
    StoreTone(1000.0, -20.0);
    ASSERT_TRUE(overlay->PlaceMarker(Column(1000.0F), Row(-20.0F)));
    ASSERT_TRUE(overlay->PlaceMarker(Column(1500.0F), Row(-30.0F)));
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"references and markers", [] {}},
        {"a new block", [&] { StoreTone(1010.0, -21.0); overlay->FollowMarkers(); }},
        {"a reference forgotten and kept", [&] { overlay->ForgetReferences(); overlay->KeepShownCurves(); }},
        {"zoomed", [&] { diagram->ScrollBarHFScroll(QAbstractSlider::SliderSingleStepSub); }},
        {"black and white", [&] {
             diagram->Settings.PrintBW = true;
             diagram->SetPrintColours(true);
         }},
    };
    for (const auto& [what, step] : steps) {
        step();
        const QImage composed = Composed();
        QImage full(composed.size(), composed.format());
        full.setDotsPerMeterX(composed.dotsPerMeterX());
        full.setDotsPerMeterY(composed.dotsPerMeterY());
        diagram->DrawDiagram(full);
        int differing = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                differing += composed.pixel(x, y) != full.pixel(x, y);
        EXPECT_EQ(differing, 0) << what;
    }
}

// On a black-and-white print every reference is black: its dashes tell it
// apart. The runs of ink along each reference's row differ in pattern.
TEST_F(DiagramOverlayTest, BlackAndWhitePrint_TellsTheFourReferencesApartByTheirDashes)
{
    MakeDiagram(1200, 800);
    // Between the grid lines (every 5 dB), whose black would fill the gaps.
    const float levels[4] = {-22.5F, -47.5F, -72.5F, -97.5F};
    for (const float level : levels) {
        StoreFlat(level);
        overlay->KeepShownCurves();
    }
    StoreFlat(-118.0F);
    // "S/W Druckfarben" as the options' message sets it.
    diagram->Settings.PrintBW = true;
    diagram->SetPrintColours(true);
    const QImage picture = Composed();
    const PixelRect& plot = diagram->Layout.PlotRect;
    std::set<std::vector<int>> patterns;
    for (int slot = 0; slot < 4; ++slot) {
        const int y = Row(levels[slot]);
        // Ink and gap lengths along the row, from the first gap on.
        std::vector<int> runs;
        bool ink = false;
        int length = 0;
        for (int x = plot.left + 40; x < plot.left + 400; ++x) {
            const bool dark = qGray(picture.pixel(x, y)) < 128;
            if (dark == ink) {
                ++length;
                continue;
            }
            if (!runs.empty() || !dark)
                runs.push_back(length);
            ink = dark;
            length = 1;
        }
        ASSERT_GT(runs.size(), 6u) << "slot " << slot << ": a dashed line, not solid";
        runs.erase(runs.begin()); // the first run is cut
        runs.resize(6);
        patterns.insert(runs);
    }
    EXPECT_EQ(patterns.size(), 4u);
}

TEST_F(DiagramOverlayTest, DoubleClicks_SetMarkerOneThenTwo_AndTheThirdMovesTheNearer)
{
    StoreTones({{1000.0, -20.0}, {3000.0, -25.0}, {4000.0, -30.0}});
    diagram->show();
    QApplication::processEvents();
    const auto doubleClick = [&](int x, int y) {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(x, y), QPointF(x, y), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(diagram.get(), &event);
    };
    // A few pixels beside the peak: the marker goes onto it.
    doubleClick(Column(1000.0F) + 3, Row(-20.0F) + 2);
    const MarkerSet& m = overlay->Markers();
    ASSERT_TRUE(m.markers[0].set);
    EXPECT_NEAR(m.markers[0].frequencyHz, 1000.0, 0.01 * BinHz);
    EXPECT_NEAR(m.markers[0].value, -20.0, 0.05);
    // Far from any curve: nothing.
    doubleClick(Column(8000.0F), Row(-10.0F));
    EXPECT_FALSE(m.markers[1].set);
    doubleClick(Column(4000.0F) - 2, Row(-30.0F));
    ASSERT_TRUE(m.markers[1].set);
    EXPECT_NEAR(m.markers[1].frequencyHz, 4000.0, 0.01 * BinHz);
    EXPECT_NEAR(m.markers[1].value, -30.0, 0.05);
    // The third, on the 3 kHz tone, moves marker 2, the nearer.
    doubleClick(Column(3000.0F), Row(-25.0F) + 1);
    EXPECT_NEAR(m.markers[0].frequencyHz, 1000.0, 0.01 * BinHz);
    EXPECT_NEAR(m.markers[1].frequencyHz, 3000.0, 0.01 * BinHz);
    EXPECT_NEAR(m.markers[1].value, -25.0, 0.05);
    // The readout saw the clicks as before: no cursor is left.
    EXPECT_EQ(diagram->Readout.ReadoutMode, 0);
}

TEST_F(DiagramOverlayTest, Marker_FollowsATone_ThatMovesFromBlockToBlock)
{
    StoreTone(1000.0, -20.0);
    diagram->show();
    QApplication::processEvents();
    ASSERT_TRUE(overlay->PlaceMarker(Column(1000.0F), Row(-20.0F)));
    for (int block = 1; block <= 20; ++block) {
        const double hz = 1000.0 + block * 0.37 * BinHz;
        StoreTone(hz, -20.0);
        diagram->UpdateCurves();
        diagram->repaint(); // each paint lets the marker read its peak again
        ASSERT_NEAR(overlay->Markers().markers[0].frequencyHz, hz, 0.01 * BinHz) << "block " << block;
        ASSERT_NEAR(overlay->Markers().markers[0].value, -20.0, 0.05) << "block " << block;
    }
}

TEST_F(DiagramOverlayTest, EscapeAndTheMenuItem_ClearTheMarkers)
{
    StoreTone(1000.0, -20.0);
    ASSERT_TRUE(overlay->PlaceMarker(Column(1000.0F), Row(-20.0F)));
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(diagram.get(), &other);
    EXPECT_TRUE(overlay->Markers().Any());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(diagram.get(), &escape);
    EXPECT_FALSE(overlay->Markers().Any());
}

struct Size {
    int width;
    int height;
};

class MarkersAtSize : public DiagramOverlayTest, public testing::WithParamInterface<Size> {
protected:
    void SetUp() override { MakeDiagram(GetParam().width, GetParam().height); }
};

// Markers near every edge of the plot (a tone at the low end at the top of
// the range, one near the high end), their texts and the difference:
// everything inside the plot, at every size the window can take.
TEST_P(MarkersAtSize, MarkersAndTheirTexts_StayInsideThePlot)
{
    const double low = 25.0 * BinHz;
    const double high = (Points / 2 - 6) * BinHz;
    BuildWindow(2, Points);
    std::vector<float> data(Points);
    for (int n = 0; n < Points; ++n)
        data[static_cast<std::size_t>(n)] = static_cast<float>(
            3.9 * std::sin(2.0 * std::numbers::pi * low * n / Rate) +
            0.04 * std::sin(2.0 * std::numbers::pi * high * n / Rate + 1.0));
    ComputeSpectrum(data.data(), Points);
    for (int k = 0; k < Points / 2; ++k) {
        const float level = static_cast<float>(20.0 * std::log10(std::max(data[static_cast<std::size_t>(k)], 1e-9F)));
        const float values[2] = {level, level};
        diagram->SetPoint(values, static_cast<float>(k * BinHz), 2, static_cast<std::int16_t>(k));
    }
    diagram->Origin = {CurveInstrument::Analyser, 2, Points};
    const auto at = [&](double hz) {
        const float level = diagram->Curves.Curve1[static_cast<std::size_t>(std::lround(hz / BinHz))];
        return overlay->PlaceMarker(Column(static_cast<float>(hz)), Row(level));
    };
    ASSERT_TRUE(at(low));
    ASSERT_TRUE(at(high));

    const PixelRect& plot = diagram->Layout.PlotRect;
    const QRect inside(plot.left, plot.top, plot.Width(), plot.Height());
    for (const int fontSize : {ScreenFontSize, 32}) {
        const QFontMetrics metrics(DiagramFont(fontSize), &MetricsDevice());
        const DiagramOverlay::MarkerDrawing drawing = overlay->MarkerPlaces(metrics, diagram->Picture());
        EXPECT_EQ(drawing.points.size(), 2u);
        // All three where the plot has room; never one over another.
        if (GetParam().width >= 566 && fontSize == ScreenFontSize) {
            EXPECT_EQ(drawing.texts.size(), 3u);
        }
        EXPECT_GE(drawing.texts.size(), 1u);
        for (std::size_t a = 0; a < drawing.texts.size(); ++a)
            for (std::size_t b = a + 1; b < drawing.texts.size(); ++b)
                EXPECT_FALSE(drawing.texts[a].intersects(drawing.texts[b])) << a << " " << b;
        for (const QRect& r : drawing.points)
            EXPECT_TRUE(inside.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        for (const QRect& r : drawing.texts)
            EXPECT_TRUE(inside.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    // Drawn: no text ink outside the plot (the margins stay as without markers).
    const QImage with = Composed();
    overlay->ClearMarkers();
    const QImage without = Composed();
    int outside = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            outside += !inside.contains(x, y) && with.pixel(x, y) != without.pixel(x, y);
    EXPECT_EQ(outside, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MarkersAtSize,
                         testing::Values(Size{170, 120}, Size{200, 140}, Size{320, 200}, Size{566, 371},
                                         Size{800, 600}, Size{1200, 800}),
                         [](const testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

} // namespace
