/*
 * Implements the waveIn, waveOut, aux and wave span calls on top of ALSA streams. The public wave
 * calls pass a direction to Impl, whose shared routines pick the device list and handle table for
 * it. An opened stream lives in ins or outs under its handle; close moves it to closed, from which
 * open can take it back for the same PCM, direction and format. Volumes are stored per device and
 * reach streams as gains on a sound server, or as a stream volume on a card. Impl takes no lock of
 * its own, so calls must come one at a time.
 */
#include "platform/alsa/AlsaBackend.h"

#include "platform/alsa/AlsaDeviceList.h"
#include "platform/alsa/AlsaErrorTexts.h"
#include "platform/alsa/AlsaMixer.h"
#include "platform/alsa/AlsaSpan.h"
#include "platform/alsa/AlsaStream.h"
#include "platform/alsa/BoundedCall.h"
#include "platform/alsa/LingeringStreams.h"
#include "platform/alsa/OwnMixer.h"
#include "platform/alsa/ServerInfo.h"
#include "platform/alsa/SoundServerDevice.h"
#include "platform/wave/HandleTable.h"
#include "platform/wave/WaveHeaderRules.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace {

using Device = AlsaDevice;

// One entry of ins or outs. The entry owns the stream until close or the destructor moves it out.
struct OpenStream {
    // Index into the device list of the same direction. The lists are filled in the constructor
    // and keep their size, so a stored index stays valid as long as the backend lives.
    unsigned device = 0;
    AlsaStreamPtr stream;
};

using FormatKey = std::tuple<std::string, AlsaDirection, unsigned, unsigned, unsigned>;

// The key under which query and open remember an answer. floatWire is left out because it follows
// from the device, which the PCM name already stands for within one backend.
FormatKey KeyOf(const std::string& pcm, AlsaDirection direction, const AlsaFormat& format)
{
    return {pcm, direction, format.channels, format.rateHz, format.bits};
}

// alsa-lib writes its own complaints to stderr (a missing card, a stream
// that could not recover); the backend reports every failure as a result
// code, so they would only clutter the command line tool's output.
void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// A stream reads or writes whole buffers; an empty one is refused up front.
constexpr EmptyHeaders StreamHeaders = EmptyHeaders::Refused;

// The cards' devices, which hang only when their driver does: apart from
// the sound server, so a frozen server does not silence them.
ServerState& CardDevices()
{
    // One state for the whole process: each backend made for the cards refers to it, so a reset
    // through one of them is seen by the others.
    static ServerState state;
    return state;
}

} // namespace

// The state behind the public methods, with the routines that capture and playback share. Device
// indexes are checked where a call comes in; the helpers that take a Device or a stored index rely
// on that.
struct AlsaBackend::Impl {
    explicit Impl(ServerState& server) : server(server) {}

    // Whether the devices' server answers.
    ServerState& server;
    std::vector<Device> inputs;
    std::vector<Device> outputs;
    // Set only for the default device when it is not a sound server's. The card set has neither
    // this nor ownAux, so it reports no aux devices.
    std::unique_ptr<AlsaMixer> mixer;
    // In place of the mixer on a sound server's device (ownAux); elsewhere
    // its volumes stay at unity and only the device's own volume counts.
    OwnMixer own;
    bool ownAux = false;
    HandleTable<OpenStream> ins;
    HandleTable<OpenStream> outs;
    // Streams the caller has closed, kept for LingerTime so that a quick reopen with the same
    // format need not open the PCM again. They may still occupy their PCM, hence the drop before a
    // probe or a new open.
    LingeringStreams closed;
    // A query's answer: 0 or -EINVAL, and what was refused.
    std::map<FormatKey, std::pair<int, AlsaRefusal>> accepted;
    // Holds at most one span, because waveSpanStart refuses a second. It is a table so that a span
    // gets a checked handle like a stream.
    HandleTable<AlsaSpanPtr> spans;
    // What the server behind a server's devices said about itself, asked once.
    std::optional<SoundServerInfo> serverInfo;
    // Kept apart from serverInfo so that an ask without an answer is also remembered, and not
    // repeated at each caps call.
    bool serverAsked = false;
    // What the device refused at the last failed query or open, per direction.
    AlsaRefusal refusedIn = AlsaRefusal::None;
    AlsaRefusal refusedOut = AlsaRefusal::None;

    AlsaRefusal& refused(AlsaDirection direction)
    {
        return direction == AlsaDirection::Capture ? refusedIn : refusedOut;
    }
    // One counter serves ins, outs and spans, so a handle of one kind is not found in the table of
    // another: if a capture stream gets 1 and a playback stream 2, waveOutWrite with 1 returns
    // MMSYSERR_INVALHANDLE. Starting at 1 keeps 0 from being handed out.
    std::uintptr_t nextHandle = 1;

    std::vector<Device>& devices(AlsaDirection direction)
    {
        return direction == AlsaDirection::Capture ? inputs : outputs;
    }
    HandleTable<OpenStream>& handles(AlsaDirection direction)
    {
        return direction == AlsaDirection::Capture ? ins : outs;
    }

    // What a card's mixer would do to the samples (OwnMixer::gains).
    ChannelGains gains(AlsaDirection direction, const Device& device) const
    {
        return own.gains(direction, device.volume);
    }

    // Hands the gains to every stream of a sound server's device.
    void applyGains()
    {
        // Called after a device volume or one of the own mixer's volumes has been stored, since
        // the gains are worked out anew from both. Spans need no server check: the calls that lead
        // here come from a server's device or from ownAux, and in such a backend all devices are
        // the server's.
        for (auto& [handle, span] : spans)
            span->setGains(gains(AlsaDirection::Capture, inputs[span->inDevice()]),
                           gains(AlsaDirection::Playback, outputs[span->outDevice()]));
        for (const auto direction : {AlsaDirection::Capture, AlsaDirection::Playback}) {
            for (auto& [handle, open] : handles(direction)) {
                const Device& device = devices(direction)[open.device];
                if (device.server)
                    open.stream->setGains(gains(direction, device));
            }
            // Closed streams have no device index any more, so they are reached through the PCM
            // name of each device. This keeps their gains current while they linger.
            for (const Device& device : devices(direction)) {
                if (device.server)
                    closed.forEach(device.pcm, direction,
                                   [&](AlsaStream& stream) { stream.setGains(gains(direction, device)); });
            }
        }
    }

    AlsaStream* find(AlsaDirection direction, std::uintptr_t handle)
    {
        OpenStream* open = handles(direction).find(handle);
        return open == nullptr ? nullptr : open->stream.get();
    }

    // Tells whether a healthy stream already runs with exactly this format, which answers a query
    // without touching the device. A stream that has failed proves nothing and is passed over.
    bool running(const std::string& pcm, AlsaDirection direction, const AlsaFormat& format) const
    {
        const auto& map = direction == AlsaDirection::Capture ? ins : outs;
        for (const auto& [handle, open] : map) {
            if (open.stream->pcmName() == pcm && open.stream->format() == format &&
                open.stream->failure() == MMSYSERR_NOERROR)
                return true;
        }
        return closed.running(pcm, direction, format);
    }

    // Answers from the cheapest source first: a running stream, then a remembered answer, then a
    // probe of the device. A probe while the program's own stream runs could find the device busy,
    // although the format plainly works.
    MMRESULT query(const Device& device, AlsaDirection direction, const AlsaFormat& format)
    {
        if (running(device.pcm, direction, format))
            return MMSYSERR_NOERROR;
        const FormatKey key = KeyOf(device.pcm, direction, format);
        if (const auto it = accepted.find(key); it != accepted.end()) {
            // The refusal is restored along with the result, so the error text after a remembered
            // answer is the same as after the probe that produced it, even if another format was
            // tried in between.
            refused(direction) = it->second.second;
            return MapAlsaError(it->second.first);
        }
        closed.drop(device.pcm, direction);
        const int result = ProbeAlsaFormat(device.pcm, direction, format, server, &refused(direction));
        // Busy or absent devices may answer differently next time.
        if (result == 0 || result == -EINVAL)
            accepted[key] = {result, refused(direction)};
        return MapAlsaError(result);
    }

    // Opens a stream, or with WAVE_FORMAT_QUERY only asks whether the format would do. *handle is
    // written on success alone, so after a failure the caller's value is unchanged.
    MMRESULT open(AlsaDirection direction, std::uintptr_t* handle, unsigned deviceIndex,
                  const PCMWAVEFORMAT& wave, QObject* callback, std::uint32_t flags)
    {
        closed.reap();
        auto& list = devices(direction);
        if (deviceIndex >= list.size())
            return MMSYSERR_BADDEVICEID;
        Device& device = list[deviceIndex];
        AlsaFormat format;
        if (!ToAlsaFormat(wave, format))
            return WAVERR_BADFORMAT;
        // Must be set before the format is compared, probed or opened, because all of these take
        // the format as it stands here.
        format.floatWire = device.server;
        if (flags & WAVE_FORMAT_QUERY)
            return query(device, direction, format);
        // Checked only after the query branch, since a query opens nothing and needs no handle.
        if (handle == nullptr)
            return MMSYSERR_INVALPARAM;

        // A stream closed a moment ago with the same PCM, direction and format is taken back. If
        // there is none, what still lingers on this PCM and direction is dropped first, so that it
        // does not stand in the way of the new open.
        AlsaStreamPtr stream = closed.reclaim(device.pcm, direction, format);
        if (!stream) {
            closed.drop(device.pcm, direction);
            if (const int result =
                    AlsaStream::Open(device.pcm, direction, format, stream, {}, server, &refused(direction));
                result < 0)
                return MapAlsaError(result);
            // A successful open is as good as a probe, so a later query for this format is
            // answered from the map. It also replaces an earlier -EINVAL. A failed open is not
            // remembered.
            accepted[KeyOf(device.pcm, direction, format)] = {0, AlsaRefusal::None};
        }
        const std::uintptr_t id = nextHandle++;
        // Set for a reclaimed stream too, which would otherwise keep the callback and handle of
        // its former owner. Without CALLBACK_WINDOW the given callback is ignored.
        stream->setCallback((flags & CALLBACK_WINDOW) ? callback : nullptr, id);
        // Applied at each open because a reclaimed or new stream must start with the device's
        // present volume. A capture stream on a card gets neither call.
        if (device.server)
            stream->setGains(gains(direction, device));
        else if (direction == AlsaDirection::Playback)
            stream->setVolume(device.volume);
        handles(direction).add(id, OpenStream{deviceIndex, std::move(stream)});
        *handle = id;
        return MMSYSERR_NOERROR;
    }

    MMRESULT prepare(AlsaDirection direction, std::uintptr_t handle, WAVEHDR* header)
    {
        if (find(direction, handle) == nullptr)
            return MMSYSERR_INVALHANDLE;
        return PrepareWaveHeader(header, StreamHeaders);
    }

    // A null header is not passed to holds, where null asks about any header at all (see close);
    // UnprepareWaveHeader gets it with false instead.
    MMRESULT unprepare(AlsaDirection direction, std::uintptr_t handle, WAVEHDR* header)
    {
        AlsaStream* stream = find(direction, handle);
        if (stream == nullptr)
            return MMSYSERR_INVALHANDLE;
        // The stream's thread owns a queued header's flags: ask its queue.
        return UnprepareWaveHeader(header, header != nullptr && stream->holds(header));
    }

    // waveInAddBuffer / waveOutWrite. The stream answers for its own state
    // (a device failure) and takes a header it still holds once more.
    MMRESULT queue(AlsaDirection direction, std::uintptr_t handle, WAVEHDR* header)
    {
        AlsaStream* stream = find(direction, handle);
        if (stream == nullptr)
            return MMSYSERR_INVALHANDLE;
        // The header is checked before the stream sees it, so a refused one is never queued.
        if (const MMRESULT refused = CheckHeaderToQueue(header, StreamHeaders, false))
            return refused;
        return direction == AlsaDirection::Capture ? stream->addBuffer(header) : stream->write(header);
    }

    MMRESULT close(AlsaDirection direction, std::uintptr_t handle)
    {
        auto& map = handles(direction);
        OpenStream* open = map.find(handle);
        if (open == nullptr)
            return MMSYSERR_INVALHANDLE;
        AlsaStream& stream = *open->stream;
        // With null, holds asks whether any header is still queued. The caller has to get them
        // back first, by reset or by waiting, or the close is refused and the handle stays valid.
        if (stream.holds(nullptr))
            return WAVERR_STILLPLAYING;
        closed.reap();
        // The stream must be moved out before the erase, which destroys the table entry and leaves
        // open dangling.
        closed.keep(std::move(open->stream), LingerTime);
        map.erase(handle);
        return MMSYSERR_NOERROR;
    }

    // Fills the fields that WAVEINCAPS and WAVEOUTCAPS have in common. The first successful probe
    // is stored in the device and serves later calls; after a failed one formats stays empty, so
    // the next call probes again.
    template <typename Caps>
    MMRESULT caps(AlsaDirection direction, unsigned index, Caps& caps)
    {
        auto& list = devices(direction);
        if (index >= list.size())
            return MMSYSERR_BADDEVICEID;
        Device& device = list[index];
        // Named also when it cannot be read, so a report can say which device failed.
        caps.szPname = device.product;
        if (!device.formats) {
            closed.drop(device.pcm, direction);
            std::uint32_t formats = 0;
            std::uint16_t channels = 0;
            if (const int result = ProbeAlsaCapabilities(device.pcm, direction, formats, channels, server);
                result < 0) {
                // No format to refuse here: a refusal is the device's failure.
                const MMRESULT code = MapAlsaError(result);
                // WAVERR_BADFORMAT would make sense only for a format the caller chose, and here
                // there is none.
                return code == WAVERR_BADFORMAT ? MMSYSERR_ERROR : code;
            }
            device.formats = formats;
            device.channels = channels;
        }
        caps.dwFormats = *device.formats;
        if (device.server) {
            if (!serverAsked) {
                serverInfo = AskSoundServer(server);
                serverAsked = true;
            }
            if (serverInfo) {
                caps.szServer = serverInfo->name;
                caps.dwServerRate = serverInfo->rateHz;
            }
        }
        caps.wChannels = device.channels;
        return MMSYSERR_NOERROR;
    }
};

// The set decides which ServerState the backend shares: the sound server's for the default device,
// CardDevices for the cards. The error handler set here is alsa-lib's global one, so it holds for
// the whole process.
AlsaBackend::AlsaBackend(AlsaDeviceSet set)
    : impl(std::make_unique<Impl>(set == AlsaDeviceSet::Default ? SoundServer() : CardDevices()))
{
    snd_lib_error_set_handler(&SilentAlsaErrors);
    if (set == AlsaDeviceSet::Default) {
        ListDefaultAlsaDevices(impl->inputs, impl->outputs);
        if (IsSoundServerDevice(AlsaDefaultPcm)) {
            // The server's volumes belong to the whole desktop: never touched.
            impl->ownAux = true;
            // The server flag steers three things later: float samples on the wire, volumes
            // applied as gains in the program, and the server's name and rate in the caps.
            for (auto* list : {&impl->inputs, &impl->outputs}) {
                for (Device& device : *list)
                    device.server = true;
            }
        } else {
            impl->mixer = std::make_unique<AlsaMixer>(AlsaDefaultPcm);
        }
    } else {
        ListAlsaCards(impl->inputs, impl->outputs);
    }
}

AlsaBackend::~AlsaBackend()
{
    // Spans end first. Then closed and open streams are gathered into one list, so that
    // EndAlsaStreams can end them together instead of one after the other.
    impl->spans.clear();
    std::vector<AlsaStreamPtr> streams = impl->closed.takeAll();
    for (auto* map : {&impl->ins, &impl->outs}) {
        for (auto& [handle, open] : *map)
            streams.push_back(std::move(open.stream));
        // The entries hold only moved-from pointers by now.
        map->clear();
    }
    EndAlsaStreams(std::move(streams));
}

unsigned AlsaBackend::waveInGetNumDevs()
{
    return static_cast<unsigned>(impl->inputs.size());
}

unsigned AlsaBackend::waveOutGetNumDevs()
{
    return static_cast<unsigned>(impl->outputs.size());
}

// The own mixer stands in for the card's mixer, so each aux method asks ownAux first; with neither
// of them there is no aux device.
unsigned AlsaBackend::auxGetNumDevs()
{
    if (impl->ownAux)
        return impl->own.count();
    return impl->mixer ? impl->mixer->count() : 0;
}

unsigned AlsaBackend::midiOutGetNumDevs()
{
    return 0;
}

MMRESULT AlsaBackend::waveInGetDevCaps(unsigned device, WAVEINCAPS& caps)
{
    return impl->caps(AlsaDirection::Capture, device, caps);
}

MMRESULT AlsaBackend::waveOutGetDevCaps(unsigned device, WAVEOUTCAPS& caps)
{
    const MMRESULT result = impl->caps(AlsaDirection::Playback, device, caps);
    // The volume support is added here because the shared routine also serves WAVEINCAPS. It holds
    // for each output, as the backend keeps and applies the volume itself.
    if (result == MMSYSERR_NOERROR)
        caps.dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    return result;
}

MMRESULT AlsaBackend::auxGetDevCaps(unsigned device, AUXCAPS& caps)
{
    if (impl->ownAux)
        return impl->own.caps(device, caps);
    if (!impl->mixer)
        return MMSYSERR_BADDEVICEID;
    return impl->mixer->caps(device, caps);
}

// The unnamed argument is ignored: the callback is told the stream's handle only.
MMRESULT AlsaBackend::waveInOpen(HWAVEIN* handle, unsigned device, const PCMWAVEFORMAT& format,
                                 QObject* callback, std::uintptr_t, std::uint32_t flags)
{
    return impl->open(AlsaDirection::Capture, handle, device, format, callback, flags);
}

MMRESULT AlsaBackend::waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header)
{
    return impl->prepare(AlsaDirection::Capture, handle, header);
}

MMRESULT AlsaBackend::waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header)
{
    return impl->unprepare(AlsaDirection::Capture, handle, header);
}

MMRESULT AlsaBackend::waveInAddBuffer(HWAVEIN handle, WAVEHDR* header)
{
    return impl->queue(AlsaDirection::Capture, handle, header);
}

MMRESULT AlsaBackend::waveInStart(HWAVEIN handle)
{
    AlsaStream* stream = impl->find(AlsaDirection::Capture, handle);
    return stream == nullptr ? MMSYSERR_INVALHANDLE : stream->start();
}

MMRESULT AlsaBackend::waveInReset(HWAVEIN handle)
{
    AlsaStream* stream = impl->find(AlsaDirection::Capture, handle);
    return stream == nullptr ? MMSYSERR_INVALHANDLE : stream->reset();
}

MMRESULT AlsaBackend::waveInClose(HWAVEIN handle)
{
    return impl->close(AlsaDirection::Capture, handle);
}

MMRESULT AlsaBackend::waveOutOpen(HWAVEOUT* handle, unsigned device, const PCMWAVEFORMAT& format,
                                  QObject* callback, std::uintptr_t, std::uint32_t flags)
{
    return impl->open(AlsaDirection::Playback, handle, device, format, callback, flags);
}

MMRESULT AlsaBackend::waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header)
{
    return impl->prepare(AlsaDirection::Playback, handle, header);
}

MMRESULT AlsaBackend::waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header)
{
    return impl->unprepare(AlsaDirection::Playback, handle, header);
}

MMRESULT AlsaBackend::waveOutWrite(HWAVEOUT handle, WAVEHDR* header)
{
    return impl->queue(AlsaDirection::Playback, handle, header);
}

MMRESULT AlsaBackend::waveOutReset(HWAVEOUT handle)
{
    AlsaStream* stream = impl->find(AlsaDirection::Playback, handle);
    return stream == nullptr ? MMSYSERR_INVALHANDLE : stream->resetOutput();
}

MMRESULT AlsaBackend::waveOutClose(HWAVEOUT handle)
{
    return impl->close(AlsaDirection::Playback, handle);
}

// The code alone does not say what was refused, so the last refusal in this direction goes with
// it. Ask before the next waveInOpen, which may overwrite it.
std::string AlsaBackend::waveInGetErrorText(MMRESULT code, std::size_t size)
{
    return AlsaInErrorText(code, size, impl->refusedIn);
}

std::string AlsaBackend::waveOutGetErrorText(MMRESULT code, std::size_t size)
{
    return AlsaOutErrorText(code, size, impl->refusedOut);
}

// Lets the devices be tried again after the server was found not to answer. The next caps call
// asks for the server's name and rate anew; remembered formats are kept.
void AlsaBackend::retryDevices()
{
    impl->server.reset();
    impl->serverAsked = false;
}

MMRESULT AlsaBackend::waveOutGetVolume(unsigned device, Volume& volume)
{
    if (device >= impl->outputs.size())
        return MMSYSERR_BADDEVICEID;
    volume = impl->outputs[device].volume;
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaBackend::waveOutSetVolume(unsigned device, Volume volume)
{
    if (device >= impl->outputs.size())
        return MMSYSERR_BADDEVICEID;
    // Stored before it is applied: applyGains reads it from the device, and streams opened later
    // start with it.
    impl->outputs[device].volume = volume;
    if (impl->outputs[device].server) {
        impl->applyGains();
        return MMSYSERR_NOERROR;
    }
    // On a card the volume goes straight to the streams: open ones are matched by device index,
    // closed ones by PCM name.
    for (auto& [handle, open] : impl->outs) {
        if (open.device == device)
            open.stream->setVolume(volume);
    }
    impl->closed.forEach(impl->outputs[device].pcm, AlsaDirection::Playback,
                         [volume](AlsaStream& stream) { stream.setVolume(volume); });
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaBackend::auxGetVolume(unsigned device, Volume& volume)
{
    if (impl->ownAux)
        return impl->own.getVolume(device, volume);
    if (!impl->mixer)
        return MMSYSERR_BADDEVICEID;
    return impl->mixer->getVolume(device, volume);
}

MMRESULT AlsaBackend::auxSetVolume(unsigned device, Volume volume)
{
    if (impl->ownAux) {
        const MMRESULT result = impl->own.setVolume(device, volume);
        // Own volumes take effect only through the gains of the streams, so a change must be
        // handed to them. A card's mixer, used below, needs no such step.
        if (result == MMSYSERR_NOERROR)
            impl->applyGains();
        return result;
    }
    if (!impl->mixer)
        return MMSYSERR_BADDEVICEID;
    return impl->mixer->setVolume(device, volume);
}

// Opens capture and playback as one unit around a shared buffer. All arguments are checked before
// anything is changed, so a refused call leaves lingering streams and the buffer as they were.
MMRESULT AlsaBackend::waveSpanStart(HWAVESPAN* handle, unsigned inDevice, unsigned outDevice,
                                    std::shared_ptr<SpanBuffer> buffer, QObject* callback)
{
    impl->closed.reap();
    if (inDevice >= impl->inputs.size() || outDevice >= impl->outputs.size())
        return MMSYSERR_BADDEVICEID;
    if (handle == nullptr || !buffer)
        return MMSYSERR_INVALPARAM;
    if (const MMRESULT refused = CheckSpanFormats(buffer->inFormat(), buffer->outFormat()))
        return refused;
    // Only one span may live at a time, whichever devices it uses.
    if (impl->spans.begin() != impl->spans.end())
        return MMSYSERR_ALLOCATED;
    const Device& in = impl->inputs[inDevice];
    const Device& out = impl->outputs[outDevice];
    // Both PCMs are about to be opened by the span, so closed streams must let go of them.
    impl->closed.drop(in.pcm, AlsaDirection::Capture);
    impl->closed.drop(out.pcm, AlsaDirection::Playback);
    // Set before the open, so that the target is in place once the span runs; a failed open takes
    // it back with detach.
    buffer->setTarget(callback);
    AlsaSpanPtr span;
    // The same sample path as the blocks: on a sound server float on the
    // wire with the program's own volumes, on a card the device's volume.
    AlsaSpanSamples samples;
    samples.inFloat = in.server;
    samples.outFloat = out.server;
    samples.inGains = impl->gains(AlsaDirection::Capture, in);
    samples.outGains = impl->gains(AlsaDirection::Playback, out);
    samples.outVolume = out.volume;
    if (const int result = AlsaSpan::Open(in.pcm, out.pcm, buffer, samples, span, impl->server); result < 0) {
        buffer->detach();
        return MapAlsaError(result);
    }
    // applyGains looks up the span's two devices by these indexes.
    span->setDevices(inDevice, outDevice);
    const std::uintptr_t id = impl->nextHandle++;
    impl->spans.add(id, std::move(span));
    *handle = id;
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaBackend::waveSpanStop(HWAVESPAN handle)
{
    AlsaSpanPtr* found = impl->spans.find(handle);
    if (found == nullptr)
        return MMSYSERR_INVALHANDLE;
    // Taken out of the table before it is ended, so the handle is already invalid by then and a
    // second stop returns MMSYSERR_INVALHANDLE.
    AlsaSpanPtr span = std::move(*found);
    impl->spans.erase(handle);
    // Ends its thread, bounded.
    span.reset();
    return MMSYSERR_NOERROR;
}
