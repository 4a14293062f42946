#pragma once
// Program start: the windows in their fixed order of creation, the message
// loop, the exit code. GUI thread.
#include <QIcon>

class QApplication;
class QCoreApplication;

// The program's icon, the one the desktop entry names: every window's icon
// and the about box's picture. Null when Qt's SVG icon engine is missing.
QIcon ProgramWindowIcon();

// Qt's own texts in German, as the rest of the program speaks: the colour,
// print, page set-up and file dialogs and the standard buttons. The catalogue
// is Qt's (Debian's qt6-translations-l10n); false, and English, without it.
bool InstallQtTranslation(QCoreApplication& application);

// Creates every window, runs the loop until the main window closes and
// returns the program's exit code: 0, 1 when the start failed, 128 + the
// signal's number when SIGINT, SIGTERM or SIGHUP closed it.
int RunProgram(QApplication& application);
