/*
 * Prints the version and leaves, or runs the program and returns its status.
 */
#include "app/ProgramStart.h"
#include "platform/Profile.h"
#include "platform/version/ProgramVersion.h"

#include <QApplication>
#include <cstring>
#include <iostream>

int main(int argc, char** argv)
{
    // Answered before QApplication, which would need a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << ProgramVersion() << '\n';
        return 0;
    }
    QApplication application(argc, argv);
    const int status = RunProgram(application);
    // Called while application still exists; its destructor runs only on return.
    FinishDeferredWrites();
    return status;
}
