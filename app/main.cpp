/*
 * Answers the version and help options on standard output, or runs the windowed program and hands
 * its exit code to the shell. The options count only as the sole argument; otherwise the arguments
 * go to QApplication.
 */
#include "app/ProgramStart.h"
#include "platform/Profile.h"
#include "platform/version/ProgramVersion.h"

#include <QApplication>
#include <cstring>
#include <iostream>

namespace {

constexpr const char* Usage =
    "Usage: kalvox [--help | --version]\n"
    "Kalvox opens its window: spectrum analyser, tone generator, frequency sweep\n"
    "and oscilloscope on the sound card (needs a display).\n"
    "Options:\n"
    "  --help     this text\n"
    "  --version  the program's version and git revision\n"
    "The same measurements without a window: 'kalvox-cli --help'.\n";

} // namespace

int main(int argc, char** argv)
{
    // Answered before QApplication, which would need a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << ProgramVersion() << '\n';
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << Usage;
        return 0;
    }
    QApplication application(argc, argv);
    const int status = RunProgram(application);
    // Runs after a failed start too, once RunProgram's windows are destroyed but while the
    // QApplication still exists.
    FinishDeferredWrites();
    return status;
}
