/*
 * Moves the generator's settings between a struct and one section of the settings file, each value
 * as text. Reading goes through two integer helpers, the 16-bit one on top of the 32-bit one.
 */
#include "generator/GeneratorSettings.h"

#include "platform/Profile.h"

namespace {

const std::string Section = "GEN";
constexpr std::size_t ValueBufferSize = 200;

// A whole 32-bit number, else notANumber.
std::int32_t ReadInteger(const std::string& file, const char* key, std::int32_t notANumber)
{
    // A missing key reads as "0" and so gives 0, even for FGEN; notANumber is for text that is
    // there but no 32-bit number.
    const std::string text = GetPrivateProfileString(Section, key, "0", ValueBufferSize, file);
    return WholeNumber<std::int32_t>(QString::fromStdString(text)).value_or(notANumber);
}

std::int16_t ReadInteger16(const std::string& file, const char* key, std::int16_t notANumber)
{
    // Masking before the cast wraps instead of clamping: 40000 becomes -25536, while -1 stays -1.
    const auto low = static_cast<std::uint16_t>(ReadInteger(file, key, notANumber) & 0xFFFF);
    return static_cast<std::int16_t>(low);
}

} // namespace

GeneratorSettings ReadGeneratorSettings(const std::string& fileName)
{
    GeneratorSettings settings;
    settings.FrequencyHz = ReadInteger(fileName, "FGEN", DefaultGeneratorFrequencyHz);
    settings.PhaseLeft = ReadInteger16(fileName, "PHASEL", 0);
    settings.PhaseRight = ReadInteger16(fileName, "PHASER", 0);
    settings.Mode = ReadInteger16(fileName, "MODE", 0);
    // Older files have none.
    settings.Dither = GetPrivateProfileString(Section, "DITHER", "FALSE", ValueBufferSize, fileName) == "TRUE";
    settings.Same = GetPrivateProfileString(Section, "GLEICH", "FALSE", ValueBufferSize, fileName) == "TRUE";
    return settings;
}

void WriteGeneratorSettings(const std::string& fileName, const GeneratorSettings& settings)
{
    // The keys are set on the document first and reach the file with the one Save at the end.
    ProfileDocument file(fileName);
    file.Set(Section, "FGEN", std::to_string(settings.FrequencyHz));
    file.Set(Section, "PHASEL", std::to_string(settings.PhaseLeft));
    file.Set(Section, "PHASER", std::to_string(settings.PhaseRight));
    file.Set(Section, "MODE", std::to_string(settings.Mode));
    file.Set(Section, "DITHER", settings.Dither ? "TRUE" : "FALSE");
    file.Set(Section, "GLEICH", settings.Same ? "TRUE" : "FALSE");
    file.Save(fileName);
}
