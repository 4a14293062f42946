// kalvox-cli COMMAND [ARGS...]: finds the command and runs it.
#include <cstring>
#include <iostream>

#include "cli/Command.h"
#include "cli/SpectrumCommand.h"
#include "cli/RecordCommand.h"
#include "cli/DevicesCommand.h"
#include "cli/SweepCommand.h"
#include "cli/ScopeCommand.h"
#include "cli/DistortionCommand.h"
#include "platform/version/ProgramVersion.h"

namespace {

// A new command is one entry here (and the include of its header).
const CliCommand* const Commands[] = {
    &SpectrumCommand,
    &RecordCommand,
    &SweepCommand,
    &ScopeCommand,
    &DistortionCommand,
    &DevicesCommand,
};

void PrintUsage(std::ostream& stream)
{
    stream << "Usage: kalvox-cli COMMAND [ARGS...]\n"
              "Commands:\n";
    for (const CliCommand* command : Commands) {
        stream << "  " << command->Name;
        // Pads the name to ten columns so that the summaries line up: a five-letter name gets five
        // blanks.
        for (std::size_t n = std::strlen(command->Name); n < 10; ++n)
            stream << ' ';
        stream << command->Summary << '\n';
    }
    stream << "Options:\n"
              "  --help    this list\n"
              "  --version the program's version and git revision\n"
              "'kalvox-cli COMMAND --help' describes a command.\n";
}

} // namespace

int main(int argc, char** argv)
{
    // Without a command the list goes to stderr with ExitBadInput; asked for with --help it goes
    // to stdout with ExitOk, so a caller can tell the two apart.
    if (argc < 2) {
        PrintUsage(std::cerr);
        return ExitBadInput;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(std::cout);
        return ExitOk;
    }
    if (name == "--version") {
        std::cout << ProgramVersion() << '\n';
        return ExitOk;
    }
    // The help and version words are tested before this search, so a table entry of the same name
    // could not be reached.
    for (const CliCommand* command : Commands) {
        // The command gets only the words after its name. argc is at least 2 here, so for a lone
        // command the range is empty, and the command's exit code becomes the program's.
        if (name == command->Name)
            return command->Run(CommandArgs(argv + 2, argv + argc), std::cout, std::cerr);
    }
    std::cerr << "kalvox-cli: unknown command '" << name << "' (try kalvox-cli --help)\n";
    return ExitBadInput;
}
