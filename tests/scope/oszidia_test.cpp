// The oscilloscope window: set-up and layout, the picture, the mouse
// cursors with their readouts, "Illum." and the docking beside the main window.
#include "scope/Oszidia.h"

#include "diagram/FloatGuard.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>

// GoogleTest calls this to show a QString in a failure message. It has to stand outside the
// unnamed namespace, because the lookup goes by the argument's type and searches the global
// namespace, where QString lives.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QColor Teal(0, 128, 128);
const QColor Aqua(0, 255, 255);
const QColor Yellow(255, 255, 0);
const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);
const QColor Silver(192, 192, 192);
const QColor Black(0, 0, 0);

// A window of width x height (client) with count points on a time axis of
// 0 ... xMax seconds, every point at time i * step and both traces zero.
std::unique_ptr<TOszidia> MakeScope(int width, int height, float xMax, std::int16_t count, float step)
{
    // The size is set before SetupScope, which derives the pixel scales from the client area.
    auto scope = std::make_unique<TOszidia>();
    scope->resize(width, height);
    // Variables and not constants, because SetupScope takes both by reference and writes the
    // window's range back.
    float yMax = 8.0F;
    float yMin = 0.0F;
    EXPECT_EQ(scope->SetupScope(count, yMax, yMin, xMax, 0.0F), 0);
    // With a step of 0 every point lies at time 0, which is enough for tests of the layout alone.
    for (std::int16_t i = 0; i < count; ++i)
        scope->SetScopePoint(0.0F, 0.0F, static_cast<float>(i * step), i, 0.1F, 0.1F, true);
    return scope;
}

// Fills both traces from functions of the index and leaves the times as they are. It also sets the
// readout scale back to 0.1 on channel 1, so a test that needs another scale must set it
// afterwards. Lambdas fit the parameters as long as they capture nothing.
void SetTraces(TOszidia& scope, float (*trace1)(int), float (*trace2)(int))
{
    for (std::int16_t i = 0; i <= scope.LastIndex; ++i)
        scope.SetScopePoint(trace1(i), trace2(i), scope.Times[static_cast<std::size_t>(i)], i, 0.1F, 0.1F, true);
}

QColor At(const QImage& image, int x, int y)
{
    // The position must lie inside the image, as QImage gives no useful colour for one outside.
    // Tests that compute columns have to leave out the one just past the right edge.
    return QColor(image.pixel(x, y));
}

// Looks at every pixel, which makes it fit to prove that a colour is absent, where single samples
// could miss a line.
bool HasColour(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (At(image, x, y) == colour)
                return true;
    return false;
}

// The two button arguments follow Qt's rules: button is the one that caused the event, and held is
// the state after it. So a press is in both, a move has NoButton, and a release is no longer in
// held. sendEvent runs the handler before it returns, so the result can be checked at once.
void SendMouse(QWidget& widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget.mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

} // namespace

// --- Creation, set-up and layout ---------------------------------------------------

TEST(OszidiaCreation, Window_HasItsCaptionColoursAndCreationSetup)
{
    TOszidia scope;
    EXPECT_EQ(scope.windowTitle(), QStringLiteral("Kalvox V1.2d Oszilloscope"));
    EXPECT_FALSE(scope.isVisible());
    EXPECT_EQ(scope.size(), QSize(260, 252));
    EXPECT_FALSE(scope.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(scope.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(scope.testAttribute(Qt::WA_OpaquePaintEvent));

    EXPECT_EQ(scope.CursorColor, Black);
    EXPECT_EQ(scope.ScreenColor, Teal);
    EXPECT_EQ(scope.GridColor, Yellow);
    EXPECT_EQ(scope.Trace1Color, Red);
    EXPECT_EQ(scope.Trace2Color, Blue);
    EXPECT_EQ(scope.HeaderColor, Silver);

    // LastIndex is the count less one, so 511 goes with arrays of 512 points.
    EXPECT_EQ(scope.LastIndex, 511);
    ASSERT_EQ(scope.Trace1.size(), 512U);
    ASSERT_EQ(scope.Trace2.size(), 512U);
    ASSERT_EQ(scope.Times.size(), 512U);
    EXPECT_EQ(scope.YMax, 8.0F);
    EXPECT_EQ(scope.YMin, 0.0F);
    EXPECT_EQ(scope.XMax, 10.0F);
    EXPECT_EQ(scope.XMin, 0.0F);
    // The 30 header rows are taken off the height before the 8 divisions share it: 222 / 8 = 27.75
    // pixels.
    EXPECT_EQ(scope.PixPerDiv, (252.0F - 30.0F) / 8.0F);
    // The full width of 260 pixels spans the 10 seconds from XMin to XMax.
    EXPECT_EQ(scope.PixPerSecond, 26.0F);
    EXPECT_EQ(scope.ScopePicture().size(), QSize(260, 252));
    // -1 stands for no cursor, because 0 is a real column or row.
    EXPECT_EQ(scope.CursorX1, -1);
    EXPECT_EQ(scope.CursorX2, -1);
    EXPECT_EQ(scope.CursorY1, -1);
    EXPECT_EQ(scope.CursorY2, -1);

    EXPECT_EQ(scope.Label1->text(), QStringLiteral("      Time / Frequ.      "));
    EXPECT_EQ(scope.Label2->text(), QStringLiteral("      Volt      "));
    EXPECT_EQ(scope.IllumBut->text(), QStringLiteral("Illum."));
    EXPECT_EQ(scope.Label1->font().pixelSize(), 13);
    EXPECT_EQ(scope.Label1->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    EXPECT_EQ(scope.Label2->palette().color(QPalette::WindowText), Black);
    EXPECT_EQ(scope.Label1->alignment(), Qt::AlignCenter);
    EXPECT_EQ(scope.Label2->alignment(), Qt::AlignCenter);
    EXPECT_EQ(scope.Label1->parentWidget(), scope.Bevel1) << "the bevel frames Label1";
    EXPECT_LT(scope.IllumBut->geometry().right(), scope.Bevel1->geometry().left()) << "Illum. at the left";
    // right() and bottom() of a QRect name the last pixel inside. The limits are therefore 29 for
    // a header of 30 rows and 259 for a width of 260.
    for (const QWidget* control : {static_cast<QWidget*>(scope.IllumBut), static_cast<QWidget*>(scope.Bevel1),
                                   static_cast<QWidget*>(scope.Label2)}) {
        EXPECT_GE(control->geometry().top(), 0);
        EXPECT_LE(control->geometry().bottom(), 29) << "inside the 30-pixel header";
        EXPECT_LE(control->geometry().right(), 259);
    }
    // Long readouts of the usual time bases and scales fit at the window's width.
    EXPECT_GE(scope.Label1->width(), scope.Label1->fontMetrics().horizontalAdvance(QStringLiteral("100.000ms / 0.010kHz")));
    EXPECT_GE(scope.Label2->width(), scope.Label2->fontMetrics().horizontalAdvance(QStringLiteral("800.000mV")));
}

TEST(OszidiaLayout, AreasAndScales_FollowTheClientSize)
{
    // PixelRect lists left, top, right and bottom, and the right and bottom ends lie one past the
    // last pixel, unlike QRect. A width of 400 therefore gives right = 400.
    struct Case {
        int width, height;
        float xMax;
        PixelRect header, plot;
        float pixPerDiv, pixPerSecond;
    };
    const Case cases[] = {
        // 8 divisions of 30 pixels; 26 pixels per millisecond.
        {260, 270, 0.01F, {0, 0, 260, 30}, {0, 30, 260, 270}, 30.0F, 26000.0F},
        {260, 252, 0.01F, {0, 0, 260, 30}, {0, 30, 260, 252}, 27.75F, 26000.0F},
        // Time base "1ms": ten divisions of one millisecond.
        {400, 350, 0.01F, {0, 0, 400, 30}, {0, 30, 400, 350}, 40.0F, 40000.0F},
        // Time base "50µs".
        {500, 190, 0.0005F, {0, 0, 500, 30}, {0, 30, 500, 190}, 20.0F, 1.0e6F},
    };
    // The expected scales are (height - 30) / 8 pixels per division and width / xMax pixels per
    // second: for 400 x 350 that is 320 / 8 = 40 and 400 / 0.01 = 40000.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const auto scope = MakeScope(c.width, c.height, c.xMax, 4, 0.0F);
        const ScopeAreas& a = scope->Areas;
        EXPECT_EQ(a.Header.left, c.header.left);
        EXPECT_EQ(a.Header.top, c.header.top);
        EXPECT_EQ(a.Header.right, c.header.right);
        EXPECT_EQ(a.Header.bottom, c.header.bottom);
        EXPECT_EQ(a.Plot.left, c.plot.left);
        EXPECT_EQ(a.Plot.top, c.plot.top);
        EXPECT_EQ(a.Plot.right, c.plot.right);
        EXPECT_EQ(a.Plot.bottom, c.plot.bottom);
        EXPECT_FLOAT_EQ(scope->PixPerDiv, c.pixPerDiv);
        EXPECT_FLOAT_EQ(scope->PixPerSecond, c.pixPerSecond);
        EXPECT_EQ(scope->ScopePicture().size(), QSize(c.width, c.height));
    }
}

TEST(OszidiaLayout, Resize_LaysOutPictureScalesAndHeaderAgain)
{
    const auto scope = MakeScope(260, 270, 0.01F, 11, 0.001F);
    // Qt holds back the resize event of a hidden widget until it is shown, so the window must be
    // visible for the resize to be handled straight away.
    scope->show();
    scope->resize(420, 350);
    EXPECT_EQ(scope->ScopePicture().size(), QSize(420, 350));
    EXPECT_EQ(scope->Areas.Plot.right, 420);
    EXPECT_EQ(scope->Areas.Plot.bottom, 350);
    EXPECT_FLOAT_EQ(scope->PixPerDiv, 40.0F);
    EXPECT_FLOAT_EQ(scope->PixPerSecond, 42000.0F);
    // The last column of the window is 419, so one pixel stays free at the right.
    EXPECT_EQ(scope->Label2->geometry().right(), 418) << "the voltage readout reaches the right edge";
    EXPECT_GT(scope->Label2->width(), 100) << "and takes the room won";
    EXPECT_LT(scope->Bevel1->geometry().right(), scope->Label2->geometry().left());

    scope->PaintScope();
    const QImage& picture = scope->ScopePicture();
    // Column 42 is the first line after the left edge, 420 / 10; row 70 is the first below the
    // top, 30 + 40. The pixel at (5, 100) lies between lines both ways.
    EXPECT_EQ(At(picture, 42, 100), Yellow) << "vertical grid lines every 42 pixels";
    EXPECT_EQ(At(picture, 5, 70), Yellow) << "horizontal grid lines every 40 pixels";
    EXPECT_EQ(At(picture, 5, 100), Teal);
    scope->hide();
}

TEST(OszidiaSetup, KeepsTheFirstVerticalRange_AndReplacesTheArraysZeroed)
{
    const auto scope = MakeScope(260, 270, 0.01F, 11, 0.001F);
    // Gives point 5 values other than zero, so that the zeros found below must come from the new
    // set-up.
    scope->SetScopePoint(3.0F, 4.0F, 0.005F, 5, 0.1F, 0.1F, true);

    float yMax = 5.0F;
    float yMin = 1.0F;
    // Asks for 1 to 5, but the range of 0 to 8 from the first set-up stays. The time range is
    // taken over: 260 pixels / 0.1 s = 2600.
    EXPECT_EQ(scope->SetupScope(1224, yMax, yMin, 0.1F, 0.0F), 0);
    EXPECT_EQ(yMax, 8.0F) << "the window's range is handed back";
    EXPECT_EQ(yMin, 0.0F);
    EXPECT_EQ(scope->YMax, 8.0F);
    EXPECT_EQ(scope->YMin, 0.0F);
    EXPECT_EQ(scope->XMax, 0.1F);
    EXPECT_EQ(scope->LastIndex, 1223);
    ASSERT_EQ(scope->Trace1.size(), 1224U);
    ASSERT_EQ(scope->Trace2.size(), 1224U);
    ASSERT_EQ(scope->Times.size(), 1224U);
    EXPECT_EQ(scope->Trace1[5], 0.0F);
    EXPECT_EQ(scope->Trace2[5], 0.0F);
    EXPECT_EQ(scope->Times[5], 0.0F);
    EXPECT_FLOAT_EQ(scope->PixPerSecond, 2600.0F);
}

TEST(OszidiaSetup, Faults_AreReportedThroughTheResult)
{
    const auto scope = MakeScope(260, 270, 0.01F, 11, 0.001F);
    float yMax = 8.0F;
    float yMin = 0.0F;
    // 260 pixels over a denormal time span give no finite single.
    EXPECT_EQ(scope->SetupScope(10, yMax, yMin, 1.0e-40F, 0.0F), 1);
    // A negative count is a fault too and leaves the arrays empty, so nothing can be stored or
    // drawn from them.
    EXPECT_EQ(scope->SetupScope(-1, yMax, yMin, 0.01F, 0.0F), 1);
    EXPECT_TRUE(scope->Trace1.empty());

    // Equal ends leave the horizontal scale as it was.
    EXPECT_EQ(scope->SetupScope(10, yMax, yMin, 0.01F, 0.0F), 0);
    // A span of 0 would mean a division by zero, so the scale is not worked out anew.
    EXPECT_EQ(scope->SetupScope(10, yMax, yMin, 0.5F, 0.5F), 0);
    EXPECT_FLOAT_EQ(scope->PixPerSecond, 26000.0F);
}

TEST(OszidiaSetup, SetScopePoint_StoresThePointAndAlwaysTheReadoutScale)
{
    const auto scope = MakeScope(260, 270, 0.01F, 11, 0.001F);
    // Channel 1's scale is stored beside the point, and the last argument picks the channel whose
    // scale the voltage readout uses.
    EXPECT_EQ(scope->SetScopePoint(5.5F, 2.25F, 0.0042F, 7, 0.02F, 0.5F, false), 0);
    EXPECT_EQ(scope->Trace1[7], 5.5F);
    EXPECT_EQ(scope->Trace2[7], 2.25F);
    EXPECT_EQ(scope->Times[7], 0.0042F);
    EXPECT_EQ(scope->ReadoutVoltsDiv1, 0.02F);
    EXPECT_EQ(scope->ReadoutVoltsDiv2, 0.5F);
    EXPECT_FALSE(scope->ReadoutOnCh1);

    // LastIndex is 10 here. The point is refused with 1, but the three readout values are stored
    // all the same, so a change of scale is not lost with a bad index.
    EXPECT_EQ(scope->SetScopePoint(1.0F, 1.0F, 0.0F, 11, 1.0F, 2.0F, true), 1) << "one past LastIndex";
    EXPECT_EQ(scope->ReadoutVoltsDiv1, 1.0F);
    EXPECT_EQ(scope->ReadoutVoltsDiv2, 2.0F);
    EXPECT_TRUE(scope->ReadoutOnCh1);

    float yMax = 8.0F;
    float yMin = 0.0F;
    // With a count of 0 there is no place for any point; even index 0 then counts as success and
    // not as a fault.
    scope->SetupScope(0, yMax, yMin, 0.01F, 0.0F);
    EXPECT_EQ(scope->SetScopePoint(1.0F, 1.0F, 0.0F, 0, 0.2F, 0.2F, false), 0) << "no arrays: only the readout";
    EXPECT_EQ(scope->ReadoutVoltsDiv1, 0.2F);
}

// --- Mapping and readout texts -------------------------------------------------------

TEST(OszidiaMapping, TraceRowsAndColumns_RoundAndClipJustOutsideThePlot)
{
    const PixelRect plot{0, 30, 260, 270};
    struct RowCase {
        float value;
        int row;
    };
    // The row is 270 - value * 30, rounded: 0.51 gives 254.7 and 0.49 gives 255.3, both 255. Rows
    // are clipped 3 pixels outside the plot, so 9.0, which would be row 0, ends at 27, and -1.0,
    // which would be 300, at 273.
    const RowCase rows[] = {
        {0.0F, 270}, {4.0F, 150}, {8.0F, 30}, {0.51F, 255}, {0.49F, 255}, {8.01F, 30},
        {9.0F, 27},  {-1.0F, 273}, {1.0e30F, 27}, {-1.0e30F, 273},
    };
    for (const RowCase& c : rows) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ScopeTraceY(plot, c.value, 0.0F, 30.0F), c.row);
    }
    struct ColumnCase {
        float time;
        int column;
    };
    // Columns are clipped at the edges themselves, without the 3 pixels the rows have: 0.0116 s
    // would be column 301.6 and ends at 260. 0.00502 s gives 130.52 and so 131.
    const ColumnCase columns[] = {
        {0.0F, 0}, {0.001F, 26}, {0.0005F, 13}, {0.00502F, 131}, {0.01F, 260}, {0.0116F, 260}, {-0.001F, 0},
    };
    for (const ColumnCase& c : columns) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(ScopeTraceX(plot, c.time, 26000.0F), c.column);
    }
    // A value that is no number cannot be clipped or rounded; it raises FloatFault instead of
    // giving some arbitrary row.
    EXPECT_THROW(ScopeTraceY(plot, std::numeric_limits<float>::quiet_NaN(), 0.0F, 30.0F), FloatFault);
}

TEST(OszidiaMapping, GridLines_AtRoundedDivisions)
{
    const PixelRect plot{0, 30, 262, 270};
    const int columns[] = {0, 26, 52, 79, 105, 131, 157, 183, 210, 236, 262};
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(ScopeGridX(plot, i), columns[i]) << i;
    // Rows are 30 + i * 27.4, rounded: 84.8 becomes 85 and 249.2 becomes 249.
    const int rows[] = {30, 57, 85, 112, 140, 167, 194, 222, 249};
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ(ScopeGridY(plot, i, 27.4F), rows[i]) << i;
}

// The value is in milliseconds or millivolts. The frequency is its reciprocal, which comes out in
// kHz: 1 / 0.25 ms = 4 kHz, and 1 / 11.6 ms = 0.0862, shown as 0.086.
TEST(OszidiaReadout, Texts_AreFixedPointWithThreeDecimals)
{
    struct Case {
        double value;
        const char* time;
        const char* volt;
    };
    const Case cases[] = {
        {2.0, "2.000ms / 0.500kHz", "2.000mV"},
        {200.0, "200.000ms / 0.005kHz", "200.000mV"},
        {0.25, "0.250ms / 4.000kHz", "0.250mV"},
        {11.6, "11.600ms / 0.086kHz", "11.600mV"},
        {0.0226757, "0.023ms / 44.100kHz", "0.023mV"},
        {1234.5678, "1234.568ms / 0.001kHz", "1234.568mV"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScopeTimeReadout(c.value), QString::fromUtf8(c.time));
        EXPECT_EQ(ScopeVoltReadout(c.value), QString::fromUtf8(c.volt));
    }
}

// --- Mouse cursors -------------------------------------------------------------------

TEST(OszidiaCursors, Drag_ShowsTheDifferenceInTheHeader)
{
    // A null label means that the drag must leave that label alone. Times are the pixel distance /
    // 26, so 52 pixels are 2 ms. Voltages are the distance / 30 times the volts per division of
    // the chosen channel: 60 pixels at 0.5 are 2 * 0.5 V, shown as 1000 mV. The direction of the
    // drag does not count, and neither does movement across the measured axis.
    struct Case {
        const char* name;
        Qt::MouseButton button;
        QPoint from, to;
        float voltsDiv1, voltsDiv2;
        bool onCh1;
        const char* label1;
        const char* label2;
    };
    // 260 x 270: 26 pixels per millisecond, 30 pixels per division.
    const Case cases[] = {
        {"52 pixels right", Qt::LeftButton, {50, 100}, {102, 100}, 0.1F, 0.1F, true, "2.000ms / 0.500kHz", nullptr},
        {"52 pixels left", Qt::LeftButton, {150, 100}, {98, 60}, 0.1F, 0.1F, true, "2.000ms / 0.500kHz", nullptr},
        {"13 pixels", Qt::LeftButton, {20, 100}, {33, 100}, 0.1F, 0.1F, true, "0.500ms / 2.000kHz", nullptr},
        {"100mV on channel 1, 60 pixels", Qt::RightButton, {80, 100}, {80, 160}, 0.1F, 2.0F, true, nullptr,
         "200.000mV"},
        {"channel 2's scale", Qt::RightButton, {80, 160}, {120, 100}, 0.1F, 0.5F, false, nullptr, "1000.000mV"},
        {"5mV, 15 pixels", Qt::RightButton, {80, 100}, {80, 115}, 0.005F, 1.0F, true, nullptr, "2.500mV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scope = MakeScope(260, 270, 0.01F, 11, 0.001F);
        // Stores point 0 once more just to set the readout scale, which is passed along with every
        // point.
        scope->SetScopePoint(0.0F, 0.0F, 0.0F, 0, c.voltsDiv1, c.voltsDiv2, c.onCh1);
        // Kept for the label the drag does not concern, which has to show the same text
        // afterwards.
        const QString label1Before = scope->Label1->text();
        const QString label2Before = scope->Label2->text();
        SendMouse(*scope, QEvent::MouseButtonPress, c.from, c.button, c.button);
        SendMouse(*scope, QEvent::MouseMove, c.to, Qt::NoButton, c.button);
        EXPECT_EQ(scope->Label1->text(), c.label1 != nullptr ? QString::fromUtf8(c.label1) : label1Before);
        EXPECT_EQ(scope->Label2->text(), c.label2 != nullptr ? QString::fromUtf8(c.label2) : label2Before);
        if (c.button == Qt::LeftButton) {
            // The press fixes the first cursor and the move sets the second; the pair of the other
            // axis stays at -1.
            EXPECT_EQ(scope->CursorX1, c.from.x());
            EXPECT_EQ(scope->CursorX2, c.to.x());
            EXPECT_EQ(scope->CursorY1, -1);
        } else {
            EXPECT_EQ(scope->CursorY1, c.from.y());
            EXPECT_EQ(scope->CursorY2, c.to.y());
            EXPECT_EQ(scope->CursorX1, -1);
        }

        SendMouse(*scope, QEvent::MouseButtonRelease, c.to, c.button, Qt::NoButton);
        if (c.button == Qt::LeftButton) {
            // The release does not bring back the text from creation, which is padded with spaces.
            EXPECT_EQ(scope->Label1->text(), QStringLiteral("Time / Frequ.")) << "without the caption's spaces";
            EXPECT_EQ(scope->CursorX1, -1);
            EXPECT_EQ(scope->CursorX2, -1);
        } else {
            EXPECT_EQ(scope->Label2->text(), QStringLiteral("Volt"));
            EXPECT_EQ(scope->CursorY1, -1);
            EXPECT_EQ(scope->CursorY2, -1);
        }
    }
}

TEST(OszidiaCursors, NoDifference_LeavesTheReadoutAndEndsTheHandler)
{
    const auto scope = MakeScope(260, 270, 0.01F, 11, 0.001F);
    // Both buttons are held, so one mouse move serves the time and the voltage measurement
    // together.
    const Qt::MouseButtons both = Qt::LeftButton | Qt::RightButton;
    SendMouse(*scope, QEvent::MouseButtonPress, {60, 100}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(*scope, QEvent::MouseButtonPress, {60, 100}, Qt::RightButton, both);
    // Back on the first time cursor: the time difference is 0, so the
    // voltage cursor is not looked at either.
    SendMouse(*scope, QEvent::MouseMove, {60, 160}, Qt::NoButton, both);
    // The second time cursor is stored before the difference is looked at, whereas the voltage
    // cursor is not reached.
    EXPECT_EQ(scope->CursorX2, 60);
    EXPECT_EQ(scope->CursorY2, -1);
    EXPECT_EQ(scope->Label1->text(), QStringLiteral("      Time / Frequ.      "));
    EXPECT_EQ(scope->Label2->text(), QStringLiteral("      Volt      "));

    // Now 26 pixels lie between the time cursors, which makes 1 ms, and the handler goes on to the
    // voltage: 60 pixels / 30 * 0.1 V = 200 mV.
    SendMouse(*scope, QEvent::MouseMove, {86, 160}, Qt::NoButton, both);
    EXPECT_EQ(scope->Label1->text(), QStringLiteral("1.000ms / 1.000kHz"));
    EXPECT_EQ(scope->Label2->text(), QStringLiteral("200.000mV"));
}

TEST(OszidiaCursors, ClickInColumnOrRowZero_StartsNoMeasurement)
{
    const auto scope = MakeScope(260, 270, 0.01F, 11, 0.001F);
    SendMouse(*scope, QEvent::MouseButtonPress, {0, 100}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(*scope, QEvent::MouseMove, {52, 100}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(scope->CursorX2, -1);
    EXPECT_EQ(scope->Label1->text(), QStringLiteral("      Time / Frequ.      "));
}

// --- The picture ---------------------------------------------------------------------

class OszidiaPicture : public testing::Test {
protected:
    // 260 x 270: 30 pixels per division, points every millisecond at 26 pixels.
    void SetUp() override { scope = MakeScope(260, 270, 0.01F, 11, 0.001F); }

    // The picture shows the state at the last PaintScope, so it is painted anew before it is
    // handed out. The reference leads to the window's own picture; finish the checks on one before
    // painting the next.
    const QImage& Paint()
    {
        scope->PaintScope();
        return scope->ScopePicture();
    }

    std::unique_ptr<TOszidia> scope;
};

TEST_F(OszidiaPicture, ScreenHeaderAndGrid)
{
    // 7.8 puts both traces on row 270 - 234 = 36, a row that no check below looks at.
    SetTraces(*scope, [](int) { return 7.8F; }, [](int) { return 7.8F; });
    const QImage& picture = Paint();
    EXPECT_EQ(At(picture, 100, 10), Silver);
    EXPECT_EQ(At(picture, 100, 29), Silver);
    EXPECT_EQ(At(picture, 5, 45), Teal);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // Row 100 lies between the horizontal lines at 90 and 120, so the yellow found there
        // belongs to a vertical line.
        EXPECT_EQ(At(picture, 26 * i, 100), Yellow);
        EXPECT_EQ(At(picture, 26 * i + 5, 100), Teal);
        EXPECT_EQ(At(picture, 26 * i, 269), Yellow) << "down to the last row";
    }
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(At(picture, 5, 30 + 30 * i), Yellow);
        EXPECT_EQ(At(picture, 259, 30 + 30 * i), Yellow) << "across to the last column";
        EXPECT_EQ(At(picture, 5, 30 + 30 * i + 5), Teal);
    }
    EXPECT_EQ(At(picture, 259, 100), Teal) << "line 10 lies just outside the picture";
    EXPECT_EQ(At(picture, 5, 269), Teal) << "line 8 too";
}

TEST_F(OszidiaPicture, Traces_AtTheirRowsAndColumns)
{
    // Trace 1 climbs half a division per millisecond; trace 2 stays at 6.5.
    SetTraces(*scope, [](int i) { return 0.5F * static_cast<float>(i); }, [](int) { return 6.5F; });
    const QImage& picture = Paint();
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        const int x = 26 * i;
        // Point 10 falls on column 260, outside the picture, and must not be read.
        if (x < 260) {
            EXPECT_EQ(At(picture, x, 270 - 15 * i), Red);
        }
        EXPECT_EQ(At(picture, 26 * i - 13, 75), Blue) << "between the points";
    }
    // From (26, 255) to (52, 240): 7 columns on, 4.04 rows up. Between the
    // points the row is the line drawing's own, within a row of the exact one.
    const auto redNear = [&picture](int x, int y) {
        // Allows one row up or down, because the rounding of a sloping line is left to the drawing
        // routine.
        return At(picture, x, y - 1) == Red || At(picture, x, y) == Red || At(picture, x, y + 1) == Red;
    };
    EXPECT_TRUE(redNear(33, 251)) << "between the points";
    EXPECT_EQ(At(picture, 33, 247), Teal);
    EXPECT_EQ(At(picture, 13, 76), Teal) << "one pixel wide";
    EXPECT_EQ(At(picture, 13, 74), Teal);
}

TEST_F(OszidiaPicture, ClippedTraces_RunJustOutsideThePlot)
{
    // 9.0 is clipped to row 27 and -1.0 to row 273. The picture ends at row 269, so the second
    // trace cannot be seen at all.
    SetTraces(*scope, [](int) { return 9.0F; }, [](int) { return -1.0F; });
    const QImage& picture = Paint();
    // Red inside the header strip shows that the traces are drawn after the header is filled.
    EXPECT_EQ(At(picture, 100, 27), Red) << "in the header strip's lower edge";
    EXPECT_EQ(At(picture, 100, 28), Silver);
    EXPECT_EQ(At(picture, 100, 30), Yellow) << "the top grid line, not the trace";
    EXPECT_FALSE(HasColour(picture, Blue)) << "three pixels below the client area";
}

TEST_F(OszidiaPicture, TraceLongerThanTheScreen_EndsAtItsRightEdge)
{
    // Time base "1ms": 11.6 ms of signal over a 10 ms wide screen.
    float yMax = 8.0F;
    float yMin = 0.0F;
    ASSERT_EQ(scope->SetupScope(13, yMax, yMin, 0.01F, 0.0F), 0);
    // The last points lie beyond 10 ms and are clipped to column 260, so the line runs on to the
    // last visible column, 259.
    for (std::int16_t i = 0; i < 13; ++i)
        scope->SetScopePoint(2.0F, 5.0F, 0.00097F * i, i, 0.1F, 0.1F, true);
    const QImage& picture = Paint();
    // Rows 210 and 120, for 2.0 and 5.0, carry grid lines as well; red and blue there mean that
    // the traces are drawn over the grid.
    EXPECT_EQ(At(picture, 259, 210), Red);
    EXPECT_EQ(At(picture, 259, 120), Blue);
}

TEST_F(OszidiaPicture, Cursors_AfterTheMouseHasMoved)
{
    // Both traces lie on row 255, away from the pixels checked for the cursors.
    SetTraces(*scope, [](int) { return 0.5F; }, [](int) { return 0.5F; });
    SendMouse(*scope, QEvent::MouseButtonPress, {50, 100}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(*scope, QEvent::MouseButtonPress, {70, 100}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    // The press sets the first cursor alone; a line needs the second one too, which comes with the
    // first move.
    EXPECT_NE(At(Paint(), 50, 200), Black) << "a click alone draws no line";

    SendMouse(*scope, QEvent::MouseMove, {102, 160}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    const QImage& picture = Paint();
    // Both time cursors run from the plot's first row, 30, to the picture's last, 269, and do not
    // enter the header.
    for (const int x : {50, 102}) {
        EXPECT_EQ(At(picture, x, 30), Black);
        EXPECT_EQ(At(picture, x, 269), Black);
    }
    for (const int y : {100, 160}) {
        EXPECT_EQ(At(picture, 5, y), Black);
        EXPECT_EQ(At(picture, 259, y), Black);
    }
    EXPECT_EQ(At(picture, 60, 200), Teal);

    // Only the left button is released, and held still has the right one, so just the time cursors
    // are reset.
    SendMouse(*scope, QEvent::MouseButtonRelease, {102, 160}, Qt::LeftButton, Qt::RightButton);
    const QImage& released = Paint();
    EXPECT_NE(At(released, 50, 200), Black);
    EXPECT_EQ(At(released, 5, 100), Black) << "the voltage cursors stay while the right button is held";
}

TEST_F(OszidiaPicture, Illum_TogglesTheScreenBetweenTealAndAqua)
{
    scope->IllumBut->click();
    EXPECT_EQ(scope->ScreenColor, Aqua);
    // The button changes ScreenColor; the picture shows the new colour once it has been painted
    // again.
    EXPECT_EQ(At(Paint(), 5, 45), Aqua);
    EXPECT_EQ(At(scope->ScopePicture(), 100, 10), Silver) << "the header keeps its colour";
    scope->IllumBut->click();
    EXPECT_EQ(scope->ScreenColor, Teal);
    EXPECT_EQ(At(Paint(), 5, 45), Teal);
}

TEST_F(OszidiaPicture, NothingToDraw_LeavesScreenAndHeaderOnly)
{
    float yMax = 8.0F;
    float yMin = 0.0F;
    // A single point makes LastIndex 0, and the drawing stops after the two areas because there is
    // no line to draw.
    scope->SetupScope(1, yMax, yMin, 0.01F, 0.0F);
    const QImage& onePoint = Paint();
    EXPECT_EQ(At(onePoint, 26, 100), Teal) << "LastIndex 0: no grid";
    EXPECT_EQ(At(onePoint, 26, 10), Silver);

    scope->SetupScope(0, yMax, yMin, 0.01F, 0.0F);
    EXPECT_EQ(At(Paint(), 26, 100), Teal) << "no arrays: no grid";
}

TEST_F(OszidiaPicture, TooLowForAPlot_DrawsNothing)
{
    scope->resize(260, 20);
    // The window is hidden and gets no resize event yet, so the handler is called directly. A
    // height of 20 is less than the header's 30 rows and leaves no plot.
    scope->FormResize();
    EXPECT_FALSE(HasColour(Paint(), Teal));
}

TEST_F(OszidiaPicture, ValueThatIsNoNumber_EndsTheDrawing)
{
    // Points 0 to 3 are valid, yet no red may appear: the bad value has to be met before any part
    // of that trace is drawn. Trace 2 comes later and is skipped with it.
    SetTraces(*scope, [](int i) { return i == 4 ? std::numeric_limits<float>::quiet_NaN() : 2.0F; },
              [](int) { return 5.0F; });
    const QImage& picture = Paint();
    EXPECT_EQ(At(picture, 26, 100), Yellow) << "the grid is there";
    EXPECT_FALSE(HasColour(picture, Red));
    EXPECT_FALSE(HasColour(picture, Blue)) << "the rest of the drawing is skipped";

    // The bad value is in trace 2 now, so trace 1 has been drawn already and stays, on row 210.
    SetTraces(*scope, [](int) { return 2.0F; },
              [](int i) { return i == 4 ? std::numeric_limits<float>::quiet_NaN() : 5.0F; });
    const QImage& second = Paint();
    EXPECT_EQ(At(second, 13, 210), Red);
    EXPECT_FALSE(HasColour(second, Blue));
}

// --- Docking -------------------------------------------------------------------------

TEST(OszidiaDocking, PlacesBesideTheMainWindow_MovingItWhenThereIsNoRoom)
{
    // An empty mainMovesTo means that the main window keeps its place.
    struct Case {
        const char* name;
        QRect screen;
        QRect mainFrame;
        int scopeWidth;
        std::optional<QPoint> mainMovesTo;
        QRect scope;
    };
    const QRect screen(0, 0, 1600, 1000);
    // With room, the window's right edge meets the main frame: 400 - 270 = 130. One pixel short,
    // it goes to the screen's left edge plus 1 and the main window to 1 + 270 = 271. Both are
    // counted from the screen's own left edge, so on the second screen they become 1601 and 1871.
    // Top and height are taken from the main frame.
    const Case cases[] = {
        {"room enough", screen, {400, 100, 500, 400}, 270, std::nullopt, {130, 100, 270, 400}},
        {"exactly the room", screen, {270, 80, 500, 400}, 270, std::nullopt, {0, 80, 270, 400}},
        {"one pixel short", screen, {269, 80, 500, 400}, 270, QPoint(271, 80), {1, 80, 270, 400}},
        {"at the left edge", screen, {0, 200, 640, 480}, 260, QPoint(261, 200), {1, 200, 260, 480}},
        {"partly off the screen", screen, {-50, 0, 640, 480}, 260, QPoint(261, 0), {1, 0, 260, 480}},
        {"second screen, room enough", {1600, 0, 1280, 1024}, {1900, 40, 500, 400}, 270, std::nullopt,
         {1630, 40, 270, 400}},
        {"second screen, no room", {1600, 0, 1280, 1024}, {1700, 40, 500, 400}, 270, QPoint(1871, 40),
         {1601, 40, 270, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopeDockPlaces places = DockScopeLeftOf(c.mainFrame, c.scopeWidth, c.screen);
        EXPECT_EQ(places.MainWindow, c.mainMovesTo);
        EXPECT_EQ(places.Scope, c.scope);
    }
}

TEST(OszidiaDocking, ShowDocked_ShowsAndDocks_HideHides)
{
    QWidget mainWindow;
    const QRect available = mainWindow.screen()->availableGeometry();
    // 100 pixels at the left are too few for the oscilloscope, which is 260 wide, so the main
    // window has to move.
    mainWindow.setGeometry(available.left() + 100, available.top() + 50, 500, 400);
    mainWindow.show();
    TOszidia scope;

    scope.ShowDocked(mainWindow);
    EXPECT_TRUE(scope.isVisible());
    // Read after docking, since the width of the frame depends on the window system.
    const int width = scope.frameGeometry().width();
    EXPECT_EQ(mainWindow.frameGeometry().left(), available.left() + width + 1) << "moved right to make room";
    // Compares whole frames, borders included; the outer heights must match, not the client areas.
    EXPECT_EQ(scope.frameGeometry(), QRect(available.left() + 1, mainWindow.frameGeometry().top(), width,
                                           mainWindow.frameGeometry().height()));
    EXPECT_EQ(scope.ScopePicture().size(), scope.size()) << "laid out at the docked size";

    scope.Hide();
    EXPECT_FALSE(scope.isVisible());

    // The main window moved away meanwhile: the next showing follows it.
    mainWindow.move(available.left() + 400, available.top() + 20);
    // Read after the move, so that any further change would be due to ShowDocked.
    const QRect mainBefore = mainWindow.frameGeometry();
    scope.ShowDocked(mainWindow);
    EXPECT_EQ(mainWindow.frameGeometry(), mainBefore) << "room enough: the main window stays";
    // right() is the last column inside the frame, so one more is the column where the main window
    // begins: no gap and no overlap.
    EXPECT_EQ(scope.frameGeometry().right() + 1, mainBefore.left());
    EXPECT_EQ(scope.frameGeometry().top(), mainBefore.top());
    EXPECT_EQ(scope.frameGeometry().height(), mainBefore.height());
    scope.Hide();
}
