#pragma once
// The sound layer as the device commands (record, sweep, scope) run it:
// the devices chosen by number, the sound system from InitSoundSystem to its
// end, the event loop's application, an endless tone and one block waited
// for. GUI thread of the process.
#include <QCoreApplication>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "dsp/SampleBlocks.h"
#include "dsp/ToneSynthesis.h"

// "--in" / "--out": a device as the command line names it, by its number as
// 'kalvox-cli devices' lists it or by any part of its product name, case
// ignored ("loopback", "default"), that names one device of the kind.
ValueOption DeviceOption(std::string_view name, std::string& choice);

// The number of the device of kind 'I' (wave-in) or 'O' (wave-out) that
// choice names, among the first count devices. Throws Refusal for a number
// that is not there, a name that matches none, or one that matches several
// (naming them).
int ChosenDevice(char kind, const std::string& choice, int count);

// Selects wave-in device inDevice and wave-out device outDevice (as
// ChosenDevice takes them), then starts the sound system; stops it
// again (tone off, volumes restored, input closed) when it goes. The
// settings file is read (the device formats), never written. Throws
// Refusal for a device that is not there or not usable (with the device's
// own words for why, "Sound-Server antwortet nicht" among them), and when
// the sound system does not start.
// SIGINT, SIGTERM or SIGHUP while it lives puts the devices back the same way
// and ends the process with 128 + the signal's number.
class CommandSoundSession {
public:
    CommandSoundSession(const std::string& inDevice, const std::string& outDevice);
    CommandSoundSession(int inDevice, int outDevice);
    ~CommandSoundSession();
    CommandSoundSession(const CommandSoundSession&) = delete;
    CommandSoundSession& operator=(const CommandSoundSession&) = delete;

    // "devices: wave-in device N (product), wave-out device N (product)": the
    // command's closing line, so a run never hides which card it used.
    const std::string& DevicesText() const { return devices; }

private:
    std::string devices;
};

// A QCoreApplication for the command's event loop when the process has
// none yet (the program), nothing when it has (a test).
std::unique_ptr<QCoreApplication> ApplicationIfNone();

// text + the device's error text for code + close, as the program's boxes
// put it ("Fehler bei Frequenzausgabe (" ... ")").
std::string WithWaveErrorText(const char* text, std::int32_t code, const char* close = ")");

// "wave-in device N (product)" for kind 'I', "wave-out device N (product)"
// for 'O': the selected device as an error line names it.
std::string SelectedDeviceText(char kind);

// step's refusal with the selected device of kind ('I' or 'O') named first.
template <typename Step>
auto OnDevice(char kind, Step step)
{
    try {
        return step();
    } catch (const Refusal& refusal) {
        throw Refusal{SelectedDeviceText(kind) + ": " + refusal.Message};
    }
}

// The generator's endless tone on the selected wave-out device at rateHz.
// Throws Refusal "Fehler bei Frequenzausgabe (" + the device's text + " )"
// when it does not start.
void StartEndlessTone(const ToneSettings& tone, std::int32_t rateHz);

// What a command allows a block of frames at rateHz to arrive in: its own
// duration and 2 seconds.
int CommandBlockTimeoutMs(std::int32_t frames, std::int32_t rateHz);

// The outcome of waiting for one block, as a refusal: a capture that did
// not start ("Problem beim Start Samplen (...)"), no block within timeoutMs
// (said in tenths of a second),
// a block lost to a device that failed (its text), a block whose device did
// not close. Returns when all went well.
void CheckCommandBlock(std::int32_t startCode, bool arrived, bool taken, int timeoutMs);

struct CommandBlock {
    std::vector<SamplePair> pairs; // one per frame
    std::int32_t overloads = 0;
};

// One block of frames at rateHz from the selected wave-in device, waited for
// in a local event loop at most CommandBlockTimeoutMs; CheckCommandBlock's refusals. A
// block that comes after the wait was given up is only taken (the device
// closes), so the sound system can still go down cleanly.
CommandBlock CaptureCommandBlock(std::int32_t frames, std::int32_t rateHz);
