#pragma once
// The help viewer: a non-modal window showing the program's HTML help file,
// "kalvox11.hlp" (found by HelpFileFor, platform/ProgramFiles.h), at the topic of a help context number, and the
// help contexts of windows and controls that F1 and Help buttons open.
// GUI thread.
#include <QString>
#include <QWidget>

class QApplication;
class QEvent;
class QTextBrowser;

// Where the viewer looks for the help file: kalvox11.hlp beside the program,
// else in the installed data folder.
QString HelpFilePath();

// The anchor name of a context's section in the help file ("ctx17").
QString HelpAnchor(int context);

// Opens (or raises) the viewer at the contents at the top of the file.
void ShowHelpContents();

// Opens (or raises) the viewer at the topic of context; 0 or less gives the
// contents. Usable while a modal dialog is shown: the viewer is not blocked.
void ShowHelpContext(int context);

// The widget's own context; 0 removes it.
void SetHelpContext(QWidget* widget, int context);

// The context of widget or of its nearest parent that has one; 0 for none.
int HelpContextOf(const QWidget* widget);

// Lets F1 anywhere in the application open the topic of the control it was
// pressed in, else of the active window, else the contents. Installing twice
// has no further effect.
void InstallHelpKeyHandler(QApplication& app);

// The help window: a browser with contents, back and forward buttons.
class THelpViewer final : public QWidget {
    Q_OBJECT
public:
    explicit THelpViewer(QWidget* parent = nullptr);

    // Loads the file if needed and scrolls to context's topic (0: contents).
    void ShowContext(int context);

    // The context whose topic is shown, 0 for the contents or no topic.
    int CurrentContext() const;

    QTextBrowser* Browser() const { return browser; }

private:
    QTextBrowser* browser;
};

// The viewer if it has been opened and not closed since, else nullptr.
THelpViewer* OpenHelpViewer();
