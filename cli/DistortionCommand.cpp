/*
 * Measures the distortion of a tone, read from a sound file or played and recorded on the devices,
 * and prints it as CSV. RunDistortionCommand answers the help cases and turns exceptions into exit
 * codes; Run does the work. ParseArguments settles which of the two forms is meant, then ReadFile
 * or Measure feeds equal-sized blocks to one DistortionMeter per channel in Channels. From there
 * on both forms share one path: each meter is read once, and the readings become text only after
 * every channel has found its fundamental.
 */
#include "cli/DistortionCommand.h"

#include <sndfile.h>

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/FloatSamples.h"
#include "cli/SoundFile.h"
#include "cli/SoundSession.h"
#include "dsp/distortion/DistortionReadout.h"
#include "sound/FeatureList.h"
#include "sound/SoundState.h"

// Ranges and defaults are written out by hand here; change them together with the constants below,
// the limits in ParseArguments and the value_or defaults in Measure.
const char* const DistortionUsage =
    "Usage: kalvox-cli distortion FILE [--channel left|right|both] [--points N] [--harmonics]\n"
    "       kalvox-cli distortion --tone HZ [--in N] [--out N] [--level DB] [--rate R]\n"
    "                             [--points N] [--average N] [--harmonics]\n"
    "Fundamental, THD (harmonics 2 ... 9 below half the rate), THD+N and SNR (both in\n"
    "20 Hz ... 20 kHz or half the rate) of the tone in FILE (all its whole blocks of N\n"
    "frames, their spectra averaged; mono feeds both channels; integer or float\n"
    "samples, floats beyond +-1.0 measured as they are with a warning, NaN or\n"
    "infinite ones refused), or of a tone played on wave-out device N and recorded\n"
    "at 16 bits on wave-in device N (one block to settle is dropped). Levels in dBFS.\n"
    "CSV on stdout:\n"
    "  channel,fundamental_hz,level_dbfs,thd_pct,thd_db,thdn_pct,thdn_db,snr_db\n"
    "one line per channel; with --harmonics the table\n"
    "  channel,harmonic,frequency_hz,level_dbc\n"
    "follows. Percentages to 4 significant digits, the rest to 4 decimals; a ratio\n"
    "of 0 (no harmonic above the noise) reads -200.0000 dB.\n"
    "  --channel C     left, right or both (default both); files only\n"
    "  --points N      frames per block, 256 ... 1048576 for files (default 65536,\n"
    "                  or all frames of a shorter file, said on stderr),\n"
    "                  256 ... 8190 for the devices (default 4096)\n"
    "  --tone HZ       tone frequency, 1 ... below half the rate\n"
    "  --in N, --out N devices by number as 'kalvox-cli devices' lists them, or by a\n"
    "                  part of the name (default: the loopback card)\n"
    "  --level DB      tone level on both channels, -99 ... 0 (default 0)\n"
    "  --rate R        samples per second, 4000 ... 96000 (default 48000)\n"
    "  --average N     blocks averaged, 1 ... 1000 (default 1)\n"
    "Exit status: 0 done, 2 bad arguments, unreadable file, device error or\n"
    "no fundamental found.\n";

const CliCommand DistortionCommand = {"distortion", "THD, THD+N and SNR of a tone (file or devices)",
                                      RunDistortionCommand};

namespace {

// A ratio of 0 in dB, which a CSV reader cannot take as -inf.
constexpr double ZeroRatioDb = -200.0;

constexpr int FilePointsMin = 256;
// At 44100 Hz one such block lasts about 1.5 seconds; FilePoints takes a smaller one for shorter
// files.
constexpr int FilePointsDefault = 65536;
constexpr int DevicePointsDefault = 4096;

// An empty optional means "not given", which differs from "given with the default value":
// ParseArguments needs that to refuse device options beside a FILE. The defaults are filled in
// later, where the values are used. toneHz also selects the form in Run.
struct DistortionOptions {
    std::string file;
    bool left = true;
    bool right = true;
    std::optional<int> points;
    bool harmonics = false;
    std::optional<std::int32_t> toneHz;
    std::optional<std::string> inDevice;
    std::optional<std::string> outDevice;
    std::optional<std::int16_t> levelDb;
    std::optional<std::int32_t> rateHz;
    std::optional<int> average;
};

template <typename T>
ValueOption OptionalInteger(std::string_view name, std::optional<T>& target, T low, T high)
{
    // The handler keeps a reference to target, so the options object must outlive the ValueOption.
    // Assigning the parsed number is what marks the option as given.
    return {name, [&target, low, high](const std::string& option, const std::string& text) {
                target = IntegerIn<T>(option, text, low, high);
            }};
}

// Works in three steps: take out --harmonics, find out whether --tone is present, then scan by the
// rules of that form. Checks that involve two options come after the scan, because the options may
// stand in any order.
DistortionOptions ParseArguments(const CommandArgs& args)
{
    DistortionOptions o;
    const ValueOption options[] = {
        {"--channel", [&o](const std::string&, const std::string& text) {
             if (text != "left" && text != "right" && text != "both")
                 throw Refusal{"bad --channel '" + text + "': use left, right or both"};
             // Each side is on unless the other one was named, so "both" leaves both on.
             o.left = text != "right";
             o.right = text != "left";
         }},
        OptionalInteger<int>("--points", o.points, FilePointsMin, 1048576),
        OptionalInteger<std::int32_t>("--tone", o.toneHz, 1, 48000),
        {"--in", [&o](const std::string&, const std::string& text) { o.inDevice = text; }},
        {"--out", [&o](const std::string&, const std::string& text) { o.outDevice = text; }},
        OptionalInteger<std::int16_t>("--level", o.levelDb, -99, 0),
        OptionalInteger<std::int32_t>("--rate", o.rateHz, 4000, 96000),
        OptionalInteger<int>("--average", o.average, 1, 1000),
        {"--harmonics", [&o](const std::string& name, const std::string&) {
             // The plain switch never gets here, as it is removed before the scan; this entry
             // catches "--harmonics=1" and gives it a fitting message instead of "unknown option".
             throw Refusal{"option " + name + " takes no value"};
         }},
    };
    // --harmonics is the one switch; taken out before the scan so the FILE
    // form keeps ScanArguments' rules.
    CommandArgs rest;
    // left and right are both true by default, so they cannot show whether --channel was given;
    // the device form needs to know.
    bool channelGiven = false;
    for (const std::string& a : args) {
        if (a == "--harmonics") {
            o.harmonics = true;
            continue;
        }
        if (a == "--channel" || a.rfind("--channel=", 0) == 0)
            channelGiven = true;
        rest.push_back(a);
    }
    // The form must be known before scanning, since ScanArguments demands a FILE and ScanOptions
    // refuses one.
    const bool deviceForm = std::any_of(rest.begin(), rest.end(), [](const std::string& a) {
        return a == "--tone" || a.rfind("--tone=", 0) == 0;
    });
    if (deviceForm) {
        ScanOptions(rest, options, {});
        if (channelGiven)
            throw Refusal{"--channel is for files; the devices give both channels"};
        const std::int32_t rate = o.rateHz.value_or(48000);
        // The option itself admits tones up to 48000, half of the highest rate; the real limit
        // depends on --rate, which may follow --tone. At the default 48000 Hz, 23999 passes and
        // 24000 is refused.
        RequireBelowHalfRate("--tone", *o.toneHz, rate, "rate");
        // --points is parsed with the wider range for files, so the smaller limit of the devices
        // is applied here.
        if (o.points && *o.points > MaxBlockFrames)
            throw Refusal{"bad --points '" + std::to_string(*o.points) + "': the devices take 256 ... " +
                          std::to_string(MaxBlockFrames)};
    } else {
        o.file = ScanArguments(rest, options).File;
        // These settings would have no effect on a file, so they are refused rather than ignored.
        if (o.inDevice || o.outDevice || o.levelDb || o.rateHz || o.average)
            throw Refusal{"--in, --out, --level, --rate and --average need --tone, not a FILE"};
    }
    return o;
}

// An empty meter means that the channel is not measured, and Run prints no line for it. rateHz
// must be set before the meters are read.
struct Channels {
    std::optional<DistortionMeter> left;
    std::optional<DistortionMeter> right;
    double rateHz = 0;
};


// The frames of a file too short for the default block: as many as it has
// (any size from the smallest allowed up fits the meter), said on err.
int FilePoints(const DistortionOptions& o, sf_count_t frames, std::ostream& err)
{
    // A size asked for explicitly is never reduced: a shorter file is refused. Only the default
    // adapts, so a file of 40000 frames is measured as one block of 40000 points.
    if (o.points) {
        if (frames < *o.points)
            throw Refusal{"'" + o.file + "' has fewer than " + std::to_string(*o.points) +
                          " frames (a smaller --points reads it)"};
        return *o.points;
    }
    if (frames >= FilePointsDefault)
        return FilePointsDefault;
    if (frames < FilePointsMin)
        throw Refusal{"'" + o.file + "' has fewer than " + std::to_string(FilePointsMin) + " frames"};
    // The cast cannot overflow, as frames is below 65536 here.
    const int points = static_cast<int>(frames);
    err << OneLine("kalvox-cli distortion: '" + o.file + "' has " + std::to_string(points) +
                   " frames, fewer than the default " + std::to_string(FilePointsDefault) +
                   ": one block of " + std::to_string(points) + " points")
        << '\n';
    return points;
}

// Reads the file block by block into the chosen meters. Frames left over after the last whole
// block are not measured: of 150000 frames at 65536 points, two blocks count and the last 18928
// frames are dropped. FilePoints has made sure that the file's stated length holds at least one
// block.
void ReadFile(const DistortionOptions& o, Channels& channels, std::ostream& err)
{
    SF_INFO info{};
    const SoundFile file(sf_open(o.file.c_str(), SFM_READ, &info));
    // With no handle to ask, sf_strerror(nullptr) gives the reason for the failed open.
    if (!file)
        throw Refusal{"cannot read '" + o.file + "': " + sf_strerror(nullptr)};
    if (info.channels != 1 && info.channels != 2)
        throw Refusal{"'" + o.file + "' has " + std::to_string(info.channels) +
                      " channels; only mono and stereo are read"};
    if (info.samplerate <= 0)
        throw Refusal{"'" + o.file + "' has no valid sample rate"};
    const int points = FilePoints(o, info.frames, err);
    channels.rateHz = info.samplerate;
    if (o.left)
        channels.left.emplace(points);
    if (o.right)
        channels.right.emplace(points);
    const auto width = static_cast<std::size_t>(info.channels);
    // Holds interleaved samples, so its size is frames times channels, while sf_readf_double
    // counts in frames.
    std::vector<double> block(static_cast<std::size_t>(points) * width);
    FloatSampleCheck floatCheck(o.file);
    std::int64_t firstFrame = 0;
    // libsndfile scales integer formats to -1 ... +1 and leaves floats as
    // they are; a mono file feeds both.
    while (sf_readf_double(file.get(), block.data(), points) == points) {
        // i counts samples, so dividing by the width gives the frame within the block: in stereo,
        // sample 5 belongs to frame 2.
        for (std::size_t i = 0; i < block.size(); ++i)
            floatCheck.Check(block[i], firstFrame + static_cast<std::int64_t>(i / width));
        if (channels.left)
            channels.left->AddBlock(block.data(), static_cast<std::ptrdiff_t>(width));
        // The offset is 1 in stereo, the right sample of the first frame, and 0 in mono, where the
        // right meter reads the same samples as the left.
        if (channels.right)
            channels.right->AddBlock(block.data() + (width - 1), static_cast<std::ptrdiff_t>(width));
        firstFrame += points;
    }
    // A short read ends the loop both at the end of the file and on a read error; only sf_error
    // tells them apart, and without it a damaged file would give a result from its first part.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        throw Refusal{"cannot read '" + o.file + "': " + sf_strerror(file.get())};
    floatCheck.Warn("distortion", err);
}

// The loopback card's device number of the kind, for the default devices.
int LoopbackDevice(char kind, int count)
{
    const std::string name = kind == 'I' ? "Kalvox Loopback In" : "Kalvox Loopback Out";
    // The search stops at the device count or at SoundSlots, whichever is smaller; the name must
    // match in full.
    for (int slot = 0; slot < count && slot < static_cast<int>(SoundSlots); ++slot) {
        if (DeviceName(kind, static_cast<std::uint16_t>(slot)) == name)
            return slot;
    }
    throw Refusal{"no loopback card among the devices; give --in and --out"};
}

// Plays the tone and records it. The order matters: the device list is built before devices are
// looked up in it, the session is opened before the formats are set on its devices, and the tone
// runs before the first capture. Locals are destroyed in reverse, so the session ends before the
// application object it was created after.
void Measure(const DistortionOptions& o, Channels& channels)
{
    const std::unique_ptr<QCoreApplication> ownApplication = ApplicationIfNone();
    const DeviceCounts counts = BuildFeatureList();
    // The loopback card is looked for only on a side that was not given, so with both --in and
    // --out none has to exist.
    const std::string in = o.inDevice ? *o.inDevice : std::to_string(LoopbackDevice('I', counts.inputs));
    const std::string out = o.outDevice ? *o.outDevice : std::to_string(LoopbackDevice('O', counts.outputs));
    const CommandSoundSession session(in, out);
    const std::int32_t rate = o.rateHz.value_or(48000);
    const std::int32_t points = o.points.value_or(DevicePointsDefault);
    SetInFormat(InDeviceIndex(), "", static_cast<std::uint32_t>(rate), 2, 16, false);
    SetOutFormat(OutDeviceIndex(), "", static_cast<std::uint32_t>(rate), 2, 16, false);
    ToneSettings tone;
    // Run calls Measure only when toneHz is set, so the optional is never empty here.
    tone.ToneFrequency = *o.toneHz;
    tone.LevelLeft = o.levelDb.value_or(0);
    tone.LevelRight = tone.LevelLeft;
    StartEndlessTone(tone, rate);
    channels.rateHz = rate;
    // Both meters are created regardless of left and right, because --channel is refused in this
    // form.
    channels.left.emplace(points);
    channels.right.emplace(points);
    // The first block holds the tone's arrival; it is dropped.
    CaptureCommandBlock(points, rate);
    for (int i = 0; i < o.average.value_or(1); ++i) {
        const CommandBlock block = CaptureCommandBlock(points, rate);
        // AddBlock gets only a pointer and a stride, not a length, so a short block has to be
        // stopped here or the meter would read past its end.
        if (static_cast<std::int32_t>(block.pairs.size()) != points)
            throw Refusal{"a block came short (" + std::to_string(block.pairs.size()) + " frames)"};
        // Each pair holds Left and Right side by side, so a stride of 2 steps from one frame to
        // the next within the same channel.
        channels.left->AddBlock(&block.pairs.front().Left, 2);
        channels.right->AddBlock(&block.pairs.front().Right, 2);
    }
}

std::string DbText(double powerRatio)
{
    return FixedText(powerRatio > 0 ? RatioDb(powerRatio) : ZeroRatioDb, 4);
}

// The fields must stay in the order of the header line that Run writes. The signal-to-noise ratio
// is the noise ratio in dB with its sign turned: noise at -90 dB prints as 90.0000.
void AppendReading(std::string& csv, const char* channel, const DistortionReading& r)
{
    csv += std::string(channel) + ',' + FixedText(r.FundamentalHz, 4) + ',' +
           FixedText(FundamentalLevelDbfs(r), 4) + ',' + SignificantText(RatioPercent(ThdRatio(r)), 4) + ',' +
           DbText(ThdRatio(r)) + ',' + SignificantText(RatioPercent(ThdnRatio(r)), 4) + ',' +
           DbText(ThdnRatio(r)) + ',' + FixedText(-RatioDb(NoiseRatio(r)), 4) + '\n';
}

void AppendHarmonics(std::string& csv, const char* channel, const DistortionReading& r)
{
    for (int i = 0; i < r.HarmonicCount; ++i) {
        const HarmonicReading& h = r.Harmonics[static_cast<std::size_t>(i)];
        // Both operands are mean squares, so their quotient is a power ratio, as DbText expects,
        // and the level is relative to the fundamental instead of full scale.
        csv += std::string(channel) + ',' + std::to_string(h.Order) + ',' + FixedText(h.FrequencyHz, 4) + ',' +
               DbText(h.MeanSquare / r.FundamentalMeanSquare) + '\n';
    }
}

int Run(const CommandArgs& args, std::ostream& out, std::ostream& err)
{
    const DistortionOptions o = ParseArguments(args);
    Channels channels;
    if (o.toneHz)
        Measure(o, channels);
    else
        ReadFile(o, channels, err);

    // Keeps each reading with its channel name, so that the checks and both tables go through the
    // channels in the same order, left first.
    struct Line {
        const char* name;
        DistortionReading reading;
    };
    std::vector<Line> lines;
    if (channels.left)
        lines.push_back({"left", channels.left->Read(channels.rateHz)});
    if (channels.right)
        lines.push_back({"right", channels.right->Read(channels.rateHz)});
    // Every channel is checked before any text is built: if only one of two lacks a fundamental,
    // the whole command is refused and the other gets no line.
    for (const Line& line : lines) {
        if (!line.reading.Found)
            throw Refusal{std::string("no fundamental found (") + line.name + " channel)"};
    }
    // Built whole first, so a failure never leaves half a table on stdout.
    std::string csv = "channel,fundamental_hz,level_dbfs,thd_pct,thd_db,thdn_pct,thdn_db,snr_db\n";
    for (const Line& line : lines)
        AppendReading(csv, line.name, line.reading);
    if (o.harmonics) {
        csv += "channel,harmonic,frequency_hz,level_dbc\n";
        for (const Line& line : lines)
            AppendHarmonics(csv, line.name, line.reading);
    }
    out << csv;
    return StandardOutputExit(out, err, "distortion");
}

} // namespace

// Nothing is opened until the help cases are settled. "--help" counts wherever it stands, even
// after a bad argument, since it is looked for before ParseArguments runs.
int RunDistortionCommand(const CommandArgs& args, std::ostream& out, std::ostream& err)
{
    if (args.empty()) {
        err << DistortionUsage;
        return ExitBadInput;
    }
    if (std::find_if(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; }) !=
        args.end()) {
        out << DistortionUsage;
        return ExitOk;
    }
    try {
        return Run(args, out, err);
    } catch (const Refusal& refusal) {
        // Refusal does not derive from std::exception, so it needs its own handler; it stands for
        // bad input or an unusable file or device, while other exceptions exit with ExitFailure.
        err << "kalvox-cli distortion: " << refusal.Message << '\n';
        return ExitBadInput;
    } catch (const std::exception& e) {
        err << "kalvox-cli distortion: " << e.what() << '\n';
        return ExitFailure;
    }
}
