#pragma once
// Modal dialogs opened from the main window: a stay-on-top main window is
// lowered while the dialog shows and gets its style back afterwards, and the
// dialog itself stays on top while another of the program's windows does,
// so it is never hidden behind one. GUI thread.
class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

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
