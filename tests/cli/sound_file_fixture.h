#pragma once
// Writes small sound files with libsndfile for the command tests.
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Sample codes are given at the file's own width (e.g. -32768 ... 32767 for
// 16 bit; 32 bits for float files, written as code / 2^31), interleaved, and
// written exactly.
struct SoundFileShape {
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    int channels = 2;
    int sampleRate = 44100;
};

// Bits of a PCM subtype: 8, 16, 24 or 32.
int BitsOf(int format);

// A sine of peak amplitude (fraction of full scale) with cyclesPerBlock
// periods in every block of blockFrames frames, as codes at the given width.
std::vector<std::int32_t> SineCodes(int bits, double amplitude, double cyclesPerBlock, int blockFrames,
                                    int frames);

// Interleaves per-channel code arrays into frames.
std::vector<std::int32_t> Interleave(const std::vector<std::int32_t>& left,
                                     const std::vector<std::int32_t>& right);

// A temporary directory per test, removed afterwards.
class SoundFileTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the codes (interleaved for stereo) to name in the directory.
    std::string Write(const std::string& name, const SoundFileShape& shape,
                      const std::vector<std::int32_t>& codes);
    // Writes interleaved float samples (full scale +-1.0) to a WAV file of
    // 32-bit floats, or of 64-bit floats for doubles.
    std::string WriteFloats(const std::string& name, const std::vector<float>& samples, int channels = 2,
                            int sampleRate = 44100);
    std::string WriteDoubles(const std::string& name, const std::vector<double>& samples, int channels = 2,
                             int sampleRate = 44100);
    // Writes the bytes as they are.
    std::string WriteBytes(const std::string& name, const std::string& bytes);
    // Whether this libsndfile can write the format at all.
    static bool CanWrite(const SoundFileShape& shape);

    std::filesystem::path dir;
};
