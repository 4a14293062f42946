// kalvox-cli COMMAND [ARGS...]: finds the command and runs it.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>

#include "cli/Command.h"
#include "cli/CommandLine.h"
#include "cli/SpectrumCommand.h"
#include "cli/RecordCommand.h"
#include "cli/DevicesCommand.h"
#include "cli/SweepCommand.h"
#include "cli/ScopeCommand.h"
#include "cli/DistortionCommand.h"
#include "cli/LogsweepCommand.h"
#include "cli/TransferCommand.h"
#include "platform/version/ProgramVersion.h"

namespace {

// A new command is one entry here (and the include of its header).
const CliCommand* const Commands[] = {
    &SpectrumCommand,
    &RecordCommand,
    &SweepCommand,
    &LogsweepCommand,
    &ScopeCommand,
    &DistortionCommand,
    &TransferCommand,
    &DevicesCommand,
};

// The stream is the caller's choice: standard output when help was asked for, standard error when
// the command is missing.
void PrintUsage(std::ostream& stream)
{
    // One column for every summary, two blanks after the longest name.
    std::size_t width = std::strlen("--version");
    // Measures the names in the table, so a new command with a longer name widens the column by
    // itself.
    for (const CliCommand* command : Commands)
        width = std::max(width, std::strlen(command->Name));
    width += 2;
    // width is at least two more than any name passed in, so the subtraction cannot wrap below
    // zero. "--version" alone makes it 11 or more, which gives "transfer" at least 3 blanks.
    const auto line = [&stream, width](const char* name, const char* text) {
        stream << "  " << name << std::string(width - std::strlen(name), ' ') << text << '\n';
    };
    stream << "Usage: kalvox-cli COMMAND [ARGS...]\n"
              "Commands:\n";
    for (const CliCommand* command : Commands)
        line(command->Name, command->Summary);
    stream << "Options:\n";
    line("--help", "this list");
    line("--version", "the program's version and git revision");
    stream << "'kalvox-cli COMMAND --help' describes a command.\n";
}

} // namespace

// Only the first argument is looked at here; the rest belongs to the command, whose return value
// becomes the exit status.
int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage(std::cerr);
        return ExitBadInput;
    }
    // A std::string, so the comparisons below compare text and not pointers.
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(std::cout);
        return ExitOk;
    }
    if (name == "--version") {
        std::cout << ProgramVersion() << '\n';
        return ExitOk;
    }
    for (const CliCommand* command : Commands) {
        // argv + 2 leaves out the program's and the command's name; without further arguments the
        // range is empty.
        if (name == command->Name)
            return command->Run(CommandArgs(argv + 2, argv + argc), std::cout, std::cerr);
    }
    std::cerr << "kalvox-cli: unknown command '" << OneLine(name) << "' (try kalvox-cli --help)\n";
    return ExitBadInput;
}
