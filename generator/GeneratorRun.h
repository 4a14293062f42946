#pragma once
// The generator's tone on the sound layer, without a window: which
// frequencies it plays, a step of the frequency controls, and the restart
// of the endless tone at the output entry's rate. GUI thread only.
#include "dsp/ToneSynthesis.h"

#include <cstdint>
#include <optional>

// What the frequency controls keep the tone in, Hz.
inline constexpr std::int32_t GeneratorMinFrequencyHz = 10;
inline constexpr std::int32_t GeneratorMaxFrequencyHz = 24000;
// RestartGeneratorTone's result for a frequency it does not play: the wave
// services' invalid-parameter code; no device is opened.
inline constexpr std::uint16_t GeneratorFrequencyRefused = 11;

// What a tone start plays: above 0 Hz, at most the controls' top and half
// the output rate. The settings file may bring any frequency and any rate
// (below the controls' 10 Hz too, which plays as well); above half the rate
// the tone aliases, and the loop fit's 65520 / (2 x bytes) x frequency /
// rate steps reach 10^9 at 2^31 - 1 Hz. At half the rate or below it ends
// within 16381 steps.
bool TonePlayable(std::int32_t frequencyHz, std::uint32_t rateHz);

// frequencyHz moved by stepHz when the result stays within the controls'
// range (upwards at most the top, downwards at least the bottom), else
// nothing. Any 32-bit frequency the settings file brings steps without
// overflow.
std::optional<std::int32_t> SteppedFrequency(std::int32_t frequencyHz, std::int32_t stepHz);

// StopTone, then the endless tone (or noise, whatever its frequency) of tone
// at the output entry's rate: 0 when it plays, GeneratorFrequencyRefused for
// a tone's frequency TonePlayable refuses, else StartTone's code.
std::uint16_t RestartGeneratorTone(ToneSettings& tone);
