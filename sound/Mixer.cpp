/*
 * Sets volumes on the aux devices and keeps the chosen input source and level percentages in the
 * shared sound layer. Each device loop runs up to auxCount, which BuildFeatureList takes, reads
 * the device's capabilities afresh and picks devices by their technology bits. ApplyInputSource
 * ties the parts together: it stores the source, turns the stored percentage into a volume and
 * passes both to SetInputVolumes.
 */
#include "sound/Mixer.h"

#include "sound/SoundLayer.h"

#include <cmath>

namespace {

// The same level goes into the low and high 16 bits: 0x8000 becomes 0x80008000. Widening before
// the shift keeps the upper half from overflowing an int.
Volume BothChannels(std::uint16_t volume)
{
    return static_cast<Volume>(volume) | (static_cast<Volume>(volume) << 16);
}

bool MatchesMask(std::uint16_t technology, std::uint16_t mask)
{
    std::uint16_t bits = mask;
    // The all-inputs flag is swapped for the three input bits: 32768 becomes 7, and 32768 + 8
    // becomes 15.
    if ((mask & AuxAllInputs) != 0)
        bits = static_cast<std::uint16_t>((mask & ~AuxAllInputs) | AuxCd | AuxLine | AuxMic);
    return (technology & bits) != 0;
}

} // namespace

void SetAuxVolume(std::uint16_t volume, std::uint16_t mask)
{
    WaveServices& wave = Wave();
    for (unsigned i = 0; i < TheSoundLayer().auxCount; ++i) {
        AUXCAPS caps;
        if (wave.auxGetDevCaps(i, caps) != 0)
            continue;
        if (MatchesMask(caps.wTechnology, mask))
            wave.auxSetVolume(i, BothChannels(volume));
    }
}

void SetOutVolume(std::uint16_t volume, std::uint16_t flags)
{
    // Bit 32 here means the selected wave-out device, although AuxWave has the same value; aux
    // wave devices are not touched.
    if ((flags & OutWaveDevice) != 0)
        Wave().waveOutSetVolume(TheSoundLayer().outDevice, BothChannels(volume));
    if ((flags & AuxMaster) != 0)
        SetAuxVolume(volume, AuxMaster);
}

std::uint16_t SetInputSource(std::uint16_t source)
{
    auto& layer = TheSoundLayer();
    const std::uint16_t previous = layer.inputSource;
    if ((source & (AuxCd | AuxLine | AuxMic)) != 0)
        layer.inputSource = source;
    return previous;
}

bool HasAuxType(std::uint16_t mask)
{
    WaveServices& wave = Wave();
    for (unsigned i = 0; i < TheSoundLayer().auxCount; ++i) {
        AUXCAPS caps;
        if (wave.auxGetDevCaps(i, caps) != 0)
            continue;
        if ((caps.wTechnology & mask) != 0)
            return true;
    }
    return false;
}

std::string AuxTypeName(std::uint16_t code)
{
    // Matches whole codes, not bits: a combination such as 3 falls to the default.
    switch (code) {
    case AuxCd: return "CD";
    case AuxLine: return "Line";
    case AuxMic: return "Mic";
    case AuxMaster: return "Master";
    case AuxWave: return "Wave";
    case AuxAllInputs: return "All";
    default: return "unkown IO";
    }
}

std::uint16_t InputSource()
{
    return TheSoundLayer().inputSource;
}

std::uint16_t InLevelPercent()
{
    return TheSoundLayer().inLevelPercent;
}

void SetInLevelPercent(std::uint16_t percent)
{
    TheSoundLayer().inLevelPercent = percent;
}

std::uint16_t OutLevelPercent()
{
    return TheSoundLayer().outLevelPercent;
}

void SetOutLevelPercent(std::uint16_t percent)
{
    TheSoundLayer().outLevelPercent = percent;
}

std::uint16_t AuxCount()
{
    return TheSoundLayer().auxCount;
}

// Worked for 50: the drop is 32767.5 cut to 32767, which leaves 32768. A percentage above 100
// makes the drop negative, and the upper limit then holds the result at 65535.
std::uint16_t InputLevelVolume(std::uint16_t percent)
{
    const double drop = std::trunc((100.0 - percent) / 100.0 * 65535.0);
    const double volume = 65535.0 - drop;
    if (volume <= 0.0)
        return 0;
    if (volume >= 65535.0)
        return 65535;
    return static_cast<std::uint16_t>(volume);
}

void SetInputVolumes(std::uint16_t volume, std::uint16_t source)
{
    WaveServices& wave = Wave();
    // Two passes over the same devices: the first sets the matching inputs, the second silences
    // the rest. A source of 0 matches none, so every readable input ends at 0.
    for (const bool chosen : {true, false}) {
        for (unsigned i = 0; i < TheSoundLayer().auxCount; ++i) {
            AUXCAPS caps;
            if (wave.auxGetDevCaps(i, caps) != 0 || !MatchesMask(caps.wTechnology, AuxAllInputs))
                continue;
            if (MatchesMask(caps.wTechnology, source) == chosen)
                wave.auxSetVolume(i, BothChannels(chosen ? volume : 0));
        }
    }
}

std::uint16_t ApplyInputSource(std::uint16_t source)
{
    const std::uint16_t previous = SetInputSource(source);
    // Reads the source back instead of using the argument: a refused one, such as 8, leaves the
    // former source stored, and that one gets the volume.
    SetInputVolumes(InputLevelVolume(TheSoundLayer().inLevelPercent), InputSource());
    return previous;
}
