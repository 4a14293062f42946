#pragma once
// The notebook page "Spectrumanalyser": sample rate, FFT size, window and
// run mode, START and STOP, the input level and the channels measured. Each
// run captures blocks of FFTPoints stereo frames; every block becomes the
// level spectrum of the left channel (curve 1) and the right channel
// (curve 2) in the diagram window. In continuous mode each block posts
// message WM_USER + 1 (1025) to the message window, whose handler starts the
// next capture and then asks for the repaint of the block, so the event loop
// runs between blocks and the device records while it draws. From 8192
// points on the blocks come from a gapless span instead (AnalyserSpan) and
// are drawn as they arrive. GUI thread only.
#include "analyser/AnalyserControls.h"
#include "analyser/AnalyserSettings.h"
#include "analyser/AnalyserSpan.h"
#include "analyser/SpectrumRun.h"
#include "analyser/TransferRun.h"
#include "platform/Messages.h"

#include <QPointer>
#include <QWidget>

class TDiagramm;

// Starts the analyser's next capture.
inline constexpr unsigned AnalyserNextBlockMessage = WM_USER + 1;

class AnalyserPage final : public QWidget, public AnalyserControls {
    Q_OBJECT
public:
    static constexpr int PageHelpContext = 50;
    static constexpr int SoundErrorHelpContext = 17;

    // settings and diagram are the main window's and outlive the page.
    AnalyserPage(AnalyserSettings& settings, TDiagramm& diagram, QWidget* parent = nullptr);

    // Where message 1025 goes: the main window, which hands it to
    // AnalyserNextBlock. Until one is set (or when it is gone) the page
    // posts the message to itself and handles it the same way.
    void SetMessageWindow(QObject* window);
    // The input's calibration (rms millivolts of a sine at digital full
    // scale, the main window's, which outlives the page): the distortion
    // readout gives the fundamental in volts too. Without one, in dBFS only.
    void SetVoltCalibration(const float* millivoltsAtFullScale);
    // The program's corrections (the main window's, outliving the page):
    // the input correction is taken off the curves it applies to. Without
    // them the curves are uncorrected.
    void SetCorrections(const Corrections& corrections) { run.SetCorrections(&corrections); }

    // --- Set-up and tear-down of the page ----------------------------------
    void AnalyserPageActivate();
    void AnalyserPageLeave();

    // Sets AnalyserRunning; the FFT-size and sample-rate groups are usable
    // only while it is false, and RunningChanged tells the main window to do
    // the same with its calibration and device menus.
    void SetRunning(bool running);

    // --- Handlers, named as the form names them ----------------------------
    void StartButtonClick();
    void StopButtonClick();
    void AnalyserBlockHandler();
    // Message 1025: the run's next capture; nothing while no run is in
    // progress.
    void AnalyserNextBlock();
    void SampleFFTFreqGroupClick();
    void FFTpointsgroupClick();
    void FFTwinGroupClick();
    void RunningGroupClick();
    void MeasureLeftClick();
    void MeasureRightClick();
    void AverageGroupClick();
    void PeakHoldClick();
    void ThdShowClick();
    // "Ansicht": the two spectra or "Übertragung".
    void ViewGroupClick();
    // The transfer view's curve 2 chosen in the diagram options: 0 phase,
    // 1 coherence.
    void TransferCurve2Click(int item);
    // Averaging and peak hold begin anew: at START and at every change of
    // rate, points, window, channel, input level or their own settings.
    void RestartAveraging();
    // ScrollBar3 moved to position (0 ... 100, 0 = 100 %).
    void ScrollBar3Scroll(int position);

    // iprec shows the input entry's bits followed by " Bit" (after a device
    // or parameter change).
    void ShowInputBits();
    // The check boxes take the diagram's curve colours.
    void SetCheckBoxColours(const QColor& left, const QColor& right);

    AnalyserSettings& Settings() { return settings; }

    const SpectrumAveraging& Averaging() const { return run.Averaging(); }
    const TransferRun& Transfer() const { return transfer; }

signals:
    // Emitted by every SetRunning: the calibration and device menus are
    // usable exactly while no run is in progress.
    void RunningChanged(bool running);
    // The transfer view's curve 2 as the settings have it, for the diagram
    // options to show (at every activation).
    void TransferCurve2Shown(int item);

protected:
    void customEvent(QEvent* event) override;

private:
    void ConnectControls();
    void SelectSupportedRate(bool fallBackTo44100);
    // A capture of FFTPoints frames, or for the sizes above one capture the
    // span of blocks.
    std::int32_t StartAnalyserCapture();
    std::int32_t StartAnalyserSpan();
    // One block: the overload display, the run, the readouts and the
    // diagram's points while running; false on a SetPoint fault.
    bool HandleBlock(std::span<const SamplePair> pairs, std::int32_t overloads);
    // Hands the repaint of the block handled last to the event loop: in a
    // continuous run after the next capture has started, so the device
    // records while the picture is drawn.
    void DrawBlock();
    void InputLevelShown(int position);
    void InputSourceSelected(const QString& name);
    void ShowAverageCount();
    // The diagram's curves, scales and legend for the view.
    void ShowView();
    // What a restart of the run clears in the diagram: the peak curves, the
    // distortion band's lines; the average count shown anew.
    void ShowRestart();
    // The distortion band emptied, its widest line for the calibration.
    void ClearDistortionBand();
    // The run's readout of the block's measured channels into the band.
    void ShowDistortion();
    // The block's points into the diagram; false on a SetPoint fault.
    bool SetBlockPoints();

    AnalyserSettings& settings;
    TDiagramm& diagram;
    QPointer<QObject> messageWindow;
    SpectrumRun run;
    AnalyserSpan span;
    TransferRun transfer;
    // A block's points are set and wait for DrawBlock.
    bool blockToDraw = false;
    const float* voltCalibration = nullptr;
    long long shownAverageCount = -1; // what the group's title shows, so it is set only on a change
};
