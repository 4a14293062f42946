/*
 * Builds a small modal dialog in code: a sunken panel with icon, names and description above a
 * centred OK button. The constructor creates and lays out all widgets and then calls FormCreate,
 * which fills in the version text.
 */
#include "app/Aboutb.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Infos"));
    // Setting the flags outright leaves a title bar with system menu and close button, without
    // minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);

    // Qt's parent tree owns every widget here, so nothing is deleted by hand.
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    // The window icon when the program has one, the system's otherwise.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    ProgramIcon->setPixmap(icon.pixmap(32, 32));

    ProductName = new QLabel(QStringLiteral("Kalvox"), panel);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    QFont big = ProductName->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    ProductName->setFont(big);
    Version = new QLabel(panel);
    Version->setObjectName(QStringLiteral("Version"));
    Comments = new QLabel(QString::fromUtf8("Spektrumanalysator, Frequenzgenerator, Wobbler und\n"
                                            "Oszilloskop mit der Soundkarte"),
                          panel);
    Comments->setObjectName(QStringLiteral("Comments"));

    // Created without a parent; the panel's layout takes ownership when head is added to it below.
    auto* head = new QHBoxLayout;
    head->addWidget(ProgramIcon, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->addWidget(ProductName);
    names->addWidget(Version);
    head->addLayout(names, 1);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addLayout(head);
    panelLayout->addWidget(Comments);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // As the default button, OK also answers the Enter key.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
    // Ties the dialog to the size its contents ask for, so the user cannot resize it and a longer
    // version text still fits.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Has to come after the Version label exists, since FormCreate writes to it without a check.
    FormCreate();
}

void TAboutBox::FormCreate()
{
    Version->setText(QStringLiteral("Version 1.2d / Februar 1997"));
}
