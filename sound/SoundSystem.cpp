#include "sound/SoundSystem.h"

#include "platform/Profile.h"
#include "platform/TerminationSignals.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/Mixer.h"
#include "sound/Playback.h"
#include "sound/SoundLayer.h"
#include "sound/Span.h"
#include "sound/Tdummy.h"

#include <QCoreApplication>
#include <QObject>
#include <charconv>
#include <optional>

namespace {

const std::string Section = "SDSOUND";
constexpr std::size_t ValueBufferSize = 30;
constexpr int DrainRounds = 1001;
constexpr std::int32_t SwapFlagValue = 1000;
constexpr std::uint16_t MasterStartVolume = 16384;

std::optional<std::int32_t> ParseInteger(const std::string& text)
{
    std::size_t start = 0;
    if (!text.empty() && text[0] == '+')
        start = 1;
    if (start >= text.size())
        return std::nullopt;
    std::int32_t value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

struct StoredFormat {
    std::uint16_t bits = 16;
    bool swap = false;
    std::uint32_t rateHz = 44100;
};

// The widths the layer converts; any other number in the file would reach
// the device calls and the parameter dialog as it stands.
bool UsableBits(std::int32_t bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

StoredFormat ReadFormat(const std::string& stem, const char* defaultBits, const ProfileDocument& file)
{
    StoredFormat stored;
    const auto bits = ParseInteger(file.Get(Section, stem + "db", defaultBits, ValueBufferSize));
    std::int32_t bitsValue = bits.value_or(16);
    bool swap = false;
    if (bitsValue > SwapFlagValue) {
        bitsValue -= SwapFlagValue;
        swap = true;
    }
    // Read as a text that is no number.
    if (!UsableBits(bitsValue)) {
        bitsValue = 16;
        swap = false;
    }
    stored.bits = static_cast<std::uint16_t>(bitsValue);
    stored.swap = swap;
    // A rate of 0 or below would wrap into an absurd unsigned rate.
    const auto rate = ParseInteger(file.Get(Section, stem + "sf", "44100", ValueBufferSize));
    stored.rateHz = rate && *rate > 0 ? static_cast<std::uint32_t>(*rate) : 44100;
    return stored;
}

void WriteFormat(const std::string& stem, const DeviceEntry& entry, ProfileDocument& file)
{
    const int bits = entry.WaveFormat.wBitsPerSample + (entry.SwapChannels ? SwapFlagValue : 0);
    file.Set(Section, stem + "db", std::to_string(bits));
    file.Set(Section, stem + "sf", std::to_string(entry.WaveFormat.nSamplesPerSec));
}

} // namespace

std::string SoundKeyStem(const std::string& productName)
{
    std::string stem = productName;
    for (char& c : stem) {
        if (c == '[')
            c = '(';
        else if (c == ']')
            c = ')';
        else if (c == ' ')
            c = '_';
    }
    return stem;
}

void LoadSoundSettings()
{
    // One read for all slots.
    const ProfileDocument file(SettingsFile());
    // A first start plays 16 bits: at 8 the output's own quantisation would
    // be most of what a first sweep measures. A file without the key keeps 8.
    const char* outBitsMissing = file.Found() ? "8" : "16";
    for (std::uint16_t slot = 0; slot < SoundSlots; ++slot) {
        const std::string inName = DeviceName('I', slot);
        const StoredFormat in = ReadFormat(SoundKeyStem(inName), "16", file);
        SetInFormat(slot, inName, in.rateHz, 2, in.bits, in.swap);

        const std::string outName = DeviceName('O', slot);
        const StoredFormat out = ReadFormat(SoundKeyStem(outName), outBitsMissing, file);
        SetOutFormat(slot, outName, out.rateHz, 2, out.bits, out.swap);
    }
}

void SaveSoundSettings()
{
    // One read and one atomic replace for all slots.
    const std::string path = SettingsFile();
    ProfileDocument file(path);
    const auto& layer = TheSoundLayer();
    for (std::uint16_t slot = 0; slot < SoundSlots; ++slot) {
        const std::string inName = DeviceName('I', slot);
        if (!inName.empty())
            WriteFormat(SoundKeyStem(inName), layer.inDevices[slot], file);
        const std::string outName = DeviceName('O', slot);
        if (!outName.empty())
            WriteFormat(SoundKeyStem(outName), layer.outDevices[slot], file);
    }
    file.Save(path);
}

std::uint16_t InitSoundSystem()
{
    // A close asked for by a signal must not save and set the volumes
    // half-way through.
    const TerminationSignalHold hold;
    auto& layer = TheSoundLayer();
    layer.soundError = 0;
    DummyWindow();

    WaveServices& wave = Wave();
    layer.savedOutVolume = 0;
    wave.waveOutGetVolume(layer.outDevice, layer.savedOutVolume);
    // Only as many aux devices as the table has room for are saved and
    // restored; any beyond it are left alone.
    layer.savedAuxVolumes.fill(0);
    for (unsigned i = 0; i < layer.auxCount && i < layer.savedAuxVolumes.size(); ++i)
        wave.auxGetVolume(i, layer.savedAuxVolumes[i]);

    SetInputVolumes(65535, layer.inputSource);
    SetOutVolume(MasterStartVolume, AuxMaster);

    if (AllocateSoundBuffers() == SoundErrorNoMemory)
        return SoundErrorNoMemory;
    LoadSoundSettings();
    return static_cast<std::uint16_t>(layer.soundError);
}

void StopSoundDevices()
{
    // The drain below runs the event loop: a signal's close run from there
    // would restore the volumes in the middle of this and start them anew.
    const TerminationSignalHold hold;
    auto& layer = TheSoundLayer();
    // From here to the release nothing may start on the buffers, whatever
    // the drain delivers (a posted next-block message of any instrument).
    layer.stoppingDevices = true;
    StopSpan();
    StopTone();

    WaveServices& wave = Wave();
    wave.waveOutSetVolume(layer.outDevice, layer.savedOutVolume);
    for (unsigned i = 0; i < layer.auxCount && i < layer.savedAuxVolumes.size(); ++i)
        wave.auxSetVolume(i, layer.savedAuxVolumes[i]);

    if (layer.captureHandle != 0) {
        if (layer.captureRunning)
            layer.captureRunning = wave.waveInReset(layer.captureHandle) != 0;
        if (layer.captureOpen)
            layer.captureOpen = wave.waveInClose(layer.captureHandle) != 0;
        // A closed device records nothing; a reset that failed earlier must
        // not keep capture blocked past the sound-system reset.
        if (!layer.captureOpen)
            layer.captureRunning = false;
    }
    DrainMessages();
    ReleaseSoundBuffers();
    layer.stoppingDevices = false;
}

void DoneSoundSystem()
{
    SaveSoundSettings();
    StopSoundDevices();
}

std::uint16_t ResetSoundSystem()
{
    // A signal waits for the sound system to run again; the close it asks
    // for then restores what this start saved.
    const TerminationSignalHold hold;
    DoneSoundSystem();
    // A server that stopped answering is asked again once everything is closed.
    Wave().retryDevices();
    return InitSoundSystem();
}

void DrainMessages()
{
    if (InFormatsTable(InDeviceIndex()) == 0 || QCoreApplication::instance() == nullptr)
        return;
    // Posted events arrive in order: once this call is made, everything
    // posted before it (the closed device's messages among them) has been
    // delivered. User input waits for the event loop proper: a click or a
    // close must not run in the middle of a shut-down.
    QObject marker;
    bool reached = false;
    QMetaObject::invokeMethod(&marker, [&reached] { reached = true; }, Qt::QueuedConnection);
    for (int round = 0; round < DrainRounds && !reached; ++round)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

Volume SavedOutVolume()
{
    return TheSoundLayer().savedOutVolume;
}

const std::array<Volume, SavedAuxSlots>& SavedAuxVolumes()
{
    return TheSoundLayer().savedAuxVolumes;
}
