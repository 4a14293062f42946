/*
 * Lets the user pick rate, bits and dither and keeps the picks in the Chosen fields, which the
 * caller fills before showing the dialog and reads after OK. On show the fields select the
 * matching items; a click on a rate or bits item then passes a format check before it reaches its
 * field. A refused click leaves the field at its last value. The fields change at once, so after
 * Cancel they still hold the picks and the caller has to ignore them.
 */
#include "generator/WaveOutOpt.h"

#include "platform/ui/HelpViewer.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/RadioGroup.h"
#include "sound/SoundState.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <optional>

namespace {

// The item holding value, -1 for none.
template <typename Table, typename Value>
int ItemOf(const Table& table, Value value)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i] == value)
            return static_cast<int>(i);
    return -1;
}

// The table value of the group's selected item, nothing without a selection.
template <typename Table>
std::optional<typename Table::value_type> ChosenItem(const RadioGroup& group, const Table& table)
{
    const int item = group.ItemIndex();
    // An index of -1 means no selection; the test comes before the cast, which would turn it into
    // a huge number.
    if (item < 0 || static_cast<std::size_t>(item) >= table.size())
        return std::nullopt;
    return table[static_cast<std::size_t>(item)];
}

} // namespace

TWaveOutOpt::TWaveOutOpt(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Wave Out Options"));
    setObjectName(QStringLiteral("WaveOutOpt"));
    SetHelpContext(this, HelpContext);
    CentreWhenShown(*this);

    // The captions must stay in the order of Rates, since only the item's index links them: item 2
    // is "32000 Hz" and Rates[2].
    RadioGroup1 = new RadioGroup(QStringLiteral("Samplefrequenz"),
                                 {QStringLiteral("48000 Hz"), QStringLiteral("44100 Hz"),
                                  QStringLiteral("32000 Hz"), QStringLiteral("22050 Hz"),
                                  QStringLiteral("11025 Hz"), QStringLiteral("8000 Hz")},
                                 1, this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    // Same order as Bits, for the same reason.
    RadioGroup2 = new RadioGroup(QStringLiteral("Audiobits"),
                                 {QStringLiteral("8 Bit"), QStringLiteral("16 Bit"), QStringLiteral("32 Bit")},
                                 1, this);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    DitherBox = new QCheckBox(QStringLiteral("Dither"), this);
    DitherBox->setObjectName(QStringLiteral("DitherBox"));
    DitherBox->setToolTip(QStringLiteral("Dreieck-Dither, 2 LSB Spitze-Spitze"));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    HelpButton = new QPushButton(QStringLiteral("&Hilfe"), this);

    auto* groups = new QHBoxLayout;
    groups->addWidget(RadioGroup1);
    auto* bitsColumn = new QVBoxLayout;
    bitsColumn->addWidget(RadioGroup2);
    bitsColumn->addWidget(DitherBox);
    bitsColumn->addStretch(1);
    groups->addLayout(bitsColumn);
    QHBoxLayout* buttons = DialogButtonRow(OKButton, CancelButton, HelpButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    connect(RadioGroup1, &RadioGroup::Click, this, &TWaveOutOpt::RadioGroup1Click);
    connect(RadioGroup2, &RadioGroup::Click, this, &TWaveOutOpt::RadioGroup2Click);
    // clicked comes from the user only, so the setChecked in FormActivate does not run this.
    connect(DitherBox, &QCheckBox::clicked, this, [this](bool on) { ChosenDither = on; });
}

void TWaveOutOpt::FormActivate()
{
    if (const int item = ItemOf(Rates, ChosenRate); item >= 0)
        RadioGroup1->SetItemIndex(item);
    if (const int item = ItemOf(Bits, ChosenBits); item >= 0)
        RadioGroup2->SetItemIndex(item);
    DitherBox->setChecked(ChosenDither);
}

void TWaveOutOpt::RadioGroup1Click()
{
    const auto rate = ChosenItem(*RadioGroup1, Rates);
    if (!rate)
        return;
    // Tested together with the bits in force, not the bits the user may pick next; a pair
    // reachable only through a refused one cannot be chosen in that order.
    if (InFormatSupported(*rate, ChosenBits))
        ChosenRate = *rate;
    else
        RadioGroup1->SetItemIndex(-1);
}

void TWaveOutOpt::RadioGroup2Click()
{
    const auto bits = ChosenItem(*RadioGroup2, Bits);
    if (!bits)
        return;
    if (InFormatSupported(ChosenRate, *bits))
        ChosenBits = *bits;
    else
        RadioGroup2->SetItemIndex(-1);
}

void TWaveOutOpt::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimized
    // window; only a show by the program loads the controls from the fields.
    if (!event->spontaneous())
        FormActivate();
}
