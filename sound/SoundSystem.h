#pragma once
// Start and end of the sound layer: saved volumes, the mixer's start state,
// the buffers, and the per-device formats of section "SDSOUND" of the
// settings file. BuildFeatureList (which counts the devices) runs before
// InitSoundSystem. GUI thread only.
#include "platform/wave/WaveServices.h"
#include "sound/SoundState.h"

#include <array>
#include <cstdint>
#include <string>

// Saves the volumes, puts the mixer into its start state (inputs off, master
// at 16384, current input source full), allocates the buffers and loads the
// device formats. 0, or 3 when memory is short.
std::uint16_t InitSoundSystem();
// Saves the device formats, then StopSoundDevices.
void DoneSoundSystem();
// Everything DoneSoundSystem does after saving: stops the tone, restores the
// volumes, resets and closes an input left open, drains pending messages and
// releases the buffers. For runs that must leave the settings file alone.
// Throughout, StartCapture and StartTone refuse with SoundErrorShuttingDown,
// and a block the drain hands on leaves that code in SoundError.
void StopSoundDevices();
// DoneSoundSystem, then InitSoundSystem, with devices that did not answer
// tried again (WaveServices::retryDevices); its result. The caller stops the
// instruments first ("Reset Soundsystem").
std::uint16_t ResetSoundSystem();

// Lets messages of a just-closed input device arrive before the buffers go,
// when the selected input device reported formats at start-up: delivers what
// was posted before the call (at most 1001 rounds of the event queue), but
// no user input, which waits for the event loop.
void DrainMessages();

// Section "SDSOUND": per slot "<stem>db" (bits, plus 1000 with channels
// exchanged) and "<stem>sf" (samples per second), stem from the product name.
void LoadSoundSettings();
void SaveSoundSettings();
// The product name as a key stem: "[" -> "(", "]" -> ")", blank -> "_".
std::string SoundKeyStem(const std::string& productName);

Volume SavedOutVolume();
const std::array<Volume, SavedAuxSlots>& SavedAuxVolumes();
