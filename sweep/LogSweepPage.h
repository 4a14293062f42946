#pragma once
// The sweep page's log sweep ("Gleitsinus"): START runs one measurement
// through LogSweepRun on the gapless span, STOP ends it; the result is kept,
// so the diagram (level as curve 1, phase, group delay or THD as curve 2 on
// its own axis with its unit) and the window "Impulsantwort" are drawn anew
// from it when only the gate, the smoothing or curve 2 change. A fault is
// said in a box on the page and draws no curve. The page owns one and
// hands it START, STOP, the dialog's OK and the page's leave. GUI thread.
#include "dsp/logsweep/LogSweepAnalyser.h"
#include "sweep/SweepParams.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class LogSweepRun;
class TDiagramm;
class TImpulsantwort;
class QWidget;
struct LogSweepRunOutcome;

// The box's text for a measurement's fault (rateHz for the latency's ms);
// empty without one.
QString LogSweepFaultText(const LogSweepMeasurement& measurement, double rateHz);

class LogSweepPage final : public QObject {
    Q_OBJECT
public:
    static constexpr int SoundErrorHelpContext = 17;

    // params, diagram and digitalLevelDb are the main window's and outlive
    // this; the window "Impulsantwort" is made here, a top-level window.
    LogSweepPage(SweepParams& params, TDiagramm& diagram, const double& digitalLevelDb);
    ~LogSweepPage() override;

    // START: sets both devices to stereo 32 bits at the output's rate (put
    // back when the run ends), makes the analysis for the settings (kept
    // while they stay) and starts the span. False when nothing started:
    // a box says why (settings the sweep cannot take, a span refused).
    bool Start();
    // STOP: the span stopped and its memory freed, the devices' formats
    // put back; the kept result stays. Safe at any time.
    void Stop();
    bool Running() const;

    // The kept result drawn anew with the gate, smoothing and curve 2 of
    // params; false (nothing drawn) without a kept result.
    bool Redraw();
    // The window follows the dialog's gate; the diagram is drawn anew.
    void GateChanged();
    // The page is left: STOP, the window hidden.
    void Leave();

    bool HasResult() const { return kept.has_value(); }
    const LogSweepResult* Result() const { return kept ? &*kept : nullptr; }
    // The response drawn last (valid while HasResult).
    const LogSweepResponse& Response() const { return response; }
    const LogSweepDesign* Design() const;
    // The settings the response was drawn with last.
    const LogSweepParams& Settings() const { return params.Log; }
    // Recordings analysed since the page was made: a redraw adds none.
    int Measurements() const { return measurements; }
    TImpulsantwort& ImpulseWindow() { return *impulse; }

signals:
    // The sweep's frequency now, while the span runs (for the page's display).
    void Progress(double frequencyHz);
    // A run ended: drawn, said in a box, or stopped.
    void Ended();

private:
    void Finished(const LogSweepRunOutcome& outcome);
    void DrawResponse();
    void RestoreFormats();
    void Fault(const QString& text, bool deviceHelp);

    SweepParams& params;
    TDiagramm& diagram;
    const double& digitalLevelDb;
    std::unique_ptr<TImpulsantwort> impulse;
    std::unique_ptr<LogSweepAnalyser> analyser;
    std::unique_ptr<LogSweepRun> run;
    std::optional<LogSweepResult> kept;
    LogSweepResponse response;
    int measurements = 0;
    // The devices' formats before START set them for the span.
    struct SavedFormat {
        std::uint32_t rateHz = 0;
        std::uint16_t channels = 0;
        std::uint16_t bits = 0;
        bool swap = false;
    };
    std::optional<std::pair<SavedFormat, SavedFormat>> savedFormats;
};
