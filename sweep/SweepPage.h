#pragma once
// The notebook page "Frequenzgenerator": the " Generator " group box the
// generator window docks onto, the sweep group "Wobbeln" with its STOP
// button and frequency display, and the level group "Pegelbox" (input and
// output level of the sound card's mixer). A sweep steps the generator's
// tone through the frequencies of SweepParams; each step is started by
// message WM_USER + 3 (1027) posted to the message window, and its block
// becomes one point of the diagram. GUI thread only.
#include "correction/Corrections.h"
#include "platform/Messages.h"
#include "sweep/SweepLevels.h"
#include "sweep/SweepParams.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LogSweepPage;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollBar;
class QVBoxLayout;
class TDiagramm;
class Twobbeldlg;
struct ToneSettings;

// Measures the sweep's next step.
inline constexpr unsigned SweepStepMessage = WM_USER + 3;

// What a sweep is run for. CalibrateCard and TestCorrections run in stereo
// mode without phase over the dialog's range and steps, whatever the
// dialog's mode; the mode comes back when the run ends.
enum class SweepPurpose {
    Measure,         // START: corrections as switched on
    CalibrateCard,   // the right input's level minus the played level, uncorrected
    TestCorrections, // the same with the corrections switched on: 0 dB where they fit
};

class SweepPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageHelpContext = 51;
    static constexpr int SoundErrorHelpContext = 17;

    // params, diagram and digitalLevelDb are the main window's and outlive
    // the page.
    SweepPage(SweepParams& params, TDiagramm& diagram, const double& digitalLevelDb,
              QWidget* parent = nullptr);
    ~SweepPage() override;

    // Where message 1027 goes: the main window, which hands it to
    // SweepStep. Until one is set the page posts it to itself.
    void SetMessageWindow(QObject* window);
    // The tone record the sweep plays through: the generator window's (see
    // GeneratorDocked), or one of its own for runs without the window. Until
    // a record is given, START does nothing.
    void SetToneSettings(ToneSettings& settings);
    // The program's corrections (the main window's, outliving the page).
    void SetCorrections(const Corrections& corrections);

    // START for purpose: false (nothing started) when START would refuse.
    bool StartPurposeSweep(SweepPurpose purpose);
    // What makes StartPurposeSweep refuse on a shown page (a sweep or a
    // tone running, no input format), so a caller refuses before it asks
    // or shows the page.
    bool PurposeSweepBlocked() const;
    SweepPurpose Purpose() const { return purpose; }

    // --- Set-up and tear-down of the page ----------------------------------
    void SweepPageActivate();
    void SweepPageLeave();

    // --- Handlers, named as the form names them ----------------------------
    void wobbelnButClick();
    void STOPbutClick();
    void WobDialogButClick();
    void SweepStep();
    void SweepBlock();
    // Stops the sweep and shows the device's text in the sweep's error box:
    // a tone or a capture that would not start.
    void dowoberr(const std::string& deviceText);

    // Input level scroll bar moved to position p: InLevelPercent := 100 - p
    // and the level is applied (both input scroll bars follow).
    void ScrollBar1Scroll(int position);
    // Output level scroll bar moved to position p: OutLevelPercent := 100 - p,
    // the "Wave" aux devices get 65535 - Trunc(p / 100 * 65535), Label8 shows
    // the percent.
    void ScrollBar2Scroll(int position);

    // Puts ScrollBar2 at 100 - OutLevelPercent and Label8 at the percent,
    // without touching the mixer.
    void ShowOutputLevel();

    // The row the page's groups sit in, the level group last.
    QHBoxLayout* GroupRow() const { return groupRow; }
    // The level group's column under the scroll bars (the "Optionen"
    // button goes here).
    QVBoxLayout* PegelboxColumn() const { return pegelColumn; }

    SweepParams& Params() { return params; }
    Twobbeldlg& SettingsDialog() { return *dialog; }
    // The log sweep ("Gleitsinus"): its run, kept result and window.
    LogSweepPage& LogSweep() { return *logSweep; }

    QGroupBox* GeneratorBox = nullptr; // " Generator ": the generator window docks here
    QGroupBox* Wobbelbox = nullptr;    // "Wobbeln"
    QPushButton* wobbelnBut = nullptr;
    QPushButton* WobDialogBut = nullptr;
    QLabel* Label7 = nullptr;          // overloads of the last block
    QPushButton* STOPbut = nullptr;
    QWidget* FreqPanel = nullptr;
    QLabel* FreqText = nullptr;        // frequency of the step under way
    QLabel* FreqUnit = nullptr;        // "Hz"

    QGroupBox* Pegelbox = nullptr;
    QScrollBar* ScrollBar1 = nullptr; // input level, 0 at the top = 100 %
    QScrollBar* ScrollBar2 = nullptr; // output level
    QLabel* Label1 = nullptr;         // input percent
    QLabel* Label8 = nullptr;         // output percent
    QLabel* Label10 = nullptr;        // "In  ana.  Out "

signals:
    // A CalibrateCard sweep measured its last step: the response, one point
    // per distinct step frequency.
    void CardCalibrated(const CorrectionCurve& response);
    // The page is set up: the generator window is to show, dock with its
    // top left at origin (global; the " Generator " box's contents) and stay
    // on top while the page is shown. The program connects both to the
    // window, which this room does not know.
    void GeneratorDocked(QPoint origin);
    // The page is left: the generator window no longer stays on top.
    void GeneratorReleased();

protected:
    void customEvent(QEvent* event) override;

private:
    // Stops the sweep, then the error box (OK, Help on the sound errors).
    void StopWithErrorBox(const QString& text);
    void BuildSweepControls();
    void InputLevelShown(int position);
    void PostSweepStep();
    void SetupSweepDiagram();
    // The legend and export names of the curves for the mode in params.
    void NameCurves();
    SweepValues PointValues(const SweepValues& measured, float frequencyHz);
    void EndPurpose(bool complete);

    SweepParams& params;
    TDiagramm& diagram;
    const double& digitalLevelDb;
    ToneSettings* tone = nullptr;
    QPointer<QObject> messageWindow;
    Twobbeldlg* dialog = nullptr;
    std::unique_ptr<LogSweepPage> logSweep;
    const Corrections* corrections = nullptr;
    SweepPurpose purpose = SweepPurpose::Measure;
    // The mode a purpose sweep replaced.
    bool savedLeftReference = true;
    bool savedPhaseOn = false;
    std::vector<CorrectionPoint> response;

    QHBoxLayout* groupRow = nullptr;
    QVBoxLayout* pegelColumn = nullptr;
};
