/*
 * Plays a tone, noise or a sound file while recording the input, and writes what was recorded as a
 * WAV file. The options decide between two ways: a short recording is captured as one block while
 * an endless tone plays, and a longer one, or one that plays a file, has its output prepared in
 * memory and runs as a single span. Both end in the same CommandBlock of float pairs, which is
 * turned back into integer codes for the file. Refusals thrown along the way end in
 * RunRecordCommand, where they become one line and an exit status.
 */
#include "cli/RecordCommand.h"

#include <sndfile.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <optional>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/PlayFile.h"
#include "cli/SoundFile.h"
#include "cli/SpanRecording.h"
#include "cli/SoundSession.h"
#include "dsp/noise/NoiseSynthesis.h"
#include "dsp/ToneSynthesis.h"
#include "sound/Capture.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/Span.h"

const char* const RecordUsage =
    "Usage: kalvox-cli record [--in N] [--out N] [--rate R] [--frames F] [--freq HZ]\n"
    "                         [--level DB] [--phase-left DEG] [--phase-right DEG]\n"
    "                         [--wave sin|sqr|white|pink] [--bits 8|16|32] [--seconds S]\n"
    "                         [--play SOUNDFILE] FILE.wav\n"
    "Plays an endless tone on wave-out device N and records F frames from wave-in\n"
    "device N into FILE.wav (stereo, at the input's width). Up to 8190 frames are\n"
    "one block; a longer recording, or one with --play, is one gapless span that\n"
    "plays and records together on one card at 16 or 32 bits and reports the\n"
    "latency from output to input on stderr. The mixer is in the program's start\n"
    "state: the master is 12 dB down.\n"
    "  --in N, --out N     devices by number as 'kalvox-cli devices' lists them, or by\n"
    "                      a part of the name (loopback, default; default 0)\n"
    "  --rate R            samples per second, both directions (default 44100)\n"
    "  --frames F          frames recorded, 1 ... 16777216 (default 8000)\n"
    "  --seconds S         the length in seconds instead (at most 16777216 frames)\n"
    "  --play SOUNDFILE    plays the file (at rate R; mono on both channels) instead\n"
    "                      of the tone, as long as it lasts, then silence\n"
    "  --freq HZ           tone frequency, 1 ... 24000, below half the rate\n"
    "                      (default 1000)\n"
    "  --level DB          tone level on both channels, -100 (off) ... 0 (default 0);\n"
    "                      noise's RMS is 13 dB below it re full scale\n"
    "  --phase-left DEG, --phase-right DEG   phase per channel (default 0)\n"
    "  --wave W            wave form: sin (default), sqr, or white or pink noise\n"
    "                      (periodic, 65536 frames, independent on the channels)\n"
    "  --bits 8|16|32      bits per sample, both directions (default 16)\n"
    "Exit status: 0 done, 2 bad arguments, device error, no block within its own\n"
    "duration and 2 s, a recording with a gap, or unwritable file.\n";

const CliCommand RecordCommand = {"record", "play a tone and record one block into a WAV file",
                                  RunRecordCommand};

namespace {

struct RecordOptions {
    std::string inDevice = "0";
    std::string outDevice = "0";
    std::int32_t rateHz = 44100;
    std::int32_t frames = 8000;
    std::int32_t frequencyHz = 1000;
    std::int16_t levelDb = 0;
    std::int16_t phaseLeft = 0;
    std::int16_t phaseRight = 0;
    // 0 is sine and 1 square; the two noise modes are the other values --wave can set.
    std::int16_t mode = 0;
    std::uint16_t bits = 16;
    // Kept apart from frames because it can be turned into frames only when the rate is known,
    // after the scan.
    std::optional<double> seconds;
    std::string play;
    std::string file;
    bool help = false;
};

// A recording this long or longer is a span, so is one that plays a file.
constexpr std::int32_t MaxFrames = 1 << 24;

// A length in seconds wins over --frames whichever comes first, as it is applied after the scan.
RecordOptions ParseOptions(const CommandArgs& args)
{
    RecordOptions o;
    const ValueOption options[] = {
        DeviceOption("--in", o.inDevice),
        DeviceOption("--out", o.outDevice),
        IntegerOption<std::int32_t>("--rate", o.rateHz, 1, 1000000),
        IntegerOption<std::int32_t>("--frames", o.frames, 1, MaxFrames),
        {"--seconds", [&o](const std::string& name, const std::string& text) {
             // Only the lower limit is tested here; the upper one depends on the rate and follows
             // after the scan.
             const double seconds = FiniteReal(name, text);
             if (seconds <= 0)
                 throw Refusal{"bad " + name + " '" + text + "': more than 0"};
             o.seconds = seconds;
         }},
        {"--play", [&o](const std::string&, const std::string& text) { o.play = text; }},
        IntegerOption<std::int32_t>("--freq", o.frequencyHz, 1, 24000),
        IntegerOption<std::int16_t>("--level", o.levelDb, -100, 0),
        IntegerOption<std::int16_t>("--phase-left", o.phaseLeft, -32768, 32767),
        IntegerOption<std::int16_t>("--phase-right", o.phaseRight, -32768, 32767),
        WordOption<std::int16_t>("--wave", o.mode,
                                 {{"sin", 0}, {"sqr", 1}, {"white", WhiteNoiseMode}, {"pink", PinkNoiseMode}}),
        {"--bits", [&o](const std::string& name, const std::string& text) {
             o.bits = static_cast<std::uint16_t>(IntegerOneOf(name, text, {8, 16, 32}));
         }},
    };
    const ScannedArguments scanned = ScanArguments(args, options);
    o.file = scanned.File;
    o.help = scanned.Help;
    if (o.seconds) {
        // 2.5 s at 44100 Hz make 110250 frames. The range is tested on the double, before the
        // cast, as converting a value too large for an int32 is undefined.
        const double frames = std::round(*o.seconds * o.rateHz);
        if (frames < 1 || frames > MaxFrames)
            throw Refusal{"bad --seconds '" + FixedText(*o.seconds, 3) + "': 1 ... " + std::to_string(MaxFrames) +
                          " frames at " + std::to_string(o.rateHz) + " Hz"};
        o.frames = static_cast<std::int32_t>(frames);
    }
    // The tone plays unless a file does; noise has no frequency.
    if (!o.help && o.play.empty() && !NoiseColourOf(o.mode))
        RequireBelowHalfRate("--freq", o.frequencyHz, o.rateHz, "rate");
    return o;
}

// Decides the way of recording, the widths allowed and whether a latency is reported, so Record
// and RunRecordCommand both ask it rather than compare for themselves.
bool IsSpan(const RecordOptions& o)
{
    return o.frames > MaxBlockFrames || !o.play.empty();
}

// Sample codes at the file's width from the converted block, left first.
std::vector<int> FileSamples(const std::vector<SamplePair>& pairs, std::uint16_t bits)
{
    // Back to the device's codes (the conversion's divisors), then up to
    // libsndfile's 32-bit scale.
    const double divisor = bits == 8 ? 128.0 : bits == 16 ? 32768.0 : 2147483647.0;
    const double low = bits == 8 ? -128.0 : bits == 16 ? -32768.0 : -2147483648.0;
    const double high = bits == 8 ? 127.0 : bits == 16 ? 32767.0 : 2147483647.0;
    // Codes of 8 bits move up by 24, those of 16 bits by 16, and those of 32 bits not at all.
    const int shift = 32 - bits;
    std::vector<int> samples;
    samples.reserve(pairs.size() * 2);
    // At 16 bits 0.5 becomes 16384 and is shifted up to 1073741824. 1.0 would be 32768, one more
    // than the width has, and is limited to 32767. The shift works on the unsigned value, so the
    // bits of a negative code move up unchanged: -1 becomes -65536.
    auto code = [&](float value) {
        double scaled = std::nearbyint(static_cast<double>(value) * divisor);
        scaled = std::min(std::max(scaled, low), high);
        const auto integer = static_cast<std::int64_t>(scaled);
        return static_cast<int>(static_cast<std::uint32_t>(integer) << shift);
    };
    for (const SamplePair& pair : pairs) {
        samples.push_back(code(pair.Left));
        samples.push_back(code(pair.Right));
    }
    return samples;
}

void WriteWave(const std::string& file, const std::vector<SamplePair>& pairs, std::int32_t rateHz,
               std::uint16_t bits)
{
    SF_INFO info{};
    info.samplerate = rateHz;
    info.channels = 2;
    // WAV keeps 8-bit samples unsigned; libsndfile converts them from the signed scale it is
    // given.
    info.format = SF_FORMAT_WAV |
                  (bits == 8 ? SF_FORMAT_PCM_U8 : bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_32);
    SNDFILE* handle = sf_open(file.c_str(), SFM_WRITE, &info);
    if (handle == nullptr)
        throw Refusal{"cannot write '" + file + "': " + sf_strerror(nullptr)};
    // Closes the file on each way out from here, the throw below included.
    const SoundFile closer(handle);
    const std::vector<int> samples = FileSamples(pairs, bits);
    const auto frames = static_cast<sf_count_t>(pairs.size());
    if (sf_writef_int(handle, samples.data(), frames) != frames)
        throw Refusal{"cannot write '" + file + "': " + sf_strerror(handle)};
}

// What one recording yields, whichever way it was made. latency is filled only by a span, and is
// read only for one.
struct Recording {
    CommandBlock block;
    std::string devices;
    SpanLatency latency; // of a span
};

// One level serves both channels while the phases stay separate, so --phase-left and --phase-right
// can shift the channels against each other.
ToneSettings ToneOf(const RecordOptions& options)
{
    ToneSettings tone;
    tone.ToneFrequency = options.frequencyHz;
    tone.LevelLeft = options.levelDb;
    tone.LevelRight = options.levelDb;
    tone.PhaseLeft = options.phaseLeft;
    tone.PhaseRight = options.phaseRight;
    tone.Mode = options.mode;
    return tone;
}

// The tone unbroken for the whole recording: a span measures in one
// piece, so it plays no loop with a seam at each repeat. Noise repeats
// its period, which has none; the channels' noises are independent.
std::vector<char> ToneOutput(const RecordOptions& options)
{
    // Two channels of bits / 8 bytes each: 44100 frames at 16 bits take 176400 bytes, and the
    // longest recording at 32 bits takes 134217728.
    std::vector<char> out(static_cast<std::size_t>(options.frames) * 2u * options.bits / 8u);
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    // A colour comes back only for the noise modes; sine and square fall through to the tone.
    if (const std::optional<NoiseColour> colour = NoiseColourOf(options.mode)) {
        NoiseChannels noise;
        noise.Prepare(*colour, options.rateHz, false);
        WriteNoiseFrames(noise, NoiseRms(options.levelDb), NoiseRms(options.levelDb), options.bits / 8, bytes,
                         options.frames);
        return out;
    }
    SynthesizeToneFrames(options.frequencyHz, options.rateHz, ToneOf(options), options.bits / 8, bytes,
                         options.frames, ToneDither());
    return out;
}

Recording Record(const RecordOptions& options, std::ostream& err)
{
    // Read before anything starts: a file that does not read touches no device.
    std::vector<char> played;
    if (!options.play.empty()) {
        // ReadPlayFile has branches for 16 and 32 bits only; 8 would reach the 32-bit one and
        // write four bytes where one belongs.
        if (options.bits == 8)
            throw Refusal{"--play records with --bits 16 or 32"};
        // A file longer than the recording is cut to its number of frames, so the part that could
        // not be heard takes no memory.
        played = ReadPlayFile(options.play, options.rateHz, options.bits, static_cast<std::uint64_t>(options.frames));
    } else if (IsSpan(options) && options.bits == 8) {
        throw Refusal{"a recording above " + std::to_string(MaxBlockFrames) + " frames needs --bits 16 or 32"};
    }
    const CommandSoundSession session(options.inDevice, options.outDevice);
    // The options decide the formats, whatever the settings file holds.
    SetInFormat(InDeviceIndex(), "", static_cast<std::uint32_t>(options.rateHz), 2, options.bits, false);
    SetOutFormat(OutDeviceIndex(), "", static_cast<std::uint32_t>(options.rateHz), 2, options.bits, false);

    Recording recording;
    if (IsSpan(options)) {
        // played is filled only when a file was given; otherwise the tone or noise is made here,
        // once the devices have been set up.
        std::vector<char> output = options.play.empty() ? ToneOutput(options) : std::move(played);
        recording.block = OnDevice('I', [&] {
            // The buffer can be large, so it is moved on instead of copied; this callable can
            // therefore serve one start only.
            return RecordSpan(
                options.frames, options.rateHz,
                [&output](const SpanRequest& request, SpanChunkHandler onChunk, SpanEndHandler onEnd) {
                    return StartSpan(std::move(output), request, std::move(onChunk), std::move(onEnd));
                },
                recording.latency, err);
        });
    } else {
        // The tone has no end of its own, so the capture need not be timed to it. It has to be
        // started first, or the block would hold no tone.
        OnDevice('O', [&] { StartEndlessTone(ToneOf(options), options.rateHz); });
        recording.block = OnDevice(
            'I', [&] { return CaptureCommandBlock(options.frames, options.rateHz); });
    }
    // Read while session still exists, as that ends with this function.
    recording.devices = session.DevicesText();
    return recording;
}

} // namespace

int RunRecordCommand(const CommandArgs& args, std::ostream& out, std::ostream& err)
{
    // Without arguments there is no file to write, so the usage goes to err as bad input, while a
    // --help that was asked for goes to out as success.
    if (args.empty()) {
        err << RecordUsage;
        return ExitBadInput;
    }
    try {
        const RecordOptions options = ParseOptions(args);
        if (options.help) {
            out << RecordUsage;
            return ExitOk;
        }
        // Made after the options have been accepted and held until the results are printed, so the
        // sound layer has an application throughout.
        const std::unique_ptr<QCoreApplication> ownApplication = ApplicationIfNone();
        const Recording recording = Record(options, err);
        const CommandBlock& block = recording.block;
        // Comes before the line on out, so that line appears only for a file that was written.
        WriteWave(options.file, block.pairs, options.rateHz, options.bits);
        out << options.file << ": " << block.pairs.size() << " frames at " << options.rateHz << " Hz, "
            << options.bits << " bits, " << block.overloads << " overloads\n";
        // A block leaves latency as it was constructed, so there is nothing to report for it.
        if (IsSpan(options))
            err << "kalvox-cli record: " << LatencyText(recording.latency, options.rateHz) << '\n';
        err << "kalvox-cli record: " << recording.devices << '\n';
        return ExitOk;
    } catch (const Refusal& refusal) {
        err << "kalvox-cli record: " << refusal.Message << '\n';
        return ExitBadInput;
    }
}
