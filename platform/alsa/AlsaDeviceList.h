#pragma once
// The devices an ALSA backend lists, and what it learns of each on the way.
// Product names end in " In" / " Out". GUI thread.
#include "platform/wave/WaveServices.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* AlsaDefaultPcm = "default";

struct AlsaDevice {
    std::string pcm;
    std::string product;
    // The format bits and channels it takes, once read.
    std::optional<std::uint32_t> formats;
    std::uint16_t channels = 0;
    // The wave-out device's own volume.
    Volume volume = 0xFFFFFFFF;
    // A sound server's device: handed floats, with the program's own volumes.
    bool server = false;
};

// The system's default PCM in each direction where it opens, named after
// the card behind it when there is one; also where its server does not
// answer (a server that hangs is not a server that is gone: the device
// keeps its number and fails on open).
void ListDefaultAlsaDevices(std::vector<AlsaDevice>& inputs, std::vector<AlsaDevice>& outputs);

// The plug device of every PCM of every card (so any rate and width
// converts), "card: pcm In" / "Out".
void ListAlsaCards(std::vector<AlsaDevice>& inputs, std::vector<AlsaDevice>& outputs);
