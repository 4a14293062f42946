/*
 * Builds the menus for the sound devices and the recording source and keeps their marks in step
 * with the sound module. Build must come before the other methods, which use the actions it
 * creates. ShowDevices then names the items and runs the click handlers for the current devices,
 * so start-up and a user's click take the same path. Device marks follow the checked slots kept
 * here, whereas the source marks follow the notifier's signal.
 */
#include "app/DeviceMenus.h"

#include "app/MenuItem.h"
#include "sound/InputLevel.h"
#include "sound/Mixer.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/Tiopara.h"

#include <QActionGroup>
#include <algorithm>

DeviceMenus::DeviceMenus(QWidget& window) : window(window) {}

void DeviceMenus::Build(QMenu& menu)
{
    // Items "1", "2", "3", captioned with the device names at creation.
    AudioDevices1 = menu.addMenu(QStringLiteral("Audio-In-Device"));
    AudioOutDevice1 = menu.addMenu(QStringLiteral("Audio-Out-Device"));
    for (int slot = 0; slot < static_cast<int>(SlotCount); ++slot) {
        const QString number = QString::number(slot + 1);
        QAction* in = AudioDevices1->addAction(number);
        QAction* out = AudioOutDevice1->addAction(number);
        in->setCheckable(true);
        out->setCheckable(true);
        InDeviceItems[static_cast<std::size_t>(slot)] = in;
        OutDeviceItems[static_cast<std::size_t>(slot)] = out;
        // slot is captured by value, so each item keeps its own number after the loop has moved
        // on.
        connect(in, &QAction::triggered, this, [this, slot] { InDeviceClick(slot); });
        connect(out, &QAction::triggered, this, [this, slot] { OutDeviceClick(slot); });
    }

    AudioInOutParas1 = AddMenuItem(menu, "Audio-In/Out Paras", nullptr, this, &DeviceMenus::AudioInOutParas1Click);

    // One radio group; each item shown only where the card has that input.
    Eingang1 = menu.addMenu(QStringLiteral("Wave Aux In"));
    LineIn1 = AddMenuItem(*Eingang1, "Line-In");
    CD1 = AddMenuItem(*Eingang1, "CD");
    Mikro1 = AddMenuItem(*Eingang1, "Mikro");
    // Exclusive, so the menu shows radio marks, not check boxes.
    auto* inputSources = new QActionGroup(Eingang1);
    inputSources->setExclusive(true);
    for (QAction* item : {LineIn1, CD1, Mikro1}) {
        item->setCheckable(true);
        item->setVisible(false);
        inputSources->addAction(item);
    }
    connect(LineIn1, &QAction::triggered, this, &DeviceMenus::LineIn1Click);
    connect(CD1, &QAction::triggered, this, &DeviceMenus::CD1Click);
    connect(Mikro1, &QAction::triggered, this, &DeviceMenus::Mikro1Click);
    for (QMenu* submenu : {AudioDevices1, AudioOutDevice1, Eingang1})
        submenu->setToolTipsVisible(true);

    // With this as context object, Qt drops the connection when the menus are destroyed.
    connect(&InputLevelNotifier(), &InputLevelSignals::InputSourceSelected, this,
            [this](std::uint16_t source, const QString&) { InputSourceSelected(source); });
}

// An index beyond the last slot is clamped to it, so the last slot's device gets selected instead.
// While a tone runs, the handlers called here change no device and just redraw the marks.
void DeviceMenus::ShowDevices(const DeviceCounts& counts)
{
    ShowDeviceItems(InDeviceItems, 'I', counts.inputs);
    ShowDeviceItems(OutDeviceItems, 'O', counts.outputs);

    // The selected slots' handlers select the devices, tick the items and
    // fill the status line.
    InDeviceClick(std::min<int>(InDeviceIndex(), SlotCount - 1));
    OutDeviceClick(std::min<int>(OutDeviceIndex(), SlotCount - 1));

    LineIn1->setVisible(HasAuxType(AuxLine));
    CD1->setVisible(HasAuxType(AuxCd));
    Mikro1->setVisible(HasAuxType(AuxMic));
}

void DeviceMenus::SetEnabled(bool enabled)
{
    AudioDevices1->menuAction()->setEnabled(enabled);
    AudioOutDevice1->menuAction()->setEnabled(enabled);
    AudioInOutParas1->setEnabled(enabled);
}

void DeviceMenus::InDeviceClick(int slot)
{
    // A playing tone keeps its devices.
    if (!ToneRunning()) {
        // Slot and device index are the same number. The selection precedes ShowDeviceNames, which
        // asks for the current indices.
        checkedInSlot = slot;
        SelectInDevice(static_cast<std::uint16_t>(slot));
        ShowDeviceNames();
        emit InputBitsChanged();
    }
    // Done even when a running tone refused the change: Qt has already toggled the clicked item,
    // and this puts the mark back on the slot in use. It also restores the mark when the chosen
    // item is clicked again.
    ShowDeviceChecks();
}

void DeviceMenus::OutDeviceClick(int slot)
{
    if (!ToneRunning()) {
        checkedOutSlot = slot;
        SelectOutDevice(static_cast<std::uint16_t>(slot));
        // The input bits signal is left out here, as the input device stays the same.
        ShowDeviceNames();
    }
    ShowDeviceChecks();
}

void DeviceMenus::ShowDeviceItems(const std::array<QAction*, SlotCount>& items, char direction,
                                  unsigned deviceCount)
{
    for (std::size_t slot = 0; slot < items.size(); ++slot) {
        QAction* item = items[slot];
        // With a count of 1, slot 0 is named and shown and the others are hidden, keeping their
        // old text. Devices beyond the last slot get no item.
        const bool present = slot < deviceCount;
        if (present)
            item->setText(QString::fromStdString(DeviceName(direction, static_cast<std::uint16_t>(slot))));
        item->setVisible(present);
    }
}

void DeviceMenus::ShowDeviceChecks()
{
    for (std::size_t slot = 0; slot < SlotCount; ++slot) {
        InDeviceItems[slot]->setChecked(static_cast<int>(slot) == checkedInSlot);
        OutDeviceItems[slot]->setChecked(static_cast<int>(slot) == checkedOutSlot);
    }
}

void DeviceMenus::ShowDeviceNames()
{
    emit DeviceNamesShown(QString::fromStdString(DeviceName('I', InDeviceIndex())) + QStringLiteral(" / ") +
                          QString::fromStdString(DeviceName('O', OutDeviceIndex())));
}

void DeviceMenus::AudioInOutParas1Click()
{
    // The leading :: picks the free function; without it the name would find this member, which
    // takes no arguments. Its true result is passed on as a change of the input bits.
    if (ParameterDialog != nullptr && ::AudioInOutParas1Click(*ParameterDialog, &window))
        emit InputBitsChanged();
}

void DeviceMenus::LineIn1Click() { SelectInput(AuxLine); }
void DeviceMenus::CD1Click() { SelectInput(AuxCd); }
void DeviceMenus::Mikro1Click() { SelectInput(AuxMic); }

// Sets the marks from the reported source, so a selection made outside this menu shows here too. A
// source matching none of the three leaves them all unmarked.
void DeviceMenus::InputSourceSelected(std::uint16_t source)
{
    inputSourceChosen = true;
    LineIn1->setChecked(source == AuxLine);
    Mikro1->setChecked(source == AuxMic);
    CD1->setChecked(source == AuxCd);
}
