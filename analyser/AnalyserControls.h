#pragma once
// The controls of the page "Spectrumanalyser", named as the form names them,
// and their layout: three columns (rate and mode; window and measuring;
// size and the buttons) and a row of averaging under them.
// GUI thread.
#include <QColor>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QWidget;
class RadioGroup;

// Colours of the page's texts.
inline const QColor AnalyserGreen(0x00, 0x80, 0x00);
inline const QColor AnalyserRed(0xFF, 0x00, 0x00);
inline const QColor AnalyserNavy(0x00, 0x00, 0x80);

// Sets one colour role of a widget's palette.
void SetTextColour(QWidget* widget, int role, const QColor& colour);

struct AnalyserControls {
    static constexpr int ControlHelpContext = 6;

    // Makes every control as a child of page, with its captions, hints and
    // help contexts, and lays them out on page.
    void BuildControls(QWidget* page);

    RadioGroup* SampleFFTFreqGroup = nullptr;
    RadioGroup* FFTwinGroup = nullptr;
    RadioGroup* FFTpointsgroup = nullptr; // "FFT Punkte": 512 ... 4096, beside them 8192 ... 65536
    RadioGroup* RunningGroup = nullptr;
    QPushButton* StartButton = nullptr;
    QPushButton* StopButton = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label2 = nullptr; // overload display
    QScrollBar* ScrollBar3 = nullptr;
    QLabel* Label3 = nullptr; // input level in percent
    QLabel* iprec = nullptr;  // input bit width
    QCheckBox* MeasureLeft = nullptr;
    QCheckBox* MeasureRight = nullptr;
    RadioGroup* AverageGroup = nullptr; // "Mittelung" (AverageItemModes); its title counts the blocks in
    QCheckBox* PeakHold = nullptr;      // "Spitze halten"
    RadioGroup* ViewGroup = nullptr;    // "Ansicht": "Spektren", "Übertragung" (right against left)
    QGroupBox* ThdGroup = nullptr;      // "Klirrfaktor"
    QCheckBox* ThdShow = nullptr;       // "anzeigen"
};
