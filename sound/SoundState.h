#pragma once
// The sound layer's device table: up to three wave-in and three wave-out
// slots, each with its PCM format and a channel-exchange flag, the selected
// slots, the layer's last error and its fixed buffers. GUI thread only.
#include "dsp/SampleBlocks.h"
#include "platform/ProgramFiles.h"
#include "platform/wave/WaveServices.h"
#include "sound/DeviceEntry.h"

#include <cstdint>
#include <string>

// Size of each raw buffer and of the converted-pair buffer.
inline constexpr std::uint32_t SoundBufferBytes = 65520;
inline constexpr std::int32_t MaxBlockFrames = SoundBufferBytes / sizeof(SamplePair); // 8190

// The layer's own error codes besides the platform's.
inline constexpr std::int32_t SoundErrorNoMemory = 3;
inline constexpr std::int32_t SoundErrorCloseFailed = 9;

// What StartCapture and StartTone return while StopSoundDevices takes the
// devices down: the classic 4 (allocated), for the devices and buffers belong
// to the shut-down until it is over. Nothing else changes then.
inline constexpr std::int32_t SoundErrorShuttingDown = MMSYSERR_ALLOCATED;

// 0, a platform code, or 3 / 9 above.
std::int32_t SoundError();
void SetSoundError(std::int32_t code);

// Allocates the two headers, the two raw buffers, the pair buffer and the
// noise buffer (one period of the generator's noise) zero-filled; 0, or 3 (also left in SoundError) when memory is short.
std::uint16_t AllocateSoundBuffers();
void ReleaseSoundBuffers();

// Selects slot if it is below the current device count and inside the
// table, else slot 0.
void SelectInDevice(std::uint16_t slot);
void SelectOutDevice(std::uint16_t slot);
std::uint16_t InDeviceIndex();
std::uint16_t OutDeviceIndex();

// The entry of a slot; an empty entry for a slot outside the table (such as
// 9999, the selection before the settings file made one).
const DeviceEntry& InDeviceEntry(std::size_t slot);
const DeviceEntry& OutDeviceEntry(std::size_t slot);

struct DeviceBits {
    std::uint16_t inBits = 0;
    std::uint16_t outBits = 0;
};
struct DeviceRates {
    std::uint32_t inRateHz = 0;
    std::uint32_t outRateHz = 0;
};
// Of the two selected entries. Set: a value of 0 leaves that entry alone;
// the derived format fields follow at the next SetInFormat / SetOutFormat.
DeviceBits GetDeviceBits();
void SetDeviceBits(std::uint16_t inBits, std::uint16_t outBits);
DeviceRates GetDeviceRates();
void SetDeviceRates(std::uint32_t inRateHz, std::uint32_t outRateHz);

// Product name of device slot ('I' input, 'O' output); empty when the slot
// is not below the device count, the kind is another letter, or the
// device's capabilities cannot be read.
std::string DeviceName(char kind, std::uint16_t slot);

// Fill a table entry: a non-empty name replaces the product name; rate and
// channels replace when non-zero; bits (24 taken as 32) replace together with
// swap when non-zero; block align and bytes per second are recomputed.
// A slot outside the table is ignored.
void SetInFormat(std::uint16_t slot, const std::string& name, std::uint32_t rateHz,
                 std::uint16_t channels, std::uint16_t bits, bool swap);
void SetOutFormat(std::uint16_t slot, const std::string& name, std::uint32_t rateHz,
                  std::uint16_t channels, std::uint16_t bits, bool swap);

// Format query on the selected input device for stereo at rateHz and bits;
// only 48000, 44100, 32000, 22050, 11025 and 8000 Hz are ever asked.
bool InFormatSupported(std::uint32_t rateHz, std::uint16_t bits);

// ProgramDir, SetProgramDir and SettingsFile: platform/ProgramFiles.h.
