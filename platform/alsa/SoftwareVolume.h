#pragma once
// The software volume a card's wave-out device applies to the program's
// integer samples (U8, S16_LE, S32_LE, interleaved) on their way to the PCM,
// and silence in a width. Any thread.
#include "platform/alsa/AlsaPcmConfig.h"

#include <cstddef>

// Scales each channel's samples by the volume's gain (0 ... 65535 = unity;
// low word the left channel, high word every further one).
void ScaleAlsaSamples(char* data, std::size_t frames, const AlsaFormat& format, Volume volume);
// Silence in the width: 0x80 for 8 bits, else 0.
void SilenceAlsaSamples(char* data, std::size_t bytes, unsigned bits);
