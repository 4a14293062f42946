#pragma once
// The generator's noise forms on the wave output ("Rauschen weiß", "Rauschen
// rosa", ToneSettings.Mode 2 and 3): whole periods of the noise (dsp/noise)
// in the layer's noise buffer, which Playback loops as it loops a tone. The
// level is the noise's RMS: LevelLeft and LevelRight as for a tone, the RMS
// NoiseHeadroomDb below them re full scale; phases do not apply. GUI
// thread only.
#include "dsp/ToneSynthesis.h"

#include <cstdint>

// Room for one period in the widest format (32-bit stereo).
inline constexpr std::uint32_t NoiseBufferBytes = 65536u * 2u * 4u;

// Whether settings plays noise (Mode 2 or 3), not a tone.
bool PlaysNoise(const ToneSettings& settings);

// "gleich": both channels play the same noise, else independent noises;
// off at start. Taken at the next start.
void SetNoiseSame(bool on);
bool NoiseSame();

// Fills the noise buffer with the noise of settings at rateHz in the
// selected output entry's width: one whole period for durationMs -1 (an
// endless loop without a seam; LoopError becomes 0), else durationMs of it,
// at most one period. Returns the bytes to play; 0 when settings plays no
// noise, the buffer or the width is missing, or the noise cannot be made
// (no memory).
std::int32_t FillNoiseBuffer(std::int32_t durationMs, std::int32_t rateHz, const ToneSettings& settings);
