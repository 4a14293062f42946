/*
 * Puts an in-memory sound card in place of the program's wave services, so tests can run without
 * hardware. Constructing a FakeCard fills one shared state and installs services that read and
 * write it; destroying it puts the earlier services back. Volumes the program sets land in that
 * state, where the test reads them. Buffer and start calls only report success: no audio moves.
 */
#include "FakeCard.h"

#include <utility>

namespace {

class FakeServices final : public WaveServices {
public:
    explicit FakeServices(std::shared_ptr<FakeCardState> state_) : state(std::move(state_)) {}

    unsigned waveInGetNumDevs() override { return static_cast<unsigned>(state->inputs.size()); }
    unsigned waveOutGetNumDevs() override { return static_cast<unsigned>(state->outputs.size()); }
    unsigned auxGetNumDevs() override { return static_cast<unsigned>(state->aux.size()); }
    unsigned midiOutGetNumDevs() override { return 0; }

    MMRESULT waveInGetDevCaps(unsigned device, WAVEINCAPS& caps) override
    {
        // Valid ids run from 0 to size - 1: with two inputs, id 2 is refused. An unsigned -1 fails
        // the same test, and an empty list refuses every id.
        if (device >= state->inputs.size())
            return MMSYSERR_BADDEVICEID;
        caps.szPname = state->inputs[device];
        caps.dwFormats = 0xFFF;
        caps.wChannels = 2;
        return MMSYSERR_NOERROR;
    }
    MMRESULT waveOutGetDevCaps(unsigned device, WAVEOUTCAPS& caps) override
    {
        if (device >= state->outputs.size())
            return MMSYSERR_BADDEVICEID;
        caps.szPname = state->outputs[device];
        caps.dwFormats = 0xFFF;
        caps.wChannels = 2;
        caps.dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
        return MMSYSERR_NOERROR;
    }
    MMRESULT auxGetDevCaps(unsigned device, AUXCAPS& caps) override
    {
        if (device >= state->aux.size())
            return MMSYSERR_BADDEVICEID;
        caps.szPname = state->aux[device].name;
        caps.wTechnology = state->aux[device].technology;
        return MMSYSERR_NOERROR;
    }

    // The format and the callback object are ignored, so any format passes for a known device and
    // nothing is ever posted back.
    MMRESULT waveInOpen(HWAVEIN* handle, unsigned device, const PCMWAVEFORMAT&, QObject*,
                        std::uintptr_t, std::uint32_t flags) override
    {
        if (device >= state->inputs.size())
            return MMSYSERR_BADDEVICEID;
        // A query only asks whether the open would work, so the handle stays untouched. Real opens
        // all yield 1; no open state is kept, so a second open succeeds too.
        if ((flags & WAVE_FORMAT_QUERY) == 0 && handle != nullptr)
            *handle = 1;
        return MMSYSERR_NOERROR;
    }
    MMRESULT waveInPrepareHeader(HWAVEIN, WAVEHDR* header) override { return Prepare(header); }
    MMRESULT waveInUnprepareHeader(HWAVEIN, WAVEHDR* header) override { return Unprepare(header); }
    // The buffer is neither filled nor marked done, so a caller waiting for a recorded block gets
    // none from here.
    MMRESULT waveInAddBuffer(HWAVEIN, WAVEHDR*) override { return MMSYSERR_NOERROR; }
    MMRESULT waveInStart(HWAVEIN) override { return MMSYSERR_NOERROR; }
    MMRESULT waveInReset(HWAVEIN) override { return MMSYSERR_NOERROR; }
    MMRESULT waveInClose(HWAVEIN) override { return MMSYSERR_NOERROR; }

    MMRESULT waveOutOpen(HWAVEOUT* handle, unsigned device, const PCMWAVEFORMAT&, QObject*,
                         std::uintptr_t, std::uint32_t flags) override
    {
        if (device >= state->outputs.size())
            return MMSYSERR_BADDEVICEID;
        if ((flags & WAVE_FORMAT_QUERY) == 0 && handle != nullptr)
            *handle = 1;
        return MMSYSERR_NOERROR;
    }
    MMRESULT waveOutPrepareHeader(HWAVEOUT, WAVEHDR* header) override { return Prepare(header); }
    MMRESULT waveOutUnprepareHeader(HWAVEOUT, WAVEHDR* header) override { return Unprepare(header); }
    MMRESULT waveOutWrite(HWAVEOUT, WAVEHDR*) override { return MMSYSERR_NOERROR; }
    MMRESULT waveOutReset(HWAVEOUT) override { return MMSYSERR_NOERROR; }
    MMRESULT waveOutClose(HWAVEOUT) override { return MMSYSERR_NOERROR; }

    // The length limit is ignored and the text is never cut: code 2 gives "Eingabefehler 2".
    std::string waveInGetErrorText(MMRESULT code, std::size_t) override
    {
        return "Eingabefehler " + std::to_string(code);
    }
    std::string waveOutGetErrorText(MMRESULT code, std::size_t) override
    {
        return "Ausgabefehler " + std::to_string(code);
    }

    MMRESULT waveOutGetVolume(unsigned device, Volume& volume) override
    {
        if (device >= state->outputs.size())
            return MMSYSERR_BADDEVICEID;
        // The index was checked against outputs, so outVolumes must keep the same length.
        volume = state->outVolumes[device];
        return MMSYSERR_NOERROR;
    }
    MMRESULT waveOutSetVolume(unsigned device, Volume volume) override
    {
        if (device >= state->outputs.size())
            return MMSYSERR_BADDEVICEID;
        state->outVolumes[device] = volume;
        // Called after the store, so a hook that reads the volumes sees the new value. A refused
        // device returns before this and triggers no hook.
        VolumeSet();
        return MMSYSERR_NOERROR;
    }
    MMRESULT auxGetVolume(unsigned device, Volume& volume) override
    {
        if (device >= state->aux.size())
            return MMSYSERR_BADDEVICEID;
        volume = state->aux[device].volume;
        return MMSYSERR_NOERROR;
    }
    MMRESULT auxSetVolume(unsigned device, Volume volume) override
    {
        if (device >= state->aux.size())
            return MMSYSERR_BADDEVICEID;
        state->aux[device].volume = volume;
        VolumeSet();
        return MMSYSERR_NOERROR;
    }

private:
    // Runs the hook inside the set call, even if the value did not change. A hook that sets a
    // volume itself re-enters here and must end that recursion.
    void VolumeSet() const
    {
        // A copy: the hook may replace itself.
        if (const std::function<void()> hook = state->onVolumeSet)
            hook();
    }
    static MMRESULT Prepare(WAVEHDR* header)
    {
        // Changes just this one bit, so the header's other flags survive. The header must not be
        // null.
        header->dwFlags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }
    static MMRESULT Unprepare(WAVEHDR* header)
    {
        header->dwFlags &= ~WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    // Shared with the FakeCard, so the state lives until both have let go of it.
    std::shared_ptr<FakeCardState> state;
};

} // namespace

FakeCard::FakeCard(std::vector<std::string> inputs, std::vector<std::string> outputs,
                   std::vector<FakeAux> aux)
    : state(std::make_shared<FakeCardState>())
{
    state->inputs = std::move(inputs);
    state->outputs = std::move(outputs);
    state->aux = std::move(aux);
    // Sized from the state's list, since the parameter has already been moved from. Both 16-bit
    // halves start at full volume; aux volumes stay as the caller gave them.
    state->outVolumes.assign(state->outputs.size(), 0xFFFFFFFFu);
    // Installed last, once the state is complete. The replaced services are kept for the
    // destructor.
    previous = SetWaveServices(std::make_unique<FakeServices>(state));
}

FakeCard::~FakeCard()
{
    // Nested cards must end in reverse order of creation, or an older card's services would be put
    // back out of turn.
    SetWaveServices(std::move(previous));
}

// Gives the low 16 bits of the first aux device with this technology: 0x80004000 yields 0x4000. No
// match also yields 0, the same as a volume of zero.
std::uint16_t FakeCard::AuxVolume(std::uint16_t technology) const
{
    for (const FakeAux& device : state->aux)
        if (device.technology == technology)
            return static_cast<std::uint16_t>(device.volume & 0xFFFF);
    return 0;
}

std::vector<Volume> FakeCard::Volumes() const
{
    // A snapshot, outputs first and then aux: with two outputs, index 2 is the first aux device.
    std::vector<Volume> volumes = state->outVolumes;
    for (const FakeAux& device : state->aux)
        volumes.push_back(device.volume);
    return volumes;
}

// Replaces any earlier hook; an empty function turns the notification off.
void FakeCard::OnVolumeSet(std::function<void()> hook)
{
    state->onVolumeSet = std::move(hook);
}
