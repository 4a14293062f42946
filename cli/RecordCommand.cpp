#include "cli/RecordCommand.h"

#include <sndfile.h>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/SoundSession.h"
#include "sound/Capture.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"

const char* const RecordUsage =
    "Usage: kalvox-cli record [--in N] [--out N] [--rate R] [--frames F] [--freq HZ]\n"
    "                         [--level DB] [--phase-left DEG] [--phase-right DEG]\n"
    "                         [--wave sin|sqr] [--bits 8|16|32] FILE.wav\n"
    "Plays an endless tone on wave-out device N and records one block of F frames\n"
    "from wave-in device N into FILE.wav (stereo, at the input's width). The mixer\n"
    "is in the program's start state: the master is 12 dB down.\n"
    "  --in N, --out N     devices by number as 'kalvox-cli devices' lists them, or by\n"
    "                      a part of the name (loopback, default; default 0)\n"
    "  --rate R            samples per second, both directions (default 44100)\n"
    "  --frames F          frames recorded, 1 ... 8190 (default 8000)\n"
    "  --freq HZ           tone frequency, 1 ... 24000 (default 1000)\n"
    "  --level DB          tone level on both channels, -100 (off) ... 0 (default 0)\n"
    "  --phase-left DEG, --phase-right DEG   phase per channel (default 0)\n"
    "  --wave sin|sqr      wave form (default sin)\n"
    "  --bits 8|16|32      bits per sample, both directions (default 16)\n"
    "Exit status: 0 done, 2 bad arguments, device error, no block within its own\n"
    "duration and 2 s, or unwritable file.\n";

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
    std::int16_t mode = 0;
    std::uint16_t bits = 16;
    std::string file;
    bool help = false;
};

RecordOptions ParseOptions(const CommandArgs& args)
{
    RecordOptions o;
    const ValueOption options[] = {
        DeviceOption("--in", o.inDevice),
        DeviceOption("--out", o.outDevice),
        IntegerOption<std::int32_t>("--rate", o.rateHz, 1, 1000000),
        IntegerOption<std::int32_t>("--frames", o.frames, 1, MaxBlockFrames),
        IntegerOption<std::int32_t>("--freq", o.frequencyHz, 1, 24000),
        IntegerOption<std::int16_t>("--level", o.levelDb, -100, 0),
        IntegerOption<std::int16_t>("--phase-left", o.phaseLeft, -32768, 32767),
        IntegerOption<std::int16_t>("--phase-right", o.phaseRight, -32768, 32767),
        {"--wave", [&o](const std::string&, const std::string& text) {
             if (text == "sin")
                 o.mode = 0;
             else if (text == "sqr")
                 o.mode = 1;
             else
                 throw Refusal{"bad --wave '" + text + "': use sin or sqr"};
         }},
        {"--bits", [&o](const std::string& name, const std::string& text) {
             o.bits = static_cast<std::uint16_t>(IntegerOneOf(name, text, {8, 16, 32}));
         }},
    };
    const ScannedArguments scanned = ScanArguments(args, options);
    o.file = scanned.File;
    o.help = scanned.Help;
    return o;
}

// Sample codes at the file's width from the converted block, left first.
std::vector<int> FileSamples(const std::vector<SamplePair>& pairs, std::uint16_t bits)
{
    // Back to the device's codes (the conversion's divisors), then up to
    // libsndfile's 32-bit scale.
    const double divisor = bits == 8 ? 128.0 : bits == 16 ? 32768.0 : 2147483647.0;
    const double low = bits == 8 ? -128.0 : bits == 16 ? -32768.0 : -2147483648.0;
    const double high = bits == 8 ? 127.0 : bits == 16 ? 32767.0 : 2147483647.0;
    const int shift = 32 - bits;
    std::vector<int> samples;
    samples.reserve(pairs.size() * 2);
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
    info.format = SF_FORMAT_WAV |
                  (bits == 8 ? SF_FORMAT_PCM_U8 : bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_32);
    SNDFILE* handle = sf_open(file.c_str(), SFM_WRITE, &info);
    if (handle == nullptr)
        throw Refusal{"cannot write '" + file + "': " + sf_strerror(nullptr)};
    const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> closer(handle, sf_close);
    const std::vector<int> samples = FileSamples(pairs, bits);
    const auto frames = static_cast<sf_count_t>(pairs.size());
    if (sf_writef_int(handle, samples.data(), frames) != frames)
        throw Refusal{"cannot write '" + file + "': " + sf_strerror(handle)};
}

struct Recording {
    CommandBlock block;
    std::string devices;
};

Recording Record(const RecordOptions& options)
{
    const CommandSoundSession session(options.inDevice, options.outDevice);
    // The options decide the formats, whatever the settings file holds.
    SetInFormat(InDeviceIndex(), "", static_cast<std::uint32_t>(options.rateHz), 2, options.bits, false);
    SetOutFormat(OutDeviceIndex(), "", static_cast<std::uint32_t>(options.rateHz), 2, options.bits, false);

    ToneSettings tone;
    tone.ToneFrequency = options.frequencyHz;
    tone.LevelLeft = options.levelDb;
    tone.LevelRight = options.levelDb;
    tone.PhaseLeft = options.phaseLeft;
    tone.PhaseRight = options.phaseRight;
    tone.Mode = options.mode;
    OnDevice('O', [&] { StartEndlessTone(tone, options.rateHz); });
    Recording recording;
    recording.block =
        OnDevice('I', [&] { return CaptureCommandBlock(options.frames, options.rateHz); });
    recording.devices = session.DevicesText();
    return recording;
}

} // namespace

int RunRecordCommand(const CommandArgs& args, std::ostream& out, std::ostream& err)
{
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
        const std::unique_ptr<QCoreApplication> ownApplication = ApplicationIfNone();
        const Recording recording = Record(options);
        const CommandBlock& block = recording.block;
        WriteWave(options.file, block.pairs, options.rateHz, options.bits);
        out << options.file << ": " << block.pairs.size() << " frames at " << options.rateHz << " Hz, "
            << options.bits << " bits, " << block.overloads << " overloads\n";
        err << "kalvox-cli record: " << recording.devices << '\n';
        return ExitOk;
    } catch (const Refusal& refusal) {
        err << "kalvox-cli record: " << refusal.Message << '\n';
        return ExitBadInput;
    }
}
