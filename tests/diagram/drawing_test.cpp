// DiagramBitmap after DrawDiagram: plot, scales, ticks, labels, curves, cursors.
#include "DiagramTestSupport.h"
#include "platform/ui/Colors.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Tests compare these colours exactly with the pixels read back, so a blended pixel at the edge of
// a glyph matches none of them.
const QColor Aqua(0, 255, 255);
const QColor Yellow(255, 255, 0);
const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);
const QColor Silver(192, 192, 192);

// The threshold splits the drawing's colours: black text (0), pure red and pure blue (255 each)
// count as dark, while Yellow and Aqua (510) and Silver (576) do not. A curve therefore counts as
// dark as well as text, and callers must choose rectangles that no curve crosses.
bool IsDark(QRgb p)
{
    return qRed(p) + qGreen(p) + qBlue(p) < 300;
}

// A 400 x 300 plot (3 pixels per dB over 0 ... -100 dB), log axis 20 ... 20000 Hz.
class Drawing : public testing::Test {
protected:
    // The margins take 48 pixels of the width and 64 of the height, which leaves 448 - 48 = 400 by
    // 364 - 64 = 300. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        diagram = MakeActiveDiagram(448, 364);
        ASSERT_EQ(SetUpRanges(*diagram, 0.0F, -100.0F, 20000, 20), 0);
    }

    // Returns the image by value. QImage shares its data until one side is written to, so an image
    // kept by a test still shows its own state after a later Draw().
    QImage Draw()
    {
        diagram->DrawDiagram(diagram->DiagramBitmap);
        return diagram->DiagramBitmap;
    }

    QColor At(const QImage& image, int x, int y) const { return image.pixelColor(x, y); }

    // Rounds to the nearest column because the tests read single pixel columns; truncating could
    // land one column beside a tick.
    int X(float f) const { return static_cast<int>(std::lround(diagram->FrequencyToX(f))); }

    // The rectangle is half-open: right and bottom are not searched. A rectangle wholly outside
    // the bitmap has no pixels and gives false, so an EXPECT_FALSE says something only where the
    // rectangle lies on the image.
    bool DarkIn(const QImage& image, int left, int top, int right, int bottom) const
    {
        // A label at an edge is shifted inside: look no further than the bitmap.
        for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
            for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x)
                if (IsDark(image.pixel(x, y)))
                    return true;
        return false;
    }

    // Whether the text of label is drawn centred on column x below the plot.
    bool LabelBelow(const QImage& image, int x, const QString& label) const
    {
        // The metrics are taken for the image because its resolution decides how many pixels 8
        // points are.
        const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 8), &image);
        const int half = metrics.horizontalAdvance(label) / 2;
        // The label row starts 5 pixels below the plot. That keeps it clear of the long ticks and
        // of curves held at the lower limit, both of which reach no further than 3 pixels below
        // the plot.
        const int top = diagram->Layout.PlotRect.bottom + 5;
        // Searches for ink and does not read characters: label only sets the width of the window
        // around x.
        return DarkIn(image, x - half, top, x + half + 1, top + diagram->Layout.LabelHeight);
    }

    // Widths of the runs of columns with dark pixels in the label row below
    // the plot; a single blank column does not end a run.
    std::vector<int> LabelInkRuns(const QImage& image) const
    {
        // Scans the label row column by column and closes a run when the next ink comes after a
        // gap of two or more blank columns. Widths count from the first to the last inked column,
        // both included.
        const int top = diagram->Layout.PlotRect.bottom + 5;
        std::vector<int> runs;
        // start is -1 while no run is open. lastInk begins far enough left that ink in column 0
        // also opens a run: 0 - (-10) is greater than 2.
        int start = -1;
        int lastInk = -10;
        for (int x = 0; x < image.width(); ++x) {
            if (!DarkIn(image, x, top, x + 1, top + diagram->Layout.LabelHeight))
                continue;
            // Ink in columns 10 and 12 has one blank between them, a difference of 2, and stays
            // one run, as between the digits of a label. Ink in columns 10 and 13 makes two runs.
            if (x - lastInk > 2) {
                if (start >= 0)
                    runs.push_back(lastInk + 1 - start);
                start = x;
            }
            lastInk = x;
        }
        // The last run has no later ink to close it, so it is added here; a row without ink
        // returns an empty vector.
        if (start >= 0)
            runs.push_back(lastInk + 1 - start);
        return runs;
    }

    // Counts over the full bitmap width down to the row before the plot. The tests use it to tell
    // whether the program tag is there, since the title is drawn dark.
    int YellowAboveThePlot(const QImage& image) const
    {
        int yellow = 0;
        for (int y = 0; y < diagram->Layout.PlotRect.top; ++y)
            for (int x = 0; x < image.width(); ++x)
                yellow += image.pixelColor(x, y) == Yellow ? 1 : 0;
        return yellow;
    }

    // Looks only at the plot's columns, right edge excluded, so an unbroken line across the plot
    // gives exactly PlotRect.Width().
    int Count(const QImage& image, int y, const QColor& colour) const
    {
        int n = 0;
        for (int x = diagram->Layout.PlotRect.left; x < diagram->Layout.PlotRect.right; ++x)
            n += image.pixelColor(x, y) == colour ? 1 : 0;
        return n;
    }

    // Stores the same level in both values of each point. Indices follow the list order from 0, so
    // callers list the points by rising frequency, and a second call starts again at index 0.
    void StoreCurve(std::initializer_list<std::pair<float, float>> points)
    {
        std::int16_t i = 0;
        for (const auto& [f, v] : points) {
            const float values[2] = {v, v};
            diagram->SetPoint(values, f, 2, i++);
        }
    }

    // Several tests replace this object for another window size. The ranges from SetUp() go with
    // the old one, so they must be set again, and references into Layout or Band must be taken
    // after the replacement.
    std::unique_ptr<TDiagramm> diagram;
};

} // namespace

// Qt silently substitutes another family when a font is missing. QFontInfo reports the font really
// in use, so this test names the cause when the width-based tests below fail together.
TEST(DrawingFonts, DiagramFont_IsTheInstalledDejaVuSans)
{
    const QFontInfo info(QFont(QStringLiteral("DejaVu Sans"), 8));
    EXPECT_EQ(info.family(), QStringLiteral("DejaVu Sans")) << "scripts/setup installs fonts-dejavu-core";
}

TEST_F(Drawing, Bitmap_FillsPlotAndMarginsInTheirColours)
{
    const QImage image = Draw();
    const PixelRect& plot = diagram->Layout.PlotRect;
    ASSERT_EQ(image.size(), QSize(448, 364));
    // Seven pixels in from the corner is clear of the frequency lines: on 400 pixels for three
    // decades, 30 Hz lies about 23 pixels from the left edge.
    EXPECT_EQ(At(image, plot.left + 7, plot.top + 7), Aqua);
    EXPECT_EQ(At(image, 447, 200), Silver);        // right band
    EXPECT_EQ(At(image, 2, 363), Silver);          // bottom band corner
    EXPECT_EQ(At(image, plot.right + 2, plot.top + 7), Silver);
    // PlotRect.left is the first plot column and PlotRect.right the first one past it, so left - 1
    // is already margin.
    EXPECT_EQ(At(image, plot.left - 1, plot.top + 7), Silver);
}

TEST_F(Drawing, CurvePoint_AboveYMax1_IsDrawnThreePixelsAboveThePlot)
{
    // At 3 pixels per dB, 20 dB over the maximum would be 60 pixels above the plot, and -150 dB
    // would be 150 below it. Both must be held at 3 pixels outside. Each level has two points, so
    // a flat stretch lies between them.
    StoreCurve({{100.0F, 20.0F}, {1000.0F, 20.0F}, {5000.0F, -150.0F}, {10000.0F, -150.0F}});
    const QImage image = Draw();
    const PixelRect& plot = diagram->Layout.PlotRect;
    const int x = X(500.0F); // between the first two points
    EXPECT_EQ(At(image, x, plot.top - 3), Red);
    // The rows on both sides must not be red, which pins the position as well as a line width of
    // one pixel.
    EXPECT_NE(At(image, x, plot.top - 4), Red);
    EXPECT_NE(At(image, x, plot.top - 2), Red);
    const int low = X(7000.0F);
    EXPECT_EQ(At(image, low, plot.bottom + 3), Red) << "below YMin1: 3 pixels under the bottom edge";
    EXPECT_NE(At(image, low, plot.bottom + 4), Red);
}

TEST_F(Drawing, Curve_StartsAtTheLeftEdgeAndFollowsItsPoints)
{
    StoreCurve({{20.0F, -50.0F}, {1000.0F, -50.0F}, {20000.0F, -50.0F}});
    const QImage image = Draw();
    const PixelRect& plot = diagram->Layout.PlotRect;
    // -50 dB is 50 * 3 = 150 pixels below the top of the 300-pixel plot, and so also 150 above its
    // bottom.
    const int y = plot.bottom - 150;
    EXPECT_EQ(At(image, plot.left + 1, y), Red);
    EXPECT_EQ(At(image, X(5000.0F), y), Red);
    EXPECT_EQ(At(image, plot.right - 1, y), Red);
    EXPECT_NE(At(image, X(5000.0F), y - 1), Red);
    // With both curves switched off, the next drawing must lose the line although the stored
    // points remain.
    diagram->SetCurveVisibility(false, false);
    EXPECT_NE(At(Draw(), X(5000.0F), y), Red);
}

TEST_F(Drawing, LogAxis_LabelsTheDecadesAndLengthensLabelledTicks)
{
    diagram->SetCurveAxes(false, false); // no horizontal grid over the tick ends
    const QImage image = Draw();
    const PixelRect& plot = diagram->Layout.PlotRect;
    const std::pair<float, const char*> labelled[] = {
        {20, "20"},    {30, "30"},    {50, "50"},    {100, "100"}, {200, "200"}, {300, "300"}, {500, "500"},
        {1000, "1k"}, {2000, "2k"}, {3000, "3k"}, {5000, "5k"}, {10000, "10k"}};
    for (const auto& [f, label] : labelled) {
        const int x = std::min(X(f), plot.right - 1);
        EXPECT_TRUE(LabelBelow(image, x, QString::fromLatin1(label))) << label;
        if (f == 20.0F || f == 20000.0F)
            continue; // edge columns
        // A labelled frequency has a line from the top row of the plot down through plot.bottom +
        // 2; the row after that is margin again.
        EXPECT_EQ(At(image, x, plot.top), Yellow) << label;
        EXPECT_EQ(At(image, x, plot.bottom + 2), Yellow) << label << ": 3 pixels below the plot";
        EXPECT_EQ(At(image, x, plot.bottom + 3), Silver) << label;
    }
    // These frequencies have ticks without labels. plot.bottom - 1 is the last row inside the plot
    // and must be yellow; plot.bottom is the first row outside and must not be.
    for (const float f : {40.0F, 60.0F, 70.0F, 80.0F, 90.0F, 400.0F, 4000.0F}) {
        const int x = X(f);
        EXPECT_EQ(At(image, x, plot.bottom - 1), Yellow) << f;
        EXPECT_EQ(At(image, x, plot.bottom), Silver) << f << ": unlabelled ticks end at the plot";
    }
    // Centred on the last column, "20k" would run off the bitmap: it ends
    // on the bitmap's last column instead.
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 8), &image);
    const int w20k = metrics.horizontalAdvance(QStringLiteral("20k"));
    EXPECT_TRUE(DarkIn(image, image.width() - w20k, plot.bottom + 5, image.width(),
                       plot.bottom + 5 + diagram->Layout.LabelHeight))
        << "the end label stays";
    // 7 kHz falls about 339 pixels into the plot, between 5k at 320 and 10k at 360, so a narrow
    // window of five columns stays clear of both neighbours.
    EXPECT_FALSE(DarkIn(image, X(7000.0F) - 2, plot.bottom + 5, X(7000.0F) + 3,
                        plot.bottom + 5 + diagram->Layout.LabelHeight))
        << "no label at 7 kHz";
}

// The ends of an axis say what it spans: at the sweep's default range both
// stay at every window size, also where the last tick lies on the plot's
// right edge, closer to the bitmap's edge than half its label.
TEST_F(Drawing, LogAxis_KeepsTheFirstAndLastLabels_AtTheDefaultSweepRange)
{
    const QSize sizes[] = {{170, 120}, {400, 320}, {566, 371}, {1200, 800}};
    for (const QSize size : sizes) {
        // A fresh diagram for each size; SetUpRanges must follow before drawing, as the ranges
        // belong to the object.
        diagram = MakeActiveDiagram(size.width(), size.height());
        ASSERT_EQ(SetUpRanges(*diagram, 5.0F, -45.0F, 20000, 20), 0);
        const QImage image = Draw();
        const PixelRect& plot = diagram->Layout.PlotRect;
        const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 8), &image);
        const int top = plot.bottom + 5;
        const int bottom = top + diagram->Layout.LabelHeight;
        const int w20 = metrics.horizontalAdvance(QStringLiteral("20"));
        const int w20k = metrics.horizontalAdvance(QStringLiteral("20k"));
        EXPECT_TRUE(LabelBelow(image, plot.left, QStringLiteral("20"))) << size.width();
        EXPECT_TRUE(DarkIn(image, image.width() - w20k, top, image.width(), bottom)) << size.width() << ": 20k";
        // Nothing beside them: the inner labels gave way.
        EXPECT_FALSE(DarkIn(image, plot.left + w20 - w20 / 2 + 1, top, plot.left + w20 - w20 / 2 + 3, bottom))
            << size.width();
        EXPECT_FALSE(DarkIn(image, image.width() - w20k - 3, top, image.width() - w20k - 1, bottom))
            << size.width();
    }
}

// The distortion band at the window's default width and in the portrait
// print (300 dpi: 2200 pixels wide at 32 points): every part of both
// readings is drawn, none past the band's right end.
TEST_F(Drawing, DistortionBand_BreaksItsLinesIntoRowsThatFit_OnScreenAndInThePortraitPrint)
{
    diagram = MakeActiveDiagram(400, 320);
    ASSERT_EQ(SetUpRanges(*diagram, 0.0F, -110.0F, 22050, 20), 0);
    // A reference into the new diagram, taken after the assignment above; one taken earlier would
    // dangle.
    DistortionBand& band = diagram->Band;
    band.WidestLine = QStringLiteral(
        "rechts: 22050.00 Hz  -100.00 dBFS  THD 1.234e-05 % (-157.2 dB)  THD+N 1.234e-05 % (-157.2 dB)  SNR -157.2 dB");
    band.Lines[0] = QStringLiteral(
        "links: 1000.00 Hz  -12.04 dBFS  THD 0.001114 % (-99.1 dB)  THD+N 0.003162 % (-90.0 dB)  SNR 90.2 dB");
    band.Lines[1] = QStringLiteral(
        "rechts: 1000.00 Hz  -12.05 dBFS  THD 0.001562 % (-96.1 dB)  THD+N 0.004467 % (-87.0 dB)  SNR 87.3 dB");
    diagram->ShowDistortionBand(true);

    struct Target {
        const char* what;
        int width;
        int height;
        int fontSize;
    };
    for (const Target& t : {Target{"screen", 400, 320, ScreenFontSize}, Target{"portrait print", 2200, 1650, 32}}) {
        QImage image(t.width, t.height, QImage::Format_RGB32);
        // 3780 dots per metre are about 96 dpi. Both targets get the same resolution, so point
        // sizes turn into pixels alike, and the metrics below match what is drawn.
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        // The layout must be made for this very image and font size before drawing, because
        // DrawDiagram works from the stored Layout and BandHeight.
        ASSERT_TRUE(diagram->LayoutDiagram(image, t.width, t.height, t.fontSize, false)) << t.what;
        diagram->DrawDiagram(image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(t.fontSize);
        const QFontMetrics metrics(font, &image);
        const auto widthOf = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
        const int indent = BandRowIndentLines * metrics.height();
        const int lineHeight = metrics.height();
        // The band takes the lowest BandHeight pixels, with its text starting 2 pixels below its
        // top. rowTop runs on through both readings, so the second begins right under the last row
        // of the first.
        int rowTop = t.height - diagram->BandHeight + 2;
        for (const QString& line : band.Lines) {
            // Ten pixels less than the width leaves a margin of 5 on each side. Rows after the
            // first also lose the indent, which is why the check below adds it for r > 0.
            const QStringList rows = BreakBandLine(line, t.width - 10, indent, widthOf);
            ASSERT_LE(rows.size(), diagram->BandRows) << t.what << ": the band has room for every row";
            // Breaks fall only at double blanks, and the blanks are dropped there. Joining the
            // rows with two blanks must therefore give back the original line.
            EXPECT_EQ(rows.join(QStringLiteral("  ")), line) << t.what << ": no part lost";
            for (int r = 0; r < rows.size(); ++r) {
                EXPECT_LE((r == 0 ? 5 : 5 + indent) + widthOf(rows[r]), t.width - 5) << t.what << ": row " << r;
                EXPECT_TRUE(DarkIn(image, 0, rowTop, t.width, rowTop + lineHeight)) << t.what << ": row " << r;
                rowTop += lineHeight;
            }
        }
        EXPECT_GE(diagram->BandRows, 2) << t.what << ": one row would not hold a reading";
        EXPECT_FALSE(DarkIn(image, t.width - 3, t.height - diagram->BandHeight, t.width, t.height))
            << t.what << ": text ran off the right edge";
        // The bottom band of the plot must end where the distortion band begins, without gap or
        // overlap.
        EXPECT_EQ(diagram->Layout.BottomBand.bottom, t.height - diagram->BandHeight) << t.what;
    }
}

// The names of the curves under the frequency labels: each with a sample of
// its line; nothing there without names.
TEST_F(Drawing, Legend_NamesTheCurvesUnderTheFrequencyLabels)
{
    const PixelRect& plot = diagram->Layout.PlotRect;
    // top and bottom are read once, before the names are set, so the test also relies on SetLegend
    // leaving these rows where they are.
    const int top = plot.bottom + 5 + diagram->Layout.LabelHeight;
    const int bottom = diagram->Layout.BottomBand.bottom;
    EXPECT_FALSE(DarkIn(Draw(), plot.left, top, plot.right, bottom)) << "no names, no legend";

    diagram->SetLegend({{QStringLiteral("Pegel"), {}},
                        {QStringLiteral("THD"), "thd_db"},
                        {QStringLiteral("THD+N"), "thdn_db"},
                        Curve2Unit::Decibels});
    const QImage image = Draw();
    EXPECT_TRUE(DarkIn(image, plot.left, top, plot.right, bottom)) << "the names";
    int red = 0;
    int blue = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = plot.left; x < plot.right; ++x) {
            red += image.pixelColor(x, y) == Red ? 1 : 0;
            blue += image.pixelColor(x, y) == Blue ? 1 : 0;
        }
    // Only exact red counts, so this measures the line sample: about three font sizes long, with
    // one pixel of tolerance.
    EXPECT_GE(red, 3 * ScreenFontSize - 1) << "curve 1's sample";
    // THD solid, THD+N dotted: more than one sample, less than two.
    EXPECT_GT(blue, 3 * ScreenFontSize);
    EXPECT_LT(blue, 2 * 3 * ScreenFontSize);
    diagram->ResetDiagram();
    EXPECT_EQ(diagram->Legend, CurveLegend{}) << "a reset takes the names away";
}

TEST(DistortionBandRows, BreakAtDoubleBlanks_IntoAsManyPartsAsFit)
{
    // 10 pixels per character.
    const auto widthOf = [](const QString& text) { return 10 * static_cast<int>(text.size()); };
    struct Case {
        const char* line;
        int width;
        QStringList rows;
    };
    // Blanks inside a part are no break points. At width 139 "a: 1 Hz  THD 2" (140) fails, and the
    // next row has 139 - 20 = 119: "THD 2  S 3" (100) fits, "THD 2  SNR 3" (120) does not. A part
    // wider than the band keeps a row of its own, and an empty line gives no rows.
    const Case cases[] = {
        {"a: 1 Hz  THD 2  SNR 3", 1000, {"a: 1 Hz  THD 2  SNR 3"}},
        // "a: 1 Hz  THD 2" is 140 pixels; the next rows have 20 less.
        {"a: 1 Hz  THD 2  SNR 3", 140, {"a: 1 Hz  THD 2", "SNR 3"}},
        {"a: 1 Hz  THD 2  S 3", 139, {"a: 1 Hz", "THD 2  S 3"}},
        {"a: 1 Hz  THD 2  SNR 3", 139, {"a: 1 Hz", "THD 2", "SNR 3"}},
        {"a part wider than the band  b", 50, {"a part wider than the band", "b"}},
        {"", 100, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BreakBandLine(QString::fromLatin1(c.line), c.width, 20, widthOf), c.rows) << c.line << " in " << c.width;
}

TEST_F(Drawing, LogAxis_LeavesOut300_WhereItWouldRunInto200_AtTheDefaultSize400x320)
{
    // The plot is 352 pixels wide for about 3.04 decades, so 200 and 300 Hz are only some 20
    // pixels apart.
    diagram = MakeActiveDiagram(400, 320);
    ASSERT_EQ(SetUpRanges(*diagram, 0.0F, -110.0F, 22050, 20), 0);
    const QImage image = Draw();
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 8), &image);
    const int w200 = metrics.horizontalAdvance(QStringLiteral("200"));
    const int w500 = metrics.horizontalAdvance(QStringLiteral("500"));
    EXPECT_TRUE(LabelBelow(image, X(200.0F), QStringLiteral("200")));
    EXPECT_TRUE(LabelBelow(image, X(500.0F), QStringLiteral("500")));
    const int top = diagram->Layout.PlotRect.bottom + 5;
    // Searches the whole gap from just past the end of "200" to just before the start of "500", so
    // any part of a label in between is found.
    EXPECT_FALSE(DarkIn(image, X(200.0F) - w200 / 2 + w200 + 1, top, X(500.0F) - w500 / 2 - 1,
                        top + diagram->Layout.LabelHeight))
        << "\"300\" would read as \"200300\"";
}

TEST_F(Drawing, FrequencyLabels_NeverRunTogether_FromTheSmallestWindowUp)
{
    // Measured on the bitmap from SetUp(), before the loop replaces the diagram.
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 8), &diagram->DiagramBitmap);
    int widest = 0;
    // A string_view need not end in a zero byte, so its length is passed along.
    for (const std::string_view label : TickLabels)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(label.data(), label.size())));
    const QSize sizes[] = {{170, 120}, {250, 200}, {400, 320}, {566, 371}, {1200, 800}};
    for (const QSize size : sizes) {
        diagram = MakeActiveDiagram(size.width(), size.height());
        ASSERT_EQ(SetUpRanges(*diagram, 0.0F, -110.0F, 22050, 20), 0);
        const std::vector<int> runs = LabelInkRuns(Draw());
        // Without a minimum number of runs, an axis that dropped its labels would pass the width
        // check below.
        EXPECT_GE(runs.size(), 3U) << size.width() << " x " << size.height() << ": the axis keeps labels";
        // No single label inks more columns than the widest one measures, so a wider run means
        // that two labels have merged.
        for (const int run : runs)
            EXPECT_LE(run, widest) << size.width() << " x " << size.height() << ": labels run together";
    }
}

TEST_F(Drawing, LinearAxis_LabelsEvery5000Hz_For1To24000Hz)
{
    // A plot of exactly ten label widths.
    QImage probe(1, 1, QImage::Format_RGB32);
    // The plot's width must be known before the diagram is made, so the label is measured on a
    // one-pixel image set to about 96 dpi.
    probe.setDotsPerMeterX(3780);
    probe.setDotsPerMeterY(3780);
    // One label space is one and a half times the width of "20.00k".
    const int labelSpace =
        QFontMetrics(QFont(QStringLiteral("DejaVu Sans"), 8), &probe).horizontalAdvance(QStringLiteral("20.00k")) * 3 / 2;
    diagram = MakeActiveDiagram(10 * labelSpace + 48, 364);
    // Must come before SetUpRanges, which lays out the axis and so settles the label step.
    diagram->Settings.XLog = false;
    ASSERT_EQ(SetUpRanges(*diagram, 0.0F, -100.0F, 24000, 1), 0);
    // Ten label spaces over 24000 Hz give about 2400 Hz each, so labels every 5000 Hz have ample
    // room.
    EXPECT_EQ(diagram->Layout.XLabelStep, 5000);
    const QImage image = Draw();
    const PixelRect& plot = diagram->Layout.PlotRect;
    const std::pair<float, const char*> labels[] = {
        {1, "1"}, {5000, "5.00k"}, {10000, "10.00k"}, {15000, "15.00k"}, {20000, "20.00k"}};
    for (const auto& [f, label] : labels) {
        const int x = X(f);
        EXPECT_TRUE(LabelBelow(image, x, QString::fromLatin1(label))) << label;
        EXPECT_EQ(At(image, x, plot.bottom + 2), Yellow) << label;
        EXPECT_EQ(At(image, x, plot.bottom + 3), Silver) << label;
    }
    // 22500 Hz is half a step past the last label, where nothing may be drawn.
    EXPECT_FALSE(DarkIn(image, X(22500.0F) - 2, plot.bottom + 5, X(22500.0F) + 3,
                        plot.bottom + 5 + diagram->Layout.LabelHeight));
}

TEST_F(Drawing, Grid_IsAbsent_WhenYMax1EqualsYMin1)
{
    QImage image = Draw();
    // A reference into Layout, so after the second SetUpRanges it shows the new layout.
    const PixelRect& plot = diagram->Layout.PlotRect;
    EXPECT_EQ(Count(image, plot.bottom - 150, Yellow), plot.Width()) << "-50 dB grid line";

    // An empty range is accepted with 0; the drawing then has to do without a level scale.
    ASSERT_EQ(SetUpRanges(*diagram, -50.0F, -50.0F, 20000, 20), 0);
    image = Draw();
    // The frequency lines still put some yellow into every row, so the limit is half the width
    // rather than zero: a horizontal grid line would fill the row.
    for (int y = plot.top; y < plot.bottom; ++y)
        ASSERT_LT(Count(image, y, Yellow), plot.Width() / 2) << "grid row " << y;
    for (int y = plot.top; y < plot.bottom; ++y)
        for (int x = 0; x < plot.left; ++x)
            ASSERT_NE(At(image, x, y), Red) << "no level labels";
}

TEST_F(Drawing, LevelScale_LabelsLeftInCurveColourAndSecondScaleRight)
{
    diagram->SetCurveAxes(true, true);
    // As the sweep does it: the set-up cannot scale the unset curve-2 range,
    // the range that follows lays out again.
    EXPECT_EQ(SetUpRanges(*diagram, 0.0F, -100.0F, 20000, 20), 1);
    diagram->SetYRange2(-90.0F, 90.0F);
    // 300 pixels for the 180 units from -90 to 90 are about 1.67 pixels per unit.
    ASSERT_FLOAT_EQ(diagram->Layout.YScale2, 300.0F / 180.0F);
    const QImage image = Draw();
    const PixelRect& plot = diagram->Layout.PlotRect;
    int red = 0;
    int blue = 0;
    // Goes 8 pixels past the plot at both ends, because the labels of the outermost levels are
    // centred on its edges and stick out.
    for (int y = plot.top - 8; y < plot.bottom + 8; ++y) {
        // Takes strongly red pixels rather than exact red, so that smoothed glyph edges count too;
        // the right margin does the same for blue.
        for (int x = 0; x < plot.left; ++x)
            red += qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 100 ? 1 : 0;
        for (int x = plot.right; x < image.width(); ++x)
            blue += qBlue(image.pixel(x, y)) > 200 && qRed(image.pixel(x, y)) < 100 ? 1 : 0;
    }
    EXPECT_GT(red, 100);
    EXPECT_GT(blue, 100);
}

TEST_F(Drawing, LevelReadout_DrawsBothCursorLinesAndItsText)
{
    // Pressing sets the first cursor line at y = 100 and moving sets the second at y = 160; the
    // readout must be in mode 2 before the drawing can show both.
    diagram->FormMouseDown(Qt::LeftButton, 200, 100);
    diagram->FormMouseMove(300, 160);
    ASSERT_EQ(diagram->Readout.ReadoutMode, 2);
    const QImage image = Draw();
    const PixelRect& plot = diagram->Layout.PlotRect;
    const QColor black(0, 0, 0);
    EXPECT_EQ(Count(image, 100, black), plot.Width());
    EXPECT_GT(Count(image, 160, black), plot.Width() - 80) << "the text may cover part of the line";
    // The text sits just below the second line (y = 160) and ends left of the mouse at x = 300.
    EXPECT_TRUE(DarkIn(image, 150, 162, 298, 176)) << "text left of the mouse";
    diagram->FormMouseUp(Qt::LeftButton);
    // Releasing the button ends the readout, so a new drawing must no longer have the line.
    EXPECT_LT(Count(Draw(), 100, black), 10);
}

TEST_F(Drawing, Title_IsDrawnIntoTheBitmapAndTheEditSitsOverIt)
{
    // Passes the current ranges back in, so the title changes and the scales stay.
    diagram->SetupDiagram(QStringLiteral("Messung 1"), 511, diagram->Curves.YMax1, diagram->Curves.YMin1,
                          diagram->Curves.FreqMax, diagram->Curves.FreqMin, 5.0F);
    const QImage image = Draw();
    const PixelRect& plot = diagram->Layout.PlotRect;
    // The edit is centred vertically in the top margin, and the title in the bitmap is looked for
    // from the same row.
    const int top = (diagram->Layout.TopMargin - diagram->Edit1->height()) / 2;
    EXPECT_TRUE(DarkIn(image, plot.left, top, plot.left + 60, top + 14));
    EXPECT_EQ(diagram->Edit1->x(), plot.left);
    EXPECT_EQ(diagram->Edit1->y(), top);
    EXPECT_LT(diagram->Edit1->geometry().right(), plot.right - 60) << "the edit leaves the tag free";
    int yellow = 0;
    // The last 90 columns before the plot's right edge are where the right-aligned tag must be.
    for (int y = 0; y < plot.top; ++y)
        for (int x = plot.right - 90; x < plot.right; ++x)
            yellow += image.pixelColor(x, y) == Yellow ? 1 : 0;
    EXPECT_GT(yellow, 50) << "the program tag right-aligned above the plot";
}

TEST_F(Drawing, Tag_GivesWayToTheTitle_WhereItWouldCoverIt)
{
    struct Case {
        int width;
        int height;
        const char* title;
        bool tagShown;
    };
    // The same title appears at different widths: "Messung 1" drives the tag out at 170 pixels but
    // not at 400, and the long title does so at 400 but not at 1200. An empty title leaves the tag
    // even in the smallest window.
    const Case cases[] = {
        {170, 120, "", true},
        {170, 120, "Messung 1", false},
        {400, 320, "Messung 1", true},
        {400, 320, "Wobbeln: RC-Tiefpass 1 kHz, Pegel und Phase", false},
        {1200, 800, "Wobbeln: RC-Tiefpass 1 kHz, Pegel und Phase", true},
    };
    for (const Case& c : cases) {
        diagram = MakeActiveDiagram(c.width, c.height);
        ASSERT_EQ(SetUpRanges(*diagram, 0.0F, -100.0F, 20000, 20), 0);
        diagram->Edit1->setText(QString::fromUtf8(c.title));
        const QImage image = Draw();
        const PixelRect& plot = diagram->Layout.PlotRect;
        const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height) + " '" + c.title + "'";
        if (c.tagShown) {
            EXPECT_GT(YellowAboveThePlot(image), 50) << what;
            EXPECT_LT(diagram->Edit1->geometry().right(), plot.right - 60) << what << ": the edit leaves the tag free";
        } else {
            EXPECT_EQ(YellowAboveThePlot(image), 0) << what;
            // Without the tag the edit spans the plot's width less 8 pixels; with it, the edit
            // must stop at least 60 pixels before the right edge.
            EXPECT_EQ(diagram->Edit1->width(), plot.right - plot.left - 8) << what << ": the edit takes the line";
        }
        const int top = (diagram->Layout.TopMargin - diagram->Edit1->height()) / 2;
        // An empty title draws nothing, so there is no ink to look for.
        if (c.title[0] != 0) {
            EXPECT_TRUE(DarkIn(image, plot.left, top, plot.left + 30, top + 14)) << what << ": the title is drawn";
        }
    }
}

TEST_F(Drawing, PrinterLayout_DrawsIntoItsOwnBitmapAndScreenLayoutReturns)
{
    StoreCurve({{20.0F, -50.0F}, {20000.0F, -50.0F}});
    QImage printBitmap;
    // Starts from a null image, which must come out at the requested size. At 32 points the left
    // margin is 160, four times the 40 on screen.
    ASSERT_TRUE(diagram->LayoutDiagram(printBitmap, 2200, 1650, 32, false));
    EXPECT_EQ(diagram->Layout.LeftMargin, 160);
    diagram->DrawDiagram(printBitmap);
    EXPECT_EQ(printBitmap.size(), QSize(2200, 1650));
    EXPECT_EQ(printBitmap.pixelColor(160 + 5, 128 + 5), Aqua);
    // The print plot is 1650 - 256 = 1394 pixels high, and -50 dB lies at half of that: 1650 - 128
    // - 697 = row 825.
    EXPECT_EQ(printBitmap.pixelColor(1000, 1650 - 128 - (1650 - 256) / 2), Red);
    // Both targets share the one Layout, so the screen layout must be made again before Draw(), or
    // the screen bitmap would be drawn with the print's measures.
    ASSERT_TRUE(diagram->LayoutDiagram(diagram->DiagramBitmap, diagram->width(), diagram->height(),
                                       ScreenFontSize, true));
    EXPECT_EQ(diagram->Layout.LeftMargin, 40);
    EXPECT_EQ(Draw().size(), QSize(448, 364));
}

// The large FFT sizes put up to 32768 bins on a few hundred columns: the
// curve thinned to its columns' first, highest, lowest and last points sets
// exactly the pixels the line through every point sets.
TEST(DrawingThinnedCurve, DrawsThePixelsOfTheLineThroughEveryPoint)
{
    std::vector<PixelPoint> points;
    // A fixed seed makes each run use the same points, and the unsigned arithmetic wraps around by
    // definition.
    unsigned seed = 777;
    for (int i = 0; i < 32768; ++i) {
        seed = seed * 1103515245U + 12345U;
        // A log axis: many points per column at the top, one per column low down.
        const int x = static_cast<int>(540.0 * std::log1p(i) / std::log1p(32767.0));
        // Uses the upper bits because the low bits of such a generator repeat quickly. Modulo 260
        // keeps y between 20 and 279, inside the 300-pixel image.
        points.push_back({x, 20 + static_cast<int>((seed >> 16) % 260)});
    }
    // Thinning works in place, so it gets a copy and the full curve stays for the comparison.
    std::vector<PixelPoint> thinned = points;
    MergePixelColumns(thinned);
    // x runs from 0 to 540, so at most 541 columns with four points each remain: 2164, below the
    // limit of 3276. This also proves that points were really merged.
    ASSERT_LT(thinned.size(), points.size() / 10);
    const auto draw = [](const std::vector<PixelPoint>& line) {
        QImage image(560, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(QColor(Qt::red));
        // The cast needs PixelPoint to have the same memory layout as QPoint, two ints with x
        // first; a further field or another order would break it.
        p.drawPolyline(reinterpret_cast<const QPoint*>(line.data()), static_cast<int>(line.size()));
        return image;
    };
    // QImage compares contents pixel by pixel, so one differing pixel fails the test.
    EXPECT_EQ(draw(thinned), draw(points));
}
