/*
 * Lets the user edit the sample width and the channel swap of the selected input and output
 * entries. ParasDialog copies the entries into the widgets, runs the dialog modally and copies the
 * widgets back only when it was accepted. The widgets hold the pending values in between, so a
 * cancelled dialog leaves the entries untouched. Widths pass through BitsItem on the way in and
 * ChosenBits on the way out, and both depend on the order of BitItems.
 */
#include "sound/Tiopara.h"

#include "platform/ui/ModalDialog.h"
#include "platform/ui/RadioGroup.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The position carries the meaning: item i stands for (i + 1) * 8 bits, so a reordered or inserted
// text would need BitsItem and ChosenBits changed with it.
const QStringList BitItems = {QStringLiteral("8 Bits"), QStringLiteral("16 Bits"),
                              QStringLiteral("24 Bits"), QStringLiteral("32 Bits")};

int BitsItem(std::uint16_t bits)
{
    switch (bits) {
    case 8: return 0;
    case 16: return 1;
    case 24: return 2;
    case 32: return 3;
    // No item matches; FillFromEntries tests for the negative value and then does not touch the
    // group.
    default: return -1;
    }
}

// Turns the selected item back into a width: item 1 gives 16, while item 2 gives 24 and is
// returned as 32. An entry that held 24 bits therefore holds 32 after OK, even if its group was
// not touched, and shows item 3 next time.
std::uint16_t ChosenBits(const RadioGroup& group, std::uint16_t current)
{
    const int item = group.ItemIndex();
    if (item < 0)
        return current;
    const auto bits = static_cast<std::uint16_t>((item + 1) * 8);
    return bits == 24 ? 32 : bits;
}

// Builds one side of the dialog and hands the three widgets back through the reference parameters,
// so that one function fills the input and the output members. The panel owns them and is itself
// owned by parent; the caller only has to place it in a layout.
QWidget* Panel(QWidget* parent, QLabel*& driver, RadioGroup*& group, QCheckBox*& swap,
               const char* driverName, const char* groupName, const char* swapName)
{
    auto* panel = new QWidget(parent);
    driver = new QLabel(panel);
    driver->setObjectName(QString::fromLatin1(driverName));
    driver->setMinimumWidth(160);
    group = new RadioGroup(QStringLiteral("Bits per Sample"), BitItems, 1, panel);
    group->setObjectName(QString::fromLatin1(groupName));
    swap = new QCheckBox(QStringLiteral("vertausche Kanäle"), panel);
    swap->setObjectName(QString::fromLatin1(swapName));
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(driver);
    layout->addWidget(group);
    layout->addWidget(swap);
    return panel;
}

} // namespace

Tiopara::Tiopara(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Audio-In/Out Parameter"));
    setObjectName(QStringLiteral("iopara"));
    CentreWhenShown(*this);

    QWidget* inPanel = Panel(this, InDriver, RadioGroup1, chchin, "InDriver", "RadioGroup1",
                             "chchin");
    QWidget* outPanel = Panel(this, OutDriver, RadioGroup2, chchout, "OutDriver",
                              "RadioGroup2", "chchout");

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    HelpButton = new QPushButton(QStringLiteral("&Hilfe"), this);
    // Hidden explicitly, since Qt would otherwise show a child widget together with its dialog.
    HelpButton->hide();

    auto* panels = new QHBoxLayout;
    panels->addWidget(inPanel);
    panels->addWidget(outPanel);
    QHBoxLayout* buttons = DialogButtonRow(OKButton, CancelButton, HelpButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(panels);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void Tiopara::FillFromEntries()
{
    // Empty entries while no slot is selected yet.
    const DeviceEntry& in = InDeviceEntry(InDeviceIndex());
    const DeviceEntry& out = OutDeviceEntry(OutDeviceIndex());
    InDriver->setText(QString::fromStdString(in.ProductName));
    OutDriver->setText(QString::fromStdString(out.ProductName));
    if (const int item = BitsItem(in.WaveFormat.wBitsPerSample); item >= 0)
        RadioGroup1->SetItemIndex(item);
    if (const int item = BitsItem(out.WaveFormat.wBitsPerSample); item >= 0)
        RadioGroup2->SetItemIndex(item);
    chchin->setChecked(in.SwapChannels);
    chchout->setChecked(out.SwapChannels);
}

void Tiopara::ApplyToEntries()
{
    // The slots are read once, so each width is taken from the same entry that it is written back
    // to.
    const std::uint16_t inSlot = InDeviceIndex();
    const std::uint16_t outSlot = OutDeviceIndex();
    const std::uint16_t inBits = ChosenBits(*RadioGroup1, InDeviceEntry(inSlot).WaveFormat.wBitsPerSample);
    const std::uint16_t outBits = ChosenBits(*RadioGroup2, OutDeviceEntry(outSlot).WaveFormat.wBitsPerSample);
    // Bits and swap travel together into the entry; rate and channels stay.
    SetInFormat(inSlot, std::string(), 0, 0, inBits, chchin->isChecked());
    SetOutFormat(outSlot, std::string(), 0, 0, outBits, chchout->isChecked());
}

bool ParasDialog(Tiopara& dialog, QWidget* mainWindow)
{
    // Filled anew on each opening, which also discards whatever a cancelled earlier run left in
    // the widgets.
    dialog.FillFromEntries();
    if (ExecFromMainWindow(dialog, mainWindow) != QDialog::Accepted)
        return false;
    dialog.ApplyToEntries();
    return true;
}

bool AudioInOutParas1Click(Tiopara& dialog, QWidget* mainWindow)
{
    // Refused before the dialog opens, so the entries' format is not edited here while a tone is
    // playing.
    if (ToneRunning())
        return false;
    // The result is dropped on purpose: true means that the dialog was shown, also after Cancel.
    ParasDialog(dialog, mainWindow);
    return true;
}
