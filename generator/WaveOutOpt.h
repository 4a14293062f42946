#pragma once
// The dialog "Wave Out Options": sample rate and bits per sample for the
// output entry. A choice is taken only where the selected wave-input device
// accepts it in stereo PCM, so the sweep can record what the generator
// plays. Created hidden at start-up, shown modally by the generator.
// GUI thread.
#include <QDialog>
#include <array>
#include <cstdint>

class QCheckBox;
class QPushButton;
class QShowEvent;
class RadioGroup;

class TWaveOutOpt final : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 14;
    // Items of RadioGroup1 and RadioGroup2, in order.
    static constexpr std::array<std::uint32_t, 6> Rates{48000, 44100, 32000, 22050, 11025, 8000};
    static constexpr std::array<std::uint16_t, 3> Bits{8, 16, 32};

    explicit TWaveOutOpt(QWidget* parent = nullptr);

    // Selects the items of ChosenRate and ChosenBits; a value without an
    // item leaves its group's selection as it was; DitherBox shows
    // ChosenDither. Runs when shown.
    void FormActivate();
    // The chosen item's rate becomes ChosenRate when the input device takes
    // it at ChosenBits; otherwise the group loses its selection.
    void RadioGroup1Click();
    // Likewise for the bits at ChosenRate.
    void RadioGroup2Click();

    std::uint32_t ChosenRate = 44100;
    std::uint16_t ChosenBits = 8;
    bool ChosenDither = false; // "Dither": triangular dither on the played samples

    RadioGroup* RadioGroup1 = nullptr; // "Samplefrequenz"
    RadioGroup* RadioGroup2 = nullptr; // "Audiobits"
    QCheckBox* DitherBox = nullptr;    // "Dither"
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
