#pragma once
// The sweep settings dialog "Wobbel-Einstellung": frequency range, step
// count, linear or logarithmic steps, measuring mode and the phase axis,
// and the method: "Stufen" (the steps) or "Gleitsinus" (one log sweep, its
// fields in the box "Gleitsinus", shown under the others while chosen).
// It edits a working copy of the whole SweepParams record, so Cancel leaves
// the caller's record untouched. Created once, shown modally. GUI thread.
#include "sweep/SweepParams.h"

#include <QDialog>
#include <cstdint>
#include <optional>

class LogSweepBox;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class RadioGroup;
class SpinButton;

class Twobbeldlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 9;
    static constexpr int ClientWidth = 317;
    static constexpr int ClientHeight = 302;

    explicit Twobbeldlg(QWidget* parent = nullptr);

    // Working copy := params; every control from it; the correction-file
    // box hidden until ShowCorrectionFiles shows it.
    void LoadSweepDialog(const SweepParams& params);
    // The box "Korrektur Datei" with the file name of each correction in
    // force after "Eingang:" and "Ausgang:" (empty: not in force) and a note
    // (a file that could not be read at start-up); hidden when all three
    // are empty. The box shows under the other controls, which keep their
    // places: the dialog is ClientHeight high without it and grows by its
    // height with it.
    void ShowCorrectionFiles(const QString& inFile, const QString& outFile, const QString& note);
    // Every edit, button and group from the working copy.
    void UpdateSweepControls();
    // The rate the log sweep's lengths are shown at (the output's), in Hz.
    void SetRateHz(double rateHz);
    // What OK does: the controls read and checked into the working copy,
    // which then goes back into params whole. Steps is held to 2 ...
    // MaxSweepSteps() (what the diagram holds).
    void StoreSweepDialog(SweepParams& params);

    const SweepParams& WorkingCopy() const { return work; }

    // --- Handlers, named as the form names them ------------------------------
    void SpinButton1UpClick();
    void SpinButton1DownClick();
    void SpinButton2UpClick();
    void SpinButton2DownClick();
    void SpinButton3UpClick();
    void SpinButton3DownClick();
    void SpinBpminUpClick();
    void SpinBpminDownClick();
    void SpinBpmaxUpClick();
    void SpinBpmaxDownClick();
    void DefaultButClick();
    void linearbutClick();
    void logbuttonClick();
    void MessungRbClick();
    void PhaseButClick();
    void VerfahrenRbClick();

    QLineEdit* Efrom = nullptr;
    QLineEdit* Eto = nullptr;
    QLineEdit* Esteps = nullptr;
    SpinButton* SpinButton1 = nullptr;
    SpinButton* SpinButton2 = nullptr;
    SpinButton* SpinButton3 = nullptr;
    QGroupBox* Frequenzerzeugung = nullptr;
    QRadioButton* linearbut = nullptr;
    QRadioButton* logbutton = nullptr;
    QPushButton* DefaultBut = nullptr;
    QGroupBox* PhaseBox = nullptr;
    QCheckBox* PhaseBut = nullptr;
    QCheckBox* ThdBut = nullptr; // "Klirrfaktor", next to the group "Phase"
    QLineEdit* EPmin = nullptr;
    QLineEdit* EPmax = nullptr;
    SpinButton* SpinBpmin = nullptr;
    SpinButton* SpinBpmax = nullptr;
    RadioGroup* MessungRb = nullptr;
    RadioGroup* VerfahrenRb = nullptr;  // "Verfahren": "Stufen", "Gleitsinus"
    LogSweepBox* GleitsinusBox = nullptr;
    QGroupBox* KorrekturBox = nullptr; // "Korrektur Datei": the corrections in force
    QLabel* KorrIn = nullptr;
    QLabel* KorrOut = nullptr;
    QLabel* KorrNote = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

private:
    void BuildControls();
    // Pixels a line of the box can take.
    int CorrectionTextWidth() const;
    // The fixed size for the boxes shown or hidden.
    void FitCorrectionBox();
    // The steps' own controls enabled and the box "Gleitsinus" shown as
    // the method in the working copy says.
    void ShowMethod();

    SweepParams work;
};

// A text as the dialog reads a frequency or step count: a decimal integer of
// which the low 16 bits count, as a signed value ("40000" gives -25536);
// nothing when it does not parse.
std::optional<std::int16_t> DialogInteger(const QString& text);
