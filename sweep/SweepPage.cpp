#include "sweep/SweepPage.h"

#include "platform/ui/HelpViewer.h"
#include "sound/InputLevel.h"
#include "sound/Mixer.h"
#include "sweep/LevelRules.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QScrollBar* LevelScrollBar(QWidget* parent, const char* name, const QString& hint)
{
    auto* bar = new QScrollBar(Qt::Vertical, parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(0, 100);
    bar->setSingleStep(1);
    bar->setPageStep(10);
    bar->setToolTip(hint);
    bar->setMinimumHeight(110);
    return bar;
}

QString PercentText(int percent)
{
    return QString::number(percent) + QLatin1Char('%');
}

} // namespace

SweepPage::SweepPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frequenzgenerator"));
    SetHelpContext(this, PageHelpContext);

    Pegelbox = new QGroupBox(QStringLiteral("Pegel"), this);
    Pegelbox->setObjectName(QStringLiteral("Pegelbox"));
    ScrollBar1 = LevelScrollBar(Pegelbox, "ScrollBar1", QStringLiteral("Eingangspegel"));
    ScrollBar2 = LevelScrollBar(Pegelbox, "ScrollBar2", QStringLiteral("Ausgangspegel"));
    Label1 = new QLabel(QStringLiteral("100%"), Pegelbox);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label8 = new QLabel(QStringLiteral("100%"), Pegelbox);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label10 = new QLabel(QStringLiteral("In  ana.  Out "), Pegelbox);
    Label10->setObjectName(QStringLiteral("Label10"));

    auto* bars = new QGridLayout;
    bars->addWidget(Label1, 0, 0, Qt::AlignHCenter);
    bars->addWidget(Label8, 0, 1, Qt::AlignHCenter);
    bars->addWidget(ScrollBar1, 1, 0, Qt::AlignHCenter);
    bars->addWidget(ScrollBar2, 1, 1, Qt::AlignHCenter);
    pegelColumn = new QVBoxLayout(Pegelbox);
    pegelColumn->setContentsMargins(4, 2, 4, 4);
    pegelColumn->addLayout(bars, 1);
    pegelColumn->addWidget(Label10, 0, Qt::AlignHCenter);

    groupRow = new QHBoxLayout(this);
    groupRow->setContentsMargins(4, 4, 4, 4);
    groupRow->addStretch(1);
    groupRow->addWidget(Pegelbox);

    connect(ScrollBar1, &QScrollBar::valueChanged, this, &SweepPage::ScrollBar1Scroll);
    connect(ScrollBar2, &QScrollBar::valueChanged, this, &SweepPage::ScrollBar2Scroll);
    connect(&InputLevelNotifier(), &InputLevelSignals::InputLevelShown, this,
            &SweepPage::InputLevelShown);
    connect(&InputLevelNotifier(), &InputLevelSignals::InputSourceSelected, this,
            [this](std::uint16_t, const QString& name) {
                Pegelbox->setTitle(name + QStringLiteral(" Pegel"));
            });
}

void SweepPage::ScrollBar1Scroll(int position)
{
    InputLevelScrolled(position);
}

void SweepPage::ScrollBar2Scroll(int position)
{
    const int percent = LevelPercentOfPosition(position);
    SetOutLevelPercent(static_cast<std::uint16_t>(percent));
    SetAuxVolume(WaveAuxVolume(position), AuxWave);
    Label8->setText(PercentText(percent));
}

void SweepPage::ShowOutputLevel()
{
    const QSignalBlocker blocker(ScrollBar2);
    ScrollBar2->setValue(100 - OutLevelPercent());
    Label8->setText(PercentText(LevelPercentOfPosition(ScrollBar2->value())));
}

void SweepPage::InputLevelShown(int position)
{
    const QSignalBlocker blocker(ScrollBar1);
    ScrollBar1->setValue(position);
    Label1->setText(PercentText(LevelPercentOfPosition(ScrollBar1->value())));
}
