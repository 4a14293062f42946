#include "cli/SoundSession.h"

#include "cli/CommandLine.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"

CommandSoundSession::CommandSoundSession(int inDevice, int outDevice)
{
    const DeviceCounts counts = BuildFeatureList();
    if (inDevice >= counts.inputs || inDevice >= static_cast<int>(SoundSlots))
        throw Refusal{"no wave-in device " + std::to_string(inDevice) + " (see kalvox-cli devices)"};
    if (outDevice >= counts.outputs || outDevice >= static_cast<int>(SoundSlots))
        throw Refusal{"no wave-out device " + std::to_string(outDevice) + " (see kalvox-cli devices)"};
    if (InFormatsTable(static_cast<std::size_t>(inDevice)) == 0)
        throw Refusal{"wave-in device " + std::to_string(inDevice) + " is not usable"};
    SelectInDevice(static_cast<std::uint16_t>(inDevice));
    SelectOutDevice(static_cast<std::uint16_t>(outDevice));
    const std::uint16_t started = InitSoundSystem();
    if (started != 0)
        throw Refusal{WithWaveErrorText("Problem beim \xC3\x96" "ffnen des Sounddevice ! Programm stopped (",
                                        started)};
}

CommandSoundSession::~CommandSoundSession()
{
    StopTone();
    StopSoundDevices();
}

std::unique_ptr<QCoreApplication> ApplicationIfNone()
{
    if (QCoreApplication::instance() != nullptr)
        return nullptr;
    static int argc = 1;
    static char name[] = "kalvox-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

std::string WithWaveErrorText(const char* text, std::int32_t code, const char* close)
{
    return std::string(text) + WaveErrorText(code) + close;
}
