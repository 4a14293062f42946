/*
 * Shows a list of text lines in a fixed-size dialog and saves them on request. The constructor
 * builds the widgets and leaves a placeholder line, which SetLines later replaces with the report.
 * Saving reads the lines back out of the list box through Lines, so the file holds what is
 * displayed. ShowFeaturelist1Click fetches a new report before each showing, since one dialog
 * object serves every opening.
 */
#include "sound/TFeatDlg.h"

#include "sound/FeatureList.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/ModalDialog.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

TFeatDlg::TFeatDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Feature Liste"));
    setObjectName(QStringLiteral("FeatDlg"));
    CentreWhenShown(*this);

    SrcList = new QListWidget(this);
    SrcList->setObjectName(QStringLiteral("SrcList"));
    // The report lines up its hexadecimal columns: a fixed-pitch font.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    SrcList->setFont(fixed);
    SrcList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SrcList->setMinimumSize(420, 260);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKBtn"));
    OKButton->setDefault(true);
    HelpButton = new QPushButton(QStringLiteral("&Hilfe"), this);
    HelpButton->setObjectName(QStringLiteral("HelpBtn"));
    Button1 = new QPushButton(QStringLiteral("Save"), this);
    Button1->setObjectName(QStringLiteral("Button1"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OKButton);
    buttons->addWidget(HelpButton);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SrcList, 1);
    layout->addLayout(buttons);
    // A dialog border: the size follows the contents, the user cannot drag it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SetHelpContext(HelpButton, HelpContext);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    connect(Button1, &QPushButton::clicked, this, &TFeatDlg::Button1Click);

    // Must come after SrcList is made, because FormCreate writes into it at once.
    FormCreate();
}

void TFeatDlg::FormCreate()
{
    SrcList->clear();
    SrcList->addItem(QStringLiteral("--------------------------"));
}

void TFeatDlg::SetLines(const std::vector<std::string>& lines)
{
    SrcList->clear();
    for (const std::string& line : lines)
        SrcList->addItem(QString::fromStdString(line));
}

QStringList TFeatDlg::Lines() const
{
    QStringList lines;
    for (int i = 0; i < SrcList->count(); ++i)
        lines.append(SrcList->item(i)->text());
    return lines;
}

void TFeatDlg::Button1Click()
{
    // The whole text is built before the file is touched, so one length comparison covers it all.
    // A line "ab" becomes four bytes, and an empty list gives an empty file.
    QByteArray text;
    for (const QString& line : Lines()) {
        text += line.toUtf8();
        text += "\r\n";
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit, so an early
    // return keeps an older list intact. Opened without the Text flag, it leaves the CR LF pairs
    // as they are.
    QSaveFile file(QString::fromLatin1(SaveFileName));
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

void ShowFeaturelist1Click(TFeatDlg& dialog, QWidget* mainWindow)
{
    dialog.SetLines(FeatureList());
    // The new lines may change the size wanted, so it is settled before the dialog appears.
    dialog.adjustSize();
    ExecFromMainWindow(dialog, mainWindow);
}
