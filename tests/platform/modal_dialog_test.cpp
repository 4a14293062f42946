#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct Shown {
    bool dialogOnTop = false;
    bool mainOnTop = false;
};

// Runs the dialog through ExecFromMainWindow and notes, while it shows,
// which of the two stays on top.
Shown ExecAndLook(QDialog& dialog, QWidget& mainWindow)
{
    Shown shown;
    QTimer::singleShot(0, &dialog, [&] {
        shown.dialogOnTop = dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        shown.mainOnTop = mainWindow.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        dialog.accept();
    });
    EXPECT_EQ(ExecFromMainWindow(dialog, &mainWindow), QDialog::Accepted);
    return shown;
}

TEST(ModalDialogTest, DialogComesAboveTheProgramsStayOnTopWindows_AndEverythingIsRestoredAfter)
{
    QWidget mainWindow;
    mainWindow.show();
    QWidget floating; // the generator over its page
    QDialog dialog;

    // Nothing stays on top: the dialog is left as it is.
    Shown shown = ExecAndLook(dialog, mainWindow);
    EXPECT_FALSE(shown.dialogOnTop);

    floating.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    floating.show();
    shown = ExecAndLook(dialog, mainWindow);
    EXPECT_TRUE(shown.dialogOnTop) << "above the floating window";
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "only while it shows";
    EXPECT_TRUE(floating.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // A stay-on-top main window is lowered instead, and raised again after.
    floating.hide();
    mainWindow.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    mainWindow.show();
    shown = ExecAndLook(dialog, mainWindow);
    EXPECT_FALSE(shown.mainOnTop);
    EXPECT_FALSE(shown.dialogOnTop);
    EXPECT_TRUE(mainWindow.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(mainWindow.isVisible());
}

// The file dialogs and the message boxes go the same way: opened with the
// generator floating above its page, they must not hide under it.
TEST(ModalDialogTest, FileDialogsAndMessageBoxes_ComeAboveAStayOnTopWindow)
{
    QWidget mainWindow;
    mainWindow.show();
    QWidget floating(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    floating.show();

    const auto lookAndClose = [](bool& onTop, QString& className) {
        QTimer::singleShot(0, [&onTop, &className] {
            QWidget* shown = QApplication::activeModalWidget();
            if (shown == nullptr)
                return;
            className = QString::fromLatin1(shown->metaObject()->className());
            onTop = shown->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            if (auto* box = qobject_cast<QMessageBox*>(shown))
                box->button(QMessageBox::Ok)->click();
            else
                static_cast<QDialog*>(shown)->reject();
        });
    };
    for (const bool save : {false, true}) {
        bool onTop = false;
        QString className;
        lookAndClose(onTop, className);
        EXPECT_TRUE(ChooseFileName(&mainWindow, save, QStringLiteral("Datei"), QString(), QStringLiteral("*")).isEmpty());
        EXPECT_EQ(className, QStringLiteral("QFileDialog"));
        EXPECT_TRUE(onTop) << (save ? "save" : "open");
    }
    bool onTop = false;
    QString className;
    lookAndClose(onTop, className);
    EXPECT_EQ(ShowMessage(QStringLiteral("Meldung"), MessageIcon::Error), MessageResult::Ok);
    EXPECT_EQ(className, QStringLiteral("QMessageBox"));
    EXPECT_TRUE(onTop);
}

} // namespace
