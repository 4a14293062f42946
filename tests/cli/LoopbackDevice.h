#pragma once
// Whether device 0 is the built-in loopback card both ways, as on a machine
// without sound hardware: the command tests that expect the card's exact
// paths skip otherwise. Header-only.
#include "sound/SoundState.h"

inline bool LoopbackIsDeviceZero()
{
    return DeviceName('I', 0) == "Kalvox Loopback In" && DeviceName('O', 0) == "Kalvox Loopback Out";
}
