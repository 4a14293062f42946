#pragma once
// Program start: the windows in their fixed order of creation, the message
// loop, the exit code. GUI thread.
#include <QIcon>

class QApplication;

// The program's icon, the one the desktop entry names: every window's icon
// and the about box's picture. Null when Qt's SVG icon engine is missing.
QIcon ProgramWindowIcon();

// Creates every window, runs the loop until the main window closes and
// returns the program's exit code: 0, 1 when the start failed, 128 + the
// signal's number when SIGINT, SIGTERM or SIGHUP closed it.
int RunProgram(QApplication& application);
