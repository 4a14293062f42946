/*
 * Turns one exponential sweep into a table of level, phase and group delay, with the impulse
 * response and the harmonics as optional extra files. The options are checked first, so bad ones
 * are refused before a device or file is touched. Then three paths part: writing the sweep to a
 * file and stopping, playing and recording it on the devices, or reading a recording of it. The
 * last two give the same analyser a recording and return one Measured, from which a common tail
 * makes the output. Failures travel as a Refusal up to RunLogsweepCommand, which prints it.
 */
#include "cli/LogsweepCommand.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/LogsweepOutput.h"
#include "cli/SoundSession.h"
#include "cli/SpanRecording.h"
#include "cli/SweepRecordingFile.h"
#include "dsp/logsweep/LogSweepAnalyser.h"
#include "sound/SoundState.h"
#include "sound/Span.h"
#include "sweep/LogSweepFiles.h"
#include "sweep/LogSweepRun.h"

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be visible in this file only.
const char* const LogsweepUsage =
    "Usage: kalvox-cli logsweep [--in N] [--out N] [--rate R] [--from HZ] [--to HZ]\n"
    "                           [--length N] [--level DB] [--repeats N] [--no-reference]\n"
    "                           [--gate MS_BEFORE,MS_AFTER] [--smooth N]\n"
    "                           [--format csv|frd] [--output FILE]\n"
    "                           [--ir FILE.wav] [--harmonics FILE.csv]\n"
    "                           [--write-sweep FILE.wav] [--recording FILE.wav]\n"
    "One synchronized exponential sweep on both outputs of wave-out device N,\n"
    "recorded from both inputs of wave-in device N in one gapless span at 32 bits,\n"
    "and deconvolved: the right input against the left one, the reference, so the\n"
    "latency and the card's own response cancel (or, with --no-reference, against\n"
    "the sweep as played, the span's latency removed). Prints the response every\n"
    "1/48 octave from --from to --to. The signal is 200 ms of silence, the sweep\n"
    "and an eighth of its length of silence (repeated), and 200 ms of silence. The\n"
    "mixer is in the program's start state: the master is 12 dB down.\n"
    "  --in N, --out N     devices by number as 'kalvox-cli devices' lists them, or by\n"
    "                      a part of the name (loopback, default; default 0)\n"
    "  --rate R            samples per second, both directions (default 48000)\n"
    "  --from HZ           lower end of the band (default 20); a short sweep at a\n"
    "                      high rate needs a higher one, and says which\n"
    "  --to HZ             upper end, at most 0.95 of half the rate (default 20000,\n"
    "                      or that limit when it is lower)\n"
    "  --length N          the sweep's frames, a power of two 16384 ... 1048576\n"
    "                      (default 65536)\n"
    "  --level DB          peak of the samples played, -100 ... 0 dBFS (default -10)\n"
    "  --repeats N         sweeps averaged before the deconvolution: 1, 2, 4 or 8\n"
    "                      (default 1)\n"
    "  --no-reference      the right input against the sweep as played\n"
    "  --gate MS_BEFORE,MS_AFTER  only the impulse response from MS_BEFORE ms before\n"
    "                      to MS_AFTER ms after time zero, the outer quarter of each\n"
    "                      side tapered (default: the whole linear response, its\n"
    "                      group delay through windows of 20 periods, at least\n"
    "                      1 ms, around its peak)\n"
    "  --smooth N          1/N octave smoothing: 1, 3, 6, 12, 24 or 48 (default none)\n"
    "  --format csv|frd    csv (default): frequency_hz,level_db,phase_deg,\n"
    "                      group_delay_ms; frd: '*' lines with date, devices, rate,\n"
    "                      sweep and gate, then 'frequency level phase' per row\n"
    "  --output FILE       write there instead of stdout\n"
    "  --ir FILE.wav       also the linear impulse response, mono 32-bit float,\n"
    "                      from 10 ms before time zero\n"
    "  --harmonics FILE.csv  also frequency_hz,h2_db,h3_db,h4_db,h5_db,thd_db in dB\n"
    "                      against the fundamental, empty where a harmonic lies above\n"
    "                      --to or half the rate\n"
    "  --write-sweep FILE.wav  only write the stereo signal as it would be played\n"
    "                      (32-bit float, silences included), touching no device\n"
    "  --recording FILE.wav  analyse a stereo recording of that signal made\n"
    "                      elsewhere (left the reference input, right the measured\n"
    "                      one; mono or the right alone with --no-reference) with the\n"
    "                      same sweep options; it may start up to 1 s early\n"
    "stderr: the latency found at the reference (with --no-reference the latency\n"
    "removed) and the devices.\n"
    "Exit status: 0 done, 1 standard output cannot be written, 2 bad arguments, a\n"
    "device error, a recording with a gap, an input that clips, no signal at an\n"
    "input, a latency beyond the leading silence, or an unwritable FILE.\n";

const CliCommand LogsweepCommand = {"logsweep", "impulse response, level, phase and harmonics from one log sweep",
                                    RunLogsweepCommand};

namespace {

enum class OutputFormat { Csv, Frd };

// Holds the values in force when an option is not given; each option met in the scan overwrites
// its field. An empty file name means that the file was not asked for, so an empty argument counts
// the same as a missing one.
struct LogsweepOptions {
    std::string inDevice = "0";
    std::string outDevice = "0";
    std::int32_t rateHz = 48000;
    LogSweepSettings sweep;
    // Tells a --to that was typed from the default, since only the default is lowered to fit the
    // rate.
    bool toGiven = false;
    bool reference = true;
    LogSweepGate gate;
    // 0 stands for no smoothing; the option itself does not list 0 among its values.
    int smoothing = 0;
    OutputFormat format = OutputFormat::Csv;
    std::string output;
    std::string irFile;
    std::string harmonicsFile;
    std::string writeSweep;
    std::string recording;
    bool help = false;
};

// A recording made elsewhere may start this long before the signal arrives.
constexpr double RecordingLeadSeconds = 1.0;
// 32 bits both ways: 16-bit steps (-101 dBFS) would add their noise to
// the card's where the response is 30 dB down.
constexpr std::uint16_t SpanBits = 32;

// Takes the text apart at its first comma: "5,200" keeps 5 ms before time zero and 200 ms after
// it. The time before may be 0 but the time after may not, so a gate that is on is at least 0.1 ms
// long.
void ParseGate(LogsweepOptions& o, const std::string& name, const std::string& text)
{
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        throw Refusal{"bad " + name + " '" + text + "': MS_BEFORE,MS_AFTER"};
    const double before = RealIn(name, text.substr(0, comma), 0.0, 1000.0, "0", "1000");
    const double after = RealIn(name, text.substr(comma + 1), 0.1, 1000.0, "0.1", "1000");
    o.gate = LogSweepGate{true, before, after};
}

// The lambdas in the table write straight into o as the scan meets their options. Rules that join
// several options wait until the scan is over, so the order on the command line does not matter to
// them.
LogsweepOptions ParseOptions(const CommandArgs& args)
{
    LogsweepOptions o;
    const ValueOption options[] = {
        DeviceOption("--in", o.inDevice),
        DeviceOption("--out", o.outDevice),
        IntegerOption<std::int32_t>("--rate", o.rateHz, 1000, 1000000),
        {"--from", [&o](const std::string& name, const std::string& text) {
             o.sweep.fromHz = RealIn(name, text, 1.0, 500000.0, "1", "500000");
         }},
        {"--to", [&o](const std::string& name, const std::string& text) {
             o.sweep.toHz = RealIn(name, text, 1.0, 500000.0, "1", "500000");
             o.toGiven = true;
         }},
        {"--length", [&o](const std::string& name, const std::string& text) {
             o.sweep.frames = IntegerIn<std::int64_t>(name, text, LogSweepShortestFrames, LogSweepLongestFrames);
         }},
        {"--level", [&o](const std::string& name, const std::string& text) {
             o.sweep.levelDbfs = RealIn(name, text, -100.0, 0.0, "-100", "0");
         }},
        {"--repeats", [&o](const std::string& name, const std::string& text) {
             o.sweep.repeats = IntegerOneOf(name, text, {1, 2, 4, 8});
         }},
        {"--gate", [&o](const std::string& name, const std::string& text) { ParseGate(o, name, text); }},
        {"--smooth", [&o](const std::string& name, const std::string& text) {
             o.smoothing = IntegerOneOf(name, text, {1, 3, 6, 12, 24, 48});
         }},
        WordOption<OutputFormat>("--format", o.format, {{"csv", OutputFormat::Csv}, {"frd", OutputFormat::Frd}}),
        {"--output", [&o](const std::string&, const std::string& text) { o.output = text; }},
        {"--ir", [&o](const std::string&, const std::string& text) { o.irFile = text; }},
        {"--harmonics", [&o](const std::string&, const std::string& text) { o.harmonicsFile = text; }},
        {"--write-sweep", [&o](const std::string&, const std::string& text) { o.writeSweep = text; }},
        {"--recording", [&o](const std::string&, const std::string& text) { o.recording = text; }},
    };
    const FlagOption flags[] = {{"--no-reference", [&o] { o.reference = false; }}};
    o.help = ScanOptions(args, options, flags);
    // Help skips the checks below, so --help is answered even beside options that do not fit
    // together.
    if (o.help)
        return o;
    // Only the default end is lowered to fit the rate: at 22050 Hz 0.95 of half the rate is
    // 10473.75, so 10473 is used. A --to that was typed stays as it is and is left to the check of
    // the whole sweep below.
    if (!o.toGiven)
        o.sweep.toHz = std::min(o.sweep.toHz, std::floor(0.95 * o.rateHz / 2.0));
    // The write branch in Logsweep returns before a recording is looked at, so taking both would
    // silently drop one.
    if (!o.writeSweep.empty() && !o.recording.empty())
        throw Refusal{"--write-sweep writes the signal, --recording analyses one: not both"};
    // An empty text means that the settings fit together. This comes after the upper end has been
    // settled, since that is tested with the rest.
    if (const std::string problem = LogSweepProblem(o.sweep, o.rateHz); !problem.empty())
        throw Refusal{"bad sweep: " + problem};
    return o;
}

// Frames as time with three decimals: 480 frames at 48000 Hz read "10.000 ms", a single frame
// "0.021 ms".
std::string MsText(std::int64_t frames, std::int32_t rateHz)
{
    return FixedText(1000.0 * static_cast<double>(frames) / rateHz, 3) + " ms";
}

// What the measurement came to, and what it ran on.
struct Measured {
    LogSweepResult result;
    // Stays empty when the measurement has a fault; Logsweep refuses such a result before it would
    // print the line.
    std::string latencyLine;
    std::string devices; // the session's line; empty for a recording
    std::string source;  // for the frd comments
};

// how ends the line: where the latency was found or how well it is known, and whether it was
// removed.
std::string LatencyLine(const LogSweepMeasurement& m, std::int32_t rateHz, const std::string& how)
{
    return "latency: " + std::to_string(m.latencyFrames) + " frames (" + MsText(m.latencyFrames, rateHz) + "), " +
           how;
}

// The device path: plays the analyser's signal, records it in one span and passes on both inputs
// together with the span's overloads and latency. A fault in the measurement is not thrown here
// but returned in the result, where the caller turns it into a refusal.
Measured MeasureOnDevices(const LogsweepOptions& o, LogSweepAnalyser& analyser, std::ostream& err)
{
    // Made before the formats are set, because the device indexes used there depend on the devices
    // it is given, and kept to the end for DevicesText.
    const CommandSoundSession session(o.inDevice, o.outDevice);
    // The options decide the formats, whatever the settings file holds.
    SetInFormat(InDeviceIndex(), "", static_cast<std::uint32_t>(o.rateHz), 2, SpanBits, false);
    SetOutFormat(OutDeviceIndex(), "", static_cast<std::uint32_t>(o.rateHz), 2, SpanBits, false);
    const std::vector<double>& played = analyser.played();
    // The same mono sweep goes to both channels, so the left input can serve as the reference for
    // what the right one receives.
    std::vector<SamplePair> output(played.size());
    for (std::size_t n = 0; n < played.size(); ++n)
        output[n] = SamplePair{static_cast<float>(played[n]), static_cast<float>(played[n])};

    SpanLatency latency;
    // output is captured by reference and has to outlive the span; it does, as it belongs to this
    // function and RecordSpan returns the finished recording. Read latency only after this call.
    const CommandBlock recording = OnDevice('I', [&] {
        return RecordSpan(
            static_cast<std::int32_t>(played.size()), o.rateHz,
            [&output](const SpanRequest& request, SpanChunkHandler onChunk, SpanEndHandler onEnd) {
                return StartSpanFromPairs(output, request, std::move(onChunk), std::move(onEnd));
            },
            latency, err);
    });
    // The sweep recording is built from separate channels in double precision, so the float pairs
    // are split first.
    std::vector<double> left(recording.pairs.size());
    std::vector<double> right(recording.pairs.size());
    for (std::size_t n = 0; n < recording.pairs.size(); ++n) {
        left[n] = recording.pairs[n].Left;
        right[n] = recording.pairs[n].Right;
    }
    Measured m;
    m.result = analyser.Analyse(
        SpanSweepRecording(left, right, recording.overloads, latency, analyser.design(), o.reference));
    const LogSweepMeasurement& r = m.result.measurement;
    if (r.fault == LogSweepFault::None) {
        // Three cases: with a reference the latency is the one found at the left input. Without
        // one it is either found in the measured input or, if the analysis did not find it there,
        // the span's own figure, worded as exact or estimated.
        m.latencyLine = LatencyLine(r, o.rateHz,
                                    o.reference        ? "found at the reference input"
                                    : !r.latencyFound ? std::string(latency.exact ? "exact" : "estimated") +
                                                            ", removed"
                                                      : "found at the measured input, removed");
    }
    m.devices = session.DevicesText();
    m.source = "input: " + DeviceName('I', InDeviceIndex()) + ", output: " + DeviceName('O', OutDeviceIndex());
    return m;
}

// The file path: the same analysis as on the devices, with a search range in place of a span's
// latency. devices stays empty, which later keeps the device line off stderr.
Measured MeasureRecording(const LogsweepOptions& o, LogSweepAnalyser& analyser)
{
    // At 48000 Hz this is 48000 frames. The length given to the reader is the whole signal plus
    // this range, so a recording that started early still holds the end of the sweep.
    const std::int64_t search = std::llround(RecordingLeadSeconds * o.rateHz);
    const SweepRecordingFile file =
        ReadSweepRecording(o.recording, o.rateHz, o.reference, analyser.design().totalFrames + search);
    LogSweepRecording recording;
    // Without a reference the field is left as constructed, and only the right channel is handed
    // on.
    if (o.reference)
        recording.reference = file.left;
    recording.measured = file.right;
    recording.overloads = file.overloads;
    recording.searchFrames = search;
    Measured m;
    m.result = analyser.Analyse(recording);
    if (m.result.measurement.fault == LogSweepFault::None)
        m.latencyLine = LatencyLine(m.result.measurement, o.rateHz,
                                    o.reference ? "found at the reference input"
                                                : "found at the measured input, removed");
    m.source = "recording: " + o.recording;
    return m;
}

// One entry per comment line; the '*' of the frd format is not put on here. The upper end is the
// one in force, so a default that was lowered to fit the rate shows its lowered value.
std::vector<std::string> FrdComments(const LogsweepOptions& o, const LogSweepDesign& d, const Measured& m)
{
    const auto number = [](double v) {
        // %g drops trailing zeros, so 20.0 reads "20" and 0.5 reads "0.5"; with its six
        // significant digits the text fits the buffer with room to spare.
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return std::string(text);
    };
    std::vector<std::string> c;
    c.push_back("Kalvox logsweep " + UtcNow());
    c.push_back(m.source);
    c.push_back("rate: " + std::to_string(o.rateHz) + " Hz");
    c.push_back("sweep: " + std::to_string(d.sweepFrames) + " frames, " + number(o.sweep.fromHz) + " ... " +
                number(o.sweep.toHz) + " Hz, level " + number(o.sweep.levelDbfs) + " dBFS, " +
                std::to_string(o.sweep.repeats) + (o.sweep.repeats == 1 ? " repeat, " : " repeats, ") +
                (o.reference ? "reference: left input" : "no reference"));
    c.push_back(o.gate.on ? "gate: " + number(o.gate.beforeMs) + " ms before, " + number(o.gate.afterMs) +
                                " ms after time zero"
                          : std::string("gate: none"));
    if (o.smoothing != 0)
        c.push_back("smoothing: 1/" + std::to_string(o.smoothing) + " octave");
    return c;
}

// What can refuse the result comes before standard output is written: the measurement, the
// analysis, then the files. A refusal therefore leaves out empty, though files written before it
// remain.
int Logsweep(const LogsweepOptions& o, std::ostream& out, std::ostream& err)
{
    // Needs only the design and no analyser, and returns before the device path could be taken.
    if (!o.writeSweep.empty()) {
        const LogSweepDesign design = DesignLogSweep(o.sweep, o.rateHz);
        const std::vector<double> played = LogSweepPlayed(design);
        std::vector<float> stereo;
        stereo.reserve(played.size() * 2);
        // Each sample is pushed twice, left then right, so 100 frames become 200 floats; the count
        // printed below is that of played, in frames.
        for (const double x : played) {
            stereo.push_back(static_cast<float>(x));
            stereo.push_back(static_cast<float>(x));
        }
        WriteFloatWave(o.writeSweep, stereo, 2, o.rateHz);
        out << o.writeSweep << ": " << played.size() << " frames at " << o.rateHz << " Hz, stereo, 32-bit float\n";
        return StandardOutputExit(out, err, "logsweep");
    }

    // One analyser serves the whole run: it supplies the samples to play, analyses what came back
    // and shapes the response, so all three steps rest on the same design.
    LogSweepAnalyser analyser(o.sweep, o.rateHz);
    const Measured m = o.recording.empty() ? MeasureOnDevices(o, analyser, err) : MeasureRecording(o, analyser);
    const LogSweepMeasurement& r = m.result.measurement;
    // Tested before Respond, which would otherwise work on a measurement that did not succeed. The
    // text names where the fault lies: the input device or the recording file.
    if (r.fault != LogSweepFault::None)
        throw Refusal{(o.recording.empty() ? SelectedDeviceText('I') + ": " : "'" + o.recording + "': ") +
                      r.faultText};

    const LogSweepResponse response = analyser.Respond(m.result, o.gate, o.smoothing);
    // The main output and the harmonics file are both made from these rows, so their frequencies
    // agree.
    const std::vector<LogSweepRow> rows = ResponseRows(response, o.sweep.fromHz, o.sweep.toHz);
    const std::string text = o.format == OutputFormat::Csv
                                 ? ResponseCsvText(rows)
                                 : ResponseFrdText(rows, FrdComments(o, analyser.design(), m));
    if (!o.irFile.empty())
        WriteFloatWave(o.irFile, ImpulseFileSamples(r), 1, o.rateHz);
    if (!o.harmonicsFile.empty())
        WriteTextFile(o.harmonicsFile, HarmonicsCsvText(rows));
    if (!o.output.empty())
        WriteTextFile(o.output, text);
    else
        out << text;
    // Goes to stderr, so that a redirected standard output holds the table alone.
    err << "kalvox-cli logsweep: " << m.latencyLine << '\n';
    if (!m.devices.empty())
        err << "kalvox-cli logsweep: " << m.devices << '\n';
    // With --output nothing went to standard output, so there is no write to it that could have
    // failed.
    return o.output.empty() ? StandardOutputExit(out, err, "logsweep") : ExitOk;
}

} // namespace

// Results go to out and messages to err. Only a Refusal is caught here; any other exception passes
// to the caller.
int RunLogsweepCommand(const CommandArgs& args, std::ostream& out, std::ostream& err)
{
    try {
        const LogsweepOptions options = ParseOptions(args);
        if (options.help) {
            out << LogsweepUsage;
            return ExitOk;
        }
        // Held until Logsweep has returned, so the device path has an application for as long as
        // it runs. The help text needs none and is answered earlier.
        const std::unique_ptr<QCoreApplication> ownApplication = ApplicationIfNone();
        return Logsweep(options, out, err);
    } catch (const Refusal& refusal) {
        err << "kalvox-cli logsweep: " << refusal.Message << '\n';
        return ExitBadInput;
    }
}
