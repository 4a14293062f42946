// Sound files as kalvox-cli spectrum reads them. Input: one byte for the FFT
// size and window, one for the first frame, then the file's bytes.
#include "cli/SpectrumCommand.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "FuzzSoundFile.h"

namespace {

// A finished spectrum: the header, then one line per bin with the
// frequency rising from 0 and two finite levels.
void CheckSpectrum(const std::string& csv, int points)
{
    std::istringstream lines(csv);
    std::string line;
    FUZZ_CHECK(std::getline(lines, line) && line == "frequency_hz,left_db,right_db", csv.substr(0, 200));
    int rows = 0;
    double lastFrequency = -1.0;
    while (std::getline(lines, line)) {
        const char* p = line.c_str();
        char* end = nullptr;
        double fields[3];
        for (int f = 0; f < 3; ++f) {
            fields[f] = std::strtod(p, &end);
            FUZZ_CHECK(end != p && std::isfinite(fields[f]), line);
            FUZZ_CHECK(*end == (f < 2 ? ',' : '\0'), line);
            p = end + 1;
        }
        FUZZ_CHECK(rows > 0 ? fields[0] >= lastFrequency : fields[0] == 0.0, line);
        lastFrequency = fields[0];
        ++rows;
    }
    FUZZ_CHECK(csv.back() == '\n', line);
    FUZZ_CHECK(rows == points / 2, std::to_string(rows) + " rows for " + std::to_string(points) + " points");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    FuzzInput input(data, size);
    const unsigned char shape = input.Byte();
    const int points = 512 << (shape & 3);
    const int window = (shape >> 2) % 9;
    const int start = input.Byte();
    const MemoryFile& file = SoundFile("kalvox-spectrum-fuzz");
    Fill(file, input.Rest());

    std::ostringstream out;
    std::ostringstream err;
    const int code = RunSpectrumCommand({"--points", std::to_string(points), "--window", std::to_string(window),
                                         "--start", std::to_string(start), file.path},
                                        out, err);
    const std::string csv = out.str();
    const std::string error = err.str();
    FUZZ_CHECK(code == ExitOk || code == ExitBadInput, "exit " + std::to_string(code) + ": " + error);
    if (code == ExitOk) {
        // Nothing on stderr but the one warning for float samples beyond
        // full scale.
        FUZZ_CHECK(error.empty() || (error.rfind("kalvox-cli spectrum: warning: ", 0) == 0 &&
                                     error.find('\n') == error.size() - 1),
                   error);
        CheckSpectrum(csv, points);
    } else {
        // A refusal: one line that says why, and no half table.
        FUZZ_CHECK(csv.empty(), csv.substr(0, 200));
        FUZZ_CHECK(error.rfind("kalvox-cli spectrum: ", 0) == 0, error);
        FUZZ_CHECK(error.find('\n') == error.size() - 1, error);
    }
    return 0;
}
