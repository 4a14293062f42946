/*
 * Counts the wave, MIDI and aux devices and writes a text report of what each wave and aux device
 * can do. BuildFeatureList does the work in one pass: it stores the counts and input format bits
 * in the shared sound layer, then fills the layer's line list section by section. A device that
 * cannot be read gets an error line and the loop moves on. The small getters hand back what that
 * pass stored, so they are current only as of the last build; InDeviceFailure alone asks the
 * device again.
 */
#include "sound/FeatureList.h"

#include "sound/SoundLayer.h"

#include <cstdio>

namespace {

// The acute accent after "WaveIn" and friends, as UTF-8.
const std::string Acute = "\xC2\xB4";
const std::string BlankLine = " ";

// Pads with spaces, not zeros, so the columns line up: 0xFFF gives five spaces and then FFF. Eight
// digits and the terminator fit well inside the buffer.
std::string Hex8(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%8X", static_cast<unsigned>(value));
    return text;
}

std::string CapsErrorLine(const std::string& prefix, MMRESULT code)
{
    switch (code) {
    // A \x escape runs on through every hex digit that follows it, so text placed directly after
    // one must not start with 0-9 or A-F unless the literal is split there.
    case MMSYSERR_BADDEVICEID: return prefix + " Ung\xC3\xBCltige Ger\xC3\xA4te IDDriver";
    case MMSYSERR_NODRIVER: return prefix + " Kein Treiber";
    case MMSYSERR_NOMEM: return prefix + " Kein Speicher";
    case WAVERR_NOTANSWERING: return prefix + " Sound-Server antwortet nicht";
    default: return prefix + " unkown Error";
    }
}

// A device that names itself though it cannot be read (its sound server does
// not answer) says so under the code's line.
void NamedFailure(std::vector<std::string>& list, const std::string& name, const std::string& text)
{
    if (!name.empty())
        list.push_back(name + ": " + text);
}

// A server resamples what it does not run at: its own rate is the one to
// measure at.
void ServerRateLine(std::vector<std::string>& list, const std::string& server, std::uint32_t rateHz)
{
    if (rateHz != 0)
        list.push_back("Sound-Server: " + std::to_string(rateHz) + " Hz, " + server);
}

// Caps the count instead of letting it wrap: 65536 devices become 65535, where a plain cast would
// give 0 and the loops would see none.
std::uint16_t Count16(unsigned count)
{
    return static_cast<std::uint16_t>(count > 0xFFFF ? 0xFFFF : count);
}

} // namespace

DeviceCounts BuildFeatureList()
{
    auto& layer = TheSoundLayer();
    WaveServices& wave = Wave();
    layer.inCount = Count16(wave.waveInGetNumDevs());
    layer.outCount = Count16(wave.waveOutGetNumDevs());
    layer.midiCount = Count16(wave.midiOutGetNumDevs());
    layer.auxCount = Count16(wave.auxGetNumDevs());
    // Cleared before the early return below, so a rebuild that finds no input leaves no format
    // bits from the build before.
    layer.inFormatsTable.fill(0);
    layer.inputFormats = 0;

    // A reference to the layer's own list: clearing it also drops whatever was appended to the
    // previous report.
    auto& list = layer.featureList;
    list.clear();
    list.push_back(std::string("--- Programm Version Win") + "16" + "  " + "1.2d" + " ---");
    list.push_back("WaveInNumDevs  : " + std::to_string(layer.inCount));
    list.push_back("WaveOutNumDevs : " + std::to_string(layer.outCount));
    list.push_back("MidiNumDevs    : " + std::to_string(layer.midiCount));
    list.push_back("AuxNumDevs     : " + std::to_string(layer.auxCount));
    list.push_back(BlankLine);
    list.push_back("WaveIn" + Acute + "s ----------");
    // With no input the report ends here, without the output and aux sections. The counts were
    // stored above, so loops elsewhere still see those devices.
    if (layer.inCount == 0)
        return {layer.inCount, layer.outCount};

    for (unsigned i = 0; i < layer.inCount; ++i) {
        WAVEINCAPS caps;
        const MMRESULT result = wave.waveInGetDevCaps(i, caps);
        // A failed device leaves its table slot at 0 and inputFormats as it was.
        if (result != 0) {
            list.push_back(CapsErrorLine("(in:)", result));
            NamedFailure(list, caps.szPname, wave.waveInGetErrorText(result, LongTextSize));
            continue;
        }
        // Only the three slots of the device table are remembered.
        if (i < layer.inFormatsTable.size())
            layer.inFormatsTable[i] = caps.dwFormats;
        // Overwritten by each device that can be read, so the last one wins: if device 0 reads and
        // device 1 fails, the value of device 0 stays.
        layer.inputFormats = caps.dwFormats;
        list.push_back(caps.szPname);
        list.push_back("Wave-In Formats   " + Hex8(caps.dwFormats));
        list.push_back("Wave-In Channels  " + Hex8(caps.wChannels));
        ServerRateLine(list, caps.szServer, caps.dwServerRate);
    }

    list.push_back(BlankLine);
    list.push_back("WaveOut" + Acute + "s ---------");
    for (unsigned i = 0; i < layer.outCount; ++i) {
        WAVEOUTCAPS caps;
        const MMRESULT result = wave.waveOutGetDevCaps(i, caps);
        if (result != 0) {
            list.push_back(CapsErrorLine("(out:)", result));
            NamedFailure(list, caps.szPname, wave.waveOutGetErrorText(result, LongTextSize));
            continue;
        }
        list.push_back(caps.szPname);
        list.push_back("Wave-Out Formats   " + Hex8(caps.dwFormats));
        list.push_back("Wave-Out Support   " + Hex8(caps.dwSupport));
        list.push_back("Wave-Out Channnels " + Hex8(caps.wChannels));
        ServerRateLine(list, caps.szServer, caps.dwServerRate);
    }

    list.push_back(BlankLine);
    list.push_back("WaveAux" + Acute + "s ---------");
    for (unsigned i = 0; i < layer.auxCount; ++i) {
        AUXCAPS caps;
        const MMRESULT result = wave.auxGetDevCaps(i, caps);
        if (result != 0) {
            list.push_back(CapsErrorLine("(Aux:)", result));
            continue;
        }
        // The index comes first because it is the number the aux calls take for this device.
        list.push_back(std::to_string(i) + "   " + caps.szPname + " Tec. " +
                       std::to_string(caps.wTechnology));
    }
    return {layer.inCount, layer.outCount};
}

const std::vector<std::string>& FeatureList()
{
    return TheSoundLayer().featureList;
}

std::uint32_t InFormatsTable(std::size_t slot)
{
    const auto& table = TheSoundLayer().inFormatsTable;
    return slot < table.size() ? table[slot] : 0;
}

// Queries the device now rather than searching the report, so a device that has failed or
// recovered since the last build is seen as it is at the moment of the call.
std::string InDeviceFailure(std::uint16_t slot)
{
    WAVEINCAPS caps;
    const MMRESULT result = Wave().waveInGetDevCaps(slot, caps);
    return result == 0 ? std::string() : Wave().waveInGetErrorText(result, LongTextSize);
}

std::uint32_t InputFormats()
{
    return TheSoundLayer().inputFormats;
}

std::uint16_t WaveInCount()
{
    return TheSoundLayer().inCount;
}

std::uint16_t WaveOutCount()
{
    return TheSoundLayer().outCount;
}

std::uint16_t MidiOutCount()
{
    return TheSoundLayer().midiCount;
}
