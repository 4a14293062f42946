#pragma once
// What every kalvox-cli command provides. A command reads its arguments
// (those after its name), writes results to out and diagnostics to err, and
// returns the process exit code.
#include <ostream>
#include <string>
#include <vector>

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1; // the input was fine, the work failed
inline constexpr int ExitBadInput = 2; // bad arguments or an unusable file

using CommandArgs = std::vector<std::string>;
using CommandFunction = int (*)(const CommandArgs& args, std::ostream& out, std::ostream& err);

struct CliCommand {
    const char* Name;
    const char* Summary; // one line for the program's usage
    CommandFunction Run;
};
