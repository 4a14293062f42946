#pragma once
// What a sound server that speaks PulseAudio's protocol (PulseAudio, or
// PipeWire through pipewire-pulse) says about itself, asked the way ALSA's
// pulse plugin reaches it (PULSE_SERVER, else the user's own server).
// Asked through RunBounded, so a server that hangs costs at most
// AlsaCallLimit once. Any thread.
#include "platform/alsa/BoundedCall.h"

#include <cstdint>
#include <optional>
#include <string>

struct SoundServerInfo {
    // "PulseAudio 16.1", "PulseAudio (on PipeWire 0.3.65) 15.0.0".
    std::string name;
    // The rate the server runs at: what it plays and records at without
    // resampling.
    std::uint32_t rateHz = 0;
};

// Nothing when no server answers.
std::optional<SoundServerInfo> AskSoundServer(ServerState& server = SoundServer());
