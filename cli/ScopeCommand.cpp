/*
 * Captures one triggered block through the sound layer and prints it as CSV. RunScopeCommand has
 * ParseOptions read the arguments, leaving unset what the settings file decides, then calls
 * Capture, which merges both in SettingsFor, opens a CommandSoundSession, starts the tone if one
 * is asked for and takes the block. Failures travel upwards as a thrown Refusal, which
 * RunScopeCommand turns into one message and an exit status. The CSV is built after Capture has
 * returned, so the devices are already put back by then and a device error leaves standard output
 * empty.
 */
#include "cli/ScopeCommand.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/SoundSession.h"
#include "scope/ScopeAcquisition.h"
#include "scope/ScopeTables.h"
#include "scope/ScopeTrace.h"
#include "settings/SettingsFile.h"
#include "sound/SoundState.h"

// The ranges and defaults are plain text here: a change to TimeBaseCount, VoltsPerDivCount, the
// tone's limits or the page's defaults has to be repeated in this string.
const char* const ScopeUsage =
    "Usage: kalvox-cli scope [--in N] [--out N] [--timebase IDX] [--div1 IDX] [--div2 IDX]\n"
    "                        [--trigger-level DIV] [--falling] [--source 1|2]\n"
    "                        [--tone HZ] [--level DB]\n"
    "One triggered block of the oscilloscope page from wave-in device N, as the page\n"
    "draws it: trace 1 is channel 1 (the right input) on its zero line at 5.0\n"
    "divisions, trace 2 channel 2 (the left input) at 3.0 divisions. The volts at\n"
    "full scale come from the calibration in the settings file (268.0 mV without one).\n"
    "Options not given take the page's settings from the file (section OSZI).\n"
    "  --in N, --out N      devices by number as 'kalvox-cli devices' lists them, or by\n"
    "                       a part of the name (loopback, default; default 0)\n"
    "  --timebase IDX       time base 1 (50us) ... 16 (5s) per division (default TB, 5)\n"
    "  --div1 IDX, --div2 IDX  volts per division 1 (100uV) ... 14 (2V) of channel 1\n"
    "                       and 2 (default DIV1, DIV2, 10 = 100mV)\n"
    "  --trigger-level DIV  trigger level above the source's zero line, -2 ... 2\n"
    "                       divisions (default 0)\n"
    "  --falling            trigger on the falling slope (default TRIPOS, rising)\n"
    "  --source 1|2         trigger channel (default TRICH1, channel 1)\n"
    "  --tone HZ            play an endless sine of 1 ... 24000 Hz, below half the\n"
    "                       output rate, on wave-out device N while capturing\n"
    "                       (default: capture only)\n"
    "  --level DB           the tone's level, -100 (off) ... 0 (default 0)\n"
    "Output: time_s,trace1_div,trace2_div, one line per drawn point; on stderr\n"
    "'triggered at frame N' or 'free run'.\n"
    "Exit status: 0 done, 1 standard output cannot be written, 2 bad arguments or\n"
    "a device error.\n";

const CliCommand ScopeCommand = {"scope", "one triggered oscilloscope block as CSV", RunScopeCommand};

namespace {

// The tone has to reach the input before the block: this much is captured
// and dropped first, well beyond an output's latency (30 ms on ALSA, 5 ms
// on the loopback card).
constexpr std::int32_t LeadInMs = 100;

// What the options give; nothing where the settings file decides.
struct ScopeOptions {
    std::string inDevice = "0";
    std::string outDevice = "0";
    // Empty means the option was not given, which is different from any index: SettingsFor then
    // keeps the file's value.
    std::optional<std::int16_t> timeBase;
    std::optional<std::int16_t> voltsDiv1;
    std::optional<std::int16_t> voltsDiv2;
    std::optional<bool> onCh1;
    // A plain flag, as it can only force the falling slope; without it the slope in the settings
    // file stands, rising or falling.
    bool falling = false;
    float triggerLevel = 0.0F;
    std::optional<std::int32_t> toneHz;
    std::optional<std::int16_t> levelDb;
    bool help = false;
};

// The callback keeps a reference to target, so target has to outlive the option list; ParseOptions
// holds both in one scope. Indexes count from 1, so count itself is the last one accepted.
ValueOption IndexOption(std::string_view name, std::optional<std::int16_t>& target, std::int16_t count)
{
    return {name, [&target, count](const std::string& option, const std::string& text) {
                target = IntegerIn<std::int16_t>(option, text, 1, count);
            }};
}

// The callbacks write into o while ScanOptions goes through the arguments. Limits of a single
// option are checked in its callback, a rule between two options only after the scan, because they
// may come in either order.
ScopeOptions ParseOptions(const CommandArgs& args)
{
    ScopeOptions o;
    const ValueOption options[] = {
        DeviceOption("--in", o.inDevice),
        DeviceOption("--out", o.outDevice),
        IndexOption("--timebase", o.timeBase, TimeBaseCount),
        IndexOption("--div1", o.voltsDiv1, VoltsPerDivCount),
        IndexOption("--div2", o.voltsDiv2, VoltsPerDivCount),
        {"--trigger-level", [&o](const std::string& name, const std::string& text) {
             const double level = FiniteReal(name, text);
             // Checked as double before the narrowing to float; -2 and 2 themselves are accepted.
             if (level < -2.0 || level > 2.0)
                 throw Refusal{"bad " + name + " '" + text + "': a level from -2 to 2 divisions"};
             o.triggerLevel = static_cast<float>(level);
         }},
        {"--source", [&o](const std::string& name, const std::string& text) {
             o.onCh1 = IntegerOneOf(name, text, {1, 2}) == 1;
         }},
        {"--tone", [&o](const std::string& name, const std::string& text) {
             // Only the fixed limits: whether the tone lies below half the output rate is checked
             // in Capture, once the device is running.
             o.toneHz = IntegerIn<std::int32_t>(name, text, 1, 24000);
         }},
        {"--level", [&o](const std::string& name, const std::string& text) {
             o.levelDb = IntegerIn<std::int16_t>(name, text, -100, 0);
         }},
    };
    const FlagOption flags[] = {
        {"--falling", [&o] { o.falling = true; }},
    };
    o.help = ScanOptions(args, options, flags);
    // With help asked for, the check is skipped, so the usage text still comes out for an
    // incomplete set of options.
    if (!o.help && o.levelDb && !o.toneHz)
        throw Refusal{"--level is the tone's: give --tone too"};
    return o;
}

// The page's settings from the file, brought into the tables as the page
// does, then what the options say.
ScopeSettings SettingsFor(const ScopeOptions& options, float& voltCalibration)
{
    // File values are clamped first and the options laid over them afterwards; the options need no
    // clamping because ParseOptions has already held them to the table ranges.
    ProgramSettings file;
    LoadSettingsFile(SettingsFile(), file);
    voltCalibration = file.VoltCalibration;
    ScopeSettings settings = file.Scope;
    ClampScopeSettings(settings);
    settings.TimeBase = options.timeBase.value_or(settings.TimeBase);
    settings.VoltsDiv1 = options.voltsDiv1.value_or(settings.VoltsDiv1);
    settings.VoltsDiv2 = options.voltsDiv2.value_or(settings.VoltsDiv2);
    settings.TriggerOnCh1 = options.onCh1.value_or(settings.TriggerOnCh1);
    if (options.falling)
        settings.TriggerRising = false;
    // Both channels as they come in: the Gnd switches are the page's own.
    settings.Ground1 = false;
    settings.Ground2 = false;
    return settings;
}

// Holds its own copies, so it stays valid after the session that produced it has ended.
struct ScopeResult {
    std::vector<ScopePoint> points;
    TriggerResult trigger;
    std::string devices;
};

// Takes the block in a fixed order: settings, session, tone with its lead-in, then the block
// itself. The tone plays on until the session's destructor stops it, so it covers the whole
// capture.
ScopeResult Capture(const ScopeOptions& options)
{
    float voltCalibration = DefaultVoltCalibration;
    const ScopeSettings settings = SettingsFor(options, voltCalibration);
    ScopeView view;
    view.voltScale = VoltScaleFor(voltCalibration);
    view.yOffset1 = ZeroLineFor(StartPositionCh1);
    view.yOffset2 = ZeroLineFor(StartPositionCh2);
    view.triggerLevel = options.triggerLevel;

    // Has to be a named local: its destructor stops the tone and puts the devices back on every
    // way out of this function, thrown refusals included. The output rate is read only after it
    // has started the sound system.
    const CommandSoundSession session(options.inDevice, options.outDevice);
    const std::uint32_t outRateHz = GetDeviceRates().outRateHz;
    if (options.toneHz) {
        // At an output rate of 44100 Hz a tone of 24000 Hz passes ParseOptions but is refused
        // here, since half the rate is 22050 Hz.
        RequireBelowHalfRate("--tone", *options.toneHz, outRateHz, "output rate");
        ToneSettings tone;
        tone.ToneFrequency = *options.toneHz;
        tone.LevelLeft = options.levelDb.value_or(0);
        tone.LevelRight = tone.LevelLeft;
        OnDevice('O', [&] { StartEndlessTone(tone, static_cast<std::int32_t>(outRateHz)); });
        const std::int32_t rateHz = TimeBaseSeconds(settings.TimeBase).rateHz;
        // At 44100 Hz this is 44100 * 100 / 1000 = 4410 frames; the cap keeps a high rate from
        // asking for more than one block can hold.
        const std::int32_t leadIn = std::min(rateHz * LeadInMs / 1000, MaxBlockFrames);
        // Waits until the lead-in has arrived and drops it, so the block below starts with the
        // tone already running.
        OnDevice('I', [&] { return CaptureCommandBlock(leadIn, rateHz); });
    }
    ScopeResult result;
    // At most a whole block at the time base's rate.
    const int timeoutMs = CommandBlockTimeoutMs(MaxBlockFrames, TimeBaseSeconds(settings.TimeBase).rateHz);
    // Fills result.points directly; they count only once the check below has passed, which throws
    // if the capture did not start, arrive or get delivered.
    const ScopeShot shot = CaptureScopeBlock(settings, view, result.points, timeoutMs);
    OnDevice('I', [&] { CheckCommandBlock(shot.startCode, shot.arrived, shot.block.delivered, timeoutMs); });
    result.trigger = shot.block.trigger;
    // Copied while the session lives, because DevicesText returns a reference to its member.
    result.devices = session.DevicesText();
    return result;
}

} // namespace

// Turns a Refusal into ExitBadInput; other exception types pass through to the caller.
int RunScopeCommand(const CommandArgs& args, std::ostream& out, std::ostream& err)
{
    try {
        const ScopeOptions options = ParseOptions(args);
        if (options.help) {
            // Answered before any application or device is touched, so help works on a machine
            // without sound.
            out << ScopeUsage;
            return ExitOk;
        }
        // Has to stay alive across Capture, whose waits run in event loops; null when the process
        // already has an application.
        const std::unique_ptr<QCoreApplication> ownApplication = ApplicationIfNone();
        const ScopeResult result = Capture(options);
        std::string text = "time_s,trace1_div,trace2_div\n";
        for (const ScopePoint& point : result.points)
            text += FixedText(point.timeS, 7) + ',' + FixedText(point.trace1, 4) + ',' +
                    FixedText(point.trace2, 4) + '\n';
        out << text;
        // A failed write ends the command here, so the trigger line on stderr appears only after
        // the CSV has gone out.
        if (const int code = StandardOutputExit(out, err, "scope"); code != ExitOk)
            return code;
        if (result.trigger.triggered)
            err << "triggered at frame " << result.trigger.startFrame << '\n';
        else
            err << "free run\n";
        err << "kalvox-cli scope: " << result.devices << '\n';
        return ExitOk;
    } catch (const Refusal& refusal) {
        err << "kalvox-cli scope: " << refusal.Message << '\n';
        return ExitBadInput;
    }
}
