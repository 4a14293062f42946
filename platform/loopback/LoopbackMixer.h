#pragma once
// The loopback card's mixer state: the five aux volumes and the wave-out
// device's own volume, and the gains they give the card's paths. Each
// volume scales amplitude by v / 65535, low word left, high word right.
// GUI thread.
#include "platform/wave/WaveServices.h"

#include <array>
#include <cstdint>

constexpr Volume FullVolume = 0xFFFFFFFFu;

struct AuxDevice {
    const char* name;
    std::uint16_t technology;
};
constexpr std::array<AuxDevice, 5> AuxDevices{{
    {"Line", 2},
    {"CD", 1},
    {"Mic", 4},
    {"Master", 8},
    {"Wave", 32},
}};

double LeftGain(Volume v);
double RightGain(Volume v);

struct LoopbackMixer {
    // The aux devices' numbers: their places in AuxDevices.
    static constexpr unsigned AuxLine = 0;
    static constexpr unsigned AuxCd = 1;
    static constexpr unsigned AuxMic = 2;
    static constexpr unsigned AuxMaster = 3;
    static constexpr unsigned AuxWave = 4;

    // Per channel: the played output as the Line input adds it, and the CD
    // input's volume.
    struct Gains {
        double lineL = 0.0;
        double lineR = 0.0;
        double cdL = 0.0;
        double cdR = 0.0;
    };

    // Line, Master, Wave and the wave-out volume at unity, CD and Mic at 0.
    LoopbackMixer();
    Gains gains() const;

    std::array<Volume, AuxDevices.size()> volumes{};
    Volume outVolume = FullVolume;
};
