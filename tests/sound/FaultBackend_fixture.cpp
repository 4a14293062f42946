/*
 * Plays a sound card from memory, with no real device behind it. The open, header, buffer, start,
 * write, reset and close calls go through one helper that logs the call and picks its result;
 * device counts, capabilities and volumes bypass it and are answered from the public fields.
 * Capture depends on order: a successful open stores the callback, adding a buffer queues its
 * header, and start fills that header and posts it. Playback keeps a copy of the last header
 * written and posts nothing.
 */
#include "FaultBackend.h"

#include "platform/Messages.h"

#include <algorithm>
#include <cstring>
#include <utility>

FaultBackend::FaultBackend()
{
    // Each device starts with a different volume, so a value read from or restored to the wrong
    // index shows up. The omitted capsResult stays 0, which lets the capability query succeed.
    aux = {{"Line", 2, 0x11111111}, {"CD", 1, 0x22222222}, {"Mic", 4, 0x33333333},
           {"Master", 8, 0x44444444}, {"Wave", 32, 0x55555555}};
}

// Matches the whole name and includes calls that failed. Format queries are logged under their own
// names, so "waveInOpen" counts real opens only.
int FaultBackend::CallCount(const std::string& name) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

// Logs before looking up the fault, so a failing call is still recorded. The fault is not used up:
// the step keeps failing until the test changes the map.
MMRESULT FaultBackend::Step_(Step step, const char* name)
{
    calls.emplace_back(name);
    const auto fault = faults.find(step);
    return fault == faults.end() ? MMSYSERR_NOERROR : fault->second;
}

std::int16_t FaultBackend::RampSample(std::size_t i)
{
    // Climbs by 100 per sample and restarts every 200: index 0 gives -10000, 100 gives 0, 199
    // gives 9900 and 200 gives -10000 again.
    return static_cast<std::int16_t>(static_cast<int>(i % 200) * 100 - 10000);
}

unsigned FaultBackend::waveInGetNumDevs() { return static_cast<unsigned>(inNames.size()); }
unsigned FaultBackend::waveOutGetNumDevs() { return static_cast<unsigned>(outNames.size()); }
unsigned FaultBackend::auxGetNumDevs() { return static_cast<unsigned>(aux.size()); }
unsigned FaultBackend::midiOutGetNumDevs() { return midiCount; }

MMRESULT FaultBackend::waveInGetDevCaps(unsigned device, WAVEINCAPS& caps)
{
    if (device >= inNames.size())
        return MMSYSERR_BADDEVICEID;
    // The result list may be shorter than the name list, so its size is checked before indexing.
    if (device < inCapsResults.size() && inCapsResults[device] != 0)
        return inCapsResults[device];
    caps.szPname = inNames[device];
    caps.dwFormats = inFormats;
    caps.wChannels = 2;
    return 0;
}

MMRESULT FaultBackend::waveOutGetDevCaps(unsigned device, WAVEOUTCAPS& caps)
{
    if (device >= outNames.size())
        return MMSYSERR_BADDEVICEID;
    if (device < outCapsResults.size() && outCapsResults[device] != 0)
        return outCapsResults[device];
    caps.szPname = outNames[device];
    caps.dwFormats = 0xFFF;
    caps.wChannels = 2;
    caps.dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    return 0;
}

MMRESULT FaultBackend::auxGetDevCaps(unsigned device, AUXCAPS& caps)
{
    if (device >= aux.size())
        return MMSYSERR_BADDEVICEID;
    if (aux[device].capsResult != 0)
        return aux[device].capsResult;
    caps.szPname = aux[device].name;
    caps.wTechnology = aux[device].technology;
    return 0;
}

MMRESULT FaultBackend::waveInOpen(HWAVEIN* handle, unsigned device, const PCMWAVEFORMAT& format,
                                  QObject* callback, std::uintptr_t, std::uint32_t flags)
{
    // A query leaves the handle, callback and open count alone. lastInFormat is set here only, so
    // it holds the format last queried, not the one opened.
    if ((flags & WAVE_FORMAT_QUERY) != 0) {
        queriedInDevices.push_back(device);
        lastInFormat = format;
        return Step_(Step::InQuery, "waveInQuery");
    }
    const MMRESULT result = Step_(Step::InOpen, "waveInOpen");
    if (result != 0)
        return result;
    // Counts successful opens, while the call log also includes failed ones.
    ++inOpenCount;
    inCallback = callback;
    *handle = 7;
    return 0;
}

MMRESULT FaultBackend::waveInPrepareHeader(HWAVEIN, WAVEHDR* header)
{
    const MMRESULT result = Step_(Step::InPrepare, "waveInPrepareHeader");
    if (result == 0)
        header->dwFlags |= WHDR_PREPARED;
    return result;
}

MMRESULT FaultBackend::waveInUnprepareHeader(HWAVEIN, WAVEHDR* header)
{
    const MMRESULT result = Step_(Step::InUnprepare, "waveInUnprepareHeader");
    if (result == 0 && header != nullptr)
        header->dwFlags &= ~WHDR_PREPARED;
    return result;
}

MMRESULT FaultBackend::waveInAddBuffer(HWAVEIN, WAVEHDR* header)
{
    const MMRESULT result = Step_(Step::InAddBuffer, "waveInAddBuffer");
    // There is a single slot, so a second buffer added before start replaces the first. Only the
    // pointer is kept; the caller's header must outlive the start and the posted message.
    if (result == 0)
        queued = header;
    return result;
}

MMRESULT FaultBackend::waveInStart(HWAVEIN)
{
    const MMRESULT result = Step_(Step::InStart, "waveInStart");
    // Starting with nothing queued succeeds without posting. A failed start leaves the buffer
    // queued for a later attempt.
    if (result != 0 || queued == nullptr)
        return result;
    // Emptying the slot keeps a second start from delivering the same header again.
    WAVEHDR* header = std::exchange(queued, nullptr);
    const std::size_t samples = header->dwBufferLength / 2;
    for (std::size_t i = 0; i < samples; ++i) {
        const std::int16_t sample = RampSample(i);
        std::memcpy(header->lpData + 2 * i, &sample, 2);
    }
    // Only the reported count grows; nothing is written past dwBufferLength. With 4096 bytes and 4
    // extra, 2048 samples are filled and 4100 bytes reported.
    header->dwBytesRecorded = header->dwBufferLength + extraBytesRecorded;
    header->dwFlags |= WHDR_DONE;
    PostMessage(inCallback, MM_WIM_DATA, 0, reinterpret_cast<LPARAM>(header));
    return 0;
}

MMRESULT FaultBackend::waveInReset(HWAVEIN) { return Step_(Step::InReset, "waveInReset"); }
MMRESULT FaultBackend::waveInClose(HWAVEIN) { return Step_(Step::InClose, "waveInClose"); }

MMRESULT FaultBackend::waveOutOpen(HWAVEOUT* handle, unsigned, const PCMWAVEFORMAT& format,
                                   QObject*, std::uintptr_t, std::uint32_t flags)
{
    // Stored before the result is known, so queries and failed opens record their format too.
    lastOutFormat = format;
    if ((flags & WAVE_FORMAT_QUERY) != 0)
        return Step_(Step::OutQuery, "waveOutQuery");
    const MMRESULT result = Step_(Step::OutOpen, "waveOutOpen");
    if (result == 0)
        *handle = 9;
    return result;
}

MMRESULT FaultBackend::waveOutPrepareHeader(HWAVEOUT, WAVEHDR*)
{
    return Step_(Step::OutPrepare, "waveOutPrepareHeader");
}

MMRESULT FaultBackend::waveOutUnprepareHeader(HWAVEOUT, WAVEHDR*)
{
    return Step_(Step::OutUnprepare, "waveOutUnprepareHeader");
}

MMRESULT FaultBackend::waveOutWrite(HWAVEOUT, WAVEHDR* header)
{
    const MMRESULT result = Step_(Step::OutWrite, "waveOutWrite");
    // Copies the header, not the audio: lpData still points at the caller's buffer.
    if (result == 0)
        lastWritten = *header;
    return result;
}

MMRESULT FaultBackend::waveOutReset(HWAVEOUT) { return Step_(Step::OutReset, "waveOutReset"); }
MMRESULT FaultBackend::waveOutClose(HWAVEOUT) { return Step_(Step::OutClose, "waveOutClose"); }

std::string FaultInText(MMRESULT code) { return "in text " + std::to_string(code); }
std::string FaultOutText(MMRESULT code) { return "out text " + std::to_string(code); }

std::string FaultBackend::waveInGetErrorText(MMRESULT code, std::size_t size)
{
    // Input and output lookups share this list, in call order. The size is recorded but does not
    // shorten the text.
    textSizes.push_back(size);
    return FaultInText(code);
}

std::string FaultBackend::waveOutGetErrorText(MMRESULT code, std::size_t size)
{
    textSizes.push_back(size);
    return FaultOutText(code);
}

MMRESULT FaultBackend::waveOutGetVolume(unsigned device, Volume& volume)
{
    if (device >= outNames.size())
        return MMSYSERR_BADDEVICEID;
    volume = outVolume;
    return 0;
}

MMRESULT FaultBackend::waveOutSetVolume(unsigned device, Volume volume)
{
    if (device >= outNames.size())
        return MMSYSERR_BADDEVICEID;
    // One volume serves all output devices; the index is only range-checked.
    outVolume = volume;
    outVolumeLog.push_back(volume);
    return 0;
}

MMRESULT FaultBackend::auxGetVolume(unsigned device, Volume& volume)
{
    if (device >= aux.size())
        return MMSYSERR_BADDEVICEID;
    volume = aux[device].volume;
    return 0;
}

MMRESULT FaultBackend::auxSetVolume(unsigned device, Volume volume)
{
    if (device >= aux.size())
        return MMSYSERR_BADDEVICEID;
    aux[device].volume = volume;
    auxVolumeLog[device].push_back(volume);
    return 0;
}
