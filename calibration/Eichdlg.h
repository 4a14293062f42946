#pragma once
// The calibration dialog "Kalibrierung": the rms millivolts of a sine that
// just reaches digital full scale (the oscilloscope's volt scale) and the
// analyser's level factor and offset. "Beginn" runs a level meter on the
// wave input, one capture of 8000 frames at 44100 Hz after the other: each
// block posts WM_USER + 4 (1028) to the dialog, whose handler starts the
// next, so the event loop runs between blocks. OK is taken only after the
// meter has measured a block. Created once, shown modally. GUI thread only.
#include "calibration/CalibrationMeter.h"
#include "calibration/CalibrationValues.h"
#include "platform/Messages.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Starts the level meter's next capture.
inline constexpr unsigned CalibrationRearmMessage = WM_USER + 4;

class TEichDlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 3;
    // Device errors, as every instrument shows them.
    static constexpr int SoundErrorHelpContext = 17;
    static constexpr int ClientWidth = 344;
    static constexpr int ClientHeight = 236;
    static constexpr std::int32_t MeterFrames = 8000;
    static constexpr std::int32_t MeterRateHz = 44100;

    explicit TEichDlg(QWidget* parent = nullptr);
    ~TEichDlg() override;

    // Meter off and nothing measured; Edit1 := volt ("%5.1f"), Edit2 and
    // Edit3 := factor and offset with 5 decimals.
    void FillCalibrationDialog(float voltCalibration, float pegFactor, float pegOffset);
    // The three edits as numbers; false (and nothing set) when one does not
    // parse, is not finite as a single, or the volt value is not positive.
    bool ReadCalibrationDialog(float& volt, float& factor, float& offset) const;

    // --- Handlers, named as the form names them ----------------------------
    void Button1Click(); // "Beginn"
    void Button2Click(); // "Ende"
    void OKBtnClick();
    void FormHide();
    // Message 1028: the meter's next capture while it runs.
    void CalibrationRearm();
    // The BlockHandler of the meter's captures.
    void CalibrationBlock();

    bool CalibrationActive() const { return calibrationActive; }
    bool MeasurementStarted() const { return measurementStarted; }

    // --- Controls, named as the form names them ----------------------------
    QGroupBox* GroupBox1 = nullptr; // "Osziloskop"
    QLabel* Label1 = nullptr;       // the instruction
    QLineEdit* Edit1 = nullptr;     // mV eff
    QLabel* Label2 = nullptr;       // "mV eff"
    QLabel* Label3 = nullptr;       // the meter
    QPushButton* Button1 = nullptr; // "Beginn"
    QPushButton* Button2 = nullptr; // "Ende"
    QGroupBox* GroupBox2 = nullptr; // "Spektrum Analyser"
    QLineEdit* Edit2 = nullptr;     // factor
    QLineEdit* Edit3 = nullptr;     // offset
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void customEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();

    bool calibrationActive = false;
    bool measurementStarted = false;
};

// The calibration values the main window keeps.
struct CalibrationTargets {
    float& VoltCalibration;
    float& OutputCalibration; // takes the volt value; nothing else reads it
    float& PegFactor;
    float& PegOffset;
};

// What the menu's run needs of the main window. Empty ones are skipped.
struct CalibrationSteps {
    std::function<void()> stopSweep;
    std::function<void()> stopAnalyser;
    std::function<void()> stopOscilloscope;  // StopOrun
    std::function<void()> startOscilloscope; // StartOrun: only while its page shows
    std::function<void()> saveSettings;      // the whole settings file
};

// The menu item "&Kalibrierung": nothing without a usable input; else stops
// the sweep, the analyser and the oscilloscope, runs the dialog modally from
// mainWindow and, when it is confirmed, stores the values and saves the
// settings; the oscilloscope restarts in every case. True when confirmed.
bool Eichen1Click(TEichDlg& dialog, QWidget* mainWindow, const CalibrationTargets& targets,
                  const CalibrationSteps& steps);
