#pragma once
// The built-in loopback card: a sound card whose line output is cabled back
// to its line input through a device under test. Left output -> left input
// directly; right output -> first-order RC low-pass (corner 1000 Hz) ->
// right input; the input hears the output a whole number of its frames
// (about 5 ms) late. At equal rates both directions run on one sample
// clock: input frame k is output frame k - latency, sample for sample. At
// different rates the output is resampled band-limited. One wave input
// ("Kalvox Loopback In"), one wave output ("Kalvox Loopback Out"), aux
// devices 0 "Line" (2), 1 "CD" (1), 2 "Mic" (4), 3 "Master" (8), 4 "Wave"
// (32). PCM mono or stereo, 8/16/32 bits, 4000 ... 96000 Hz. The CD input
// carries 440 Hz at -12 dBFS, the Mic input silence, and every recording
// gets white noise at -100 dBFS RMS.
//
// Start state of the volumes: Line, Master, Wave and the wave-out volume at
// 65535 (unity), CD and Mic at 0, so a fresh card hears only its output.
//
// A span takes the input and the output together and records on the same
// clock as the blocks: input frame k of the span hears output frame
// k - LatencyFrames of its buffer, which the span reports as exact. In real
// time a span's input is recorded once it has passed, in pieces as its
// chunks fall due; with the instant clock as fast as the chunks are taken.
//
// GUI thread only. Filled input buffers are posted as MM_WIM_DATA from the
// GUI thread once their last frame's time has passed (real time), or at
// once with the instant clock.
#include "platform/loopback/LoopbackMixer.h"
#include "platform/wave/WaveServices.h"

#include <cstdint>
#include <memory>

class LoopbackCard final : public WaveServices {
public:
    static constexpr unsigned AuxLine = LoopbackMixer::AuxLine;
    static constexpr unsigned AuxCd = LoopbackMixer::AuxCd;
    static constexpr unsigned AuxMic = LoopbackMixer::AuxMic;
    static constexpr unsigned AuxMaster = LoopbackMixer::AuxMaster;
    static constexpr unsigned AuxWave = LoopbackMixer::AuxWave;

    LoopbackCard();
    ~LoopbackCard() override;

    // With the instant clock a started input buffer is filled and posted
    // at once, and the card's time moves on by the buffer's duration, so
    // what the output plays meanwhile is what the input hears. Tests use it
    // to run without waiting; the card starts in real time.
    void setInstantClock(bool instant);
    bool instantClock() const;
    // With the instant clock: lets the card's time run on by seconds, as if
    // the program had done nothing meanwhile (the output keeps playing).
    void advanceInstantClock(double seconds);
    // Restarts the noise generator; the card starts with a fixed seed.
    void setNoiseSeed(std::uint64_t seed);
    // How much later the input hears the output (about 5 ms at the start),
    // as through a sound server with a long latency. Seconds, at least 0.
    void setLatency(double seconds);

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
    MMRESULT waveSpanStart(HWAVESPAN* handle, unsigned inDevice, unsigned outDevice,
                           std::shared_ptr<SpanBuffer> buffer, QObject* callback) override;
    MMRESULT waveSpanStop(HWAVESPAN handle) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
