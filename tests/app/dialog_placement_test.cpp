// The dialogs that open centred on the screen: the first time exactly where
// they open later, whichever window they belong to, and the options dialog
// of the diagram at its fixed client size.
#include "calibration/Eichdlg.h"
#include "diagram/Diadlg.h"
#include "generator/WaveOutOpt.h"
#include "sound/TFeatDlg.h"
#include "sound/Tiopara.h"
#include "sweep/Twobbeldlg.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct DialogCase {
    const char* caption;
    std::function<std::unique_ptr<QDialog>(QWidget* owner)> make;
};

const DialogCase Dialogs[] = {
    {"Wobbel-Einstellung", [](QWidget* owner) { return std::make_unique<Twobbeldlg>(owner); }},
    {"Wave Out Options", [](QWidget*) { return std::make_unique<TWaveOutOpt>(); }},
    {"Audio-In/Out Parameter", [](QWidget*) { return std::make_unique<Tiopara>(); }},
    {"Kalibrierung", [](QWidget* owner) { return std::make_unique<TEichDlg>(owner); }},
    {"Feature Liste", [](QWidget*) { return std::make_unique<TFeatDlg>(); }},
    {"Diagramm Options", [](QWidget*) { return std::make_unique<Tdiadlg>(nullptr); }},
};

QRect ShownFrame(QDialog& dialog)
{
    dialog.show();
    QApplication::processEvents();
    const QRect frame = dialog.frameGeometry();
    dialog.hide();
    QApplication::processEvents();
    return frame;
}

TEST(DialogPlacement, EachDialog_OpensCentredOnTheScreen_TheFirstTimeAsLater)
{
    // The main window off the screen's centre, active as when a menu opens
    // a dialog.
    QWidget mainWindow;
    mainWindow.setGeometry(10, 10, 407, 281);
    mainWindow.show();
    mainWindow.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &mainWindow);
    const QRect screen = mainWindow.screen()->availableGeometry();
    for (const DialogCase& c : Dialogs) {
        SCOPED_TRACE(c.caption);
        const std::unique_ptr<QDialog> dialog = c.make(&mainWindow);
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(c.caption));
        const QRect first = ShownFrame(*dialog);
        // Moved away meanwhile, as a user may have done.
        dialog->move(screen.topLeft() + QPoint(5, 5));
        const QRect second = ShownFrame(*dialog);
        EXPECT_EQ(first, second);
        // Centred to the pixel (a frame of odd size rounds down).
        const QPoint offset = first.center() - screen.center();
        EXPECT_LE(offset.manhattanLength(), 1) << offset.x() << ", " << offset.y();
        mainWindow.activateWindow();
        QApplication::processEvents();
    }
}

TEST(DialogPlacement, DiagramOptions_HasAFixedClientOf317By243)
{
    Tdiadlg dialog(nullptr);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.size(), QSize(317, 243));
    EXPECT_EQ(dialog.minimumSize(), dialog.size());
    EXPECT_EQ(dialog.maximumSize(), dialog.size());
    dialog.resize(500, 400);
    QApplication::processEvents();
    EXPECT_EQ(dialog.size(), QSize(317, 243));
}

} // namespace
