#include "app/ProgramStart.h"

#include "app/MainForm.h"

#include <QApplication>
#include <memory>

namespace {
// The program's windows, in their order of creation; they are destroyed in
// reverse. Windows that arrive later take their place in this list.
struct ProgramWindows {
    std::unique_ptr<TMainForm> mainForm;
};
} // namespace

int RunProgram(QApplication& application)
{
    ProgramWindows windows;
    windows.mainForm = std::make_unique<TMainForm>();

    QObject::connect(&application, &QApplication::lastWindowClosed, &application,
                     &QApplication::quit);
    windows.mainForm->show();
    application.exec();
    return 0;
}
