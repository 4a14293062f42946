#include "app/ProgramStart.h"
#include "platform/Profile.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const int status = RunProgram(application);
    FinishDeferredWrites();
    return status;
}
