/*
 * Prints the sound device list, one entry per line, after refusing stray arguments before any
 * device is queried.
 */
#include "cli/DevicesCommand.h"

#include "sound/FeatureList.h"

const char* const DevicesUsage =
    "Usage: kalvox-cli devices\n"
    "Lists every wave-in, wave-out and aux device with its formats, channels,\n"
    "support bits and technology code, as the program's feature list shows them.\n"
    "Device numbers count from 0 in each list; 'kalvox-cli record' takes them.\n"
    "Exit status: 0 done, 2 bad arguments.\n";

const CliCommand DevicesCommand = {"devices", "list the sound devices (the feature list)",
                                   RunDevicesCommand};

int RunDevicesCommand(const CommandArgs& args, std::ostream& out, std::ostream& err)
{
    // Help counts only as the sole argument; "--help x" is refused below.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << DevicesUsage;
        return ExitOk;
    }
    if (!args.empty()) {
        err << "kalvox-cli devices: unexpected argument '" << args[0] << "'\n" << DevicesUsage;
        return ExitBadInput;
    }
    // Has to come before FeatureList(), which hands out the lines built here.
    BuildFeatureList();
    for (const std::string& line : FeatureList())
        out << line << '\n';
    return ExitOk;
}
