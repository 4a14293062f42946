/*
 * Holds the device table, the selected slots, the last error and the fixed buffers, all inside the
 * shared SoundLayer. Formats enter the table through SetFormat, which merges the given values and
 * recomputes the derived fields, while the bits and rate setters change single fields of the
 * selected entries. AllocateSoundBuffers has to succeed before a tone can start, and
 * ReleaseSoundBuffers may run only once the devices are closed.
 */
#include "sound/SoundState.h"

#include "sound/NoisePlayback.h"
#include "sound/SoundLayer.h"
#include "platform/ProgramFiles.h"

#include <new>
#include <utility>

namespace {

constexpr std::size_t MaxNameLength = 255;

// Counts bytes: a text of 300 comes back as its first 255.
std::string ShortString(std::string text)
{
    if (text.size() > MaxNameLength)
        text.resize(MaxNameLength);
    return text;
}

// Empty or zero arguments keep the entry's value, which lets StartTone change the rate alone. The
// derived fields are recomputed even then, so a width or rate set by SetDeviceBits or
// SetDeviceRates takes full effect here.
void SetFormat(std::array<DeviceEntry, SoundSlots>& table, std::uint16_t slot,
               const std::string& name, std::uint32_t rateHz, std::uint16_t channels,
               std::uint16_t bits, bool swap)
{
    if (slot >= table.size())
        return;
    DeviceEntry& entry = table[slot];
    if (!name.empty())
        entry.ProductName = ShortString(name);
    if (bits == 24)
        bits = 32;
    AudioFormat& format = entry.WaveFormat;
    format.wFormatTag = WAVE_FORMAT_PCM;
    if (rateHz != 0)
        format.nSamplesPerSec = rateHz;
    if (channels != 0)
        format.nChannels = channels;
    // The swap flag counts only together with a width; with bits 0 the caller's swap is ignored.
    if (bits != 0) {
        format.wBitsPerSample = bits;
        entry.SwapChannels = swap;
    }
    // 16-bit stereo gives 2 * 16 / 8 = 4, and at 44100 Hz 176400 bytes per second.
    auto blockAlign = static_cast<std::uint16_t>(
        (static_cast<std::uint32_t>(format.nChannels) * format.wBitsPerSample) / 8);
    // Reached when SetDeviceBits stored 24 and this call passed bits 0: 2 * 24 / 8 = 6 becomes 8,
    // while wBitsPerSample stays 24.
    if (blockAlign == 6)
        blockAlign = 8; // 24-bit stereo travels in 4-byte containers
    format.nBlockAlign = blockAlign;
    format.nAvgBytesPerSec = format.nSamplesPerSec * blockAlign;
}

} // namespace

std::int32_t SoundError()
{
    return TheSoundLayer().soundError;
}

void SetSoundError(std::int32_t code)
{
    TheSoundLayer().soundError = code;
}

std::uint16_t AllocateSoundBuffers()
{
    auto& layer = TheSoundLayer();
    try {
        // make_unique value-initialises: every block starts zero-filled.
        layer.captureHeader = std::make_unique<WAVEHDR>();
        layer.captureBuffer = std::make_unique<unsigned char[]>(SoundBufferBytes);
        layer.toneHeader = std::make_unique<WAVEHDR>();
        layer.toneBuffer = std::make_unique<unsigned char[]>(SoundBufferBytes);
        layer.pairBuffer = std::make_unique<SamplePair[]>(MaxBlockFrames);
        // Made last on purpose of the check in BuffersAllocated: starting from empty pointers, a
        // non-null noiseBuffer means every block before it was made, including the two raw buffers
        // that the check does not name.
        layer.noiseBuffer = std::make_unique<unsigned char[]>(NoiseBufferBytes);
    } catch (const std::bad_alloc&) {
        // Blocks made before the failure stay owned by the layer until ReleaseSoundBuffers or the
        // next allocation replaces them.
        layer.soundError = SoundErrorNoMemory;
        return SoundErrorNoMemory;
    }
    return 0;
}

void ReleaseSoundBuffers()
{
    auto& layer = TheSoundLayer();
    // A plain pointer that owns nothing; cleared first so that it cannot outlast the header it may
    // point to.
    layer.filledHeader = nullptr;
    layer.captureHeader.reset();
    layer.captureBuffer.reset();
    layer.toneHeader.reset();
    layer.toneBuffer.reset();
    layer.pairBuffer.reset();
    layer.noiseBuffer.reset();
}

void SelectInDevice(std::uint16_t slot)
{
    // The slot may come from the settings file: it must stay inside the table.
    const bool valid = slot < Wave().waveInGetNumDevs() && slot < SoundSlots;
    // With no device present even slot 0 fails the test, yet 0 is stored: after this call the
    // selection lies inside the table and is no longer NoDeviceSelected.
    TheSoundLayer().inDevice = valid ? slot : 0;
}

void SelectOutDevice(std::uint16_t slot)
{
    const bool valid = slot < Wave().waveOutGetNumDevs() && slot < SoundSlots;
    TheSoundLayer().outDevice = valid ? slot : 0;
}

std::uint16_t InDeviceIndex()
{
    return TheSoundLayer().inDevice;
}

std::uint16_t OutDeviceIndex()
{
    return TheSoundLayer().outDevice;
}

// The reference points into the live table, so later SetInFormat calls show through it; copy the
// entry to keep a snapshot.
const DeviceEntry& InDeviceEntry(std::size_t slot)
{
    static const DeviceEntry none;
    const auto& table = TheSoundLayer().inDevices;
    return slot < table.size() ? table[slot] : none;
}

const DeviceEntry& OutDeviceEntry(std::size_t slot)
{
    static const DeviceEntry none;
    const auto& table = TheSoundLayer().outDevices;
    return slot < table.size() ? table[slot] : none;
}

DeviceBits GetDeviceBits()
{
    return {SelectedInEntry().WaveFormat.wBitsPerSample,
            SelectedOutEntry().WaveFormat.wBitsPerSample};
}

// Stores the width as given, without turning 24 into 32, and leaves the block align stale: going
// from 16 to 32 bits it remains 4 until the next SetInFormat or SetOutFormat. With nothing
// selected the value lands in a scratch entry that is cleared at the next access.
void SetDeviceBits(std::uint16_t inBits, std::uint16_t outBits)
{
    if (inBits > 0)
        SelectedInEntry().WaveFormat.wBitsPerSample = inBits;
    if (outBits > 0)
        SelectedOutEntry().WaveFormat.wBitsPerSample = outBits;
}

DeviceRates GetDeviceRates()
{
    return {SelectedInEntry().WaveFormat.nSamplesPerSec,
            SelectedOutEntry().WaveFormat.nSamplesPerSec};
}

void SetDeviceRates(std::uint32_t inRateHz, std::uint32_t outRateHz)
{
    if (inRateHz > 0)
        SelectedInEntry().WaveFormat.nSamplesPerSec = inRateHz;
    if (outRateHz > 0)
        SelectedOutEntry().WaveFormat.nSamplesPerSec = outRateHz;
}

// The slot is checked against the device count only, not against the table size. LoadSoundSettings
// passes the result on to SetFormat, where an empty name keeps the stored one.
std::string DeviceName(char kind, std::uint16_t slot)
{
    if (kind == 'I') {
        WAVEINCAPS caps;
        if (slot >= Wave().waveInGetNumDevs())
            return {};
        // A device whose capabilities cannot be read may still be named.
        Wave().waveInGetDevCaps(slot, caps);
        return ShortString(caps.szPname);
    }
    if (kind == 'O') {
        WAVEOUTCAPS caps;
        if (slot >= Wave().waveOutGetNumDevs())
            return {};
        Wave().waveOutGetDevCaps(slot, caps);
        return ShortString(caps.szPname);
    }
    return {};
}

void SetInFormat(std::uint16_t slot, const std::string& name, std::uint32_t rateHz,
                 std::uint16_t channels, std::uint16_t bits, bool swap)
{
    SetFormat(TheSoundLayer().inDevices, slot, name, rateHz, channels, bits, swap);
}

void SetOutFormat(std::uint16_t slot, const std::string& name, std::uint32_t rateHz,
                  std::uint16_t channels, std::uint16_t bits, bool swap)
{
    SetFormat(TheSoundLayer().outDevices, slot, name, rateHz, channels, bits, swap);
}

bool InFormatSupported(std::uint32_t rateHz, std::uint16_t bits)
{
    // Rates outside this list are answered without asking the device.
    switch (rateHz) {
    case 48000: case 44100: case 32000: case 22050: case 11025: case 8000:
        break;
    default:
        return false;
    }
    AudioFormat format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = rateHz;
    format.wBitsPerSample = bits;
    // Stereo, so 2 * bits / 8 = bits / 4: 16 bits give 4, 32 bits give 8. The format is local, so
    // the test leaves the table entry as it was.
    format.nBlockAlign = static_cast<std::uint16_t>(bits / 4);
    format.nAvgBytesPerSec = rateHz * format.nBlockAlign;
    return Wave().waveInOpen(nullptr, TheSoundLayer().inDevice, format, nullptr, 0,
                             WAVE_FORMAT_QUERY) == 0;
}

