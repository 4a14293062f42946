#pragma once
// kalvox-cli logsweep: the response of the device between the outputs and
// the right input from one synchronized log sweep on a gapless span (or a
// recording of it made elsewhere): level, phase and group delay as csv or
// frd, the impulse response as a WAV file, the harmonics as csv.
#include "cli/Command.h"

extern const CliCommand LogsweepCommand;
extern const char* const LogsweepUsage;

int RunLogsweepCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
