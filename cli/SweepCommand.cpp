/*
 * Plays a tone and records one block per frequency step, and writes the levels as lines of a
 * table. ParseOptions fills SweepOptions; Sweep opens the sound session, sets rate and mixer and
 * runs a local event loop. In it two functions take turns: step starts a tone and a capture, the
 * block handler evaluates what arrived, hands it to PointWriter and queues the next step. They
 * share a RunState with the run's parameters, the first failure and a finished flag that makes
 * late calls return. A device error, a missing block or an unwritable result ends the loop through
 * fail.
 */
#include "cli/SweepCommand.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/CommandLine.h"
#include "cli/CorrectionOption.h"
#include "cli/SoundSession.h"
#include "correction/CorrectionFile.h"
#include "dsp/ToneSynthesis.h"
#include "sound/InputLevel.h"
#include "sound/Mixer.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sweep/SweepCorrection.h"
#include "sweep/SweepParams.h"
#include "sweep/SweepRun.h"
#include "sweep/SweepSteps.h"

const char* const SweepUsage =
    "Usage: kalvox-cli sweep [--in N] [--out N] [--rate R] [--from HZ] [--to HZ]\n"
    "                        [--steps N] [--lin] [--stereo [--relative]] [--phase] [--level DB]\n"
    "                        [--capture-first] [--thd] [--format csv|frd] [--output FILE]\n"
    "                        [--input-correction FILE] [--output-correction FILE]\n"
    "The generator page's frequency sweep: at each step a tone of the step's\n"
    "frequency plays on wave-out device N while wave-in device N records one block;\n"
    "each block gives one line. The mixer is set as the page sets it on a fresh\n"
    "machine: master 12 dB down, output level 20 %, input Line at 100 %.\n"
    "  --in N, --out N   devices by number as 'kalvox-cli devices' lists them, or by a\n"
    "                    part of the name (loopback, default; default 0)\n"
    "  --rate R          samples per second, both directions (default: the output\n"
    "                    device's rate from the settings file, 44100 without one)\n"
    "  --from HZ         first step, 10 ... 22000 (default 20)\n"
    "  --to HZ           last step, up to 22000 and half the rate (default 20000)\n"
    "  --steps N         frequency intervals, 2 ... 8180; N + 1 lines (default 50)\n"
    "  --lin             linear steps (default logarithmic)\n"
    "  --stereo          both inputs' levels in dBFS (default: the right input\n"
    "                    against the left one, the reference, in dB)\n"
    "  --relative        with --stereo: both levels in dB against the played level\n"
    "                    (the tone's), as 'Karte einmessen...' writes a card's file\n"
    "                    and 'Teste Korrekturdateien' shows it\n"
    "  --phase           also the right input's phase against the left in degrees\n"
    "                    (reference mode only)\n"
    "  --level DB        tone level, -100 ... 0, rounded to whole dB (default -10)\n"
    "  --capture-first   start each step's capture before its tone\n"
    "  --thd             also THD and THD+N of the right input in dB (csv: the\n"
    "                    columns thd_db,thdn_db at the end; both empty for a step\n"
    "                    with no harmonic below half the rate or no tone found,\n"
    "                    thd_db -200.0000 for harmonics under the noise)\n"
    "  --format csv|frd  csv (default): frequency_hz,level_db[,phase_deg], or with\n"
    "                    --stereo frequency_hz,right_dbfs,left_dbfs; frd: '*' lines\n"
    "                    with date, devices, rate and mode, then 'frequency\n"
    "                    magnitude_db phase_deg' per step frequency (magnitude\n"
    "                    the right input's level with --stereo; phase 0 without\n"
    "                    --phase), a correction file: every number exact, a\n"
    "                    frequency the rounded steps repeat once, at its first\n"
    "                    step\n"
    "  --output FILE     write there instead of stdout\n"
    "  --input-correction FILE   subtract FILE's response (frequency_hz level_db\n"
    "                    [phase_deg]) from the right input's level (and phase)\n"
    "  --output-correction FILE  subtract FILE's response from the right input's\n"
    "                    level with --stereo; the reference mode needs none\n"
    "Exit status: 0 done, 1 standard output cannot be written, 2 bad arguments,\n"
    "unwritable FILE or a device error (the lines measured before it are written);\n"
    "the sweep stops at a line that cannot be written.\n";

const CliCommand SweepCommand = {"sweep", "frequency response sweep as CSV or FRD", RunSweepProgram};

namespace {

// A step's tone and block take its duration plus the card's latency; a
// block later than this is taken as lost.
constexpr int BlockGraceMs = 2000;

enum class OutputFormat { Csv, Frd };

struct SweepOptions {
    std::string inDevice = "0";
    std::string outDevice = "0";
    // Empty leaves the devices' own rates alone; a default number here would override the settings
    // file.
    std::optional<std::int32_t> rateHz;
    std::int32_t fromHz = 20;
    std::int32_t toHz = 20000;
    std::int32_t steps = 50;
    bool linear = false;
    bool stereo = false;
    bool relative = false;
    bool phase = false;
    bool captureFirst = false;
    bool thd = false;
    double levelDb = -10.0;
    OutputFormat format = OutputFormat::Csv;
    std::string output;
    Corrections corrections;
    bool help = false;
};

// Options are checked one by one during the scan and against each other after it, so their order
// on the command line does not matter.
SweepOptions ParseOptions(const CommandArgs& args)
{
    SweepOptions o;
    const ValueOption options[] = {
        DeviceOption("--in", o.inDevice),
        DeviceOption("--out", o.outDevice),
        {"--rate", [&o](const std::string& name, const std::string& text) {
             o.rateHz = IntegerIn<std::int32_t>(name, text, 1, 1000000);
         }},
        // The dialog's limits: no step below 10 Hz, none above 22000 Hz.
        IntegerOption<std::int32_t>("--from", o.fromHz, 10, 22000),
        IntegerOption<std::int32_t>("--to", o.toHz, 10, 22000),
        IntegerOption<std::int32_t>("--steps", o.steps, 2, MaxSweepSteps()),
        {"--level", [&o](const std::string& name, const std::string& text) {
             o.levelDb = FiniteReal(name, text);
             if (o.levelDb < -100.0 || o.levelDb > 0.0)
                 throw Refusal{"bad " + name + " '" + text + "': a level from -100 to 0 dB"};
         }},
        WordOption<OutputFormat>("--format", o.format, {{"csv", OutputFormat::Csv}, {"frd", OutputFormat::Frd}}),
        {"--output", [&o](const std::string&, const std::string& text) { o.output = text; }},
        {"--input-correction", [&o](const std::string& name, const std::string& text) {
             LoadCorrectionOption(o.corrections, CorrectionSide::Input, name, text);
         }},
        {"--output-correction", [&o](const std::string& name, const std::string& text) {
             LoadCorrectionOption(o.corrections, CorrectionSide::Output, name, text);
         }},
    };
    const FlagOption flags[] = {
        {"--lin", [&o] { o.linear = true; }},
        {"--stereo", [&o] { o.stereo = true; }},
        {"--relative", [&o] { o.relative = true; }},
        {"--phase", [&o] { o.phase = true; }},
        {"--capture-first", [&o] { o.captureFirst = true; }},
        {"--thd", [&o] { o.thd = true; }},
    };
    o.help = ScanOptions(args, options, flags);
    if (o.help)
        return o;
    if (o.fromHz >= o.toHz)
        throw Refusal{"--from " + std::to_string(o.fromHz) + " must lie below --to " + std::to_string(o.toHz)};
    // A measured point has room for two values, and V2 holds either the left level or the phase.
    if (o.stereo && o.phase)
        throw Refusal{"--phase needs the left input as reference: not with --stereo"};
    if (o.relative && !o.stereo)
        throw Refusal{"--relative needs --stereo: the reference mode is a ratio already"};
    return o;
}

// Writes the header and one line per point, each flushed at once, so a
// device error leaves every point measured before it.
class PointWriter {
public:
    // Keeps references only, so the stream and the options have to outlive the writer.
    PointWriter(std::ostream& out, const SweepOptions& options) : out(out), options(options) {}

    // The column names follow the order in which Point writes its fields; a change to one needs
    // the other. The device names come from the current selection, so the session must be open
    // first.
    void Header(std::uint32_t rateHz)
    {
        if (options.format == OutputFormat::Csv) {
            if (options.stereo && options.relative)
                out << "frequency_hz,right_db,left_db";
            else if (options.stereo)
                out << "frequency_hz,right_dbfs,left_dbfs";
            else if (options.phase)
                out << "frequency_hz,level_db,phase_deg";
            else
                out << "frequency_hz,level_db";
            out << (options.thd ? ",thd_db,thdn_db\n" : "\n");
        } else {
            // A correction file as "Karte einmessen..." writes one.
            const char* const mode = options.stereo && options.relative
                                         ? "stereo, magnitude the right input against the played level in dB"
                                     : options.stereo ? "stereo, magnitude the right input in dBFS"
                                     : options.phase  ? "reference, right input against the left, phase in degrees"
                                                      : "reference, right input against the left";
            out << CorrectionCommentLine("Kalvox sweep " + UtcNow())
                << CorrectionCommentLine("input: " + DeviceName('I', InDeviceIndex()) +
                                         ", output: " + DeviceName('O', OutDeviceIndex()))
                << CorrectionCommentLine("rate: " + std::to_string(rateHz) + " Hz")
                << CorrectionCommentLine(std::string("mode: ") + mode)
                << CorrectionCommentLine("steps: " + std::to_string(options.steps + 1) + ' ' +
                                         (options.linear ? "linear" : "logarithmic") + ' ' +
                                         std::to_string(options.fromHz) + " ... " + std::to_string(options.toHz) +
                                         " Hz, level " + std::to_string(SweepToneLevel(options.levelDb)) + " dB");
            const CorrectionSettings& korr = options.corrections.Settings;
            // Names the files only when a correction takes part in this mode: the output file
            // counts with stereo alone and shows as - otherwise.
            if (SweepCorrected(options.corrections, !options.stereo))
                out << CorrectionCommentLine("corrected: input " + (korr.InActive ? korr.InFile : "-") +
                                             ", output " + (korr.OutActive && options.stereo ? korr.OutFile : "-"));
        }
        out.flush();
    }

    // values: the block's, corrected; block: its THD readings.
    void Point(std::int32_t frequencyHz, const SweepValues& values, const SweepBlockResult& block)
    {
        if (options.format == OutputFormat::Csv) {
            out << frequencyHz << ',' << FixedText(values.V1, 4);
            if (options.stereo || options.phase)
                out << ',' << FixedText(values.V2, 4);
            if (options.thd) {
                // Minus infinity, the decibel value of no distortion at all, has no portable CSV
                // form; -200.0000 stands for every value that is not finite.
                const auto db = [](double value) { return FixedText(std::isfinite(value) ? value : -200.0, 4); };
                // Both commas are written even without a reading, so each line keeps the header's
                // number of columns.
                out << ',' << (block.thdFound ? db(block.thdDb) : "") << ','
                    << (block.thdFound ? db(block.thdnDb) : "");
            }
            out << '\n';
        } else {
            // Rounded log steps can repeat a frequency; a file's must rise.
            if (frequencyHz <= lastFrequencyHz)
                return;
            lastFrequencyHz = frequencyHz;
            // With stereo V2 is the left level, which has no place in this format, so the phase
            // column gets 0 unless a phase was asked for.
            out << CorrectionPointLine({static_cast<double>(frequencyHz), values.V1, options.phase ? values.V2 : 0.0},
                                       true);
        }
        // Also makes a write error such as a full disk show in the stream state now, where Sweep
        // tests it after each point.
        out.flush();
    }

private:
    std::ostream& out;
    const SweepOptions& options;
    std::int32_t lastFrequencyHz = 0;
};

// What the run's handlers share; the block handler may still be called
// while the session shuts down, after the run has ended.
struct RunState {
    SweepParams params;
    ToneSettings tone;
    std::optional<std::string> failure;
    int failureCode = ExitBadInput;
    bool finished = false;
};

// The page's mixer on a fresh machine: the input level 100 % on Line, the
// output scroll bar at 20 % on the wave-out device's own volume.
void SetUpMixer()
{
    SetInLevelPercent(100);
    SetOutLevelPercent(20);
    ApplyInputSource(AuxLine);
    // The level must be set before it is read here. At 20 % the argument is 100 - 20 = 80, so the
    // scale ScrollLevelVolume takes runs against the percentage.
    SetOutVolume(ScrollLevelVolume(100 - OutLevelPercent()), OutWaveDevice);
}

// Each part needs the one before: the session selects the devices, the rate goes to those devices,
// the limit for --to comes from that rate, and the result is opened and its header written before
// a tone plays. A bad setup is thrown as a Refusal; failures during the run come back through
// state.
int Sweep(const SweepOptions& options, std::ostream& out, std::ostream& err, bool showProgress)
{
    // The loop and the state outlive the session: shutting down may still
    // hand a block that was under way to the handler.
    QEventLoop loop;
    auto state = std::make_shared<RunState>();
    const CommandSoundSession session(options.inDevice, options.outDevice);
    if (options.rateHz) {
        const auto rate = static_cast<std::uint32_t>(*options.rateHz);
        SetInFormat(InDeviceIndex(), "", rate, 0, 0, false);
        SetOutFormat(OutDeviceIndex(), "", rate, 0, 0, false);
    }
    // Read back after the override, so the limit below holds with and without --rate.
    const std::uint32_t outRateHz = GetDeviceRates().outRateHz;
    // Half the rate itself is allowed. At 44100 Hz the limit is 22050; at 32000 Hz it is 16000, so
    // the default --to of 20000 is refused there and a lower one must be given.
    if (static_cast<std::int64_t>(options.toHz) > outRateHz / 2)
        throw Refusal{"bad --to '" + std::to_string(options.toHz) + "': above half the rate (" +
                      std::to_string(outRateHz / 2) + " Hz at " + std::to_string(outRateHz) + " Hz)"};
    SetUpMixer();

    std::ofstream file;
    // Opened only after the devices and the range were accepted: trunc empties an existing file,
    // and a command refused earlier leaves it as it was.
    if (!options.output.empty()) {
        file.open(options.output, std::ios::binary | std::ios::trunc);
        if (!file)
            throw Refusal{"cannot write '" + options.output + "'"};
    }
    std::ostream& result = options.output.empty() ? out : file;
    // The lines go out as they are measured: a result that cannot be
    // written stops the sweep.
    const auto writeFailure = [&options]() -> std::pair<std::string, int> {
        if (options.output.empty())
            return {std::string(StandardOutputFailure), ExitFailure};
        return {"cannot write '" + options.output + "'", ExitBadInput};
    };
    PointWriter writer(result, options);
    writer.Header(outRateHz);
    // Header has flushed, so an unwritable result shows here before any tone plays. No loop is
    // running yet, hence a plain return instead of fail.
    if (!result) {
        const auto [message, code] = writeFailure();
        err << "kalvox-cli sweep: " << message << '\n';
        return code;
    }

    SweepParams& params = state->params;
    params.FromFreq = options.fromHz;
    params.ToFreq = options.toHz;
    params.Steps = options.steps;
    params.Linear = options.linear;
    params.LeftReference = !options.stereo;
    params.PhaseOn = options.phase;
    params.ThdOn = options.thd;
    params.OutputFirst = !options.captureFirst;
    params.Running = true;
    params.StepIndex = 0;

    const std::int32_t pointCount = options.steps + 1;
    bool progressShown = false;
    // The progress line ends without a newline, so one is added before anything else goes to err;
    // without progress nothing is printed.
    const auto endProgressLine = [&] {
        if (progressShown)
            err << '\n';
        progressShown = false;
    };

    QTimer blockTimeout;
    blockTimeout.setSingleShot(true);
    // Every failure inside the loop comes through here. The first message and its code are kept,
    // the run is stopped, and finished is set so that blocks or queued steps arriving later are
    // ignored.
    const auto fail = [state, &loop](std::string message, int code = ExitBadInput) {
        if (!state->failure) {
            state->failure = std::move(message);
            state->failureCode = code;
        }
        StopSweepRun(state->params);
        state->finished = true;
        loop.quit();
    };
    QObject::connect(&blockTimeout, &QTimer::timeout, &loop, [&fail] {
        fail(SelectedDeviceText('I') + ": no block arrived within its duration and " +
             std::to_string(BlockGraceMs / 1000) + " seconds");
    });

    // Message 1027 of the page: the next step, from the event loop.
    std::function<void()> step;
    // step is still empty at this point, but it is captured by reference and first called from the
    // loop, after it has been assigned below. handler and step need each other, so one of them has
    // to be declared ahead.
    const BlockHandler handler = [state, &loop, &writer, &result, &writeFailure, &step, &blockTimeout, &fail,
                                  &options] {
        // This test has to stay first. A late call may come while the session shuts down, when
        // writer, step, fail and the timer, declared after the session, are already destroyed; the
        // state, held by value, is still there to be asked.
        if (state->finished)
            return;
        blockTimeout.stop();
        const SweepBlockResult block = TakeSweepBlock(state->params);
        if (!block.delivered) {
            // A nonzero device error means the device lost the block; with 0 the fault lay in
            // taking it, and SoundError tells the reason.
            const std::int32_t lost = BlockDeviceError();
            fail(SelectedDeviceText('I') + ": " +
                 (lost != 0 ? "the block was lost: " + WaveErrorText(lost)
                            : "the block could not be taken (" + WaveErrorText(SoundError()) + ")"));
            return;
        }
        if (block.latencyTooLarge) {
            fail(SelectedDeviceText('I') + ": " + LatencyText(block.latencyMs));
            return;
        }
        const SweepValues corrected = CorrectSweepValues(block.values, options.corrections,
                                                         state->params.LeftReference, state->params.PhaseOn,
                                                         block.frequencyHz);
        writer.Point(static_cast<std::int32_t>(block.frequencyHz),
                     options.relative ? RelativeToTone(corrected, options.levelDb) : corrected, block);
        if (!result) {
            const auto [message, code] = writeFailure();
            fail(message, code);
            return;
        }
        if (state->params.Running) {
            // Queued instead of called, so this handler returns and clears StepBusy before the
            // next step begins; a direct call would start it first and have the line below clear
            // the flag while that step is under way.
            QTimer::singleShot(0, &loop, step);
        } else {
            // The last block: the same end as in fail, but with no failure recorded, which is how
            // the code after the loop tells them apart.
            StopSweepRun(state->params);
            state->finished = true;
            loop.quit();
        }
        state->params.StepBusy = false;
    };
    step = [&] {
        if (state->finished)
            return;
        const SweepStepPlan plan = PlanSweepStep(params);
        if (showProgress) {
            // The carriage return writes each step over the last one. The index counts from 0, the
            // display from 1.
            err << "\rstep " << params.StepIndex + 1 << '/' << pointCount << ", " << plan.frequencyHz
                << " Hz   " << std::flush;
            progressShown = true;
        }
        // Armed before the start, so that a block or an error reported during the call already
        // finds it running. A step of 500 ms gets 2500 ms in all.
        blockTimeout.start(plan.timing.durationMs + BlockGraceMs);
        StartSweepStep(params, plan, state->tone, options.levelDb, handler, [&fail](const std::string& deviceText) {
            fail("Fehler bei Frequenzausgabe (" + deviceText + ")");
        });
    };
    // Queued so that it runs inside exec: QEventLoop::quit has no effect before the loop runs, so
    // a first step that failed earlier could not end it.
    QTimer::singleShot(0, &loop, step);
    loop.exec();
    blockTimeout.stop();
    endProgressLine();
    if (state->failure) {
        err << "kalvox-cli sweep: " << *state->failure << '\n';
        return state->failureCode;
    }
    if (!options.output.empty()) {
        // Closing writes out what is left and sets the stream's fail state on an error, so the
        // test has to come after it.
        file.close();
        if (!file) {
            err << "kalvox-cli sweep: cannot write '" << options.output << "'\n";
            return ExitBadInput;
        }
    }
    // Goes to err, so that standard output holds nothing but the measured lines.
    err << "kalvox-cli sweep: " << session.DevicesText() << '\n';
    return ExitOk;
}

} // namespace

int RunSweepCommand(const CommandArgs& args, std::ostream& out, std::ostream& err, bool showProgress)
{
    try {
        const SweepOptions options = ParseOptions(args);
        if (options.help) {
            out << SweepUsage;
            return ExitOk;
        }
        // Held until Sweep has returned, because its event loop and timers need an application for
        // their whole life.
        const std::unique_ptr<QCoreApplication> ownApplication = ApplicationIfNone();
        return Sweep(options, out, err, showProgress);
    } catch (const Refusal& refusal) {
        err << "kalvox-cli sweep: " << refusal.Message << '\n';
        return ExitBadInput;
    }
}

// Progress needs both tests: isatty looks at descriptor 2, which says nothing about err when the
// caller passed another stream. A redirected stderr gets no carriage returns.
int RunSweepProgram(const CommandArgs& args, std::ostream& out, std::ostream& err)
{
    return RunSweepCommand(args, out, err, &err == &std::cerr && isatty(STDERR_FILENO) == 1);
}
