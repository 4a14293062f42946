#pragma once
// Real sound cards through alsa-lib. One backend serves either the system's
// default PCM (each direction listed only when it really opens) with the aux
// devices of the default control device's simple mixer, or the plug device
// of every PCM of every card (so any rate and width converts), without aux
// devices. Product names end in " In" / " Out".
//
// A default device that is a sound server (SoundServerDevice.h) shares its
// volumes with the whole desktop, so its mixer is never opened: its aux
// devices "Master" (8), "PCM" (32) and "Capture" (2) are the program's own
// (65535 at the start), and its streams carry floats, scaled by the master,
// PCM and wave-out volumes on the way out and by the capture volume on the
// way in, as a card's mixer would scale them.
//
// Each open device runs a stream thread (see AlsaStream). Because the sound
// layer opens the input once per block, a closed stream keeps running for
// LingerTime and the next open of the same device and format takes it over;
// a block still holds only frames that arrived after its start. Format
// queries are answered from a cache of what the device accepted or refused.
// The software wave-out volume scales what is written. Every call that waits
// for a sound server (opening a PCM, setting it up, the mixer, a stream's
// end) gives up after AlsaCallLimit (BoundedCall.h) with 6 (no driver), so
// a server that hangs never hangs the GUI thread; from then on the server
// counts as not answering (a running input that stops delivering says so
// too): every such call fails at once with WAVERR_NOTANSWERING, until
// retryDevices. When the default PCM's server does not answer while the
// devices are listed, "ALSA Default In" / "Out" are listed all the same (a
// server that hangs is not one that is gone) and fail that way. GUI thread.
#include "platform/wave/WaveServices.h"

#include <chrono>
#include <memory>

enum class AlsaDeviceSet { Default, Cards };

class AlsaBackend final : public WaveServices {
public:
    static constexpr std::chrono::milliseconds LingerTime{1500};

    explicit AlsaBackend(AlsaDeviceSet set);
    // Closes every open handle and every lingering stream.
    ~AlsaBackend() override;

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
    // One span at a time, on a capture and a playback PCM of its own (see
    // AlsaSpan); a lingering block stream of either device is closed first.
    MMRESULT waveSpanStart(HWAVESPAN* handle, unsigned inDevice, unsigned outDevice,
                           std::shared_ptr<SpanBuffer> buffer, QObject* callback) override;
    MMRESULT waveSpanStop(HWAVESPAN handle) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
