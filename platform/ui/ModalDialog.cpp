/*
 * Runs dialogs modally so that no stay-on-top window of the program hides them, and places and
 * furnishes them. ExecFromMainWindow changes window flags around the dialog's event loop and
 * undoes its own changes afterwards; ChooseFileName goes through it too. Centring is separate: an
 * event filter owned by the window sets its geometry at each show the program asks for.
 */
#include "platform/ui/ModalDialog.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QPointer>
#include <QWidget>

namespace {

void SetStayOnTop(QWidget* window, bool on)
{
    // Read before the flag changes, since the change itself hides the window and isVisible() would
    // then say false.
    const bool wasVisible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing a window flag hides the window; bring it back as it was.
    if (wasVisible)
        window->show();
}

// Another of the program's windows that stays on top (the generator over
// its page) would cover the dialog.
bool OtherWindowStaysOnTop(const QWidget& dialog)
{
    // Hidden windows are passed over, as they cannot cover anything.
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window != &dialog && window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return true;
    return false;
}

QMargins FrameMargins(const QWidget& window)
{
    // QRect's right() and bottom() lie one pixel inside the true edge, but in both rectangles, so
    // the differences come out exact. A client area at (108, 131) in a frame at (100, 100) gives
    // left 8 and top 31.
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

void CentreOnScreen(QWidget& window)
{
    // A window already active at its own show is no reference for itself; the primary screen and
    // zero margins are used then.
    const QWidget* active = QApplication::activeWindow();
    if (active == &window)
        active = nullptr;
    const QScreen* screen = active != nullptr ? active->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QMargins margins = active != nullptr ? FrameMargins(*active) : QMargins();
    // With margins 8, 31, 8, 8 a 400 x 300 window is centred as a 416 x 339 frame, and its client
    // area then starts 8 right of and 31 below the frame's corner.
    QRect frame(QPoint(), window.size().grownBy(margins));
    frame.moveCenter(screen->availableGeometry().center());
    // The client area inside that frame: its place does not depend on
    // whether the window manager has framed this window before.
    window.setGeometry(QRect(frame.topLeft() + QPoint(margins.left(), margins.top()), window.size()));
}

class CentringFilter final : public QObject {
public:
    explicit CentringFilter(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

    // Spontaneous shows come from the window system, such as a restore after minimising, and leave
    // the window where the user put it. Returning false lets the event go on to the window.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Sent before the window is mapped, so it maps where it belongs.
        if (event->type() == QEvent::Show && !event->spontaneous() && watched == parent())
            CentreOnScreen(static_cast<QWidget&>(*watched));
        return false;
    }
};

} // namespace

void CentreWhenShown(QWidget& window)
{
    new CentringFilter(window); // the window owns it
}

int ExecFromMainWindow(QDialog& dialog, QWidget* mainWindow)
{
    // The dialog's event loop may destroy the main window; the QPointer turns null then, and the
    // restore below is skipped.
    QPointer<QWidget> window = mainWindow;
    const bool lowered = window && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (lowered)
        SetStayOnTop(window, false);
    // Checked after the main window has been lowered, which therefore no longer counts as a window
    // on top. The dialog is not shown yet, so its flag can change without a hide and show.
    const bool raised = !dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint) && OtherWindowStaysOnTop(dialog);
    if (raised)
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const int result = dialog.exec();
    if (raised)
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint, false);
    if (lowered && window)
        SetStayOnTop(window, true);
    return result;
}

DialogButtons MakeDialogButtons(QWidget* parent)
{
    const auto button = [parent](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(name);
        return b;
    };
    DialogButtons buttons{button(QStringLiteral("OK"), QStringLiteral("OKBtn")),
                          button(QStringLiteral("Abbrechen"), QStringLiteral("CancelBtn")),
                          button(QStringLiteral("&Hilfe"), QStringLiteral("HelpBtn"))};
    buttons.ok->setDefault(true);
    return buttons;
}

QHBoxLayout* DialogButtonRow(QPushButton* ok, QPushButton* cancel, QPushButton* help)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(help);
    return row;
}

QString ChooseFileName(QWidget* parent, bool save, const QString& title, const QString& start,
                       const QString& filter, QString* selectedFilter)
{
    QFileDialog dialog(parent, title, start, filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The stay-on-top flag belongs to the top-level window, not to the child widget a caller may
    // pass as parent.
    QWidget* mainWindow = parent != nullptr ? parent->window() : nullptr;
    if (ExecFromMainWindow(dialog, mainWindow) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Reached only after a file was accepted; on cancel the caller's string keeps its value.
    if (selectedFilter != nullptr)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}
