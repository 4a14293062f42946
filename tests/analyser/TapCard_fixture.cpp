/*
 * Stands between the sound layer and a loopback card: calls pass through to the card unless a test
 * has set a failure, a refused rate or a hook for that step. Captured blocks take a detour.
 * Opening an input gives the card the relay as its callback and remembers the caller's window, and
 * the relay runs onBlock on each filled block before sending it on to that window. The install
 * function builds the tap, lets the test configure it and hands it over through a device registry.
 */
#include "TapCard.h"

#include <utility>

#include "platform/Messages.h"
#include "platform/wave/DeviceRegistry.h"

#include <QCoreApplication>

TapCard::TapCard() : card(std::make_unique<LoopbackCard>()) {}

unsigned TapCard::waveInGetNumDevs() { return card->waveInGetNumDevs(); }
unsigned TapCard::waveOutGetNumDevs() { return card->waveOutGetNumDevs(); }
unsigned TapCard::auxGetNumDevs() { return card->auxGetNumDevs(); }
unsigned TapCard::midiOutGetNumDevs() { return card->midiOutGetNumDevs(); }

MMRESULT TapCard::waveInGetDevCaps(unsigned device, WAVEINCAPS& caps)
{
    if (failInCaps != 0)
        return failInCaps;
    const MMRESULT code = card->waveInGetDevCaps(device, caps);
    // The name is replaced whatever code the card returned, and that code still goes back to the
    // caller.
    if (!inName.empty())
        caps.szPname = inName;
    return code;
}

MMRESULT TapCard::waveOutGetDevCaps(unsigned device, WAVEOUTCAPS& caps)
{
    return card->waveOutGetDevCaps(device, caps);
}

MMRESULT TapCard::auxGetDevCaps(unsigned device, AUXCAPS& caps)
{
    return card->auxGetDevCaps(device, caps);
}

MMRESULT TapCard::waveInOpen(HWAVEIN* handle, unsigned device, const PCMWAVEFORMAT& format,
                             QObject* callback, std::uintptr_t instance, std::uint32_t flags)
{
    // Tested ahead of the query flag, so a refused rate fails queries and real opens alike, and
    // such an open does not count in inOpens.
    if (refusedRates.count(format.nSamplesPerSec) != 0)
        return WAVERR_BADFORMAT;
    if ((flags & WAVE_FORMAT_QUERY) == 0) {
        // With allowedOpens = 2 the opens that find inOpens at 0 and 1 go through; the third finds
        // 2 and fails. A failed open leaves the count at 2, so later ones fail too until the test
        // clears the code.
        if (failInOpen != 0 && inOpens >= allowedOpens)
            return failInOpen;
        ++inOpens;
        openFormat = format;
        relay.target = callback;
        return card->waveInOpen(handle, device, format, &relay, instance, flags);
    }
    // A query keeps the caller's own callback and leaves openFormat and the relay's target as the
    // last real open set them.
    return card->waveInOpen(handle, device, format, callback, instance, flags);
}

MMRESULT TapCard::waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header)
{
    return card->waveInPrepareHeader(handle, header);
}

void TapCard::BlockRelay::customEvent(QEvent* event)
{
    const MessageEvent* message = AsMessage(event);
    // Only data messages go on; others end here. The target is a QPointer, so a window destroyed
    // in the meantime reads as null and its block is dropped.
    if (message == nullptr || message->message != MM_WIM_DATA || !target)
        return;
    // lParam carries the header's address, so what onBlock changes is what the receiver finds
    // there.
    auto* header = reinterpret_cast<WAVEHDR*>(message->lParam);
    if (tap.onBlock && header != nullptr)
        tap.onBlock(*header, tap.openFormat);
    // sendEvent takes no ownership and returns after delivery, so the event can live on the stack.
    MessageEvent forwarded(message->message, message->wParam, message->lParam);
    QCoreApplication::sendEvent(target, &forwarded);
}

MMRESULT TapCard::waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header)
{
    return card->waveInUnprepareHeader(handle, header);
}

MMRESULT TapCard::waveInAddBuffer(HWAVEIN handle, WAVEHDR* header)
{
    return card->waveInAddBuffer(handle, header);
}

MMRESULT TapCard::waveInStart(HWAVEIN handle)
{
    ++inStarts;
    return card->waveInStart(handle);
}

MMRESULT TapCard::waveInReset(HWAVEIN handle)
{
    // The card is reset even when a failure is to be reported; the exchange clears the code, so
    // the following reset gives the card's own result again.
    const MMRESULT result = card->waveInReset(handle);
    return failInReset != 0 ? std::exchange(failInReset, 0) : result;
}

MMRESULT TapCard::waveInClose(HWAVEIN handle)
{
    // The card is not asked, so its input stays open for as long as the code is set.
    if (failInClose != 0)
        return failInClose;
    return card->waveInClose(handle);
}

MMRESULT TapCard::waveOutOpen(HWAVEOUT* handle, unsigned device, const PCMWAVEFORMAT& format,
                              QObject* callback, std::uintptr_t instance, std::uint32_t flags)
{
    if (failOutOpen != 0 && (flags & WAVE_FORMAT_QUERY) == 0)
        return failOutOpen;
    return card->waveOutOpen(handle, device, format, callback, instance, flags);
}

MMRESULT TapCard::waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header)
{
    return card->waveOutPrepareHeader(handle, header);
}

MMRESULT TapCard::waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header)
{
    return card->waveOutUnprepareHeader(handle, header);
}

MMRESULT TapCard::waveOutWrite(HWAVEOUT handle, WAVEHDR* header)
{
    return card->waveOutWrite(handle, header);
}

MMRESULT TapCard::waveOutReset(HWAVEOUT handle) { return card->waveOutReset(handle); }
MMRESULT TapCard::waveOutClose(HWAVEOUT handle) { return card->waveOutClose(handle); }

MMRESULT TapCard::waveSpanStart(HWAVESPAN* handle, unsigned inDevice, unsigned outDevice,
                                std::shared_ptr<SpanBuffer> buffer, QObject* callback)
{
    if (failSpanStart != 0)
        return failSpanStart;
    // Must come before the call below, which moves the buffer away.
    if (onSpan)
        onSpan(buffer);
    return card->waveSpanStart(handle, inDevice, outDevice, std::move(buffer), callback);
}

MMRESULT TapCard::waveSpanStop(HWAVESPAN handle) { return card->waveSpanStop(handle); }

std::string TapCard::waveInGetErrorText(MMRESULT code, std::size_t size)
{
    return card->waveInGetErrorText(code, size);
}

std::string TapCard::waveOutGetErrorText(MMRESULT code, std::size_t size)
{
    return card->waveOutGetErrorText(code, size);
}

MMRESULT TapCard::waveOutGetVolume(unsigned device, Volume& volume)
{
    return card->waveOutGetVolume(device, volume);
}

MMRESULT TapCard::waveOutSetVolume(unsigned device, Volume volume)
{
    return card->waveOutSetVolume(device, volume);
}

MMRESULT TapCard::auxGetVolume(unsigned device, Volume& volume)
{
    return card->auxGetVolume(device, volume);
}

MMRESULT TapCard::auxSetVolume(unsigned device, Volume volume)
{
    return card->auxSetVolume(device, volume);
}

TapCard* InstallInstantTapCard(const std::function<void(TapCard&)>& configure)
{
    auto card = std::make_unique<TapCard>();
    // Taken before the move into the registry, which then owns the tap.
    TapCard* tap = card.get();
    tap->Card().setInstantClock(true);
    if (configure)
        configure(*tap);
    auto registry = std::make_unique<DeviceRegistry>();
    registry->addBackend(std::move(card));
    SetWaveServices(std::move(registry));
    return tap;
}
