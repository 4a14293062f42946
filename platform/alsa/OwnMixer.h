#pragma once
// The aux devices a sound server's device gets instead of the server's
// mixer, whose volumes belong to the whole desktop: "Master" (8), "PCM" (32)
// and "Capture" (2), volumes of the program's own (65535 at the start). The
// streams apply them to their float samples as a card's mixer would. GUI
// thread.
#include "platform/alsa/AlsaPcmConfig.h"
#include "platform/alsa/FloatSamples.h"
#include "platform/wave/WaveServices.h"

#include <cstdint>
#include <vector>

class OwnMixer final {
public:
    OwnMixer();

    unsigned count() const { return static_cast<unsigned>(devices.size()); }
    MMRESULT caps(unsigned index, AUXCAPS& caps) const;
    MMRESULT getVolume(unsigned index, Volume& volume) const;
    MMRESULT setVolume(unsigned index, Volume volume);

    // What a card's mixer would do to the samples: the master and PCM
    // levels and the device's own volume on what is played, the input
    // volume on what is recorded.
    ChannelGains gains(AlsaDirection direction, Volume deviceVolume) const;

private:
    struct Aux {
        const char* name;
        std::uint16_t technology;
        Volume volume = 0xFFFFFFFF;
    };
    std::vector<Aux> devices;
};
