#pragma once
// Numbers the wave-in, wave-out and aux devices of several backends together,
// in the order the backends were added, and hands out its own handles that
// map to (backend, backend handle). The error texts of a direction come from
// the backend of the device or handle its last call named. GUI thread.
#include "platform/wave/WaveServices.h"

#include <memory>
#include <vector>

class DeviceRegistry final : public WaveServices {
public:
    DeviceRegistry();
    ~DeviceRegistry() override;

    // Devices of backend follow those of the backends added before it.
    void addBackend(std::unique_ptr<WaveServices> backend);
    std::size_t backendCount() const;
    WaveServices& backend(std::size_t index);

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
    void retryDevices() override;
    // Both devices must be of one backend (8 otherwise: two cards do not
    // share a clock).
    MMRESULT waveSpanStart(HWAVESPAN* handle, unsigned inDevice, unsigned outDevice,
                           std::shared_ptr<SpanBuffer> buffer, QObject* callback) override;
    MMRESULT waveSpanStop(HWAVESPAN handle) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The registry the program runs on: the system's default ALSA device (only
// if it really opens), the loopback card, then each ALSA card.
std::unique_ptr<DeviceRegistry> MakeSystemRegistry();
