/*
 * Runs one log-sweep measurement at a time and draws its result in the diagram and the impulse
 * window. Start checks the settings, makes or reuses the analyser, switches both devices' formats
 * and starts the run; Finished takes the run down, restores the formats and either keeps and draws
 * the result or reports a fault. Redraw and GateChanged work from the kept result without
 * recording again. That result is readable only through the analyser that made it, so both are
 * dropped together when the settings change. The run in turn uses the analyser and must go before
 * it.
 */
#include "sweep/LogSweepPage.h"

#include "diagram/Diagramm.h"
#include "platform/ui/MessageBox.h"
#include "sound/FeatureList.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/Span.h"
#include "sweep/LogSweepCurves.h"
#include "sweep/LogSweepRun.h"
#include "sweep/TImpulsantwort.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace {

// 32 bits both ways: a 16-bit step (-101 dBFS) would add its noise to the
// harmonics and the room's decay.
constexpr std::uint16_t SpanBits = 32;

LogSweepGate GateOf(const LogSweepParams& log)
{
    return {log.GateOn, log.GateBeforeMs, log.GateAfterMs};
}

// What the legend says of curve 2: its name, its data column and its unit.
struct Curve2Names {
    const char* name;
    const char* column;
    Curve2Unit unit;
};

Curve2Names NamesOf(LogSweepCurve2 curve2)
{
    switch (curve2) {
    case LogSweepCurve2::GroupDelay: return {"Gruppenlaufzeit", "group_delay_ms", Curve2Unit::Milliseconds};
    case LogSweepCurve2::Thd: return {"THD", "thd_db", Curve2Unit::Decibels};
    // Phase leaves the switch for the return below, so that every path returns names.
    case LogSweepCurve2::Phase: break;
    }
    return {"Phase", "phase_deg", Curve2Unit::Degrees};
}

// Compares what the analyser is built from, exactly. Gate, smoothing and curve 2 are missing
// because they only matter when drawing, and the reference because it is handed to each run.
bool SameSettings(const LogSweepSettings& a, const LogSweepSettings& b)
{
    return a.fromHz == b.fromHz && a.toHz == b.toHz && a.frames == b.frames && a.levelDbfs == b.levelDbfs &&
           a.repeats == b.repeats;
}

} // namespace

QString LogSweepFaultText(const LogSweepMeasurement& measurement, double rateHz)
{
    switch (measurement.fault) {
    case LogSweepFault::None: return {};
    case LogSweepFault::Clipped:
        return QStringLiteral("Gleitsinus: Eingang übersteuert (%1 Samples bei Vollaussteuerung)")
            .arg(measurement.clippedSamples);
    case LogSweepFault::NoReference: return QStringLiteral("Gleitsinus: kein Signal am Referenzeingang (links)");
    case LogSweepFault::NoSignal: return QStringLiteral("Gleitsinus: kein Signal am Messeingang (rechts)");
    case LogSweepFault::LatencyTooLarge:
        // The limit is the design's lead: 24000 frames at 48000 Hz would read 500 ms.
        return QStringLiteral("Gleitsinus: Latenz zu groß (mehr als %1 ms)")
            .arg(std::lround(static_cast<double>(measurement.design.leadFrames) * 1000.0 / rateHz));
    case LogSweepFault::TooShort: return QStringLiteral("Gleitsinus: Aufnahme zu kurz");
    }
    return QStringLiteral("Gleitsinus: Messung unbrauchbar");
}

LogSweepPage::LogSweepPage(SweepParams& params, TDiagramm& diagram, const double& digitalLevelDb)
    : params(params), diagram(diagram), digitalLevelDb(digitalLevelDb),
      impulse(std::make_unique<TImpulsantwort>(diagram.Settings))
{
    // The window already shows the dragged edge, so only the parameters and the diagram follow;
    // GateChanged would hand the gate back to the window. A drag also switches the gate on. The
    // explicit this-> reaches the member behind the constructor's argument of the same name.
    connect(impulse.get(), &TImpulsantwort::GateDragged, this, [this](double beforeMs, double afterMs) {
        this->params.Log.GateOn = true;
        this->params.Log.GateBeforeMs = beforeMs;
        this->params.Log.GateAfterMs = afterMs;
        Redraw();
    });
}

LogSweepPage::~LogSweepPage()
{
    // The devices must get their formats back even when the page goes during a run.
    Stop();
}

const LogSweepDesign* LogSweepPage::Design() const
{
    return analyser ? &analyser->design() : nullptr;
}

bool LogSweepPage::Running() const
{
    return run && run->Running();
}

bool LogSweepPage::Start()
{
    // These refusals show no box and leave the last result and its curves alone.
    if (Running() || ToneRunning() || SpanRunning() || InputFormats() == 0)
        return false;
    // Before the analysis it may refer to goes.
    run.reset();
    const std::uint32_t rateHz = GetDeviceRates().outRateHz;
    LogSweepSettings settings;
    settings.fromHz = params.FromFreq;
    // The sweep's band ends below the output's half rate.
    settings.toHz = std::min<double>(params.ToFreq, 0.95 * rateHz / 2.0);
    settings.frames = LogSweepFrames(params.Log);
    settings.levelDbfs = std::clamp(digitalLevelDb, -100.0, 0.0);
    settings.repeats = params.Log.Repeats;
    // What the dialog lets through and a sweep cannot take: a start below
    // one whole cycle of a short sweep.
    if (const double lowest = LowestLogSweepFromHz(settings.toHz, settings.frames, rateHz); settings.fromHz < lowest) {
        Fault(QStringLiteral("Gleitsinus: Startfrequenz zu tief für diese Länge (mindestens %1 Hz)")
                  .arg(QString::number(lowest, 'f', 2)),
              false);
        return false;
    }
    // Checked before the devices are touched, so a refusal from here or above has no formats to
    // put back.
    if (const std::string problem = LogSweepProblem(settings, rateHz); !problem.empty()) {
        Fault(QStringLiteral("Gleitsinus nicht möglich (%1)").arg(QString::fromStdString(problem)), false);
        return false;
    }
    // An unchanged rate and settings reuse the analyser, and the earlier result stays readable
    // while the new run records.
    if (!analyser || analyser->design().rateHz != rateHz || !SameSettings(analyser->design().settings, settings)) {
        // A kept result reads only through the analysis that made it.
        kept.reset();
        // Freed before the new one is built, so the two never take memory at once. If the
        // construction throws, the pointer stays empty, which Design and Redraw test for.
        analyser.reset();
        try {
            analyser = std::make_unique<LogSweepAnalyser>(settings, rateHz);
        } catch (const std::invalid_argument& refused) {
            Fault(QStringLiteral("Gleitsinus nicht möglich (%1)").arg(QString::fromUtf8(refused.what())), false);
            return false;
        } catch (const std::bad_alloc&) {
            Fault(QStringLiteral("Gleitsinus: zu wenig Speicher"), false);
            return false;
        }
    }

    const DeviceEntry& in = InDeviceEntry(InDeviceIndex());
    const DeviceEntry& out = OutDeviceEntry(OutDeviceIndex());
    // Copied before the two calls below change the formats; RestoreFormats works from this copy.
    savedFormats = std::pair{SavedFormat{in.WaveFormat.nSamplesPerSec, in.WaveFormat.nChannels,
                                         in.WaveFormat.wBitsPerSample, in.SwapChannels},
                             SavedFormat{out.WaveFormat.nSamplesPerSec, out.WaveFormat.nChannels,
                                         out.WaveFormat.wBitsPerSample, out.SwapChannels}};
    // Input and output both run at the output's rate; only the channel swap is carried over from
    // each device.
    SetInFormat(InDeviceIndex(), "", rateHz, 2, SpanBits, in.SwapChannels);
    SetOutFormat(OutDeviceIndex(), "", rateHz, 2, SpanBits, out.SwapChannels);

    run = std::make_unique<LogSweepRun>(*analyser, params.Log.Reference);
    const LogSweepDesign& design = analyser->design();
    const std::int32_t code = run->Start(
        [this, &design](std::uint64_t done, std::uint64_t) {
            // The sweep's frequency at the frame just recorded (latency aside).
            const auto at = static_cast<std::int64_t>(done) - design.leadFrames;
            // During the lead the frame is still negative and gives -1; afterwards the remainder
            // is the place within the current repeat.
            const std::int64_t inPeriod = at < 0 ? -1 : at % design.periodFrames;
            const bool sweeping = inPeriod >= 0 && inPeriod < design.sweepFrames;
            // The frequency grows exponentially: after rateSeconds it is e times startHz. In the
            // lead and in the pause after each sweep 0 is reported.
            emit Progress(sweeping ? design.startHz * std::exp(static_cast<double>(inPeriod) / design.rateHz /
                                                               design.rateSeconds)
                                   : 0.0);
        },
        [this](const LogSweepRunOutcome& outcome) { Finished(outcome); });
    // A refused span leaves nothing behind: the run goes, the formats return, and only then does
    // the box appear. Ended is not emitted, as no run began.
    if (code != 0) {
        run.reset();
        RestoreFormats();
        Fault(QStringLiteral("Fehler bei Frequenzausgabe (%1)").arg(QString::fromStdString(SpanErrorText(code))),
              true);
        return false;
    }
    return true;
}

void LogSweepPage::Stop()
{
    // Read before the run is destroyed, since Ended may only be emitted for a run that was really
    // going. Without one the remaining steps do nothing.
    const bool wasRunning = Running();
    run.reset();
    RestoreFormats();
    if (wasRunning)
        emit Ended();
}

void LogSweepPage::Leave()
{
    Stop();
    impulse->hide();
}

void LogSweepPage::RestoreFormats()
{
    if (!savedFormats)
        return;
    const auto [in, out] = *savedFormats;
    // Emptied before the formats are set, so that a second call, say Stop after Finished, leaves
    // the devices alone.
    savedFormats.reset();
    SetInFormat(InDeviceIndex(), "", in.rateHz, in.channels, in.bits, in.swap);
    SetOutFormat(OutDeviceIndex(), "", out.rateHz, out.channels, out.bits, out.swap);
}

void LogSweepPage::Fault(const QString& text, bool deviceHelp)
{
    // Result, curves and window content go before the box is shown, so no older measurement stands
    // behind a fault. Start's refusals come through here too and clear them likewise.
    kept.reset();
    diagram.ClearCurves();
    impulse->ClearResponse();
    ShowMessage(text, MessageIcon::Error, deviceHelp ? MessageButtons::OkHelp : MessageButtons::Ok,
                deviceHelp ? SoundErrorHelpContext : 0);
}

void LogSweepPage::Finished(const LogSweepRunOutcome& outcome)
{
    // Everything the run took goes now; the outcome is the caller's.
    run.reset();
    RestoreFormats();
    // Counted before the outcome is judged, so a run that ends in a fault counts as well.
    ++measurements;
    // An incomplete recording is reported first; the measurement's own fault is looked at only
    // when the span gave no error.
    if (!outcome.spanError.empty()) {
        Fault(QStringLiteral("Gleitsinus: Aufnahme unvollständig (%1)").arg(QString::fromStdString(outcome.spanError)),
              true);
    } else if (outcome.result.measurement.fault != LogSweepFault::None) {
        Fault(LogSweepFaultText(outcome.result.measurement, analyser->design().rateHz), false);
    } else {
        // A copy, because the outcome belongs to the caller; DrawResponse reads it from here.
        kept = outcome.result;
        DrawResponse();
        impulse->SetResponse(kept->measurement, analyser->design().rateHz, params.Log.GateOn,
                             params.Log.GateBeforeMs, params.Log.GateAfterMs);
        impulse->show();
    }
    // Emitted last on all three paths, when the result or the fault is already in place.
    emit Ended();
}

bool LogSweepPage::Redraw()
{
    // Both are needed: the kept result holds the measurement, the analyser computes the response
    // from it.
    if (!kept || !analyser)
        return false;
    DrawResponse();
    return true;
}

void LogSweepPage::GateChanged()
{
    // The window takes the gate even without a kept result; Redraw then draws nothing.
    impulse->SetGate(params.Log.GateOn, params.Log.GateBeforeMs, params.Log.GateAfterMs);
    Redraw();
}

void LogSweepPage::DrawResponse()
{
    // Computed anew each time from the kept result, so a changed gate or smoothing applies without
    // a recording.
    response = analyser->Respond(*kept, GateOf(params.Log), params.Log.Smoothing);
    const LogSweepSettings& settings = analyser->design().settings;
    const LogSweepCurvePoints points = LogSweepCurves(response, settings.fromHz, settings.toHz, params.Log.Curve2,
                                                      params.PhaseMin, params.PhaseMax);
    // The diagram takes at most CurveCapacity points; rows beyond that are left out at the end.
    // With no row at all the diagram stays as it is.
    const std::size_t count = std::min<std::size_t>(points.frequencyHz.size(), CurveCapacity);
    if (count == 0)
        return;
    const Curve2Names names = NamesOf(params.Log.Curve2);
    diagram.ClearCurves();
    diagram.SetCurveVisibility(true, true);
    diagram.SetCurveAxes(true, true);
    diagram.SetLegend({{QStringLiteral("Pegel"), "level_db"},
                       {QString::fromUtf8(names.name), names.column},
                       {},
                       names.unit});
    // Copies, so the parameters stay untouched by whatever SetupDiagram does with its arguments.
    float levelMax = params.LevelMax;
    float levelMin = params.LevelMin;
    std::int32_t toHz = params.ToFreq;
    std::int32_t fromHz = params.FromFreq;
    // Takes the last point's index, not the count: 960 points are passed as 959. The loop below
    // then fills 0 ... 959.
    diagram.SetupDiagram(params.Comment, static_cast<std::int16_t>(count - 1), levelMax, levelMin, toHz, fromHz,
                         2.0F);
    diagram.Origin = {CurveInstrument::LogSweep};
    diagram.SetYRange2(points.curve2Min, points.curve2Max);
    for (std::size_t i = 0; i < count; ++i) {
        const float values[2] = {points.level[i], points.curve2[i]};
        diagram.SetPoint(values, points.frequencyHz[i], 2, static_cast<std::int16_t>(i));
    }
    diagram.repaint();
}
