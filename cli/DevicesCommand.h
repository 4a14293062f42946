#pragma once
// kalvox-cli devices: the device report the program builds at start-up
// (every wave-in, wave-out and aux device), one line per entry.
#include <ostream>

#include "cli/Command.h"

extern const char* const DevicesUsage;

// No arguments (--help prints the usage to out). Writes the report to out
// and returns ExitOk; any other argument: usage to err, ExitBadInput.
int RunDevicesCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);

extern const CliCommand DevicesCommand;
