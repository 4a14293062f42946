#pragma once
// The notebook page "Oszilloskop": volts per division, zero line and ground
// of each channel, the time base, the trigger level, slope and source, and
// the overload display. While the page is shown the oscilloscope captures
// one block after another: message WM_USER + 2 (1026) posted to the message
// window applies the time base and starts a capture, and each block, once
// triggered and scaled, goes to the oscilloscope window TOszidia and posts
// the next 1026, so the event loop runs between blocks. GUI thread only.
#include "platform/Messages.h"
#include "scope/ScopeAcquisition.h"
#include "scope/ScopeSettings.h"
#include "scope/ScopeTrace.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QScrollBar;
class SpinButton;
class TOszidia;

// Applies the time base and starts the oscilloscope's next capture.
inline constexpr unsigned ScopeNextBlockMessage = WM_USER + 2;

class ScopePage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageHelpContext = 52;
    static constexpr int SoundErrorHelpContext = 17;

    // settings, voltCalibration (rms mV of a sine just at digital full
    // scale) and display are the main window's and outlive the page.
    ScopePage(ScopeSettings& settings, const float& voltCalibration, TOszidia& display,
              QWidget* parent = nullptr);
    ~ScopePage() override;

    // Where message 1026 goes: the main window, which hands it to
    // ScopeNextBlock. Until one is set (or when it is gone) the page posts
    // it to itself and handles it the same way.
    void SetMessageWindow(QObject* window);

    // --- Set-up and tear-down of the page ----------------------------------
    void OscilloscopePageActivate();
    void OscilloscopePageLeave();

    // Ends the re-arming: a capture under way is still handled, but starts
    // no next one.
    void StopOrun();
    // Restarts the re-arming, only while the page is shown.
    void StartOrun();

    // --- Handlers, named as the form names them ----------------------------
    // Message 1026: ApplyTimeBase, then the next capture while running.
    void ScopeNextBlock();
    // Takes a new TimeBase into the capture (rate, frames) and the display.
    void ApplyTimeBase();
    // The BlockHandler of the oscilloscope's captures.
    void ScopeBlock();

    void SpinButton2UpClick();   // channel 1 volts per division
    void SpinButton2DownClick();
    void SpinButton1UpClick();   // channel 2
    void SpinButton1DownClick();
    void SpinButton3UpClick();   // time base
    void SpinButton3DownClick();
    void SCRtrigScroll(int position);
    void SCRyposCh1Scroll(int position);
    void SCRyposch2Scroll(int position);
    void CheckBox1Click(); // "Gnd" of channel 1
    void CheckBox3Click(); // "Gnd" of channel 2
    void CheckBox2Click(); // "+ / -"
    void RadioButton1Click(); // "Ch1"
    void RadioButton2Click(); // "Ch2"

    // --- Run-time values ---------------------------------------------------
    // Running, capture rate and frames, the time base last applied.
    const ScopeRunState& RunState() const { return run; }
    // Volt scale, zero lines and trigger level the next block is drawn with.
    const ScopeView& View() const { return view; }
    bool ScopeRunning() const { return run.ScopeRunning; }
    // Between OscilloscopePageActivate and OscilloscopePageLeave.
    bool PageShown() const { return shown; }

    ScopeSettings& Settings() { return settings; }
    TOszidia& Display() { return display; }

    // --- Controls, named as the form names them ----------------------------
    QGroupBox* GroupBox1 = nullptr; // "Channel 1"
    QScrollBar* SCRyposCh1 = nullptr;
    SpinButton* SpinButton2 = nullptr;
    QLabel* VperDiv1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;

    QGroupBox* GroupBox2 = nullptr; // "Channel 2"
    QScrollBar* SCRyposch2 = nullptr;
    SpinButton* SpinButton1 = nullptr;
    QLabel* VperDiv2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;

    QGroupBox* GroupBox3 = nullptr; // "Timebase"
    QLabel* Panel3 = nullptr;
    SpinButton* SpinButton3 = nullptr;
    QLabel* Label5 = nullptr; // overloads of the last block
    QScrollBar* SCRtrig = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;

signals:
    // False while the page is shown: the main window's calibration and
    // device menus must not change the input under the running capture.
    void DeviceMenusEnabled(bool enabled);

protected:
    void customEvent(QEvent* event) override;

private:
    void BuildControls();
    void SetupDisplay();
    void ShowSettings();
    void ShowTraces(const std::vector<ScopePoint>& traces);
    // Ends the run with the page's error box for a capture that failed.
    void StopOnDeviceError(std::int32_t code);
    void PostNextBlock();

    ScopeSettings& settings;
    const float& voltCalibration;
    TOszidia& display;
    QPointer<QObject> messageWindow;

    ScopeRunState run;
    ScopeView view;
    bool shown = false;
    // The traces of the last block, kept so a block costs no allocation.
    std::vector<ScopePoint> points;
};
