#pragma once
// The stereo recording of a log sweep made elsewhere, as kalvox-cli
// logsweep --recording reads it through libsndfile: left the reference
// input, right the measured one (a mono file, with no reference, is the
// measured input alone), full scale +-1.0. A PCM code at its format's full
// scale counts as an overload (it reads just below 1.0); a float sample at
// or beyond 1.0 is one for the analysis itself. Any thread.
#include <cstdint>
#include <string>
#include <vector>

struct SweepRecordingFile {
    std::int32_t rateHz = 0;
    int channels = 0;
    std::vector<double> left;  // empty for a mono file
    std::vector<double> right; // the measured input (a mono file's one channel)
    std::int64_t overloads = 0; // PCM codes at full scale, both channels
};

// Reads at most maxFrames frames of path. Throws Refusal (one line) for a
// file that does not open or read, holds no frames, has other than one or
// two channels (one only without reference), a rate other than rateHz, or
// a sample that is not finite or beyond LargestFloatSample.
SweepRecordingFile ReadSweepRecording(const std::string& path, std::int32_t rateHz, bool reference,
                                      std::int64_t maxFrames);
