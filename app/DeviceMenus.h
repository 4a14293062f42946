#pragma once
// The device and format items of "&Einstellungen": "Audio-In-Device" and
// "Audio-Out-Device" (three slots each, captioned with the device names),
// "Audio-In/Out Paras" (the format dialog) and "Wave Aux In" (the input
// source, a radio group). The main window builds them into its menu and
// shows the selected devices where DeviceNamesShown says. GUI thread.
#include "sound/FeatureList.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>

class QAction;
class QMenu;
class QWidget;
class Tiopara;

class DeviceMenus final : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t SlotCount = 3;

    // window parents the format dialog and outlives this.
    explicit DeviceMenus(QWidget& window);

    // Appends the items to menu, in the menu's order.
    void Build(QMenu& menu);
    // Once the sound system runs: captions the device slots the feature
    // list counted (hiding the others), selects and ticks the slots of the
    // devices in force, and shows the inputs the card has.
    void ShowDevices(const DeviceCounts& counts);
    // The items that choose devices or formats; off during an analyser run.
    void SetEnabled(bool enabled);

    void InDeviceClick(int slot);
    void OutDeviceClick(int slot);
    void AudioInOutParas1Click();
    void LineIn1Click();
    void CD1Click();
    void Mikro1Click();

    // A source has been selected since the start (by the settings file or
    // an item).
    bool InputSourceChosen() const { return inputSourceChosen; }

    // The format dialog of "Audio-In/Out Paras" (null: the item does
    // nothing).
    Tiopara* ParameterDialog = nullptr;

    QMenu* AudioDevices1 = nullptr;
    std::array<QAction*, SlotCount> InDeviceItems{};  // N11, N21, N31
    QMenu* AudioOutDevice1 = nullptr;
    std::array<QAction*, SlotCount> OutDeviceItems{}; // N12, N22, N32
    QAction* AudioInOutParas1 = nullptr;
    QMenu* Eingang1 = nullptr;
    QAction* LineIn1 = nullptr;
    QAction* CD1 = nullptr;
    QAction* Mikro1 = nullptr;

signals:
    // The selected input entry's bit width may have changed.
    void InputBitsChanged();
    // "input device / output device" after a device change.
    void DeviceNamesShown(const QString& text);

private:
    // Captions the first deviceCount items (at most three) with the device
    // names of direction 'I' or 'O' and hides the others.
    void ShowDeviceItems(const std::array<QAction*, SlotCount>& items, char direction, unsigned deviceCount);
    void ShowDeviceChecks();
    void ShowDeviceNames();
    void InputSourceSelected(std::uint16_t source);

    QWidget& window;
    int checkedInSlot = -1;
    int checkedOutSlot = -1;
    bool inputSourceChosen = false;
};
