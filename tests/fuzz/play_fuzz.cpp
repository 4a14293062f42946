// Sound files as kalvox-cli record --play reads them. Input: one byte for
// the width (16 or 32 bits) and the rate asked (the file's own or another),
// one for the most frames taken, then the file's bytes.
#include "cli/CommandLine.h"
#include "cli/PlayFile.h"

#include <string>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "FuzzSoundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    FuzzInput input(data, size);
    const unsigned char shape = input.Byte();
    const std::uint16_t bits = (shape & 1) != 0 ? 32 : 16;
    const bool ownRate = (shape & 2) == 0;
    const std::uint64_t maxFrames = 1 + input.Byte() * 64u;
    const MemoryFile& file = SoundFile("kalvox-play-fuzz");
    Fill(file, input.Rest());

    const int fileRate = SoundFileRate(file.path);
    const std::int32_t rate = ownRate && fileRate > 0 ? fileRate : 44100;
    try {
        const std::vector<char> frames = ReadPlayFile(file.path, rate, bits, maxFrames);
        const std::size_t frameBytes = 2u * bits / 8u;
        // Whole stereo frames, at least one, never more than asked.
        FUZZ_CHECK(!frames.empty() && frames.size() % frameBytes == 0, std::to_string(frames.size()));
        FUZZ_CHECK(frames.size() / frameBytes <= maxFrames, std::to_string(frames.size()));
        FUZZ_CHECK(fileRate == rate, std::to_string(fileRate) + " read at " + std::to_string(rate));
    } catch (const Refusal& refusal) {
        // One line that says why.
        FUZZ_CHECK(!refusal.Message.empty() && refusal.Message.find('\n') == std::string::npos, refusal.Message);
    }
    return 0;
}
