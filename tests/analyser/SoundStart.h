#pragma once
// The sound layer started on the installed wave services as the program
// starts it: line input, input level 100 %, output level 20 %, slot 0 both
// ways. Its state outlives a test, so every instrument test starts here.
// Header-only: the analyser and sweep tests and the analyser benchmark share it.
#include "sound/FeatureList.h"
#include "sound/Mixer.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"

#include <cstdint>

// InitSoundSystem's result: 0 when the sound system runs.
inline std::uint16_t StartSoundLayerAsAtProgramStart()
{
    SetInputSource(AuxLine);
    SetInLevelPercent(100);
    SetOutLevelPercent(20);
    BuildFeatureList();
    SelectInDevice(0);
    SelectOutDevice(0);
    return InitSoundSystem();
}
