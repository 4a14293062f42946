#pragma once
// kalvox-cli transfer: plays periodic noise, the same on both channels, and
// records both inputs in one gapless span; writes the transfer function of
// the right input against the left (the reference) with its coherence,
// estimated from averaged cross- and auto-spectra.
#include <ostream>

#include "cli/Command.h"

extern const char* const TransferUsage;

// args: [--in N] [--out N] [--rate R] [--points N] [--average N]
// [--wave pink|white] [--format csv|frd] (each also as --option=VALUE).
// Writes the result to out and returns ExitOk; ExitFailure when out cannot
// be written; on a bad option, a device error or a recording with a gap the
// one line on err and ExitBadInput. Needs no QCoreApplication (makes one
// when there is none); GUI thread of the process. The settings file is
// read, never written.
int RunTransferCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);

extern const CliCommand TransferCommand;
