#pragma once
// The one state object of the sound layer. Only the sound layer's own units
// include this; everything else goes through the free functions of
// SoundState.h, Capture.h, Playback.h, Mixer.h, FeatureList.h and
// SoundSystem.h. GUI thread only.
#include "dsp/SampleBlocks.h"
#include "dsp/ToneSynthesis.h"
#include "dsp/noise/NoiseSynthesis.h"
#include "platform/wave/SpanBuffer.h"
#include "platform/wave/WaveServices.h"
#include "sound/DeviceEntry.h"
#include "sound/SpanRecords.h"

#include <QPointer>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <vector>

class Tdummy;

// The buffer sizes the platform's error-text calls are given, per call site.
inline constexpr std::size_t ShortTextSize = 128;
inline constexpr std::size_t LongTextSize = 256;

struct SoundLayer {
    // Device table (up to three slots per direction) and selection.
    std::array<DeviceEntry, SoundSlots> inDevices{};
    std::array<DeviceEntry, SoundSlots> outDevices{};
    std::uint16_t inDevice = NoDeviceSelected;
    std::uint16_t outDevice = NoDeviceSelected;
    std::int32_t soundError = 0;

    // The blocks of AllocateSoundBuffers, zero-filled, fixed size.
    std::unique_ptr<WAVEHDR> captureHeader;
    std::unique_ptr<unsigned char[]> captureBuffer;
    std::unique_ptr<WAVEHDR> toneHeader;
    std::unique_ptr<unsigned char[]> toneBuffer;
    std::unique_ptr<SamplePair[]> pairBuffer;
    // One period of the generator's noise, NoiseBufferBytes; its samples.
    std::unique_ptr<unsigned char[]> noiseBuffer;
    NoiseChannels noise;

    // Capture side.
    HWAVEIN captureHandle = 0;
    // The width the open capture records in; the entry may change meanwhile.
    std::uint16_t captureBits = 0;
    bool captureOpen = false;
    bool captureRunning = false;
    std::function<void()> captureHandler;
    WAVEHDR* filledHeader = nullptr;
    // The device's code when the last block was lost to its failure.
    std::int32_t blockDeviceError = 0;
    QPointer<QObject> callbackWindow;
    QPointer<Tdummy> dummyWindow;

    // Playback side.
    HWAVEOUT toneHandle = 0;
    bool toneOpen = false;
    bool toneRunning = false;
    std::int16_t loopError = 0;
    bool toneDither = false; // FillToneBuffer dithers the samples
    bool noiseSame = false;  // both channels play the same noise ("gleich")
    // The endless tone open now or handed to a span (ToneSpan.h): its
    // arguments, to play it again, and while handed over its loop's bytes.
    struct EndlessTone {
        std::int32_t frequencyHz = 0;
        std::int32_t rateHz = 0;
        ToneSettings settings;
    };
    std::optional<EndlessTone> endlessTone;
    bool toneSuspended = false;
    std::vector<char> suspendedLoop;
    std::uint16_t suspendedBits = 0; // the width the loop was filled in

    // The running span, its handlers and the chunk's pairs (taken at its start).
    std::shared_ptr<SpanBuffer> span;
    HWAVESPAN spanHandle = 0;
    SpanChunkHandler spanChunkHandler;
    SpanEndHandler spanEndHandler;
    std::vector<SamplePair> spanPairs;
    bool spanSwap = false;

    // Mixer.
    std::uint16_t inputSource = 2;
    std::uint16_t inLevelPercent = 100;
    std::uint16_t outLevelPercent = 100;
    std::uint16_t auxCount = 0;

    // Device report and the counts taken once at start-up.
    std::vector<std::string> featureList;
    std::uint16_t inCount = 0;
    std::uint16_t outCount = 0;
    std::uint16_t midiCount = 0;
    std::array<std::uint32_t, SoundSlots> inFormatsTable{};
    std::uint32_t inputFormats = 0;

    // Volumes found at start-up, restored at shut-down.
    Volume savedOutVolume = 0;
    std::array<Volume, SavedAuxSlots> savedAuxVolumes{};

    // Set while StopSoundDevices runs: no capture or tone may start on the
    // buffers it is about to free.
    bool stoppingDevices = false;

    bool BuffersAllocated() const { return captureHeader && toneHeader && pairBuffer && noiseBuffer; }
};

SoundLayer& TheSoundLayer();

// The selected entry, or a zero entry while the selection is outside the table.
DeviceEntry& SelectedInEntry();
DeviceEntry& SelectedOutEntry();

// Appends one line to the device report.
void AddFeatureLine(std::string line);
