/*
 * Turns packed 16-bit channel volumes into amplitude factors that gains() multiplies along each
 * path. With Line's low word at 0x8000 and the rest full, lineL is about 0.5.
 */
#include "platform/loopback/LoopbackMixer.h"

#include "platform/loopback/LoopbackCard.h"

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
    volumes[LoopbackCard::AuxCd] = 0;
    volumes[LoopbackCard::AuxMic] = 0;
}

LoopbackMixer::Gains LoopbackMixer::gains() const
{
    using Card = LoopbackCard;
    // Master, Wave and wave-out multiply, so one of them at 0 silences that channel of the played
    // output; the CD gains below skip all three.
    const double playL = LeftGain(volumes[Card::AuxMaster]) * LeftGain(volumes[Card::AuxWave]) * LeftGain(outVolume);
    const double playR = RightGain(volumes[Card::AuxMaster]) * RightGain(volumes[Card::AuxWave]) * RightGain(outVolume);
    Gains g;
    g.lineL = LeftGain(volumes[Card::AuxLine]) * playL;
    g.lineR = RightGain(volumes[Card::AuxLine]) * playR;
    g.cdL = LeftGain(volumes[Card::AuxCd]);
    g.cdR = RightGain(volumes[Card::AuxCd]);
    return g;
}
