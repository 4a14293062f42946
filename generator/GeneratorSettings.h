#pragma once
// The generator's stored settings, section "GEN" of the settings file:
// frequency, phases and wave form of the tone, the output's dither and
// whether both channels play the same noise.
// Levels are not stored. Plain data and its reading and writing; GUI thread
// (the profile files are).
#include <QString>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

// The tone's frequency before a file is read, and for an FGEN that is no number.
inline constexpr std::int32_t DefaultGeneratorFrequencyHz = 1000;

struct GeneratorSettings {
    std::int32_t FrequencyHz = DefaultGeneratorFrequencyHz; // FGEN; kept as read, the window clamps on use
    std::int16_t PhaseLeft = 0;      // PHASEL, degrees
    std::int16_t PhaseRight = 0;     // PHASER
    std::int16_t Mode = 0;           // MODE: 0 sine, 1 square, 2 white, 3 pink noise (others kept as read)
    bool Dither = false;             // DITHER: triangular dither on the played samples
    bool Same = false;               // GLEICH: the same noise on both channels
};

// A whole decimal number in the range of T (blanks around it allowed), else
// nothing. Reads the settings file's values and the window's edits alike.
template <typename T>
std::optional<T> WholeNumber(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
        return std::nullopt;
    return static_cast<T>(value);
}

// Section "GEN" of fileName. A missing key reads as 0; an FGEN that is no
// whole 32-bit number gives 1000 Hz, such a phase or mode 0; the 16-bit fields keep the low 16 bits of the number, as
// every 16-bit value of the settings file does (70000 reads as 4464); a
// missing DITHER or GLEICH, or anything but TRUE, is off.
GeneratorSettings ReadGeneratorSettings(const std::string& fileName);
// Writes all six keys into section "GEN" of fileName, keeping the rest.
void WriteGeneratorSettings(const std::string& fileName, const GeneratorSettings& settings);
