#pragma once
// One slot of the sound layer's device table: the product name, the
// channel-exchange flag and the PCM format, and the table's size. A record
// of its own, so the layer's state object and the functions over it both
// stand on it. GUI thread only.
#include "platform/wave/WaveServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

using AudioFormat = PCMWAVEFORMAT;

struct DeviceEntry {
    std::string ProductName; // at most 255 characters; empty: no device
    bool SwapChannels = false;
    AudioFormat WaveFormat{};
};

inline constexpr std::size_t SoundSlots = 3;
inline constexpr std::size_t SavedAuxSlots = 21;
inline constexpr std::uint16_t NoDeviceSelected = 9999;
