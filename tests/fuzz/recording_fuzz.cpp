// Recordings of a log sweep as kalvox-cli logsweep --recording reads them.
// Input: one byte for the reference (bit 0 clear: with it) and the rate
// asked (bit 1 clear: the file's own), one for the most frames taken, then
// the file's bytes.
#include "cli/CommandLine.h"
#include "cli/FloatSamples.h"
#include "cli/SweepRecordingFile.h"

#include <cmath>
#include <string>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "FuzzSoundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    FuzzInput input(data, size);
    const unsigned char shape = input.Byte();
    const bool reference = (shape & 1) == 0;
    const bool ownRate = (shape & 2) == 0;
    const std::int64_t maxFrames = 1 + input.Byte() * 64;
    const MemoryFile& file = SoundFile("kalvox-recording-fuzz");
    Fill(file, input.Rest());

    const int fileRate = SoundFileRate(file.path);
    const std::int32_t rate = ownRate && fileRate > 0 ? fileRate : 48000;
    try {
        const SweepRecordingFile r = ReadSweepRecording(file.path, rate, reference, maxFrames);
        const std::size_t frames = r.right.size();
        FUZZ_CHECK(frames >= 1 && static_cast<std::int64_t>(frames) <= maxFrames, std::to_string(frames));
        FUZZ_CHECK(r.rateHz == rate && fileRate == rate, std::to_string(r.rateHz));
        // Stereo: both inputs, frame for frame; mono only without reference.
        FUZZ_CHECK(r.channels == 2 ? r.left.size() == frames : r.channels == 1 && r.left.empty() && !reference,
                   std::to_string(r.channels));
        FUZZ_CHECK(r.overloads >= 0 && r.overloads <= static_cast<std::int64_t>(frames) * r.channels,
                   std::to_string(r.overloads));
        for (const auto* channel : {&r.left, &r.right})
            for (const double v : *channel)
                FUZZ_CHECK(std::isfinite(v) && std::fabs(v) <= LargestFloatSample, std::to_string(v));
    } catch (const Refusal& refusal) {
        // One line that says why.
        FUZZ_CHECK(!refusal.Message.empty() && refusal.Message.find('\n') == std::string::npos, refusal.Message);
    }
    return 0;
}
