#pragma once
// Modal dialogs opened from the main window: a stay-on-top main window is
// lowered while the dialog shows and gets its style back afterwards, and the
// dialog itself stays on top while another of the program's windows does,
// so it is never hidden behind one. GUI thread.
#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

// From now on the window opens centred on the screen of the window active
// when it opens (else the primary screen), at every opening and the first
// alike: its frame is taken to be as wide as that window's, since its own
// is known only once the window manager has framed it. For the dialogs that
// open "centred on the screen".
void CentreWhenShown(QWidget& window);

// Runs dialog modally (QDialog::exec) and returns its result.
int ExecFromMainWindow(QDialog& dialog, QWidget* mainWindow);

// The row of a dialog's buttons (OK, Cancel, Help), right-aligned.
QHBoxLayout* DialogButtonRow(QPushButton* ok, QPushButton* cancel, QPushButton* help);

// A dialog's "OK" (the default button), "Abbrechen" and "&Hilfe", named
// OKBtn, CancelBtn and HelpBtn, children of parent.
struct DialogButtons {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* help = nullptr;
};
DialogButtons MakeDialogButtons(QWidget* parent);

// Qt's file dialog for opening (save false) or saving a file, run as above:
// the static QFileDialog functions would open under a window that stays on
// top. start is a folder or a file name; filter as QFileDialog takes it.
// The chosen file, or empty when cancelled; selectedFilter receives the
// filter in force.
QString ChooseFileName(QWidget* parent, bool save, const QString& title, const QString& start,
                       const QString& filter, QString* selectedFilter = nullptr);
