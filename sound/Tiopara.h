#pragma once
// The dialog "Audio-In/Out Parameter": bits per sample and channel exchange
// of the selected wave-in (left panel) and wave-out (right panel) entries.
// Created once at start-up and shown modally from the menu "Audio-In/Out
// Paras". GUI thread.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class RadioGroup;

class Tiopara final : public QDialog {
    Q_OBJECT
public:
    explicit Tiopara(QWidget* parent = nullptr);

    // Shows the selected entries: product names, bits 8, 16, 24, 32 as
    // items 0 ... 3 (other widths leave a group as it was), swap flags.
    void FillFromEntries();
    // What OK does: bits := (item + 1) * 8, 24 used and stored as 32, and
    // the swap flags, into the selected entries. A group without a
    // selection keeps its entry's bits.
    void ApplyToEntries();

    QLabel* InDriver = nullptr;
    QLabel* OutDriver = nullptr;
    RadioGroup* RadioGroup1 = nullptr; // input bits
    RadioGroup* RadioGroup2 = nullptr; // output bits
    QCheckBox* chchin = nullptr;
    QCheckBox* chchout = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr; // present, never shown
};

// Fills the dialog, shows it modally from mainWindow (may be null) and on OK
// applies it; Cancel changes nothing. Returns whether OK was pressed.
bool ParasDialog(Tiopara& dialog, QWidget* mainWindow = nullptr);

// Menu "Audio-In/Out Paras": nothing while a tone plays (returns false),
// else ParasDialog; returns true when the dialog was shown, so the caller
// updates the input-width display.
bool AudioInOutParas1Click(Tiopara& dialog, QWidget* mainWindow);
