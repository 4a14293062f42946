#pragma once
// kalvox-cli spectrum: the analyser's level spectrum of a sound file, as CSV.
#include <ostream>

#include "cli/Command.h"

// Usage text of the command, as printed for --help.
extern const char* const SpectrumUsage;

// args: [--points N] [--window W] [--start FRAME] [--factor F] [--offset DB] FILE
// (each option also as --option=VALUE). Writes the CSV to out and returns
// ExitOk; on bad input writes one line to err, nothing to out, and returns
// ExitBadInput. Without arguments prints the usage to err (ExitBadInput);
// with --help to out (ExitOk). Single-threaded (the spectrum tables are
// shared).
int RunSpectrumCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);

extern const CliCommand SpectrumCommand;
