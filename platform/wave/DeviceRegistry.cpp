/*
 * Presents several wave backends as one, numbering their devices in a row in the order the
 * backends were added. A call by device number is translated to a backend and its local number; a
 * call by handle looks up the route stored when the handle was opened. The input and output paths
 * also record which backend answered last, and the error text functions read that record. Routes
 * and records hold backend indices, so backends may be appended but must not be reordered or
 * removed while these are in use.
 */
#include "platform/wave/DeviceRegistry.h"

#include "platform/wave/HandleTable.h"
#include "platform/wave/WaveErrorTexts.h"

#include <optional>

namespace {

// Where a registry handle leads: an index into backends and the handle that backend itself gave
// out. Two backends may give out equal handles, so callers get the registry's own number instead.
struct Route {
    std::size_t backend = 0;
    std::uintptr_t handle = 0;
};

// A registry device number taken apart into a backend index and the number the device has within
// that backend.
struct Located {
    std::size_t backend = 0;
    unsigned device = 0;
};

using Routes = HandleTable<Route>;

} // namespace

struct DeviceRegistry::Impl {
    std::vector<std::unique_ptr<WaveServices>> backends;
    // One table per kind of handle, so that a handle of one kind is not found when used as
    // another.
    Routes inRoutes;
    Routes outRoutes;
    Routes spanRoutes;
    // One counter for both directions, so an input handle never passes for
    // an output handle.
    std::uintptr_t nextHandle = 1;
    // Per direction, the backend that owns the device or handle of the last
    // call, whatever it answered: the error text of a code comes from the
    // device the sound layer is working with, not from one that failed
    // earlier. None after a call on a device or handle the registry does
    // not know, whose codes are the registry's own.
    std::optional<std::size_t> inOwner;
    std::optional<std::size_t> outOwner;

    // Walks the backends, taking off each one's device count until the number falls inside one.
    // With backends of 2 and 3 devices, device 3 becomes 3 - 2 = 1, the second device of the
    // second backend; device 5 leaves 3, then 0, and is not found. The counts are asked afresh at
    // each call, so a number can mean another device once an earlier backend's count has changed;
    // open handles keep their route.
    template <typename Count>
    std::optional<Located> locate(unsigned device, Count count)
    {
        for (std::size_t i = 0; i < backends.size(); ++i) {
            const unsigned n = count(*backends[i]);
            if (device < n)
                return Located{i, device};
            // Reached only when device >= n, so the unsigned subtraction cannot wrap.
            device -= n;
        }
        return std::nullopt;
    }

    std::optional<Located> locateIn(unsigned device)
    {
        return locate(device, [](WaveServices& b) { return b.waveInGetNumDevs(); });
    }
    std::optional<Located> locateOut(unsigned device)
    {
        return locate(device, [](WaveServices& b) { return b.waveOutGetNumDevs(); });
    }
    std::optional<Located> locateAux(unsigned device)
    {
        return locate(device, [](WaveServices& b) { return b.auxGetNumDevs(); });
    }

    // The backend's call is an argument here, so it has finished before owner is set. If it led to
    // another registry call in the same direction, the outer call's backend is still the one
    // recorded.
    MMRESULT noted(std::optional<std::size_t>& owner, std::size_t backend, MMRESULT result)
    {
        owner = backend;
        return result;
    }
    // For codes the registry gives itself: clearing the owner makes the error text come from the
    // shared texts and not from a backend that had no part in the failure.
    MMRESULT own(std::optional<std::size_t>& owner, MMRESULT result)
    {
        owner.reset();
        return result;
    }

    template <typename Count>
    unsigned total(Count count)
    {
        unsigned sum = 0;
        for (auto& b : backends)
            sum += count(*b);
        return sum;
    }

    // waveInOpen / waveOutOpen: a format query goes straight to the device's
    // backend; an open gets a registry handle routed to the backend's own.
    // open(backend, backendHandle or nullptr for a query, device) opens.
    template <typename Open>
    MMRESULT openOn(std::optional<Located> at, Routes& routes,
                    std::optional<std::size_t>& owner, std::uintptr_t* handle, std::uint32_t flags, Open open)
    {
        if (!at)
            return own(owner, MMSYSERR_BADDEVICEID);
        WaveServices& b = *backends[at->backend];
        // Queries are answered before the null check on handle, since they need no handle; they
        // add no route either.
        if ((flags & WAVE_FORMAT_QUERY) != 0)
            return noted(owner, at->backend, open(b, nullptr, at->device));
        if (handle == nullptr)
            return own(owner, MMSYSERR_INVALPARAM);
        // The backend writes its handle into a local, so the caller's handle stays untouched if
        // the open fails.
        std::uintptr_t backendHandle = 0;
        const MMRESULT result = noted(owner, at->backend, open(b, &backendHandle, at->device));
        if (result != MMSYSERR_NOERROR)
            return result;
        // Counted up only after a successful open and not reused, so a closed handle does not come
        // to mean a later device. Starting at 1 keeps 0 from being a valid handle.
        const std::uintptr_t registryHandle = nextHandle++;
        routes.add(registryHandle, Route{at->backend, backendHandle});
        *handle = registryHandle;
        return MMSYSERR_NOERROR;
    }

    // Runs call(backend, backendHandle) for a registry input handle.
    template <typename Call>
    MMRESULT onIn(HWAVEIN handle, Call call)
    {
        const Route* found = inRoutes.find(handle);
        if (found == nullptr)
            return own(inOwner, MMSYSERR_INVALHANDLE);
        // A copy: the call may open or close another handle.
        const Route route = *found;
        return noted(inOwner, route.backend, call(*backends[route.backend], route.handle));
    }
    // The output twin of onIn, with its own routes and owner; the route is copied for the same
    // reason.
    template <typename Call>
    MMRESULT onOut(HWAVEOUT handle, Call call)
    {
        const Route* found = outRoutes.find(handle);
        if (found == nullptr)
            return own(outOwner, MMSYSERR_INVALHANDLE);
        const Route route = *found;
        return noted(outOwner, route.backend, call(*backends[route.backend], route.handle));
    }
};

DeviceRegistry::DeviceRegistry() : impl(std::make_unique<Impl>()) {}

// Defined here, where Impl is a complete type, as destroying it through the smart pointer
// requires.
DeviceRegistry::~DeviceRegistry() = default;

// Null is ignored. Appending leaves the numbers of devices already present as they are; the new
// backend's devices follow them.
void DeviceRegistry::addBackend(std::unique_ptr<WaveServices> backend)
{
    if (backend)
        impl->backends.push_back(std::move(backend));
}

std::size_t DeviceRegistry::backendCount() const
{
    return impl->backends.size();
}

// An index outside the backends throws std::out_of_range, from at().
WaveServices& DeviceRegistry::backend(std::size_t index)
{
    return *impl->backends.at(index);
}

unsigned DeviceRegistry::waveInGetNumDevs()
{
    return impl->total([](WaveServices& b) { return b.waveInGetNumDevs(); });
}

unsigned DeviceRegistry::waveOutGetNumDevs()
{
    return impl->total([](WaveServices& b) { return b.waveOutGetNumDevs(); });
}

unsigned DeviceRegistry::auxGetNumDevs()
{
    return impl->total([](WaveServices& b) { return b.auxGetNumDevs(); });
}

// Only counted: no MIDI device is located or opened through the registry.
unsigned DeviceRegistry::midiOutGetNumDevs()
{
    return impl->total([](WaveServices& b) { return b.midiOutGetNumDevs(); });
}

// The pattern of the calls by device number: an unknown device clears the owner and leaves caps
// alone, a known one is passed on under its local number and its backend becomes the owner, even
// if it reports an error.
MMRESULT DeviceRegistry::waveInGetDevCaps(unsigned device, WAVEINCAPS& caps)
{
    const auto at = impl->locateIn(device);
    if (!at)
        return impl->own(impl->inOwner, MMSYSERR_BADDEVICEID);
    return impl->noted(impl->inOwner, at->backend,
                       impl->backends[at->backend]->waveInGetDevCaps(at->device, caps));
}

MMRESULT DeviceRegistry::waveOutGetDevCaps(unsigned device, WAVEOUTCAPS& caps)
{
    const auto at = impl->locateOut(device);
    if (!at)
        return impl->own(impl->outOwner, MMSYSERR_BADDEVICEID);
    return impl->noted(impl->outOwner, at->backend,
                       impl->backends[at->backend]->waveOutGetDevCaps(at->device, caps));
}

// Auxiliary calls leave both owners as they are, so they do not change which backend explains the
// last wave error.
MMRESULT DeviceRegistry::auxGetDevCaps(unsigned device, AUXCAPS& caps)
{
    const auto at = impl->locateAux(device);
    if (!at)
        return MMSYSERR_BADDEVICEID;
    return impl->backends[at->backend]->auxGetDevCaps(at->device, caps);
}

// The callback object and instance go to the backend unchanged, so its notifications do not pass
// through the registry. Capturing by reference is enough because openOn runs the lambda before it
// returns.
MMRESULT DeviceRegistry::waveInOpen(HWAVEIN* handle, unsigned device, const PCMWAVEFORMAT& format,
                                    QObject* callback, std::uintptr_t instance, std::uint32_t flags)
{
    return impl->openOn(impl->locateIn(device), impl->inRoutes, impl->inOwner, handle, flags,
                        [&](WaveServices& b, HWAVEIN* backendHandle, unsigned backendDevice) {
                            return b.waveInOpen(backendHandle, backendDevice, format, callback, instance, flags);
                        });
}

// The backend receives the caller's own header pointer; no copy is made, so preparing, queuing and
// unpreparing work on the same object.
MMRESULT DeviceRegistry::waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header)
{
    return impl->onIn(handle, [header](WaveServices& b, HWAVEIN h) { return b.waveInPrepareHeader(h, header); });
}

MMRESULT DeviceRegistry::waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header)
{
    return impl->onIn(handle, [header](WaveServices& b, HWAVEIN h) { return b.waveInUnprepareHeader(h, header); });
}

MMRESULT DeviceRegistry::waveInAddBuffer(HWAVEIN handle, WAVEHDR* header)
{
    return impl->onIn(handle, [header](WaveServices& b, HWAVEIN h) { return b.waveInAddBuffer(h, header); });
}

MMRESULT DeviceRegistry::waveInStart(HWAVEIN handle)
{
    return impl->onIn(handle, [](WaveServices& b, HWAVEIN h) { return b.waveInStart(h); });
}

MMRESULT DeviceRegistry::waveInReset(HWAVEIN handle)
{
    return impl->onIn(handle, [](WaveServices& b, HWAVEIN h) { return b.waveInReset(h); });
}

// The route goes only once the backend has closed. After a refused close the handle still works,
// so the caller can reset the device and close again.
MMRESULT DeviceRegistry::waveInClose(HWAVEIN handle)
{
    const MMRESULT result = impl->onIn(handle, [](WaveServices& b, HWAVEIN h) { return b.waveInClose(h); });
    if (result == MMSYSERR_NOERROR)
        impl->inRoutes.erase(handle);
    return result;
}

MMRESULT DeviceRegistry::waveOutOpen(HWAVEOUT* handle, unsigned device, const PCMWAVEFORMAT& format,
                                     QObject* callback, std::uintptr_t instance, std::uint32_t flags)
{
    return impl->openOn(impl->locateOut(device), impl->outRoutes, impl->outOwner, handle, flags,
                        [&](WaveServices& b, HWAVEOUT* backendHandle, unsigned backendDevice) {
                            return b.waveOutOpen(backendHandle, backendDevice, format, callback, instance, flags);
                        });
}

MMRESULT DeviceRegistry::waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header)
{
    return impl->onOut(handle, [header](WaveServices& b, HWAVEOUT h) { return b.waveOutPrepareHeader(h, header); });
}

MMRESULT DeviceRegistry::waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header)
{
    return impl->onOut(handle, [header](WaveServices& b, HWAVEOUT h) { return b.waveOutUnprepareHeader(h, header); });
}

MMRESULT DeviceRegistry::waveOutWrite(HWAVEOUT handle, WAVEHDR* header)
{
    return impl->onOut(handle, [header](WaveServices& b, HWAVEOUT h) { return b.waveOutWrite(h, header); });
}

MMRESULT DeviceRegistry::waveOutReset(HWAVEOUT handle)
{
    return impl->onOut(handle, [](WaveServices& b, HWAVEOUT h) { return b.waveOutReset(h); });
}

// As for input, a failed close keeps the route and with it the handle.
MMRESULT DeviceRegistry::waveOutClose(HWAVEOUT handle)
{
    const MMRESULT result = impl->onOut(handle, [](WaveServices& b, HWAVEOUT h) { return b.waveOutClose(h); });
    if (result == MMSYSERR_NOERROR)
        impl->outRoutes.erase(handle);
    return result;
}

// Only reads the owner, so asking for a text does not alter whose texts are used next. Without an
// owner the shared table answers.
std::string DeviceRegistry::waveInGetErrorText(MMRESULT code, std::size_t size)
{
    if (impl->inOwner)
        return impl->backends[*impl->inOwner]->waveInGetErrorText(code, size);
    return WaveInErrorText(code, size);
}

std::string DeviceRegistry::waveOutGetErrorText(MMRESULT code, std::size_t size)
{
    if (impl->outOwner)
        return impl->backends[*impl->outOwner]->waveOutGetErrorText(code, size);
    return WaveOutErrorText(code, size);
}

MMRESULT DeviceRegistry::waveOutGetVolume(unsigned device, Volume& volume)
{
    const auto at = impl->locateOut(device);
    if (!at)
        return impl->own(impl->outOwner, MMSYSERR_BADDEVICEID);
    return impl->noted(impl->outOwner, at->backend, impl->backends[at->backend]->waveOutGetVolume(at->device, volume));
}

// Volume goes by device number and needs no open handle, yet it counts as an output call and sets
// the output owner.
MMRESULT DeviceRegistry::waveOutSetVolume(unsigned device, Volume volume)
{
    const auto at = impl->locateOut(device);
    if (!at)
        return impl->own(impl->outOwner, MMSYSERR_BADDEVICEID);
    return impl->noted(impl->outOwner, at->backend, impl->backends[at->backend]->waveOutSetVolume(at->device, volume));
}

MMRESULT DeviceRegistry::auxGetVolume(unsigned device, Volume& volume)
{
    const auto at = impl->locateAux(device);
    if (!at)
        return MMSYSERR_BADDEVICEID;
    return impl->backends[at->backend]->auxGetVolume(at->device, volume);
}

MMRESULT DeviceRegistry::auxSetVolume(unsigned device, Volume volume)
{
    const auto at = impl->locateAux(device);
    if (!at)
        return MMSYSERR_BADDEVICEID;
    return impl->backends[at->backend]->auxSetVolume(at->device, volume);
}

// Routes and owners are left alone. Should a backend's device count change, the numbers of the
// devices in the backends after it shift at the next lookup.
void DeviceRegistry::retryDevices()
{
    for (auto& backend : impl->backends)
        backend->retryDevices();
}

// Starts an input and an output device together under one handle. Results are recorded under the
// input owner alone, so the text for a failure comes from waveInGetErrorText, even when the output
// device was the unknown one.
MMRESULT DeviceRegistry::waveSpanStart(HWAVESPAN* handle, unsigned inDevice, unsigned outDevice,
                                       std::shared_ptr<SpanBuffer> buffer, QObject* callback)
{
    const auto in = impl->locateIn(inDevice);
    const auto out = impl->locateOut(outDevice);
    if (!in || !out)
        return impl->own(impl->inOwner, MMSYSERR_BADDEVICEID);
    // One backend has to run both sides. With two backends of one input and one output each, input
    // 0 with output 0 passes, while input 0 with output 1 is refused here.
    if (in->backend != out->backend)
        return impl->own(impl->inOwner, MMSYSERR_NOTSUPPORTED);
    if (handle == nullptr || !buffer)
        return impl->own(impl->inOwner, MMSYSERR_INVALPARAM);
    // The registry handle is made only after the start succeeds, as in openOn, and from the same
    // counter, so it differs from the wave handles too.
    HWAVESPAN backendHandle = 0;
    const MMRESULT result =
        impl->noted(impl->inOwner, in->backend,
                    impl->backends[in->backend]->waveSpanStart(&backendHandle, in->device, out->device,
                                                               std::move(buffer), callback));
    if (result != MMSYSERR_NOERROR)
        return result;
    const std::uintptr_t registryHandle = impl->nextHandle++;
    impl->spanRoutes.add(registryHandle, Route{in->backend, backendHandle});
    *handle = registryHandle;
    return MMSYSERR_NOERROR;
}

// Unlike the close calls, this drops the route before asking the backend and whatever it answers:
// a handle can be stopped once, and a second stop gets MMSYSERR_INVALHANDLE.
MMRESULT DeviceRegistry::waveSpanStop(HWAVESPAN handle)
{
    const Route* found = impl->spanRoutes.find(handle);
    if (found == nullptr)
        return impl->own(impl->inOwner, MMSYSERR_INVALHANDLE);
    // Copied because the erase on the next line removes the entry found points to.
    const Route route = *found;
    impl->spanRoutes.erase(handle);
    return impl->noted(impl->inOwner, route.backend, impl->backends[route.backend]->waveSpanStop(route.handle));
}
