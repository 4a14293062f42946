/*
 * Converts a sound file into one buffer of raw stereo frames, reading it in pieces so that only
 * the result grows with its length. libsndfile delivers each sample as a 32-bit int whatever the
 * file holds, and these are narrowed or copied to the width asked for.
 */
#include "cli/PlayFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "cli/CommandLine.h"
#include "cli/SoundFile.h"

namespace {

// Frames read per call: a file of any length in fixed working memory.
constexpr sf_count_t PieceFrames = 4096;

} // namespace

std::vector<char> ReadPlayFile(const std::string& path, std::int32_t rateHz, std::uint16_t bits,
                               std::uint64_t maxFrames)
{
    SF_INFO info{};
    const SoundFile file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file)
        throw Refusal{"cannot read '" + path + "': " + sf_strerror(nullptr)};
    if (info.channels < 1 || info.frames <= 0)
        throw Refusal{"'" + path + "' holds no sound"};
    if (info.samplerate != rateHz)
        throw Refusal{"'" + path + "' is at " + std::to_string(info.samplerate) + " Hz, the recording at " +
                      std::to_string(rateHz) + " Hz: --play needs the same rate"};
    const auto channels = static_cast<std::size_t>(info.channels);
    // A file shorter than maxFrames gives a shorter buffer; no silence is added here.
    const std::uint64_t frames = std::min<std::uint64_t>(static_cast<std::uint64_t>(info.frames), maxFrames);
    // bits must be 16 or 32: another width would take the 32-bit branch below while p moves on by
    // a different step.
    const std::size_t bytes = bits / 8u;
    std::vector<char> out(static_cast<std::size_t>(frames) * 2 * bytes);
    std::vector<int> piece(static_cast<std::size_t>(PieceFrames) * channels);
    std::uint64_t done = 0;
    char* p = out.data();
    while (done < frames) {
        const auto want = static_cast<sf_count_t>(std::min<std::uint64_t>(PieceFrames, frames - done));
        const sf_count_t got = sf_readf_int(file.get(), piece.data(), want);
        // A header can promise more frames than the file has; without this test the loop would
        // never end.
        if (got <= 0)
            throw Refusal{"cannot read '" + path + "': " + sf_strerror(file.get())};
        for (sf_count_t f = 0; f < got; ++f) {
            const int* frame = piece.data() + static_cast<std::size_t>(f) * channels;
            for (std::size_t c = 0; c < 2; ++c) {
                // libsndfile's int scale is 32 bits; a 16-bit code is its top half.
                const int value = frame[channels == 1 ? 0 : c];
                if (bits == 16) {
                    // 0x12345678 becomes 0x1234; the low half is cut off, not rounded.
                    const auto code = static_cast<std::int16_t>(value >> 16);
                    std::memcpy(p, &code, 2);
                } else {
                    const auto code = static_cast<std::int32_t>(value);
                    std::memcpy(p, &code, 4);
                }
                p += bytes;
            }
        }
        done += static_cast<std::uint64_t>(got);
    }
    return out;
}
