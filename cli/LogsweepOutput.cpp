/*
 * Writes whole files from data already in memory and turns a failed open or write into a Refusal.
 */
#include "cli/LogsweepOutput.h"

#include <sndfile.h>

#include <fstream>
#include <memory>

#include "cli/CommandLine.h"
#include "cli/SoundFile.h"

void WriteFloatWave(const std::string& path, const std::vector<float>& samples, int channels, int rateHz)
{
    SF_INFO info{};
    info.samplerate = rateHz;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* handle = sf_open(path.c_str(), SFM_WRITE, &info);
    if (handle == nullptr)
        throw Refusal{"cannot write '" + path + "': " + sf_strerror(nullptr)};
    // Owns the handle from here, so the throw below closes the file too.
    const SoundFile closer(handle);
    const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    if (sf_writef_float(handle, samples.data(), frames) != frames)
        throw Refusal{"cannot write '" + path + "': " + sf_strerror(handle)};
}

void WriteTextFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the buffered text, so a full disk shows in the stream state tested next.
    file.close();
    if (!file)
        throw Refusal{"cannot write '" + path + "'"};
}
