#pragma once
// The wave-in, wave-out and aux services the sound layer stands on, with the
// classic multimedia records and result codes. Backends implement
// WaveServices; DeviceRegistry numbers the devices of several backends
// together. All calls come from the GUI thread; a backend reports a filled
// input buffer only by posting MM_WIM_DATA (lParam = the WAVEHDR*) to the
// callback object given at open, and leaves that buffer alone from then on.
#include <cstdint>
#include <memory>
#include <string>

class QObject;
class SpanBuffer;

using MMRESULT = std::uint32_t;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;
// The program's own, beyond the classic codes: a device that stopped moving
// frames while it ran (a sound server that is stopped or hangs), where
// MMSYSERR_NODRIVER means one that is gone.
inline constexpr MMRESULT WAVERR_NOTANSWERING = 40;

inline constexpr std::uint32_t WAVE_FORMAT_QUERY = 0x0001;
inline constexpr std::uint32_t CALLBACK_WINDOW = 0x00010000;

inline constexpr std::uint32_t WHDR_DONE = 0x01;
inline constexpr std::uint32_t WHDR_PREPARED = 0x02;
inline constexpr std::uint32_t WHDR_BEGINLOOP = 0x04;
inline constexpr std::uint32_t WHDR_ENDLOOP = 0x08;
inline constexpr std::uint32_t WHDR_INQUEUE = 0x10;

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

// dwFormats bits: 1/2/4 = 11.025/22.05/44.1 kHz; within each rate
// mono 8, stereo 8, mono 16, stereo 16 bit.
inline constexpr std::uint32_t WAVE_FORMAT_1M08 = 0x001;
inline constexpr std::uint32_t WAVE_FORMAT_1S08 = 0x002;
inline constexpr std::uint32_t WAVE_FORMAT_1M16 = 0x004;
inline constexpr std::uint32_t WAVE_FORMAT_1S16 = 0x008;
inline constexpr std::uint32_t WAVE_FORMAT_2M08 = 0x010;
inline constexpr std::uint32_t WAVE_FORMAT_2S08 = 0x020;
inline constexpr std::uint32_t WAVE_FORMAT_2M16 = 0x040;
inline constexpr std::uint32_t WAVE_FORMAT_2S16 = 0x080;
inline constexpr std::uint32_t WAVE_FORMAT_4M08 = 0x100;
inline constexpr std::uint32_t WAVE_FORMAT_4S08 = 0x200;
inline constexpr std::uint32_t WAVE_FORMAT_4M16 = 0x400;
inline constexpr std::uint32_t WAVE_FORMAT_4S16 = 0x800;

// dwSupport bits of WAVEOUTCAPS.
inline constexpr std::uint32_t WAVECAPS_PITCH = 0x01;
inline constexpr std::uint32_t WAVECAPS_PLAYBACKRATE = 0x02;
inline constexpr std::uint32_t WAVECAPS_VOLUME = 0x04;
inline constexpr std::uint32_t WAVECAPS_LRVOLUME = 0x08;
inline constexpr std::uint32_t WAVECAPS_SYNC = 0x10;

struct WAVEHDR {
    char* lpData = nullptr;
    std::uint32_t dwBufferLength = 0;
    std::uint32_t dwBytesRecorded = 0;
    std::uintptr_t dwUser = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t dwLoops = 0;
    WAVEHDR* lpNext = nullptr;
    std::uintptr_t reserved = 0;
};

struct PCMWAVEFORMAT {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
};

// Product names end in " In" or " Out" for their direction.
// Beyond the classic fields: where the device is a sound server's and the
// server says so, its name and the rate it runs at (0: not known).
struct WAVEINCAPS {
    std::string szPname;
    std::uint32_t dwFormats = 0;
    std::uint16_t wChannels = 0;
    std::string szServer;
    std::uint32_t dwServerRate = 0;
};

struct WAVEOUTCAPS {
    std::string szPname;
    std::uint32_t dwFormats = 0;
    std::uint16_t wChannels = 0;
    std::uint32_t dwSupport = 0;
    std::string szServer;
    std::uint32_t dwServerRate = 0;
};

// wTechnology: 1 CD, 2 Line, 4 Mic, 8 Master, 32 Wave.
struct AUXCAPS {
    std::string szPname;
    std::uint16_t wTechnology = 0;
};

// A volume: low word left, high word right, each 0 ... 65535.
using Volume = std::uint32_t;

// Opaque per-backend handle; 0 is never a valid handle.
using HWAVEIN = std::uintptr_t;
using HWAVEOUT = std::uintptr_t;
using HWAVESPAN = std::uintptr_t;

class WaveServices {
public:
    virtual ~WaveServices() = default;

    virtual unsigned waveInGetNumDevs() = 0;
    virtual unsigned waveOutGetNumDevs() = 0;
    virtual unsigned auxGetNumDevs() = 0;
    virtual unsigned midiOutGetNumDevs() = 0;

    virtual MMRESULT waveInGetDevCaps(unsigned device, WAVEINCAPS& caps) = 0;
    virtual MMRESULT waveOutGetDevCaps(unsigned device, WAVEOUTCAPS& caps) = 0;
    virtual MMRESULT auxGetDevCaps(unsigned device, AUXCAPS& caps) = 0;

    // flags WAVE_FORMAT_QUERY: handle may be null, nothing is opened.
    // flags CALLBACK_WINDOW: callback receives MM_WIM_DATA for each filled buffer.
    virtual MMRESULT waveInOpen(HWAVEIN* handle, unsigned device, const PCMWAVEFORMAT& format,
                                QObject* callback, std::uintptr_t instance, std::uint32_t flags) = 0;
    virtual MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header) = 0;
    virtual MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header) = 0;
    virtual MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header) = 0;
    virtual MMRESULT waveInStart(HWAVEIN handle) = 0;
    // Ends recording; a queued buffer is marked done with what it holds so far
    // and posted like a filled one.
    virtual MMRESULT waveInReset(HWAVEIN handle) = 0;
    virtual MMRESULT waveInClose(HWAVEIN handle) = 0;

    virtual MMRESULT waveOutOpen(HWAVEOUT* handle, unsigned device, const PCMWAVEFORMAT& format,
                                 QObject* callback, std::uintptr_t instance, std::uint32_t flags) = 0;
    virtual MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header) = 0;
    virtual MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header) = 0;
    // Plays the buffer once, or dwLoops times when dwFlags has
    // WHDR_BEGINLOOP | WHDR_ENDLOOP.
    virtual MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* header) = 0;
    virtual MMRESULT waveOutReset(HWAVEOUT handle) = 0;
    virtual MMRESULT waveOutClose(HWAVEOUT handle) = 0;

    // German texts for a result code; sizes are the caller's buffer sizes
    // (the text is cut to size - 1 characters).
    virtual std::string waveInGetErrorText(MMRESULT code, std::size_t size) = 0;
    virtual std::string waveOutGetErrorText(MMRESULT code, std::size_t size) = 0;

    virtual MMRESULT waveOutGetVolume(unsigned device, Volume& volume) = 0;
    virtual MMRESULT waveOutSetVolume(unsigned device, Volume volume) = 0;
    virtual MMRESULT auxGetVolume(unsigned device, Volume& volume) = 0;
    virtual MMRESULT auxSetVolume(unsigned device, Volume volume) = 0;

    // Devices (or their sound server) found not answering are tried again
    // from now on, instead of failing at once ("Reset Soundsystem").
    virtual void retryDevices() {}

    // A gapless span on an input and an output device of one backend: plays
    // buffer's output once and records its input frames into its ring,
    // started together, until the buffer is over or waveSpanStop. The
    // buffer's formats must be stereo PCM at 16 or 32 bits with equal rates
    // (32 otherwise); a device in use answers 4. Progress and the end are
    // posted by the buffer to callback. A backend without spans answers 8.
    virtual MMRESULT waveSpanStart(HWAVESPAN* handle, unsigned inDevice, unsigned outDevice,
                                   std::shared_ptr<SpanBuffer> buffer, QObject* callback);
    // Stops both directions and frees the devices; nothing is posted for
    // the span from now on. Bounded like every call into a server.
    virtual MMRESULT waveSpanStop(HWAVESPAN handle);
};

// The format rules of a span's buffer, the same on every backend: 0 or 32.
MMRESULT CheckSpanFormats(const PCMWAVEFORMAT& inFormat, const PCMWAVEFORMAT& outFormat);

// The services the sound layer uses. Until SetWaveServices is called this is
// the registry the program starts with (see DeviceRegistry.h).
WaveServices& Wave();
// Replaces the services (tests install a registry with just the backends
// they need); returns the previous ones.
std::unique_ptr<WaveServices> SetWaveServices(std::unique_ptr<WaveServices> services);
