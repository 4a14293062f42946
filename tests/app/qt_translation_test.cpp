// Qt's own dialogs and buttons speak German, as the rest of the program:
// the translation the program start installs, Qt's German catalogue.
#include "app/ProgramStart.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Installs the translation on the running application, then builds a button box and three dialogs
// and compares their captions. The installation comes first, so that the widgets pick up the
// German texts as they are built. ButtonTexts collects the captions of the push buttons at any
// depth below a dialog, since findChildren searches recursively.
QStringList ButtonTexts(const QWidget& dialog)
{
    QStringList texts;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
        texts << button->text();
    return texts;
}

TEST(QtTranslation, QtsButtonsAndDialogs_SpeakGerman)
{
    ASSERT_TRUE(InstallQtTranslation(*QApplication::instance()))
        << "Qt's German catalogue is missing: scripts/setup installs qt6-translations-l10n";

    const QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("Speichern"));

    const QColorDialog colours;
    EXPECT_TRUE(ButtonTexts(colours).contains(QStringLiteral("Abbrechen"))) << ButtonTexts(colours).join(u'|').toStdString();

    QFileDialog files;
    // Only Qt's own dialog has child widgets to search; a native one would leave the label and the
    // buttons out of reach.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    const QLabel* lookIn = files.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), QStringLiteral("Suchen in:"));
    // text() returns the mnemonic's ampersand as well, so it belongs to the expected caption.
    EXPECT_TRUE(ButtonTexts(files).contains(QStringLiteral("S&peichern"))) << ButtonTexts(files).join(u'|').toStdString();

    QPrinter printer;
    const QPrintDialog print(&printer);
    EXPECT_EQ(print.windowTitle(), QStringLiteral("Drucken"));
}

} // namespace
