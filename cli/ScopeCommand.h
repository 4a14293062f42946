#pragma once
// kalvox-cli scope: one triggered block of the oscilloscope page without a
// window, as the page computes it (tables, trigger, scale, zero lines),
// optionally with a tone on the output that the input hears.
#include <ostream>

#include "cli/Command.h"

extern const char* const ScopeUsage;

// args: [--in N] [--out N] [--timebase IDX] [--div1 IDX] [--div2 IDX]
// [--trigger-level DIV] [--falling] [--source 1|2] [--tone HZ] [--level DB]
// (value options also as --option=VALUE). Writes the CSV
// time_s,trace1_div,trace2_div to out, one line per drawn point, and
// "triggered at frame N" or "free run" to err; returns ExitOk. Bad
// arguments or a device error: one line to err, nothing to out,
// ExitBadInput. Settings the options leave open come from section "OSZI"
// of the settings file, the volts at full scale from its "EICH" INPUT; the
// file is read, never written. Needs no QCoreApplication (makes one when
// there is none); GUI thread of the process.
int RunScopeCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);

extern const CliCommand ScopeCommand;
