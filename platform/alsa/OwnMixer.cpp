/*
 * Keeps one packed stereo volume per named device and multiplies those that concern a direction
 * into a pair of float gains. The index checks refuse an unknown device before anything is
 * written.
 */
#include "platform/alsa/OwnMixer.h"

namespace {

// One channel's share of a volume (low word left, high word right).
float Share(Volume volume, unsigned channel)
{
    // Example: 0x80000000 gives 0 for channel 0 and 32768 / 65535, about 0.5, for channel 1.
    return static_cast<float>(((channel == 0 ? volume : volume >> 16) & 0xFFFF) / 65535.0);
}

} // namespace

OwnMixer::OwnMixer() : devices{{"Master", 8}, {"PCM", 32}, {"Capture", 2}} {}

MMRESULT OwnMixer::caps(unsigned index, AUXCAPS& caps) const
{
    if (index >= devices.size())
        return MMSYSERR_BADDEVICEID;
    caps.szPname = devices[index].name;
    caps.wTechnology = devices[index].technology;
    return MMSYSERR_NOERROR;
}

MMRESULT OwnMixer::getVolume(unsigned index, Volume& volume) const
{
    if (index >= devices.size())
        return MMSYSERR_BADDEVICEID;
    volume = devices[index].volume;
    return MMSYSERR_NOERROR;
}

MMRESULT OwnMixer::setVolume(unsigned index, Volume volume)
{
    if (index >= devices.size())
        return MMSYSERR_BADDEVICEID;
    devices[index].volume = volume;
    return MMSYSERR_NOERROR;
}

ChannelGains OwnMixer::gains(AlsaDirection direction, Volume deviceVolume) const
{
    // The technology values serve as bits here: 8 | 32 picks "Master" and "PCM", while 1 | 2 | 4
    // matches "Capture" through its 2.
    const std::uint16_t bits = direction == AlsaDirection::Playback ? (8 | 32) : (1 | 2 | 4);
    ChannelGains result{1.0F, 1.0F};
    for (unsigned c = 0; c < 2; ++c) {
        // Recording starts from unity and leaves deviceVolume out.
        if (direction == AlsaDirection::Playback)
            result[c] = Share(deviceVolume, c);
        for (const Aux& aux : devices) {
            if ((aux.technology & bits) != 0)
                result[c] *= Share(aux.volume, c);
        }
    }
    return result;
}
