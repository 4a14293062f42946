/*
 * Makes integer test signals and writes them, or given floats and raw bytes, into a temporary
 * directory of the running test. SineCodes and Interleave produce codes at a file's own width;
 * Write brings them to the form libsndfile takes, with BitsOf giving the shift. SetUp has to run
 * first, because the writers build their paths from dir. They return the path even when the file
 * could not be opened, which is recorded as a test failure.
 */
#include "sound_file_fixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>

int BitsOf(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    // Also taken by float and double files, whose codes are given at 32 bits.
    default:
        return 32;
    }
}

std::vector<std::int32_t> SineCodes(int bits, double amplitude, double cyclesPerBlock, int blockFrames,
                                    int frames)
{
    const double fullScale = std::ldexp(1.0, bits - 1);
    std::vector<std::int32_t> codes(static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        const double v = amplitude * fullScale
                         * std::sin(2.0 * std::numbers::pi * cyclesPerBlock * n / blockFrames);
        // The positive peak has no code of its own: amplitude 1.0 at 16 bits gives 32768, which
        // becomes 32767. At 32 bits 2^31 would not even fit the cast.
        codes[static_cast<std::size_t>(n)] =
            static_cast<std::int32_t>(std::clamp(std::round(v), -fullScale, fullScale - 1.0));
    }
    return codes;
}

std::vector<std::int32_t> Interleave(const std::vector<std::int32_t>& left,
                                     const std::vector<std::int32_t>& right)
{
    std::vector<std::int32_t> frames;
    // Runs over left's length, so right must hold at least as many codes.
    for (std::size_t i = 0; i < left.size(); ++i) {
        frames.push_back(left[i]);
        frames.push_back(right[i]);
    }
    return frames;
}

void SoundFileTest::SetUp()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Parameterised tests have slashes in their names, which would turn into nested directories
    // here.
    std::replace(name.begin(), name.end(), '/', '_');
    std::random_device entropy;
    dir = std::filesystem::temp_directory_path()
          / ("kalvox-cli-" + name + "-" + std::to_string(entropy()));
    std::filesystem::create_directories(dir);
}

void SoundFileTest::TearDown()
{
    std::error_code ignored;
    // The error_code overload does not throw when a file cannot be removed, so a failed clean-up
    // does not fail the test.
    std::filesystem::remove_all(dir, ignored);
}

bool SoundFileTest::CanWrite(const SoundFileShape& shape)
{
    // libsndfile judges format, channels and rate together, so all three are filled in; no file is
    // opened.
    SF_INFO info{};
    info.format = shape.format;
    info.channels = shape.channels;
    info.samplerate = shape.sampleRate;
    return sf_format_check(&info) != 0;
}

std::string SoundFileTest::Write(const std::string& name, const SoundFileShape& shape,
                                 const std::vector<std::int32_t>& codes)
{
    const std::string path = (dir / name).string();
    SF_INFO info{};
    info.format = shape.format;
    info.channels = shape.channels;
    info.samplerate = shape.sampleRate;
    SNDFILE* raw = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(raw, nullptr) << sf_strerror(nullptr);
    if (!raw)
        return path;
    // Closes the file on both returns below, so it is complete before the caller reads it.
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(raw, sf_close);
    // The writef calls count frames, not values: 4096 stereo codes are 2048 frames.
    const sf_count_t frames = static_cast<sf_count_t>(codes.size() / static_cast<std::size_t>(shape.channels));
    const int subtype = shape.format & SF_FORMAT_SUBMASK;
    if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE) {
        // 32-bit codes as floats of full scale +-1.0 (exact in a double).
        std::vector<double> scaled(codes.begin(), codes.end());
        for (double& x : scaled)
            x = std::ldexp(x, -31);
        EXPECT_EQ(sf_writef_double(file.get(), scaled.data(), frames), frames);
        return path;
    }
    // Codes left-justified into 32 bits: libsndfile shifts them back down to
    // the file's width without rounding.
    const int shift = 32 - BitsOf(shape.format);
    std::vector<int> justified(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i)
        justified[i] = static_cast<int>(static_cast<std::uint32_t>(codes[i]) << shift);
    EXPECT_EQ(sf_writef_int(file.get(), justified.data(), frames), frames);
    return path;
}

namespace {

// format is the subtype alone; the WAV container is added here. Sample has to match it, since its
// size picks the libsndfile call.
template <typename Sample>
std::string WriteFloatFile(const std::filesystem::path& path, int format, const std::vector<Sample>& samples,
                           int channels, int sampleRate)
{
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | format;
    info.channels = channels;
    info.samplerate = sampleRate;
    SNDFILE* raw = sf_open(path.string().c_str(), SFM_WRITE, &info);
    EXPECT_NE(raw, nullptr) << sf_strerror(nullptr);
    if (!raw)
        return path.string();
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(raw, sf_close);
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    if constexpr (sizeof(Sample) == sizeof(float)) {
        EXPECT_EQ(sf_writef_float(file.get(), samples.data(), frames), frames);
    } else {
        EXPECT_EQ(sf_writef_double(file.get(), samples.data(), frames), frames);
    }
    return path.string();
}

} // namespace

std::string SoundFileTest::WriteFloats(const std::string& name, const std::vector<float>& samples, int channels,
                                       int sampleRate)
{
    return WriteFloatFile(dir / name, SF_FORMAT_FLOAT, samples, channels, sampleRate);
}

std::string SoundFileTest::WriteDoubles(const std::string& name, const std::vector<double>& samples, int channels,
                                        int sampleRate)
{
    return WriteFloatFile(dir / name, SF_FORMAT_DOUBLE, samples, channels, sampleRate);
}

std::string SoundFileTest::WriteBytes(const std::string& name, const std::string& bytes)
{
    const std::string path = (dir / name).string();
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
