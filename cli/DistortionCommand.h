#pragma once
// kalvox-cli distortion: fundamental, THD, THD+N and SNR of a tone in a sound
// file, or of a tone played on the output and measured on the input.
#include <ostream>

#include "cli/Command.h"

extern const char* const DistortionUsage;

// args: FILE [--channel left|right|both] [--points N] [--harmonics], or
// --tone HZ [--in N] [--out N] [--level DB] [--rate R] [--points N]
// [--average N] [--harmonics]. Writes the CSV to out and returns ExitOk; on
// bad input, an unreadable file or a tone that is not there writes one line
// to err, nothing to out, and returns ExitBadInput. GUI thread of the
// process (the device form runs the sound layer).
int RunDistortionCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);

extern const CliCommand DistortionCommand;
