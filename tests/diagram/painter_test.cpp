// The diagram painter on its own: a model drawn without a window, and
// drawings of their own (layers) in every picture, composed pixel for pixel
// as a full redraw draws them.
#include "DiagramTestSupport.h"
#include "diagram/DiagramPainter.h"
#include "platform/ui/Colors.h"

#include <QLineEdit>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Where two pictures of one size differ: their count and the first.
struct Difference {
    int count = 0;
    QPoint first{-1, -1};
};

Difference Compare(const QImage& a, const QImage& b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && d.count++ == 0)
                d.first = QPoint(x, y);
    return d;
}

// A falling line over the points, as a reference trace looks, and a marker
// box with its text where the caller puts it.
DiagramLayer TraceLayer(const float* slopeDb)
{
    return {DiagramLayer::Place::Background, [slopeDb](QPainter& p, const DiagramPicture& picture) {
                const PixelRect& plot = picture.layout.PlotRect;
                p.setPen(ColorFromBgr(picture.settings.ColText));
                const int dy = static_cast<int>(std::lround(*slopeDb * picture.layout.YScale1));
                p.drawLine(plot.left, plot.top + 10, plot.right - 1, plot.top + 10 + dy);
            }};
}

DiagramLayer MarkerLayer(QPoint at)
{
    const QRect box(at, QSize(40, 12));
    return {DiagramLayer::Place::OverCurves,
            [box](QPainter& p, const DiagramPicture&) {
                p.fillRect(box, Qt::magenta);
                p.setPen(Qt::black);
                p.drawText(box, QStringLiteral("1 kHz"));
            },
            [box](const DiagramPicture&) { return box.adjusted(-2, -2, 2, 2); }};
}

class Painter : public testing::Test {
protected:
    void SetUp() override
    {
        diagram = MakeActiveDiagram(566, 364);
        diagram->SetCurveVisibility(true, true);
        ASSERT_EQ(SetUpRanges(*diagram, 0.0F, -100.0F, 20000, 20), 0);
        for (int i = 0; i < 512; ++i) {
            const float values[2] = {-50.0F - 40.0F * std::sin(0.05F * static_cast<float>(i)),
                                     -70.0F + 20.0F * std::cos(0.03F * static_cast<float>(i))};
            diagram->SetPoint(values, 20000.0F * static_cast<float>(i + 1) / 512.0F, 2,
                              static_cast<std::int16_t>(i));
        }
    }

    // Composes, then redraws in full, and reports where the two differ.
    void ExpectComposedAsFull(const std::string& after)
    {
        diagram->ComposeDiagram();
        const QImage composed = diagram->DiagramBitmap.copy();
        diagram->DrawDiagram(diagram->DiagramBitmap);
        const Difference d = Compare(composed, diagram->DiagramBitmap);
        EXPECT_EQ(d.count, 0) << after << ": first at " << d.first.x() << ", " << d.first.y();
    }

    std::unique_ptr<TDiagramm> diagram;
};

} // namespace

TEST_F(Painter, DrawsTheWindowsPicture_FromAModelWithoutAWindow)
{
    // The window's model copied into plain records, laid out and drawn by
    // a painter of its own onto an image: the window's picture.
    const CurveData curves = diagram->Curves;
    const DiagramSettings settings = diagram->Settings;
    const ReadoutState readout;
    DiagramLayout layout;
    int bandHeight = 0;
    int bandRows = 0;
    ASSERT_TRUE(DiagramPainter::LayOut(566, 364, ScreenFontSize, curves, true, false, nullptr, layout, bandHeight,
                                       bandRows));
    EXPECT_EQ(layout, diagram->Layout);
    EXPECT_EQ(bandHeight, 0);
    QImage image;
    DiagramPainter::SizeBitmap(image, 566, 364, ColorFromBgr(settings.ColMargin));
    DiagramPainter painter;
    const std::optional<TitleLine> line =
        painter.Draw(image, {.curves = curves, .settings = settings, .layout = layout, .readout = &readout,
                             .title = QStringLiteral("Test"), .titleEditHeight = diagram->Edit1->height()});
    ASSERT_TRUE(line.has_value());

    diagram->DrawDiagram(diagram->DiagramBitmap);
    EXPECT_EQ(line->editWidth, diagram->Edit1->width());
    const Difference d = Compare(image, diagram->DiagramBitmap);
    EXPECT_EQ(d.count, 0) << "first at " << d.first.x() << ", " << d.first.y();
}

TEST_F(Painter, Layers_AreInEveryPicture_AndComposeAsAFullRedrawDraws)
{
    diagram->DrawDiagram(diagram->DiagramBitmap);
    const QImage without = diagram->DiagramBitmap.copy();
    float slopeDb = 30.0F;
    const PixelRect& plot = diagram->Layout.PlotRect;
    diagram->SetLayers({TraceLayer(&slopeDb), MarkerLayer(QPoint(plot.left + 100, plot.top + 100))});
    ExpectComposedAsFull("a trace and a marker in the plot");
    const QImage with = diagram->DiagramBitmap.copy();
    EXPECT_GT(Compare(without, with).count, 0);
    EXPECT_EQ(with.pixelColor(plot.left + 110, plot.top + 101), QColor(Qt::magenta));

    // The kept background follows its layer only when told.
    slopeDb = 60.0F;
    diagram->LayersChanged();
    ExpectComposedAsFull("the trace changed");
    EXPECT_GT(Compare(with, diagram->DiagramBitmap).count, 0);

    // A marker over the title: the composed picture draws the title over it
    // as a full redraw does.
    diagram->SetLayers({MarkerLayer(QPoint(plot.left, 2))});
    ExpectComposedAsFull("a marker over the title");
}

TEST_F(Painter, Layers_LeaveThePictureAsItWas_WhenTakenAway)
{
    diagram->DrawDiagram(diagram->DiagramBitmap);
    const QImage without = diagram->DiagramBitmap.copy();
    float slopeDb = 20.0F;
    diagram->SetLayers({TraceLayer(&slopeDb), MarkerLayer(QPoint(200, 150))});
    diagram->ComposeDiagram();
    diagram->SetLayers({});
    diagram->ComposeDiagram();
    const Difference d = Compare(without, diagram->DiagramBitmap);
    EXPECT_EQ(d.count, 0) << "first at " << d.first.x() << ", " << d.first.y();
}

TEST_F(Painter, DrawDiagramAt_DrawsThePrintPicture_AndLeavesTheWindowAsItWas)
{
    diagram->Band.Lines[0] = QStringLiteral("links: 1000.00 Hz  -12.04 dBFS  THD 0.001114 % (-99.1 dB)");
    diagram->ShowDistortionBand(true);
    diagram->DrawDiagram(diagram->DiagramBitmap);
    const DiagramLayout screenLayout = diagram->Layout;
    const QImage screen = diagram->DiagramBitmap.copy();
    const QRect edit = diagram->Edit1->geometry();

    QImage printed;
    ASSERT_TRUE(diagram->DrawDiagramAt(printed, 2200, 1650, 32));
    EXPECT_EQ(printed.size(), QSize(2200, 1650));
    EXPECT_EQ(diagram->Layout, screenLayout);
    EXPECT_EQ(diagram->Edit1->geometry(), edit);
    EXPECT_EQ(Compare(diagram->DiagramBitmap, screen).count, 0);

    // The picture the window draws when laid out for the page itself.
    QImage laidOut;
    ASSERT_TRUE(diagram->LayoutDiagram(laidOut, 2200, 1650, 32, false));
    diagram->DrawDiagram(laidOut);
    const Difference d = Compare(printed, laidOut);
    EXPECT_EQ(d.count, 0) << "first at " << d.first.x() << ", " << d.first.y();
}
