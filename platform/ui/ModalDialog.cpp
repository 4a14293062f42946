#include "platform/ui/ModalDialog.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace {

void SetStayOnTop(QWidget* window, bool on)
{
    const bool wasVisible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing a window flag hides the window; bring it back as it was.
    if (wasVisible)
        window->show();
}

} // namespace

int ExecFromMainWindow(QDialog& dialog, QWidget* mainWindow)
{
    QPointer<QWidget> window = mainWindow;
    const bool lowered = window && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (lowered)
        SetStayOnTop(window, false);
    const int result = dialog.exec();
    if (lowered && window)
        SetStayOnTop(window, true);
    return result;
}
