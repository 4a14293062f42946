#pragma once
// kalvox-cli record: plays an endless tone on a wave-out device and records
// one block from a wave-in device into a stereo WAV file, through the sound
// layer as the program runs it (mixer start state included).
#include <ostream>

#include "cli/Command.h"

extern const char* const RecordUsage;

// args: [--in N] [--out N] [--rate R] [--frames F] [--freq HZ] [--level DB]
// [--phase-left DEG] [--phase-right DEG] [--wave sin|sqr] [--bits 8|16|32]
// FILE.wav (each option also as --option=VALUE). Writes one summary line to
// out and returns ExitOk; on a bad option, a device error, a block that does
// not arrive within its duration and 2 seconds or an unwritable file writes the message to err
// and returns ExitBadInput. Needs no QCoreApplication (makes one when there
// is none); GUI thread of the process. The settings file is read, never
// written.
int RunRecordCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);

extern const CliCommand RecordCommand;
