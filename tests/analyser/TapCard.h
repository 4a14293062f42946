#pragma once
// The loopback card behind a tap, for the instrument tests: the tap can
// refuse format queries at chosen rates, fail a step, rewrite or cut short a
// filled block before the sound layer takes it, report a failure on the
// next reset, and counts capture starts.
// Everything else is the loopback card's own behaviour.
#include "platform/loopback/LoopbackCard.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <set>
#include <string>

class TapCard final : public WaveServices {
public:
    TapCard();

    LoopbackCard& Card() { return *card; }

    // Rates whose format query (and open) answers WAVERR_BADFORMAT.
    std::set<std::uint32_t> refusedRates;
    // Codes the next calls of these steps fail with (0: pass through).
    MMRESULT failInCaps = 0;
    MMRESULT failInOpen = 0;      // every open after the first allowedOpens
    int allowedOpens = 0;
    MMRESULT failInClose = 0;
    // Reported by the next reset, once: with a block cut short in onBlock, a
    // device that failed during the block (as the ALSA streams report it).
    MMRESULT failInReset = 0;
    MMRESULT failOutOpen = 0;
    // When not empty, the name the input's capabilities give instead of the
    // card's own.
    std::string inName;
    // Called with each filled block (its data and recorded bytes may be
    // changed) before the sound layer sees it.
    std::function<void(WAVEHDR&, const PCMWAVEFORMAT&)> onBlock;

    // The card posts its data messages here; the tap hands each one on to
    // the sound layer's window at once, through onBlock.
    QObject* Relay() { return &relay; }

    int inStarts = 0;
    int inOpens = 0;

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
    // Spans go to the card as they are; onSpan (when set) first gets the
    // span's buffer, through which a test can fail it as a device that
    // loses frames does, or change the card before it starts.
    std::function<void(const std::shared_ptr<SpanBuffer>&)> onSpan;
    // When not 0, what every span start answers (the card is not asked).
    MMRESULT failSpanStart = 0;
    MMRESULT waveSpanStart(HWAVESPAN* handle, unsigned inDevice, unsigned outDevice,
                           std::shared_ptr<SpanBuffer> buffer, QObject* callback) override;
    MMRESULT waveSpanStop(HWAVESPAN handle) override;

private:
    class BlockRelay final : public QObject {
    public:
        explicit BlockRelay(TapCard& tap) : tap(tap) {}
        QPointer<QObject> target;

    protected:
        void customEvent(QEvent* event) override;

    private:
        TapCard& tap;
    };

    std::unique_ptr<LoopbackCard> card;
    BlockRelay relay{*this};
    PCMWAVEFORMAT openFormat{};
};

// A tap on a loopback card with its instant clock, configured by configure
// (when given) and put in as the program's sound services behind a device
// registry; the tap stays valid until the services are replaced.
TapCard* InstallInstantTapCard(const std::function<void(TapCard&)>& configure);
