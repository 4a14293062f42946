#pragma once
// The sound layer as the device commands (record, sweep) run it: the
// devices chosen by number, the sound system from InitSoundSystem to its
// end, and the event loop's application. GUI thread of the process.
#include <QCoreApplication>

#include <cstdint>
#include <memory>
#include <string>

// Selects wave-in device inDevice and wave-out device outDevice (numbers as
// 'kalvox-cli devices' lists them), then starts the sound system; stops it
// again (tone off, volumes restored, input closed) when it goes. The
// settings file is read (the device formats), never written. Throws
// Refusal for a device that is not there or not usable, and when the
// sound system does not start.
class CommandSoundSession {
public:
    CommandSoundSession(int inDevice, int outDevice);
    ~CommandSoundSession();
    CommandSoundSession(const CommandSoundSession&) = delete;
    CommandSoundSession& operator=(const CommandSoundSession&) = delete;
};

// A QCoreApplication for the command's event loop when the process has
// none yet (the program), nothing when it has (a test).
std::unique_ptr<QCoreApplication> ApplicationIfNone();

// text + the device's error text for code + close, as the program's boxes
// put it ("Fehler bei Frequenzausgabe (" ... ")").
std::string WithWaveErrorText(const char* text, std::int32_t code, const char* close = ")");
