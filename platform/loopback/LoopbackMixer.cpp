/*
 * Turns packed volumes into linear per-channel gains; stages in series multiply, so one at zero
 * silences that channel's played path.
 */
#include "platform/loopback/LoopbackMixer.h"

double LeftGain(Volume v)
{
    return static_cast<double>(v & 0xFFFFu) / 65535.0;
}

double RightGain(Volume v)
{
    return static_cast<double>(v >> 16) / 65535.0;
}

LoopbackMixer::LoopbackMixer()
{
    volumes.fill(FullVolume);
    volumes[AuxCd] = 0;
    volumes[AuxMic] = 0;
}

LoopbackMixer::Gains LoopbackMixer::gains() const
{
    // Master and Wave both at 32768 leave about a quarter of the amplitude.
    const double playL = LeftGain(volumes[AuxMaster]) * LeftGain(volumes[AuxWave]) * LeftGain(outVolume);
    const double playR = RightGain(volumes[AuxMaster]) * RightGain(volumes[AuxWave]) * RightGain(outVolume);
    Gains g;
    g.lineL = LeftGain(volumes[AuxLine]) * playL;
    g.lineR = RightGain(volumes[AuxLine]) * playR;
    // Master, Wave and outVolume don't scale the CD gains.
    g.cdL = LeftGain(volumes[AuxCd]);
    g.cdR = RightGain(volumes[AuxCd]);
    return g;
}
