#pragma once
// Whether an ALSA device name leads to a sound server (ALSA's pulse or
// pipewire plugin), whose volumes the whole desktop shares. Read from the
// type of the device's definition in ALSA's configuration (following a
// plugin's slave), so nothing is opened and no server is waited for. Any
// thread.
#include <string>

// The PCM definition pcmName (or, failing that, the control definition of
// the same name) is of type "pulse" or "pipewire".
bool IsSoundServerDevice(const std::string& pcmName);
