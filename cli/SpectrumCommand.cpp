/*
 * Reads one block of frames from a sound file, turns it into right/left pairs of singles and
 * prints the level spectrum of both channels as CSV. RunSpectrumCommand answers help and maps
 * exceptions to exit codes, while Run does the work: ParseArguments fills a SpectrumOptions,
 * ReadBlock returns the pairs, and these are split, transformed in place and written bin by bin.
 * Unusable input is thrown as a Refusal from wherever it is found, so the steps between carry no
 * error codes. The window reaches the transform through shared state, so BuildWindow has to run
 * before the first ComputeSpectrum.
 */
#include "cli/SpectrumCommand.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/CorrectionOption.h"
#include "cli/FloatSamples.h"
#include "cli/SoundFile.h"
#include "dsp/SampleBlocks.h"
#include "dsp/Spectrum.h"

const char* const SpectrumUsage =
    "Usage: kalvox-cli spectrum [--points N] [--window W] [--start FRAME] [--factor F] [--offset DB] FILE\n"
    "                           [--input-correction FILE] [--output-correction FILE]\n"
    "Level spectrum of both channels of FILE (WAV, FLAC, AIFF or any other file of\n"
    "integer or float samples libsndfile reads; mono feeds both channels) as CSV on\n"
    "stdout: the line frequency_hz,left_db,right_db, then one line per bin\n"
    "0 ... N/2 - 1. Levels are the analyser's own scale, not dBFS: a sine of\n"
    "-6 dBFS reads -9.0 under \"van Hann\" on a bin, about -9.3 between two\n"
    "(1 kHz at 44.1 kHz). Float samples: +-1.0 is full scale; beyond it they are\n"
    "measured as they are, with a warning on stderr.\n"
    "  --points N     FFT size: 512, 1024, 2048, 4096 or 8192 (default 1024)\n"
    "  --window W     window, index or name, case-insensitive (default 2):\n"
    "                 0 None, 1 Hamming, 2 \"van Hann\", 3 Blackman, 4 Bla/Harris,\n"
    "                 5 Flat-Top, 6 Rife-Vinc1, 7 Rife-Vinc2, 8 Rife-Vinc3\n"
    "  --start FRAME  first frame analysed (default 0)\n"
    "  --factor F     level = ln(magnitude) * F + DB, F 0.01 ... 100 (default 8.722)\n"
    "  --offset DB    -1000 ... 1000 (default 9.1); a magnitude of 0 gives -192.0\n"
    "  --input-correction FILE   subtract that correction file's level at each\n"
    "                 bin's frequency from the right channel, as the analyser does\n"
    "  --output-correction FILE  checked, not applied: the analyser takes no output\n"
    "                 correction (it measures no output it played)\n"
    "Exit status: 0 done, 2 bad arguments or unusable file.\n";

const CliCommand SpectrumCommand = {"spectrum", "level spectrum of a sound file as CSV",
                                    RunSpectrumCommand};

namespace {

// The analyser's level of an empty bin.
constexpr double FloorLevelDb = -192.0;

struct SpectrumOptions {
    int points = 1024;
    int windowType = 2;
    std::int64_t startFrame = 0;
    // The level is a natural logarithm times this. 20 / ln 10 is about 8.686, so the default
    // stretches the scale by roughly 0.4 % against plain decibels: a tenfold magnitude adds 20.08
    // instead of 20.
    double factor = 8.722;
    double offsetDb = 9.1;
    std::string file;
    Corrections corrections;
};

// Folds only A to Z, whatever the locale. The lengths are compared first because std::equal with
// three iterators would read past the end of a shorter b.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Text that parses as an integer is taken as an index and never tried as a name, so "9" is refused
// at once. Both refusals spell out the choices as text and have to follow WindowTypeCount and
// WindowCaptions.
int ParseWindow(const std::string& text)
{
    if (const auto index = ParseNumber<int>(text)) {
        if (*index < 0 || *index >= WindowTypeCount)
            throw Refusal{"bad --window '" + text + "': the index runs from 0 to 8"};
        return *index;
    }
    for (int i = 0; i < WindowTypeCount; ++i) {
        if (EqualsIgnoringCase(text, WindowCaptions[static_cast<std::size_t>(i)]))
            return i;
    }
    throw Refusal{"bad --window '" + text
                  + "': use 0 ... 8 or None, Hamming, van Hann, Blackman, Bla/Harris, "
                    "Flat-Top, Rife-Vinc1, Rife-Vinc2, Rife-Vinc3"};
}

std::int64_t ParseStart(const std::string& text)
{
    const auto value = ParseNumber<std::int64_t>(text);
    if (!value || *value < 0)
        throw Refusal{"bad --start '" + text + "': a frame number of 0 or more"};
    return *value;
}

SpectrumOptions ParseArguments(const CommandArgs& args)
{
    SpectrumOptions o;
    const ValueOption options[] = {
        {"--points", [&o](const std::string& name, const std::string& text) {
             o.points = IntegerOneOf(name, text, {512, 1024, 2048, 4096, 8192});
         }},
        {"--window", [&o](const std::string&, const std::string& text) {
             o.windowType = ParseWindow(text);
         }},
        {"--start", [&o](const std::string&, const std::string& text) {
             o.startFrame = ParseStart(text);
         }},
        // Ranges that keep every level finite and short: the smallest single
        // magnitude has a natural log of about -103.
        {"--factor", [&o](const std::string& name, const std::string& text) {
             o.factor = RealIn(name, text, 0.01, 100.0, "0.01", "100");
         }},
        {"--offset", [&o](const std::string& name, const std::string& text) {
             o.offsetDb = RealIn(name, text, -1000.0, 1000.0, "-1000", "1000");
         }},
        {"--input-correction", [&o](const std::string& name, const std::string& text) {
             LoadCorrectionOption(o.corrections, CorrectionSide::Input, name, text);
         }},
        {"--output-correction", [&o](const std::string& name, const std::string& text) {
             // Run asks only for the input side, so what is loaded here changes no level.
             LoadCorrectionOption(o.corrections, CorrectionSide::Output, name, text);
         }},
    };
    // RunSpectrumCommand has answered any "--help" already, so the scan
    // never ends at one.
    o.file = ScanArguments(args, options).File;
    return o;
}


// One block of a file as the sound layer's pair buffer holds it: singles in
// pair order (right, left), full scale about -1 ... +1.
struct FileBlock {
    // Two singles per frame: frame f has its right sample at 2f and its left one at 2f + 1, for
    // mono files as well.
    std::vector<float> samples;
    int sampleRate = 0;
};

// Appends the low byteCount bytes of value, lowest first: 0x1234 with a count of 2 gives 34 12. A
// count above 4 would shift a 32-bit value by its full width, which C++ leaves undefined.
void PutLittleEndian(std::vector<unsigned char>& bytes, std::uint32_t value, int byteCount)
{
    for (int b = 0; b < byteCount; ++b)
        bytes.push_back(static_cast<unsigned char>((value >> (8 * b)) & 0xFF));
}

// An integer file's block goes the capture's way: interleaved stereo, left
// first, little-endian in the width ConvertSamples reads, then converted.
template <typename Sample, typename ReadFrames, typename SampleAt>
void ConvertIntegerBlock(int bytesPerSample, std::size_t frames, std::size_t channels, const ReadFrames& read,
                         const SampleAt& sampleAt, FileBlock& block)
{
    // Holds the file's own interleaving, one or two samples per frame. The read callback throws
    // when it gets fewer frames, so the conversion below never sees a partly filled block.
    std::vector<Sample> samples(frames * channels);
    read(samples.data());
    std::vector<unsigned char> bytes;
    bytes.reserve(frames * 2 * static_cast<std::size_t>(bytesPerSample));
    std::uint16_t bits = 32;
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < 2; ++c) {
            const Sample s = sampleAt(samples, f, c);
            if constexpr (sizeof(Sample) == 2) {
                // The 8-bit code c arrives as c * 256: -32768 becomes 0, 0 becomes 128 and 32512
                // becomes 255.
                if (bytesPerSample == 1) {
                    // 8-bit data reads as the code in the high byte; the
                    // capture format stores it unsigned, 128 for zero.
                    bytes.push_back(static_cast<unsigned char>((s >> 8) + 128));
                    bits = 8;
                } else {
                    PutLittleEndian(bytes, static_cast<std::uint16_t>(s), 2);
                    bits = 16;
                }
            } else {
                // Wider formats read left-justified in 32 bits.
                PutLittleEndian(bytes, static_cast<std::uint32_t>(s), 4);
            }
        }
    }
    block.samples.resize(2 * frames);
    std::int32_t sampleCount = 0;
    std::int32_t overloads = 0;
    // The byte count fits 32 bits easily: 8192 frames of two 4-byte samples are 65536 bytes. The
    // two counts are not read afterwards, since the block's size is already fixed.
    ConvertSamples(bytes.data(), static_cast<std::int32_t>(bytes.size()), bits, false, block.samples.data(),
                   sampleCount, overloads);
}

FileBlock ReadBlock(const SpectrumOptions& options, FloatSampleCheck& floatCheck)
{
    // libsndfile wants the format field zero before a file is opened for reading, hence the
    // braces.
    SF_INFO info{};
    SoundFile file(sf_open(options.file.c_str(), SFM_READ, &info));
    if (!file)
        throw Refusal{"cannot read '" + options.file + "': " + sf_strerror(nullptr)};

    const int subtype = info.format & SF_FORMAT_SUBMASK;
    int bytesPerSample = 0;
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        bytesPerSample = 1;
        break;
    case SF_FORMAT_PCM_16:
        bytesPerSample = 2;
        break;
    // These come through libsndfile's int or double calls. For the two float codings the width is
    // not used, as the float branch is taken before it is looked at.
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        bytesPerSample = 4;
        break;
    default:
        throw Refusal{"'" + options.file
                      + "' does not hold PCM samples (8, 16, 24 or 32-bit integers, 32 or 64-bit floats)"};
    }
    const bool floats = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    // sampleAt knows one or two samples per frame and would use only the first two of a wider
    // frame.
    if (info.channels != 1 && info.channels != 2)
        throw Refusal{"'" + options.file + "' has " + std::to_string(info.channels)
                      + " channels; only mono and stereo are read"};
    if (info.samplerate <= 0)
        throw Refusal{"'" + options.file + "' has no valid sample rate"};

    const auto tooShort = [&options]() {
        return Refusal{"'" + options.file + "' has fewer than " + std::to_string(options.points)
                       + " frames after frame " + std::to_string(options.startFrame)};
    };
    // The block must fit whole; nothing is padded. With 10000 frames and 1024 points, 8976 is the
    // highest start accepted.
    if (options.startFrame > info.frames || info.frames - options.startFrame < options.points)
        throw tooShort();
    if (options.startFrame > 0 && sf_seek(file.get(), options.startFrame, SEEK_SET) != options.startFrame)
        throw tooShort();

    const std::size_t channels = static_cast<std::size_t>(info.channels);
    const std::size_t frames = static_cast<std::size_t>(options.points);
    FileBlock block;
    block.sampleRate = info.samplerate;
    // A mono sample goes to both channels of its frame.
    const auto sampleAt = [channels](const auto& samples, std::size_t frame, std::size_t channel) {
        return samples[frame * channels + (channels == 1 ? 0 : channel)];
    };
    // The sf_readf calls return frames, not samples, so the count is compared with the points for
    // mono and stereo alike.
    const auto readAll = [&](sf_count_t read) {
        if (read != options.points)
            throw tooShort();
    };

    if (floats) {
        // Full scale +-1.0 is what the conversion makes of the integer full
        // scale; a float may go beyond it, and is measured as it is.
        std::vector<double> samples(frames * channels);
        // Read as double so that the check sees a 64-bit file's value before it is narrowed to a
        // single.
        readAll(sf_readf_double(file.get(), samples.data(), options.points));
        block.samples.resize(2 * frames);
        for (std::size_t f = 0; f < frames; ++f) {
            // Runs over the file's channels rather than the two output slots, so a mono sample is
            // checked once; the frame number handed on counts from the start of the file.
            for (std::size_t c = 0; c < channels; ++c)
                floatCheck.Check(samples[f * channels + c], options.startFrame + static_cast<std::int64_t>(f));
            // Pair order: right in slot 0, left in slot 1.
            block.samples[2 * f] = static_cast<float>(sampleAt(samples, f, 1));
            block.samples[2 * f + 1] = static_cast<float>(sampleAt(samples, f, 0));
        }
    } else if (bytesPerSample <= 2) {
        ConvertIntegerBlock<short>(
            bytesPerSample, frames, channels,
            [&](short* data) { readAll(sf_readf_short(file.get(), data, options.points)); }, sampleAt, block);
    } else {
        ConvertIntegerBlock<int>(
            bytesPerSample, frames, channels,
            [&](int* data) { readAll(sf_readf_int(file.get(), data, options.points)); }, sampleAt, block);
    }
    return block;
}

// As the analyser scales its axis, halfRateHz (the half rate in whole hertz)
// x bin / bins, in millihertz rounded half away from zero: integers, so the
// third decimal is exact at every size (a single would be off by a step).
std::int64_t BinFrequencyMilliHz(std::int64_t halfRateHz, int bin, int bins)
{
    // The 64-bit factor comes first, since the product outgrows 32 bits: 22050 * 511 * 1000 is
    // about 1.1e10. With 512 bins, bin 1 of that half rate is 22050000 / 512 = 43066 remainder
    // 208, giving 43.066 Hz; bin 2 leaves 416, which doubled exceeds 512, so 86132 becomes 86133.
    const std::int64_t scaled = halfRateHz * bin * 1000;
    const std::int64_t quotient = scaled / bins;
    return 2 * (scaled % bins) >= bins ? quotient + 1 : quotient;
}

// The zero test keeps log from returning minus infinity. The floor is fixed: factor and offset do
// not move it. With the defaults a magnitude of 1 gives 9.1 and 0.1 gives -2.3026 * 8.722 + 9.1 =
// -10.98.
double LevelDb(float magnitude, const SpectrumOptions& options)
{
    if (magnitude == 0.0f)
        return FloorLevelDb;
    return std::log(static_cast<double>(magnitude)) * options.factor + options.offsetDb;
}

int Run(const CommandArgs& args, std::ostream& out, std::ostream& err)
{
    const SpectrumOptions options = ParseArguments(args);
    FloatSampleCheck floatCheck(options.file);
    const FileBlock block = ReadBlock(options, floatCheck);
    floatCheck.Warn("spectrum", err);

    const std::size_t frames = static_cast<std::size_t>(options.points);
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        right[i] = block.samples[2 * i];
        left[i] = block.samples[2 * i + 1];
    }
    BuildWindow(options.windowType, options.points);
    // Each call overwrites its channel, leaving the magnitudes of the bins in the first half of
    // the array. A failed left channel skips the right one.
    if (ComputeSpectrum(left.data(), options.points) != SpectrumOk
        || ComputeSpectrum(right.data(), options.points) != SpectrumOk) {
        err << OneLine("kalvox-cli spectrum: the spectrum of '" + options.file + "' could not be computed") << '\n';
        return ExitFailure;
    }

    // Built whole first, so a failure never leaves half a table on stdout.
    std::string csv = "frequency_hz,left_db,right_db\n";
    // Whole hertz, so an odd rate loses half a hertz: 11025 gives 5512.
    const std::int64_t halfRate = block.sampleRate / 2;
    // 1024 points give 512 lines, bins 0 to 511; the half rate itself has none.
    const int bins = options.points / 2;
    char frequency[32];
    for (int i = 0; i < bins; ++i) {
        const std::int64_t milliHz = BinFrequencyMilliHz(halfRate, i, bins);
        double rightDb = LevelDb(right[static_cast<std::size_t>(i)], options);
        // The right channel alone is corrected, and an empty bin is left at the floor, where
        // subtracting a response would make up a level.
        if (options.corrections.Applies(CorrectionSide::Input) && rightDb != FloorLevelDb)
            rightDb -= CorrectionLevelAt(options.corrections.Curve(CorrectionSide::Input),
                                         static_cast<double>(milliHz) / 1000.0);
        // The remainder is padded to three digits, without which 1005 millihertz would print as
        // 1.5 instead of 1.005.
        std::snprintf(frequency, sizeof frequency, "%lld.%03lld", static_cast<long long>(milliHz / 1000),
                      static_cast<long long>(milliHz % 1000));
        csv += frequency;
        csv += ',' + FixedText(LevelDb(left[static_cast<std::size_t>(i)], options), 4) + ','
               + FixedText(rightDb, 4) + '\n';
    }
    out << csv;
    return StandardOutputExit(out, err, "spectrum");
}

} // namespace

int RunSpectrumCommand(const CommandArgs& args, std::ostream& out, std::ostream& err)
{
    if (args.empty()) {
        err << SpectrumUsage;
        return ExitBadInput;
    }
    // A help flag anywhere wins over the other arguments, even where it stands as an option's
    // value, so it is looked for before parsing.
    if (std::find_if(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; })
        != args.end()) {
        out << SpectrumUsage;
        return ExitOk;
    }
    // A Refusal is the user's to mend and gives ExitBadInput; anything else derived from
    // std::exception, such as running out of memory, gives ExitFailure.
    try {
        return Run(args, out, err);
    } catch (const Refusal& refusal) {
        err << "kalvox-cli spectrum: " << refusal.Message << '\n';
        return ExitBadInput;
    } catch (const std::exception& e) {
        err << "kalvox-cli spectrum: " << e.what() << '\n';
        return ExitFailure;
    }
}
