#pragma once
// The sound file kalvox-cli record --play plays: read whole before the
// recording starts, into the stereo frames the output device takes. Any
// thread; nothing is shared.
#include <cstdint>
#include <string>
#include <vector>

// At most maxFrames frames of path as interleaved stereo at bits (16 or 32,
// little-endian), a mono file on both channels, of a file with more
// channels its first two. Throws Refusal when the file does not open or
// read, holds no frame, or its rate is not rateHz.
std::vector<char> ReadPlayFile(const std::string& path, std::int32_t rateHz, std::uint16_t bits,
                               std::uint64_t maxFrames);
