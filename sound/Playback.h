#pragma once
// Playback: one synthesised tone buffer on the selected wave-out device,
// played once for a duration or looped without end; for the noise forms
// (Mode 2 and 3) the noise's period instead (NoisePlayback.h). A new tone
// always means StopTone, refill, StartTone. GUI thread only.
#include "dsp/ToneSynthesis.h"

#include <cstdint>
#include <string>

// frequencyHz at least 1 (noise ignores it); durationMs or -1 for an
// endless loop. 0 when the
// tone plays (or a tone is already open: it keeps playing unchanged), else
// the platform's code of the failing step. While the sound devices go down
// (StopSoundDevices): 4 (SoundErrorShuttingDown), and nothing changes.
std::int32_t StartTone(std::int32_t frequencyHz, std::int32_t durationMs, std::int32_t rateHz,
                       const ToneSettings& settings);
// The platform's wave-out text for a code StartTone returned (WaveErrorText
// would word a code up to 1000 as an input's), up to 255 characters.
std::string ToneErrorText(std::int32_t code);
// Stops, unprepares and closes; always safe to call.
void StopTone();
// Set from a successful StartTone to the next StopTone, also after a tone of
// limited duration has ended.
bool ToneRunning();
bool ToneOpen();

// Synthesises the tone into the one tone buffer in the selected output
// entry's width; returns the bytes to play and, for durationMs -1, sets
// LoopError.
std::int32_t FillToneBuffer(std::int32_t frequencyHz, std::int32_t durationMs, std::int32_t rateHz,
                            const ToneSettings& settings);
// Triangular dither on the synthesised samples ("Dither" of the output
// options); off at start. Taken at the next fill.
void SetToneDither(bool on);
bool ToneDither();
// Remainder of the last endless-loop fit; 0 at start.
std::int16_t LoopError();
