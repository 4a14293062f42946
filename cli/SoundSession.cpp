/*
 * Opens the sound devices for one command, puts them back at its end and captures single blocks in
 * between. The CommandSoundSession constructor checks and selects both devices before it starts
 * the sound system; the destructor stops tone and devices, and a termination signal takes the same
 * path through EndSessionForSignal. Tone and capture helpers are meant to run while a session
 * exists. Failures are thrown as Refusal, which the commands turn into their error line.
 */
#include "cli/SoundSession.h"

#include <QEventLoop>

#include <cstdlib>
#include <iostream>

#include "cli/CommandLine.h"
#include "platform/TerminationSignals.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"

namespace {

// The devices put back as the session's end does, then the exit a shell
// reports for the signal; nothing the command would still write is written.
[[noreturn]] void EndSessionForSignal(int signal)
{
    // _Exit runs no destructors and flushes no streams, so both are done by hand here. Signal 2
    // gives exit status 130.
    StopTone();
    StopSoundDevices();
    std::cout.flush();
    std::_Exit(128 + signal);
}

} // namespace

CommandSoundSession::CommandSoundSession(int inDevice, int outDevice)
{
    const DeviceCounts counts = BuildFeatureList();
    // Comes first because both device checks need its counts. A number must also lie below
    // SoundSlots, however many devices there are.
    if (inDevice >= counts.inputs || inDevice >= static_cast<int>(SoundSlots))
        throw Refusal{"no wave-in device " + std::to_string(inDevice) + " (see kalvox-cli devices)"};
    if (outDevice >= counts.outputs || outDevice >= static_cast<int>(SoundSlots))
        throw Refusal{"no wave-out device " + std::to_string(outDevice) + " (see kalvox-cli devices)"};
    if (InFormatsTable(static_cast<std::size_t>(inDevice)) == 0)
        throw Refusal{"wave-in device " + std::to_string(inDevice) + " is not usable"};
    SelectInDevice(static_cast<std::uint16_t>(inDevice));
    SelectOutDevice(static_cast<std::uint16_t>(outDevice));
    // From the first volume changed to the last restored, a signal ends the
    // command only after the devices are put back.
    CatchTerminationSignals([](int signal) { EndSessionForSignal(signal); });
    const std::uint16_t started = InitSoundSystem();
    if (started != 0) {
        // The destructor does not run for a constructor that throws, so the signals have to be
        // released here.
        ReleaseTerminationSignals();
        throw Refusal{WithWaveErrorText("Problem beim \xC3\x96" "ffnen des Sounddevice ! Programm stopped (",
                                        started)};
    }
    devices = "devices: " + SelectedDeviceText('I') + ", " + SelectedDeviceText('O');
}

CommandSoundSession::~CommandSoundSession()
{
    StopTone();
    StopSoundDevices();
    ReleaseTerminationSignals();
    // One that came while no event loop ran.
    if (const int signal = PendingTerminationSignal())
        EndSessionForSignal(signal);
}

std::unique_ptr<QCoreApplication> ApplicationIfNone()
{
    if (QCoreApplication::instance() != nullptr)
        return nullptr;
    // QCoreApplication keeps a reference to argc and uses argv as long as it lives, so both must
    // outlast this function.
    static int argc = 1;
    static char name[] = "kalvox-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

std::string WithWaveErrorText(const char* text, std::int32_t code, const char* close)
{
    return std::string(text) + WaveErrorText(code) + close;
}

std::string SelectedDeviceText(char kind)
{
    const std::uint16_t slot = kind == 'I' ? InDeviceIndex() : OutDeviceIndex();
    return std::string(kind == 'I' ? "wave-in device " : "wave-out device ") + std::to_string(slot) + " (" +
           DeviceName(kind, slot) + ")";
}

void StartEndlessTone(const ToneSettings& tone, std::int32_t rateHz)
{
    const std::int32_t result = StartTone(tone.ToneFrequency, -1, rateHz, tone);
    if (result != 0)
        throw Refusal{"Fehler bei Frequenzausgabe (" + ToneErrorText(result) + " )"};
}

// The order matters: a failed start also means no block arrived, and would otherwise be reported
// as a timeout. A device error is named only if the block was not taken.
void CheckCommandBlock(std::int32_t startCode, bool arrived, bool taken, int timeoutMs)
{
    if (startCode != 0)
        throw Refusal{WithWaveErrorText("Problem beim Start Samplen (", startCode)};
    if (!arrived)
        throw Refusal{"no block arrived within " + std::to_string(timeoutMs / 1000) + " seconds"};
    if (const std::int32_t lost = BlockDeviceError(); !taken && lost != 0)
        throw Refusal{"the block was lost: " + WaveErrorText(lost)};
    if (!taken)
        throw Refusal{"the block could not be taken (" + WaveErrorText(SoundError()) + ")"};
}

namespace {

// Shared by the waiting function and the capture callback, which may still run after the wait has
// timed out.
struct PendingBlock {
    CommandBlock block;
    bool arrived = false;
    bool taken = false;
    bool waiting = true;
};

} // namespace

CommandBlock CaptureCommandBlock(std::int32_t frames, std::int32_t rateHz, int timeoutMs)
{
    QEventLoop loop;
    auto pending = std::make_shared<PendingBlock>();
    const std::int32_t started = StartCapture(frames, rateHz, 0, [pending, &loop] {
        std::int32_t count = 0;
        std::int32_t overloads = 0;
        std::int32_t tag = 0;
        const SamplePair* pairs = GetSampleBlock(count, overloads, tag);
        pending->arrived = true;
        if (pairs != nullptr) {
            // count is in single values, two per pair: 16000 make 8000 pairs. They are copied
            // here, so the result does not depend on the sound layer's buffer.
            pending->block.pairs.assign(pairs, pairs + count / 2);
            pending->block.overloads = overloads;
            pending->taken = true;
        }
        // Past the wait the loop is gone.
        if (pending->waiting)
            loop.quit();
    });
    // The callback may already have run inside StartCapture; its quit would then have come before
    // the loop started, and waiting would last until the timeout.
    if (started == 0 && !pending->arrived)
        WaitForBlock(loop, timeoutMs);
    // Must precede the check, which can throw and destroy the loop: a late callback then leaves it
    // alone.
    pending->waiting = false;
    CheckCommandBlock(started, pending->arrived, pending->taken, timeoutMs);
    return std::move(pending->block);
}
