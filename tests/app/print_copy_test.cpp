// "&Drucken", "&Kopieren", "Kommentar" and "Inf&o..." on the whole main
// window with its diagram and oscilloscope windows, on the loopback card.
// Printing goes to Qt's PDF printer at 300 dpi.
#include "app/Aboutb.h"
#include "app/MainForm.h"

#include "ScopeWindowTest.h"

#include "analyser/AnalyserPage.h"
#include "diagram/Diagramm.h"
#include "scope/Oszidia.h"
#include "scope/ScopePage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// One page to lay out: resolution and page size in printer dots, and the place expected for the
// picture.
struct GeometryCase {
    const char* name;
    int dpi;
    int pageWidth;
    int pageHeight;
    bool landscape;
    PrintPlacement expected;
};

// The free strip is two thirds of an inch, at 300 dpi 2 x 300 div 3 = 200 dots. Upright it is
// taken off the left only: 2400 - 200 = 2200 wide and 3300 div 2 = 1650 high. On its side it is
// taken off above and below, 2400 - 2 x 200 = 2000 high, across the full width.
TEST(PrintGeometry, PortraitUsesTheUpperHalf_LandscapeTheWholeWidth)
{
    const GeometryCase cases[] = {
        {"300 dpi portrait", 300, 2400, 3300, false, {200, 0, 2200, 1650}},
        {"300 dpi landscape", 300, 3300, 2400, true, {0, 200, 3300, 2000}},
        // Two thirds of an inch rounds down: 2 x 100 div 3 = 66.
        {"100 dpi portrait", 100, 850, 1100, false, {66, 0, 784, 550}},
        {"100 dpi landscape", 100, 1100, 850, true, {0, 66, 1100, 718}},
        // An odd height loses its last line in portrait.
        {"600 dpi portrait, odd height", 600, 4800, 6601, false, {400, 0, 4400, 3300}},
    };
    for (const GeometryCase& c : cases)
        EXPECT_EQ(PrintGeometry(c.dpi, c.pageWidth, c.pageHeight, c.landscape), c.expected) << c.name;
}

// The diagram, the laid-out state that must survive a print.
struct ScreenState {
    QSize bitmapSize;
    int fontSize;
    QRect plot;
    QRect titleEdit;
    // The defaulted comparison covers every member, so a field added here is compared without
    // further work; the output operator below has to be extended by hand.
    bool operator==(const ScreenState&) const = default;
};

// Lets a failed comparison print the two states in readable form instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const ScreenState& s)
{
    return out << "bitmap " << s.bitmapSize.width() << "x" << s.bitmapSize.height() << " font "
               << s.fontSize << " plot " << s.plot.x() << "," << s.plot.y() << " " << s.plot.width()
               << "x" << s.plot.height() << " edit " << s.titleEdit.x() << "," << s.titleEdit.y()
               << " " << s.titleEdit.width() << "x" << s.titleEdit.height();
}

// A PDF printer that notes the main window's cursor whenever a painter
// takes its engine, that is while the document is printed.
class WatchedPrinter final : public QPrinter {
public:
    // Keeps a reference to the window, which must outlive the printer.
    WatchedPrinter(const QWidget& window) : QPrinter(QPrinter::HighResolution), window(window) {}
    // QPainter asks its device for the engine when it begins, which makes this a hook into the
    // middle of PrintDiagram. The function is const in the base class, hence the mutable member.
    QPaintEngine* paintEngine() const override
    {
        cursorWhilePrinting = window.cursor().shape();
        return QPrinter::paintEngine();
    }
    const QWidget& window;
    // Starts as a shape the tests expect nowhere, so a printer that was never painted on does not
    // pass for one that saw the hourglass.
    mutable Qt::CursorShape cursorWhilePrinting = Qt::BlankCursor;
};

class PrintCopyTest : public ScopeWindowTest {
protected:
    ScreenState Screen() const
    {
        const PixelRect& p = diagram->Layout.PlotRect;
        // A QRect made from two points counts both corners as inside, so its width is right - left
        // + 1. Screen() is used on both sides of the comparison, so this cancels out.
        return {diagram->DiagramBitmap.size(), diagram->Layout.FontSize,
                QRect(QPoint(p.left, p.top), QPoint(p.right, p.bottom)), diagram->Edit1->geometry()};
    }

    // A 300-dpi PDF page of 8 x 11 inches without margins: 2400 x 3300
    // printer pixels upright, 3300 x 2400 on its side.
    std::unique_ptr<WatchedPrinter> PdfPrinter(const QString& file, QPageLayout::Orientation orientation)
    {
        auto printer = std::make_unique<WatchedPrinter>(*form);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(file);
        printer->setResolution(300);
        // With the full page and zero margins, width() and height() cover the whole sheet: 8 x 300
        // = 2400 and 11 x 300 = 3300.
        printer->setFullPage(true);
        printer->setPageLayout(QPageLayout(QPageSize(QSizeF(8.0, 11.0), QPageSize::Inch), orientation,
                                           QMarginsF(0, 0, 0, 0)));
        return printer;
    }

    // Empty when the file cannot be opened; the callers assert that there is content.
    static QByteArray FileBytes(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The page's drawing operators: the content streams that draw an image.
    static QByteArray ImageDrawing(const QByteArray& pdf)
    {
        QByteArray drawing;
        for (qsizetype at = pdf.indexOf("stream\n"); at >= 0; at = pdf.indexOf("stream\n", at + 1)) {
            // The search text also matches the tail of "endstream", which the three bytes in front
            // give away.
            if (at >= 3 && pdf.mid(at - 3, 3) == "end")
                continue;
            // Searching backwards from the stream finds the start of the nearest dictionary, where
            // its filter and type are named.
            const qsizetype dictionary = pdf.lastIndexOf("<<", at);
            const QByteArray head = pdf.mid(dictionary, at - dictionary);
            // Only compressed streams can be unpacked below, and the picture's own pixel data is
            // no drawing.
            if (!head.contains("/FlateDecode") || head.contains("/Image"))
                continue;
            // 7 is the length of "stream" with its line break.
            const qsizetype begin = at + 7;
            const qsizetype end = pdf.indexOf("endstream", begin);
            // qUncompress wants the expected size in front; a generous one.
            QByteArray packed("\x00\x10\x00\x00", 4);
            // The length 4 given above matters: without it the string would end at its first zero
            // byte. The prefix is read with the high byte first, 0x00100000 or 1 MiB.
            packed += pdf.mid(begin, end - begin);
            const QByteArray text = qUncompress(packed);
            // "Do" is the PDF operator that paints an image or another external object. A stream
            // that did not unpack is empty and drops out here too.
            if (text.contains(" Do"))
                drawing += text;
        }
        return drawing;
    }

    // The same printer's PDF of an empty page: what "blank" weighs.
    QByteArray BlankPdf(const QString& file, QPageLayout::Orientation orientation)
    {
        // Beginning and ending a painter without drawing is enough for a document with one empty
        // page. It has to end before the file is read, since that is when the document is
        // completed.
        auto printer = PdfPrinter(file, orientation);
        QPainter painter(printer.get());
        painter.end();
        return FileBytes(file);
    }

    QTemporaryDir output;
};

// Cancels the modal dialog a menu item has opened and tells its class.
QString CloseModal()
{
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QDialog*>(modal);
    // Without a modal dialog the result is empty, which the callers take as "nothing was shown".
    if (dialog == nullptr)
        return QString();
    const QString name = QString::fromLatin1(dialog->metaObject()->className());
    dialog->reject();
    return name;
}

TEST_F(PrintCopyTest, PrintAndPrinterSetup_ShowTheirDialogs_AndACancelPrintsNothing)
{
    struct DialogCase {
        QAction* item;
        const char* dialogClass;
    };
    // Without a printer of the system the set-up says so (below) instead.
    const bool systemPrinter = form->Printer().outputFormat() == QPrinter::NativeFormat;
    const DialogCase cases[] = {{form->FilePrintItem, "QPrintDialog"},
                                {form->FilePrintSetupItem, systemPrinter ? "QPageSetupDialog" : ""}};
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.dialogClass);
        QString shown;
        // Armed before trigger(), because a modal dialog keeps trigger() from returning: the timer
        // then fires inside the dialog's own event loop and cancels it.
        QTimer::singleShot(0, [&] { shown = CloseModal(); });
        c.item->trigger();
        // Where no dialog ran its loop, the timer fires here, while shown lives.
        QApplication::processEvents();
        EXPECT_EQ(shown, QString::fromLatin1(c.dialogClass));
        // A default placement means that nothing has been laid out for printing, and the arrow
        // that no hourglass was left behind.
        EXPECT_EQ(form->LastPrint, PrintPlacement{});
        EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
    }
}

TEST_F(PrintCopyTest, PrinterSetup_WithoutASystemPrinter_SaysWhereThePageIsSet_AndOpensNoDialog)
{
    if (form->Printer().outputFormat() == QPrinter::NativeFormat)
        GTEST_SKIP() << "this machine has a printer: Qt's page set-up works there";
    QString shown;
    QTimer::singleShot(0, [&] { shown = CloseModal(); });
    form->FilePrintSetupItem->trigger();
    QApplication::processEvents();
    // No dialog ran, so the timer found nothing to close. The notice turns up in the session's
    // message list instead.
    EXPECT_EQ(shown, QString());
    ASSERT_EQ(session.messages.size(), 1u) << session.MessageTexts();
    EXPECT_EQ(session.messages[0].text, QString::fromUtf8(NoPrinterText));
    EXPECT_EQ(session.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(session.messages[0].buttons, MessageButtons::Ok);
}

// One print run; page is the size in printer pixels that the driver must report, expected the
// place of the picture on it.
struct PrintCase {
    const char* name;
    QPageLayout::Orientation orientation;
    QSize page;
    PrintPlacement expected;
};

TEST_F(PrintCopyTest, Print_LaysTheDiagramOutForThePage_AndReturnsToTheScreenLayout)
{
    const PrintCase cases[] = {
        {"portrait", QPageLayout::Portrait, {2400, 3300}, {200, 0, 2200, 1650}},
        {"landscape", QPageLayout::Landscape, {3300, 2400}, {0, 200, 3300, 2000}},
    };
    ASSERT_TRUE(diagram->isVisible());
    ASSERT_TRUE(diagram->Activated);
    diagram->Edit1->setText(QStringLiteral("Messung 1"));
    diagram->repaint();
    for (const PrintCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each orientation, so the second run also starts from the screen layout
        // that the first one left.
        const ScreenState before = Screen();
        const QString file = output.filePath(QString::fromUtf8(c.name) + QStringLiteral(".pdf"));
        auto printer = PdfPrinter(file, c.orientation);
        // The expected places hold for exactly these pixel counts, so a printer that reports
        // others ends the test here.
        ASSERT_EQ(QSize(printer->width(), printer->height()), c.page);
        ASSERT_EQ(printer->logicalDpiY(), 300);

        // Cleared so that the previous orientation's placement cannot stand in for this one.
        form->LastPrint = {};
        ASSERT_TRUE(form->PrintDiagram(*printer)) << session.MessageTexts();
        EXPECT_EQ(form->LastPrint, c.expected);
        EXPECT_EQ(printer->docName(), QStringLiteral("KALVOX1 V1.2d "));
        EXPECT_EQ(printer->cursorWhilePrinting, Qt::WaitCursor);
        EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor) << "the hourglass stayed";

        // One picture of the laid-out size, and more than an empty page.
        const QByteArray pdf = FileBytes(file);
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_TRUE(pdf.startsWith("%PDF"));
        EXPECT_TRUE(pdf.contains("/Subtype /Image"));
        // The embedded picture has the print size, 2200 x 1650 upright: the diagram is laid out
        // for the page rather than its screen bitmap enlarged.
        EXPECT_TRUE(pdf.contains("/Width " + QByteArray::number(c.expected.width)));
        EXPECT_TRUE(pdf.contains("/Height " + QByteArray::number(c.expected.height)));
        // Drawn pixel for pixel at the offset: moved by (x, y), scaled to
        // width x height printer pixels.
        const QByteArray drawing = ImageDrawing(pdf);
        EXPECT_TRUE(drawing.contains(QStringLiteral("1 0 0 1 %1 %2 cm").arg(c.expected.x).arg(c.expected.y).toLatin1()))
            << drawing.toStdString();
        // PDF paints an image into a unit square with y pointing up. The matrix, upright "2200 0 0
        // -1650 0 1650 cm", scales it to one printer pixel per image pixel and turns it the right
        // way up.
        EXPECT_TRUE(drawing.contains(QStringLiteral("%1 0 0 -%2 0 %2 cm")
                                         .arg(c.expected.width)
                                         .arg(c.expected.height)
                                         .toLatin1()))
            << drawing.toStdString();
        // The same file name is written again for each orientation; its bytes are read before the
        // next one replaces them.
        const QByteArray blank = BlankPdf(output.filePath(QStringLiteral("blank.pdf")), c.orientation);
        ASSERT_FALSE(blank.isEmpty());
        EXPECT_FALSE(blank.contains("/Subtype /Image"));
        EXPECT_GT(pdf.size(), blank.size() + 1000);

        // The window is back in its screen layout, the title in place.
        EXPECT_EQ(Screen(), before);
        EXPECT_EQ(diagram->Layout.FontSize, ScreenFontSize);
        // The bitmap again has the size of the window and no longer that of the page.
        EXPECT_EQ(diagram->DiagramBitmap.size(), diagram->size());
        EXPECT_EQ(diagram->Edit1->text(), QStringLiteral("Messung 1"));
        EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
    }
}

// The program's own printer, as the print dialog hands it on: whatever the
// device's finest resolution, the page is laid out at 300 dots per inch,
// where the print layout's texts and lines have their size.
TEST_F(PrintCopyTest, Print_OnTheProgramsPrinter_LaysOutAtThreeHundredDotsPerInch)
{
    // This is a reference to the form's own printer, so the format and file name set here are the
    // ones used for printing.
    QPrinter& printer = form->Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(output.filePath(QStringLiteral("eigener.pdf")));
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    ASSERT_TRUE(form->PrintDiagram(printer)) << session.MessageTexts();
    // The test sets no resolution, so the 300 must come from the form.
    EXPECT_EQ(printer.logicalDpiY(), 300);
    // A4 is 8.27 inches wide: 2480 dots, two thirds of an inch of them free.
    EXPECT_EQ(form->LastPrint, (PrintPlacement{200, 0, printer.width() - 200, printer.height() / 2}));
    // 210 mm are 8.27 inches, times 300 about 2480 dots; the tolerance covers rounding in the page
    // size.
    EXPECT_NEAR(printer.width(), 2480, 2);
}

TEST_F(PrintCopyTest, Print_WithoutALayout_PrintsNothingAndRestoresTheCursor)
{
    // Before the diagram's first activation no layout succeeds.
    diagram->Activated = false;
    const QString file = output.filePath(QStringLiteral("none.pdf"));
    auto printer = PdfPrinter(file, QPageLayout::Portrait);
    EXPECT_FALSE(form->PrintDiagram(*printer));
    // Not even an empty document is written: the failed layout ends the job before the file is
    // created.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(form->LastPrint, PrintPlacement{});
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
    diagram->Activated = true;
}

TEST_F(PrintCopyTest, Copy_PutsTheDiagram_OrOnPageThreeTheOscilloscopePicture)
{
    struct CopyCase {
        int page;
        bool scope;
    };
    // The first page comes once more after the oscilloscope's, to show that the source follows the
    // current page at every copy.
    const CopyCase cases[] = {{0, false}, {1, false}, {2, true}, {0, false}};
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const CopyCase& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page));
        form->TabbedNotebook1->setCurrentIndex(c.page);
        RunEvents(5);
        // Cleared so that a copy that does nothing leaves a null image instead of the previous
        // case's picture.
        clipboard->clear();
        form->EditCopyItem->trigger();
        const QImage copied = clipboard->image();
        ASSERT_FALSE(copied.isNull());
        const QImage& picture = c.scope ? display->ScopePicture() : diagram->DiagramBitmap;
        const QImage& other = c.scope ? diagram->DiagramBitmap : display->ScopePicture();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(copied.size(), picture.size());
        // The clipboard may hold the image in another pixel format, so the expected one is
        // converted before the pixels are compared.
        const QImage expected = picture.convertToFormat(copied.format());
        EXPECT_TRUE(copied == expected);
        // The two pictures have to differ, or the match above would not show which of them was
        // copied.
        EXPECT_FALSE(copied == other.convertToFormat(copied.format()));
    }
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
}

TEST_F(PrintCopyTest, Kommentar_FocusesTheTitleLine_AndOnTheScopePageDoesNothing)
{
    ASSERT_TRUE(diagram->isVisible());
    form->TabbedNotebook1->setFocus();
    form->Kommentar1->trigger();
    RunEvents(3);
    // focusWidget() names the child that holds the focus within its window, even when the platform
    // has not made that window the active one.
    EXPECT_EQ(diagram->focusWidget(), diagram->Edit1);

    form->TabbedNotebook1->setCurrentIndex(2);
    RunEvents(5);
    ASSERT_FALSE(diagram->isVisible());
    // The focus set by the first half of the test is taken away, so that hasFocus() below can only
    // report a new request.
    diagram->Edit1->clearFocus();
    form->Kommentar1->trigger();
    RunEvents(3);
    EXPECT_FALSE(diagram->isVisible());
    EXPECT_FALSE(diagram->Edit1->hasFocus());
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
}

TEST_F(PrintCopyTest, Menus_WhileTheAnalyserRunsOrTheScopeIsShown_OnlyDeviceItemsAreOff)
{
    // Device choice, calibration and parameters are held off while the card may be in use. For a
    // submenu, menuAction() is its entry in the parent menu, the one that is greyed out.
    const std::vector<std::pair<const char*, QAction*>> heldOff{
        {"Kalibrierung", form->Eichen1},
        {"Audio-In-Device", form->AudioDevices1->menuAction()},
        {"Audio-Out-Device", form->AudioOutDevice1->menuAction()},
        {"Audio-In/Out Paras", form->AudioInOutParas1},
    };
    const std::vector<std::pair<const char*, QAction*>> usable{
        {"Drucken", form->FilePrintItem},       {"Druckereinrichtung", form->FilePrintSetupItem},
        {"Beenden", form->FileExitItem},        {"Kommentar", form->Kommentar1},
        {"Kopieren", form->EditCopyItem},       {"Featureliste", form->ShowFeaturelist1},
        {"Wave Aux In", form->Eingang1->menuAction()}, {"Reset", form->Reset1},
        {"Inhalt", form->HelpContentsItem},     {"Info", form->HelpAboutItem},
    };
    // Looks at both lists in each state, so an item that stays off after a stop or a page change
    // is noticed as well; the text names the state in a failure.
    const auto expectMenus = [&](bool deviceItems, const char* when) {
        for (const auto& [name, item] : heldOff)
            EXPECT_EQ(item->isEnabled(), deviceItems) << name << " " << when;
        for (const auto& [name, item] : usable)
            EXPECT_TRUE(item->isEnabled()) << name << " " << when;
    };

    expectMenus(true, "at rest");
    form->Analyser->StartButtonClick();
    ASSERT_TRUE(form->Settings.Analyser.AnalyserRunning) << session.MessageTexts();
    expectMenus(false, "while the analyser runs");
    form->Analyser->StopButtonClick();
    RunEvents(5);
    expectMenus(true, "after the analyser's stop");

    form->TabbedNotebook1->setCurrentIndex(2);
    RunEvents(5);
    expectMenus(false, "on the oscilloscope page");
    form->TabbedNotebook1->setCurrentIndex(0);
    RunEvents(5);
    expectMenus(true, "back on the analyser page");
}

TEST_F(PrintCopyTest, About_IsShownModallyWithNameAndVersion_AndOkCloses)
{
    QString caption;
    QString product;
    QString version;
    bool fixed = false;
    bool modal = false;
    // The box is read while it is open. The results go into locals outside, since the test does
    // not rely on the box once trigger() has returned.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            // Whatever other dialog came up is cancelled, because trigger() would otherwise never
            // return; the checks below then fail on the untouched locals.
            CloseModal();
            return;
        }
        modal = box->isModal();
        caption = box->windowTitle();
        product = box->ProductName->text();
        version = box->Version->text();
        fixed = box->minimumSize() == box->maximumSize();
        box->OKButton->click();
    });
    form->HelpAboutItem->trigger();
    EXPECT_TRUE(modal);
    EXPECT_EQ(caption, QStringLiteral("Infos"));
    EXPECT_EQ(product, QStringLiteral("Kalvox"));
    EXPECT_EQ(version, QStringLiteral("Version 1.2d / Februar 1997"));
    EXPECT_TRUE(fixed);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
