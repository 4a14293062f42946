#pragma once
// A scripted sound card for the sound-layer tests: any step can be told to
// fail with a code, every call is logged, volumes are kept per device, and
// a started capture fills its buffer with a known ramp and posts
// MM_WIM_DATA at once, so the block arrives through the event loop.
#include "platform/wave/WaveServices.h"

#include <map>
#include <string>
#include <vector>

class FaultBackend final : public WaveServices {
public:
    enum class Step {
        InCaps, OutCaps, AuxCaps,
        InQuery, InOpen, InPrepare, InUnprepare, InAddBuffer, InStart, InReset, InClose,
        OutQuery, OutOpen, OutPrepare, OutUnprepare, OutWrite, OutReset, OutClose,
    };

    struct AuxDevice {
        std::string name;
        std::uint16_t technology = 0;
        Volume volume = 0;
        MMRESULT capsResult = 0;
    };

    FaultBackend();

    // Device set-up.
    std::vector<std::string> inNames{"Fault Card In"};
    std::vector<std::string> outNames{"Fault Card Out"};
    std::vector<MMRESULT> inCapsResults;  // per device; missing entries succeed
    std::vector<MMRESULT> outCapsResults;
    std::vector<AuxDevice> aux;
    unsigned midiCount = 0;
    std::uint32_t inFormats = 0xFFF;
    Volume outVolume = 0x12341234;
    // Added to the bytes a filled input buffer reports as recorded.
    std::uint32_t extraBytesRecorded = 0;

    // Step -> code it fails with (absent: succeeds).
    std::map<Step, MMRESULT> faults;

    // What happened.
    std::vector<std::string> calls;
    std::vector<std::size_t> textSizes;
    PCMWAVEFORMAT lastInFormat{};
    PCMWAVEFORMAT lastOutFormat{};
    std::vector<unsigned> queriedInDevices;
    WAVEHDR lastWritten{};
    std::map<unsigned, std::vector<Volume>> auxVolumeLog;
    std::vector<Volume> outVolumeLog;
    int inOpenCount = 0;

    int CallCount(const std::string& name) const;

    unsigned waveInGetNumDevs() override;
    unsigned waveOutGetNumDevs() override;
    unsigned auxGetNumDevs() override;
    unsigned midiOutGetNumDevs() override;
    MMRESULT waveInGetDevCaps(unsigned device, WAVEINCAPS& caps) override;
    MMRESULT waveOutGetDevCaps(unsigned device, WAVEOUTCAPS& caps) override;
    MMRESULT auxGetDevCaps(unsigned device, AUXCAPS& caps) override;
    MMRESULT waveInOpen(HWAVEIN* handle, unsigned device, const PCMWAVEFORMAT& format,
                        QObject* callback, std::uintptr_t instance, std::uint32_t flags) override;
    MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header) override;
    MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header) override;
    MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header) override;
    MMRESULT waveInStart(HWAVEIN handle) override;
    MMRESULT waveInReset(HWAVEIN handle) override;
    MMRESULT waveInClose(HWAVEIN handle) override;
    MMRESULT waveOutOpen(HWAVEOUT* handle, unsigned device, const PCMWAVEFORMAT& format,
                         QObject* callback, std::uintptr_t instance, std::uint32_t flags) override;
    MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header) override;
    MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header) override;
    MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* header) override;
    MMRESULT waveOutReset(HWAVEOUT handle) override;
    MMRESULT waveOutClose(HWAVEOUT handle) override;
    std::string waveInGetErrorText(MMRESULT code, std::size_t size) override;
    std::string waveOutGetErrorText(MMRESULT code, std::size_t size) override;
    MMRESULT waveOutGetVolume(unsigned device, Volume& volume) override;
    MMRESULT waveOutSetVolume(unsigned device, Volume volume) override;
    MMRESULT auxGetVolume(unsigned device, Volume& volume) override;
    MMRESULT auxSetVolume(unsigned device, Volume volume) override;

    // The 16-bit sample the ramp puts at sample index i of a block.
    static std::int16_t RampSample(std::size_t i);

private:
    MMRESULT Step_(Step step, const char* name);

    QObject* inCallback = nullptr;
    WAVEHDR* queued = nullptr;
};

// The texts the backend gives, so tests can spell the expected lines.
std::string FaultInText(MMRESULT code);
std::string FaultOutText(MMRESULT code);
