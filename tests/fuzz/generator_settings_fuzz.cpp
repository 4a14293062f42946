// The generator's "GEN" section as a settings file brings it: read the
// record, write it back, read it again. Input: the file's bytes.
#include "generator/GeneratorSettings.h"

#include <string>

#include "FuzzCheck.h"
#include "FuzzFolder.h"

namespace {

const std::string& SettingsFile()
{
    static const std::string file = FuzzFolderFile("kalvox-generator-fuzz", "kalvox1.cfg");
    return file;
}

std::string Shown(const GeneratorSettings& s)
{
    return "FGEN=" + std::to_string(s.FrequencyHz) + " PHASEL=" + std::to_string(s.PhaseLeft) +
           " PHASER=" + std::to_string(s.PhaseRight) + " MODE=" + std::to_string(s.Mode) +
           " DITHER=" + (s.Dither ? "TRUE" : "FALSE");
}

bool Same(const GeneratorSettings& a, const GeneratorSettings& b)
{
    return a.FrequencyHz == b.FrequencyHz && a.PhaseLeft == b.PhaseLeft && a.PhaseRight == b.PhaseRight &&
           a.Mode == b.Mode && a.Dither == b.Dither;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string& file = SettingsFile();
    ReplaceFuzzFile(file, data, size);
    // Whatever the file holds, the record is read without a fault, and what
    // is written reads back as the same record: the window keeps its tone
    // from run to run.
    const GeneratorSettings read = ReadGeneratorSettings(file);
    WriteGeneratorSettings(file, read);
    const GeneratorSettings again = ReadGeneratorSettings(file);
    FUZZ_CHECK(Same(read, again), Shown(read) + " read back as " + Shown(again));
    return 0;
}
