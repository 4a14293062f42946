#pragma once
// kalvox-cli sweep: the generator page's frequency sweep without a window.
// The same steps (frequencies, durations, block length, tags), the same
// level and phase of each block and the same output level as the page,
// one line per step as CSV or as an FRD file.
#include <ostream>

#include "cli/Command.h"

extern const char* const SweepUsage;

// args: [--in N] [--out N] [--rate R] [--from HZ] [--to HZ] [--steps N]
// [--lin] [--stereo] [--phase] [--level DB] [--capture-first]
// [--format csv|frd] [--output FILE] (value options also as --option=VALUE).
// Writes the points to out (or FILE) as they are measured and returns
// ExitOk. Bad arguments: one line to err, nothing written, ExitBadInput. A
// device error during the run: the points so far stay written, one line to
// err, ExitBadInput. With showProgress a line "step i/n, F Hz" is rewritten
// on err at each step. Needs no QCoreApplication (makes one when there is
// none); GUI thread of the process. The settings file is read (the device
// formats), never written.
int RunSweepCommand(const CommandArgs& args, std::ostream& out, std::ostream& err, bool showProgress);

// As the program runs it: progress only when err is the process's stderr
// and that is a terminal.
int RunSweepProgram(const CommandArgs& args, std::ostream& out, std::ostream& err);

extern const CliCommand SweepCommand;
