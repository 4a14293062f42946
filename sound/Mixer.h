#pragma once
// The sound card's mixer through the aux devices: input source, input and
// output levels, and the known state the program puts it in. Each aux device
// is classified by the bits of its technology code. Results of the volume
// calls are ignored; a device whose capabilities cannot be read is skipped.
// GUI thread only.
#include <cstdint>
#include <string>

inline constexpr std::uint16_t AuxCd = 1;
inline constexpr std::uint16_t AuxLine = 2;
inline constexpr std::uint16_t AuxMic = 4;
inline constexpr std::uint16_t AuxMaster = 8;
inline constexpr std::uint16_t AuxWave = 32;
// As a mask: every device whose code has one of the input bits 1, 2, 4.
inline constexpr std::uint16_t AuxAllInputs = 32768;
// SetOutVolume flag for the wave-out device's own volume.
inline constexpr std::uint16_t OutWaveDevice = 32;

// volume (0 ... 65535, both channels) on every aux device whose code shares
// a bit with mask.
void SetAuxVolume(std::uint16_t volume, std::uint16_t mask);
// flags with bit 32: the selected wave-out device; with bit 8: every master
// aux device.
void SetOutVolume(std::uint16_t volume, std::uint16_t flags);
// Stores source when it has one of the input bits 1, 2, 4 (0 only reads);
// returns the source before.
std::uint16_t SetInputSource(std::uint16_t source);
bool HasAuxType(std::uint16_t mask);
// "CD", "Line", "Mic", "Master", "Wave", "All" or "unkown IO".
std::string AuxTypeName(std::uint16_t code);

std::uint16_t InputSource();
std::uint16_t InLevelPercent();
void SetInLevelPercent(std::uint16_t percent);
std::uint16_t OutLevelPercent();
void SetOutLevelPercent(std::uint16_t percent);
std::uint16_t AuxCount();

// volume on every input device of source, then 0 on every other input
// device: each is set once to where it ends, and the chosen one first, so a
// call that fails part way never leaves the chosen input silent (a card's
// found volumes come back at the end anyway).
void SetInputVolumes(std::uint16_t volume, std::uint16_t source);
// The input-source switch without the menu and captions: stores source as
// SetInputSource does, then SetInputVolumes with the volume of
// InLevelPercent for the current source. Returns the source before.
std::uint16_t ApplyInputSource(std::uint16_t source);
// Volume for an input level in percent as the source switch computes it:
// 65535 - Trunc((100 - percent) / 100 * 65535).
std::uint16_t InputLevelVolume(std::uint16_t percent);
