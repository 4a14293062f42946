/*
 * Opens a sound file through libsndfile, holds its header against what the sweep expects and reads
 * it piece by piece, sharing the interleaved samples out to a left and a right vector. PCM files
 * go through the int reader so that codes at full scale can be counted exactly; other encodings go
 * through the double reader, where each sample is checked. Whatever does not fit is thrown as a
 * Refusal, so a caller never gets a half-read recording.
 */
#include "cli/SweepRecordingFile.h"

#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "cli/CommandLine.h"
#include "cli/FloatSamples.h"
#include "cli/SoundFile.h"

namespace {

// Frames read per call: a long file in fixed working memory.
constexpr sf_count_t PieceFrames = 4096;

// Bits of a PCM encoding libsndfile scales to 32-bit ints; 0 for others.
int PcmBits(int format)
{
    // Signed and unsigned 8-bit files share one answer because libsndfile hands both out as signed
    // ints.
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
        return 32;
    default:
        return 0;
    }
}

} // namespace

SweepRecordingFile ReadSweepRecording(const std::string& path, std::int32_t rateHz, bool reference,
                                      std::int64_t maxFrames)
{
    SF_INFO info{};
    const SoundFile file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file)
        throw Refusal{"cannot read '" + path + "': " + sf_strerror(nullptr)};
    if (info.frames <= 0)
        throw Refusal{"'" + path + "' holds no sound"};
    if (info.channels != 2 && !(info.channels == 1 && !reference))
        throw Refusal{"'" + path + "' has " + std::to_string(info.channels) + " channels: a recording is stereo, " +
                      "left the reference input and right the measured one (mono with --no-reference)"};
    if (info.samplerate != rateHz)
        throw Refusal{"'" + path + "' is at " + std::to_string(info.samplerate) + " Hz, the sweep at " +
                      std::to_string(rateHz) + " Hz: give --rate " + std::to_string(info.samplerate)};
    SweepRecordingFile out;
    out.rateHz = info.samplerate;
    out.channels = info.channels;
    // The smaller of the two counts also bounds the reserve below, whatever length the header
    // claims. A maxFrames of 0 or less still reads one frame.
    const auto frames = static_cast<std::size_t>(std::min<sf_count_t>(info.frames, std::max<std::int64_t>(maxFrames, 1)));
    const auto channels = static_cast<std::size_t>(info.channels);
    out.right.reserve(frames);
    if (channels == 2)
        out.left.reserve(frames);

    // For 16 bits, highest becomes 32767 << 16 = 2147418112, which reads as 0.99997; a test
    // against 1.0 would miss it.
    const int bits = PcmBits(info.format);
    // libsndfile puts a code of b bits in the top of an int: full scale is
    // its largest positive code shifted up, or the int's lowest value.
    const int highest = bits == 0 ? INT_MAX : static_cast<int>((INT_MAX >> (32 - bits)) << (32 - bits));
    FloatSampleCheck check(path);
    std::vector<int> codes(static_cast<std::size_t>(PieceFrames) * channels);
    std::vector<double> samples(codes.size());
    std::size_t done = 0;
    while (done < frames) {
        const auto want = static_cast<sf_count_t>(std::min<std::size_t>(PieceFrames, frames - done));
        const sf_count_t got = bits != 0 ? sf_readf_int(file.get(), codes.data(), want)
                                         : sf_readf_double(file.get(), samples.data(), want);
        // Fewer frames than the header promised is a refusal, not a short result.
        if (got <= 0)
            throw Refusal{"cannot read '" + path + "': " + sf_strerror(file.get())};
        for (std::size_t i = 0; i < static_cast<std::size_t>(got) * channels; ++i) {
            double value = 0;
            if (bits != 0) {
                // Counted per sample: a frame at full scale on both channels adds 2.
                out.overloads += codes[i] >= highest || codes[i] == INT_MIN ? 1 : 0;
                value = codes[i] / 2147483648.0;
            } else {
                value = samples[i];
                // i runs over interleaved samples, so i / channels is the frame within the piece.
                check.Check(value, static_cast<std::int64_t>(done + i / channels));
            }
            // Even indices are left in a stereo file; a mono sample always goes to the right.
            if (channels == 2 && i % 2 == 0)
                out.left.push_back(value);
            else
                out.right.push_back(value);
        }
        done += static_cast<std::size_t>(got);
    }
    return out;
}
