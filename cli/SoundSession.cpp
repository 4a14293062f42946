/*
 * Runs the sound layer for the device commands and waits for single blocks from it. A
 * CommandSoundSession resolves both device choices through ChosenDevice, selects them and starts
 * the sound system; its destructor stops it again. The selection lives in the sound layer and not
 * in the session object, so the tone and capture functions take no device and belong inside a
 * session's lifetime. What goes wrong is thrown as a Refusal carrying the finished message.
 */
#include "cli/SoundSession.h"

#include <QEventLoop>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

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
    // The tone goes off before the devices stop, as in the destructor. std::_Exit runs no
    // destructors and flushes no streams, hence the explicit steps; SIGINT (2) gives status 130,
    // SIGTERM (15) gives 143.
    StopTone();
    StopSoundDevices();
    std::cout.flush();
    std::_Exit(128 + signal);
}

} // namespace

// Stores the text unchecked, because the device counts are not known while options are parsed;
// ChosenDevice judges it later. choice has to outlive the returned option.
ValueOption DeviceOption(std::string_view name, std::string& choice)
{
    return {name, [&choice](const std::string&, const std::string& text) { choice = text; }};
}

namespace {

std::string Lower(std::string text)
{
    // Goes byte by byte, so multi-byte letters keep their case. The cast matters: std::tolower is
    // undefined for a negative char.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// choice as a refusal quotes it: control characters shown as '?', so the
// refusal stays one line.
std::string Quoted(const std::string& choice)
{
    std::string text = choice;
    // Without the cast, bytes from 0x80 up could be negative and count as control characters,
    // which would spoil UTF-8 names.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return "'" + text + "'";
}

std::string KindText(char kind)
{
    return kind == 'I' ? "wave-in device" : "wave-out device";
}

} // namespace

// A number is tried first, then a part of the name. With three devices "2" returns 2 and "3" is
// refused, while "-1" is not taken as a number and is searched for as a name.
int ChosenDevice(char kind, const std::string& choice, int count)
{
    count = std::min(count, static_cast<int>(SoundSlots));
    if (const auto number = ParseNumber<int>(choice); number && !choice.empty() && choice[0] != '-') {
        if (*number >= count)
            throw Refusal{"no " + KindText(kind) + " " + std::to_string(*number) + " (see kalvox-cli devices)"};
        return *number;
    }
    const std::string part = Lower(choice);
    std::vector<int> matches;
    std::string named;
    // An empty part would be found in every name, so the loop is skipped and the choice is refused
    // as matching none.
    for (int slot = 0; slot < count && !part.empty(); ++slot) {
        const std::string name = DeviceName(kind, static_cast<std::uint16_t>(slot));
        if (Lower(name).find(part) != std::string::npos) {
            matches.push_back(slot);
            named += (named.empty() ? "" : ", ") + std::to_string(slot) + " (" + name + ")";
        }
    }
    if (matches.empty())
        throw Refusal{"no " + KindText(kind) + " is named " + Quoted(choice) + " (see kalvox-cli devices)"};
    // A full name gets no preference: with devices "Loop" and "Loop 2", "loop" matches both and
    // only the number can pick the first.
    if (matches.size() > 1)
        throw Refusal{Quoted(choice) + " names more than one " + KindText(kind) + ": " + named +
                      "; give its number or more of its name"};
    return matches.front();
}

// The feature list is built first, as both choices are resolved against its counts. Refusals
// before the devices are selected leave nothing to undo.
CommandSoundSession::CommandSoundSession(const std::string& inChoice, const std::string& outChoice)
{
    const DeviceCounts counts = BuildFeatureList();
    const int inDevice = ChosenDevice('I', inChoice, counts.inputs);
    const int outDevice = ChosenDevice('O', outChoice, counts.outputs);
    if (InFormatsTable(static_cast<std::size_t>(inDevice)) == 0) {
        const std::string why = InDeviceFailure(static_cast<std::uint16_t>(inDevice));
        const std::string name = DeviceName('I', static_cast<std::uint16_t>(inDevice));
        throw Refusal{"wave-in device " + std::to_string(inDevice) + (name.empty() ? "" : " (" + name + ")") +
                      (why.empty() ? " is not usable" : ": " + why)};
    }
    SelectInDevice(static_cast<std::uint16_t>(inDevice));
    SelectOutDevice(static_cast<std::uint16_t>(outDevice));
    // From the first volume changed to the last restored, a signal ends the
    // command only after the devices are put back.
    CatchTerminationSignals([](int signal) { EndSessionForSignal(signal); });
    const std::uint16_t started = InitSoundSystem();
    if (started != 0) {
        // The destructor does not run for a constructor that throws, so the signal handling is
        // given back here.
        ReleaseTerminationSignals();
        // The literal is split after \x96 because a hex escape takes in every hex digit that
        // follows, and "ff" would become part of it.
        throw Refusal{WithWaveErrorText("Problem beim \xC3\x96" "ffnen des Sounddevice ! Programm stopped (",
                                        started)};
    }
    devices = "devices: " + SelectedDeviceText('I') + ", " + SelectedDeviceText('O');
}

// Passes through the text form, so a negative number is searched for as a name and not used as a
// slot.
CommandSoundSession::CommandSoundSession(int inDevice, int outDevice)
    : CommandSoundSession(std::to_string(inDevice), std::to_string(outDevice))
{
}

// Signals are released only after the devices are back. A pending one then goes through
// EndSessionForSignal, which stops tone and devices a second time, so both calls have to bear
// repeating.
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
    // Static because QCoreApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "kalvox-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

std::string WithWaveErrorText(const char* text, std::int32_t code, const char* close)
{
    return std::string(text) + WaveErrorText(code) + close;
}

// Reads the current selection at each call; a kind other than 'I' counts as output.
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

int CommandBlockTimeoutMs(std::int32_t frames, std::int32_t rateHz)
{
    // Rounds up to whole milliseconds: 100 frames at 44100 Hz give 3, so 2003 in all. The 64-bit
    // product keeps long blocks from overflowing, a rate of 0 or less leaves just the 2 seconds,
    // and the duration is capped at an hour.
    const std::int64_t durationMs = rateHz > 0 ? (static_cast<std::int64_t>(frames) * 1000 + rateHz - 1) / rateHz : 0;
    return static_cast<int>(std::min<std::int64_t>(durationMs, 3600000)) + 2000;
}

static std::string SecondsText(int milliseconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", milliseconds / 1000.0);
    return text;
}

// The order of the tests picks the message: a capture that never started has not arrived either
// and would otherwise be reported as a timeout.
void CheckCommandBlock(std::int32_t startCode, bool arrived, bool taken, int timeoutMs)
{
    if (startCode != 0)
        throw Refusal{WithWaveErrorText("Problem beim Start Samplen (", startCode)};
    if (!arrived)
        throw Refusal{"no block arrived within " + SecondsText(timeoutMs) + " seconds"};
    // A device error counts only if the block was not taken; a block already in hand is kept.
    if (const std::int32_t lost = BlockDeviceError(); !taken && lost != 0)
        throw Refusal{"the block was lost: " + WaveErrorText(lost)};
    if (!taken)
        throw Refusal{"the block could not be taken (" + WaveErrorText(SoundError()) + ")"};
}

namespace {

// Shared by CaptureCommandBlock and its callback, which can still run after the function has given
// up and returned.
struct PendingBlock {
    CommandBlock block;
    bool arrived = false;
    bool taken = false;
    bool waiting = true;
};

} // namespace

CommandBlock CaptureCommandBlock(std::int32_t frames, std::int32_t rateHz)
{
    const int timeoutMs = CommandBlockTimeoutMs(frames, rateHz);
    QEventLoop loop;
    auto pending = std::make_shared<PendingBlock>();
    const std::int32_t started = StartCapture(frames, rateHz, 0, [pending, &loop] {
        std::int32_t count = 0;
        std::int32_t overloads = 0;
        std::int32_t tag = 0;
        // Fetched even when the wait is over, since taking the block is what lets the device
        // close.
        const SamplePair* pairs = GetSampleBlock(count, overloads, tag);
        pending->arrived = true;
        if (pairs != nullptr) {
            // count is in single samples, two to a pair: 8820 samples make 4410 pairs.
            pending->block.pairs.assign(pairs, pairs + count / 2);
            pending->block.overloads = overloads;
            pending->taken = true;
        }
        // Past the wait the loop is gone.
        if (pending->waiting)
            loop.quit();
    });
    // If the callback already ran inside StartCapture, its quit came before the loop was running
    // and had no effect, so waiting would last the full timeout.
    if (started == 0 && !pending->arrived)
        WaitForBlock(loop, timeoutMs);
    // Cleared before the check, which may throw: from here on a late callback must not touch loop.
    pending->waiting = false;
    CheckCommandBlock(started, pending->arrived, pending->taken, timeoutMs);
    return std::move(pending->block);
}
