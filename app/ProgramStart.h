#pragma once
// Program start: the windows in their fixed order of creation, the message
// loop, the exit code. GUI thread.
class QApplication;

// Creates every window, runs the loop until the main window closes and
// returns the program's exit code (0, or 1 when the start failed).
int RunProgram(QApplication& application);
