/*
 * Parses the options, plays noise while recording both inputs, averages the recording block by
 * block into a transfer function and prints it. The order is strict: the sound session is opened
 * first, then the formats are set, the span is recorded, and only then is anything analysed or
 * written. Problems on the way are thrown as Refusal and end in the one catch of
 * RunTransferCommand, so a failed measurement leaves the output stream untouched. The FRD lines
 * are made by the correction file's own line writers.
 */
#include "cli/TransferCommand.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/SoundSession.h"
#include "cli/SpanRecording.h"
#include "correction/CorrectionFile.h"
#include "dsp/noise/NoiseSynthesis.h"
#include "dsp/transfer/TransferFunction.h"
#include "sound/SoundState.h"
#include "sound/Span.h"

const char* const TransferUsage =
    "Usage: kalvox-cli transfer [--in N] [--out N] [--rate R] [--points N] [--average N]\n"
    "                           [--wave pink|white] [--format csv|frd]\n"
    "Plays periodic noise, the same on both channels of wave-out device N, records\n"
    "both inputs of wave-in device N in one gapless span (one card, 16 bits) and\n"
    "writes the transfer function of the right input against the left (the\n"
    "reference): level and phase from averaged cross- and auto-spectra (H1), and\n"
    "the coherence, one line per bin from the first to the one below half the\n"
    "rate. The noise's period is 65536 frames, its RMS 13 dB below full scale;\n"
    "the first half second is not read (the noise's way through the card). The\n"
    "mixer is in the program's start state: the master is 12 dB down.\n"
    "  --in N, --out N     devices by number as 'kalvox-cli devices' lists them, or by\n"
    "                      a part of the name (loopback, default; default 0)\n"
    "  --rate R            samples per second, both directions (default 44100)\n"
    "  --points N          frames per block, a power of two 512 ... 65536 (default\n"
    "                      4096); 65536 holds one whole period and is read without\n"
    "                      a window, smaller blocks with a Hann window\n"
    "  --average N         blocks averaged, 1 ... 1024, at most 16777216 frames in\n"
    "                      all (default 16)\n"
    "  --wave pink|white   the noise's colour (default pink)\n"
    "  --format csv|frd    csv (default): frequency_hz,level_db,phase_deg,coherence;\n"
    "                      frd: '*' lines, then 'frequency level phase' lines\n"
    "Exit status: 0 done, 1 the result could not be written to standard output,\n"
    "2 bad arguments, device error or a recording with a gap.\n";

const CliCommand TransferCommand = {"transfer", "transfer function and coherence with noise as CSV or FRD",
                                    RunTransferCommand};

namespace {

enum class OutputFormat { Csv, Frd };

// The defaults here are the ones the usage text names; both have to change together. The devices
// stay text, a number or a part of a name, until the sound session gets them.
struct TransferOptions {
    std::string inDevice = "0";
    std::string outDevice = "0";
    std::int32_t rateHz = 44100;
    std::int32_t points = 4096;
    std::int32_t average = 16;
    NoiseColour colour = NoiseColour::Pink;
    OutputFormat format = OutputFormat::Csv;
    bool help = false;
};

// 1 << 24 is 16777216 frames. Even with half a second at 192000 Hz in front (96000 frames) the
// total stays far inside the 32-bit frame count that Measure hands to RecordSpan.
constexpr std::int32_t MaxAnalysedFrames = 1 << 24;
constexpr std::uint16_t SpanBits = 16;
// Frames of the noise's RC and the card's settling after its arrival.
constexpr std::int64_t SettleFrames = 256;

// Each option writes straight into o through a reference or a capture, so o must outlive the scan.
TransferOptions ParseOptions(const CommandArgs& args)
{
    TransferOptions o;
    const ValueOption options[] = {
        DeviceOption("--in", o.inDevice),
        DeviceOption("--out", o.outDevice),
        IntegerOption<std::int32_t>("--rate", o.rateHz, 4000, 192000),
        {"--points", [&o](const std::string& name, const std::string& text) {
             o.points = IntegerOneOf(name, text, {512, 1024, 2048, 4096, 8192, 16384, 32768, 65536});
         }},
        IntegerOption<std::int32_t>("--average", o.average, 1, 1024),
        WordOption<NoiseColour>("--wave", o.colour, {{"pink", NoiseColour::Pink}, {"white", NoiseColour::White}}),
        WordOption<OutputFormat>("--format", o.format, {{"csv", OutputFormat::Csv}, {"frd", OutputFormat::Frd}}),
    };
    o.help = ScanOptions(args, options, {});
    // Checked after the scan, because --points and --average may come in either order. With 65536
    // points, 16777216 / 65536 = 256 blocks are the most; --average 257 is refused, and the
    // message names the 256.
    if (!o.help && std::int64_t{o.points} * o.average > MaxAnalysedFrames)
        throw Refusal{"bad --average '" + std::to_string(o.average) + "': at most " +
                      std::to_string(MaxAnalysedFrames / o.points) + " blocks of " + std::to_string(o.points) +
                      " points"};
    return o;
}

// The noise, the same on both channels at 0 dB (RMS 13 dB below full
// scale), for frames frames at the span's width: whole periods repeated,
// the loop has no seam.
std::vector<char> NoiseOutput(const TransferOptions& options, std::int64_t frames)
{
    NoiseChannels noise;
    noise.Prepare(options.colour, options.rateHz, true);
    constexpr int Bytes = SpanBits / 8;
    // Two channels of two bytes each: 4 bytes per frame.
    std::vector<char> out(static_cast<std::size_t>(frames) * 2u * Bytes);
    WriteNoiseFrames(noise, NoiseRms(0), NoiseRms(0), Bytes, reinterpret_cast<unsigned char*>(out.data()), frames);
    return out;
}

// The device text is taken while the session still exists, since RunTransferCommand prints it
// after Measure has returned.
struct Measurement {
    std::vector<TransferPoint> points;
    std::string devices;
};

// Plays and records in one span, drops the lead and feeds the rest to the estimator in equal
// blocks laid end to end.
Measurement Measure(const TransferOptions& options, std::ostream& err)
{
    // Half a second before the blocks: longer than any latency a card or
    // server of the program gives, so both inputs hear the noise by then.
    const std::int64_t lead = options.rateHz / 2;
    // With the defaults, the lead is 44100 / 2 = 22050 frames and the blocks take 4096 * 16 =
    // 65536, so 87586 frames are recorded and 22050 more, 109636 in all, are played.
    const std::int64_t analysed = std::int64_t{options.points} * options.average;
    const auto inputFrames = static_cast<std::int32_t>(lead + analysed);

    // Comes before the formats, which are set for the device indices selected at that point. It
    // stays alive to the end of the measurement.
    const CommandSoundSession session(options.inDevice, options.outDevice);
    SetInFormat(InDeviceIndex(), "", static_cast<std::uint32_t>(options.rateHz), 2, SpanBits, false);
    SetOutFormat(OutDeviceIndex(), "", static_cast<std::uint32_t>(options.rateHz), 2, SpanBits, false);
    // Played past the recording's end by the lead, which covers the latency.
    std::vector<char> output = NoiseOutput(options, inputFrames + lead);

    SpanLatency latency;
    const CommandBlock recording = OnDevice('I', [&] {
        return RecordSpan(
            inputFrames, options.rateHz,
            [&output](const SpanRequest& request, SpanChunkHandler onChunk, SpanEndHandler onEnd) {
                // Moves the samples out of the captured vector, so this callback is good for one
                // start only.
                return StartSpan(std::move(output), request, std::move(onChunk), std::move(onEnd));
            },
            latency, err);
    });
    // At 44100 Hz a latency of up to 22050 - 256 = 21794 frames passes. Above that the first block
    // could hold frames from before the noise. A latency the device does not report cannot be
    // checked here.
    if (latency.known && latency.frames + SettleFrames > lead)
        throw Refusal{SelectedDeviceText('I') + ": " + LatencyText(latency, options.rateHz) +
                      ", longer than the half second the noise is given to arrive"};

    // A block of a whole period holds every line on a bin: no window.
    const TransferWindow window =
        options.points % NoisePeriodFrames == 0 ? TransferWindow::Rectangular : TransferWindow::Hann;
    // Only 65536 points give the rectangular window; each smaller size is a fraction of the period
    // and gets the Hann window.
    TransferEstimator estimator(options.points, window);
    // Skips the lead. The blocks neither overlap nor leave gaps: by default the last one starts at
    // 22050 + 15 * 4096 = 83490 and ends at 87586, exactly the recording's end.
    const SamplePair* first = recording.pairs.data() + lead;
    for (std::int32_t b = 0; b < options.average; ++b)
        estimator.AddBlock(std::span<const SamplePair>(first + std::int64_t{b} * options.points,
                                                       static_cast<std::size_t>(options.points)));
    Measurement measurement;
    // Read fills the span it is given, so the vector gets its full size first.
    measurement.points.resize(static_cast<std::size_t>(estimator.Bins()));
    estimator.Read(measurement.points, options.rateHz);
    measurement.devices = session.DevicesText();
    return measurement;
}

// Both formats print the same bins; the coherence appears in CSV only, as an FRD line has no
// column for it.
void WriteResult(std::ostream& out, const TransferOptions& options, const Measurement& measurement)
{
    // DC and the half-rate bin carry no noise.
    const std::size_t last = measurement.points.size() - 1;
    if (options.format == OutputFormat::Csv) {
        out << "frequency_hz,level_db,phase_deg,coherence\n";
        // The lines are rate / points apart: 44100 / 4096 = 10.7666 Hz by default.
        for (std::size_t k = 1; k < last; ++k) {
            const TransferPoint& p = measurement.points[k];
            out << FixedText(p.FrequencyHz, 4) << ',' << FixedText(p.LevelDb, 4) << ',' << FixedText(p.PhaseDeg, 4)
                << ',' << FixedText(p.Coherence, 6) << '\n';
        }
        return;
    }
    // Device names are outside text. CorrectionCommentLine turns control characters in them into
    // blanks, so a name cannot break out of its '*' line and be read as a point.
    out << CorrectionCommentLine("Kalvox transfer " + UtcNow())
        << CorrectionCommentLine("input: " + DeviceName('I', InDeviceIndex()) +
                                 ", output: " + DeviceName('O', OutDeviceIndex()))
        << CorrectionCommentLine("rate: " + std::to_string(options.rateHz) + " Hz")
        << CorrectionCommentLine("mode: right input against the left, phase in degrees")
        << CorrectionCommentLine(std::string(options.colour == NoiseColour::Pink ? "pink" : "white") +
                                 " noise, " + std::to_string(options.points) + " points, " +
                                 std::to_string(options.average) + " averages");
    for (std::size_t k = 1; k < last; ++k) {
        const TransferPoint& p = measurement.points[k];
        // Unlike the CSV's fixed decimals, these numbers have as many digits as it takes to read
        // back the same double. The phase is always written.
        out << CorrectionPointLine({p.FrequencyHz, p.LevelDb, p.PhaseDeg}, true);
    }
}

} // namespace

// Parsing, measuring and writing share one try block, so a Refusal from any depth becomes one line
// on err and ExitBadInput.
int RunTransferCommand(const CommandArgs& args, std::ostream& out, std::ostream& err)
{
    try {
        const TransferOptions options = ParseOptions(args);
        if (options.help) {
            out << TransferUsage;
            return ExitOk;
        }
        // Held until the function returns, so that an application made here outlasts the
        // measurement. Help is answered before this and needs none.
        const std::unique_ptr<QCoreApplication> ownApplication = ApplicationIfNone();
        const Measurement measurement = Measure(options, err);
        WriteResult(out, options, measurement);
        // Whether the result really reached standard output decides the exit status; the line
        // naming the devices follows on err only after success, which keeps out free of anything
        // but data.
        const int exit = StandardOutputExit(out, err, "transfer");
        if (exit == ExitOk)
            err << "kalvox-cli transfer: " << measurement.devices << '\n';
        return exit;
    } catch (const Refusal& refusal) {
        err << "kalvox-cli transfer: " << refusal.Message << '\n';
        return ExitBadInput;
    }
}
