#pragma once
// The generator window "Generator": an endless test tone on the wave output,
// its frequency, wave form, level and phase per channel. Every change while
// a tone plays restarts it with the new values. The window owns the one
// ToneSettings record; the sweep plays through the same record. It floats
// over the page "Frequenzgenerator" and docks onto its " Generator " group
// box (MoveGenerator). Created hidden at start-up, lives until the end.
// GUI thread only.
#include "dsp/ToneSynthesis.h"
#include "generator/GeneratorRun.h"

#include <QWidget>
#include <cstdint>
#include <string>

class QCheckBox;
class QCloseEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class RadioGroup;
class SpinButton;
class TWaveOutOpt;

class TWavegen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int HelpContext = 15;
    // What the frequency controls keep the tone in, Hz.
    static constexpr std::int32_t MinFrequencyHz = GeneratorMinFrequencyHz;
    static constexpr std::int32_t MaxFrequencyHz = GeneratorMaxFrequencyHz;
    // ApplyTone's result for a frequency it does not play: 0 Hz or below,
    // above MaxFrequencyHz (only a hand-edited settings file brings one) or
    // above half the output rate. The wave services' invalid-parameter
    // code; no device is opened.
    static constexpr std::uint16_t FrequencyRefused = GeneratorFrequencyRefused;

    // Hidden. ToneFrequency 1000, all else 0, then the "GEN" section of
    // SettingsFile() is read.
    explicit TWavegen(QWidget* parent = nullptr);
    // Writes "GEN" once more.
    ~TWavegen() override;

    // The "Wave Out Options" dialog "Opt." shows; "Opt." does nothing before.
    void AttachOptions(TWaveOutOpt* options) { Options = options; }

    // The one record: the sweep writes into it and plays through it.
    ToneSettings& Tone() { return Settings; }

    // The step every control runs after changing a setting: levels from the
    // scroll bars; when a tone plays or restart is set, StopTone and start
    // the tone anew at the output entry's rate. 0 when it plays, else the
    // failing code (FrequencyRefused for a frequency outside 1 ... 24000 Hz
    // or above half the rate); 1 when nothing was started. The frequency and
    // LoopError are shown.
    std::uint16_t ApplyTone(bool restart);
    // ToneFrequency := hz without a range check; GfreqText shows it.
    void SetFrequency(int hz);
    // Left and top := x, y (screen pixels of the group box's client origin)
    // when force is set or the window lies within one window width and
    // height of that point; otherwise the window stays where it is.
    void MoveGenerator(int x, int y, bool force);
    // Stay-on-top style on or off; a visible window stays visible.
    void SetStayOnTop(bool on);

    // Section "GEN" of file: FGEN, PHASEL, PHASER, MODE. Levels are not
    // stored; loading puts both at 0 dB.
    void LoadGenSettings(const std::string& fileName);
    void SaveGenSettings(const std::string& fileName);

    // --- Handlers, named as the form names them ------------------------------
    // Nothing while a tone plays or without a frequency; a failing start shows
    // "Fehler bei Frequenzausgabe (" + text + " )", a good one turns the
    // frequency panel red.
    void GstartClick();
    // StopTone; the frequency panel turns black. Also "&Reset Soundsystem".
    void GstopClick();
    void GrobSpinUpClick();
    void GrobSpinDownClick();
    void FeinSpinUpClick();
    void FeinSpinDownClick();
    void GfreqTextChange();
    void ScrollBar4Scroll(int position);
    void ScrollBar1Scroll(int position);
    void phLChange();
    void phRChange();
    void RadioGroup1Click();
    // "gleich": both channels play the same noise (taken at once while noise plays).
    void GleichCheckClick();
    // Nothing while a tone plays; else "Wave Out Options" for the output
    // entry's rate and bits, taken over on OK. The page's "Optionen" too.
    void WOoptButClick();

    // The frequency panel is red (a tone was started) or black.
    bool PanelRed() const;

    QFrame* Panel1 = nullptr;
    QLineEdit* GfreqText = nullptr;
    QLabel* Label2 = nullptr; // "Hz"
    SpinButton* GrobSpin = nullptr;
    SpinButton* FeinSpin = nullptr;
    QPushButton* Gstart = nullptr;
    QPushButton* Gstop = nullptr;
    QPushButton* WOoptBut = nullptr;
    QScrollBar* ScrollBar4 = nullptr; // left level, position = -dB
    QScrollBar* ScrollBar1 = nullptr; // right level
    QLabel* Label4 = nullptr;         // left level text
    QLabel* Label6 = nullptr;         // right level text
    RadioGroup* RadioGroup1 = nullptr; // "Form": "Sin", "Sqr", "Rauschen weiß", "Rauschen rosa" (MODE 0 ... 3)
    QCheckBox* GleichCheck = nullptr;  // "gleich": the same noise on both channels; noise only
    QLabel* PhaseLabel = nullptr;      // "Phase°"; with the edits disabled for noise
    QLineEdit* phL = nullptr;
    QLineEdit* phR = nullptr;
    QLabel* PrecOut = nullptr; // LoopError of the last start
    QPushButton* wghelp = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void StepFrequency(std::int32_t step);
    void SetPanelColour(bool red);
    void ShowSettings();
    // Enables what the form uses and words the level texts for it.
    void ShowForm();

    ToneSettings Settings;
    TWaveOutOpt* Options = nullptr;
    bool Red = false;
};
