#pragma once
// The group box "Gleitsinus" of "Wobbel-Einstellung": the log sweep's
// length (shown in seconds at the rate), repeats, reference, gate,
// smoothing and what curve 2 shows. It fills its controls from a
// LogSweepParams and reads them back into one; the dialog decides when.
// GUI thread.
#include "sweep/LogSweepParams.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QLineEdit;

class LogSweepBox final : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int HelpContext = 19;

    explicit LogSweepBox(QWidget* parent = nullptr);

    // The rate the lengths are shown at (the output's), in Hz; 0 or less
    // shows them in frames.
    void SetRateHz(double rateHz);
    void Load(const LogSweepParams& params);
    // Controls into params; a gate span that does not parse or lies outside
    // LogSweepGateShortestMs ... LogSweepGateLongestMs keeps params' value.
    void Store(LogSweepParams& params) const;

    QComboBox* LengthBox = nullptr;  // 2^14 ... 2^20 frames
    QComboBox* RepeatsBox = nullptr; // LogSweepRepeatChoices
    QCheckBox* ReferenceBut = nullptr;
    QCheckBox* GateBut = nullptr;
    QLineEdit* EGateBefore = nullptr; // ms before time zero
    QLineEdit* EGateAfter = nullptr;  // ms after it
    QComboBox* SmoothBox = nullptr;   // LogSweepSmoothingChoices
    QComboBox* Curve2Box = nullptr;   // LogSweepCurve2 in its order

private:
    void ShowLengths();

    double rateHz = 48000.0;
};

// A length's item text: "1.37 s" at rateHz (two decimals under ten
// seconds), or the frames without a rate.
QString LogSweepLengthText(std::int64_t frames, double rateHz);
// A gate span's text for its edit: the shortest that reads back.
QString GateSpanText(double ms);
