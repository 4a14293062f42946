#include "app/ProgramStart.h"

#include "app/MainForm.h"
#include "diagram/Diagramm.h"
#include "platform/ui/HelpViewer.h"
#include "sound/TFeatDlg.h"
#include "sound/Tdummy.h"
#include "sound/Tiopara.h"

#include <QApplication>
#include <memory>

namespace {
// The program's windows, each hidden until its owner shows it. They are
// created in the order of the members (see RunProgram) and destroyed in
// reverse. The hidden message window Tdummy belongs to the application
// object.
struct ProgramWindows {
    std::unique_ptr<TMainForm> mainForm;
    std::unique_ptr<TFeatDlg> featureList;
    // sweep settings, oscilloscope, about box, calibration: their place
    std::unique_ptr<TDiagramm> diagram;
    // diagram options: its place
    std::unique_ptr<Tiopara> ioParameters;
    // generator window and its output options: their place
};
} // namespace

int RunProgram(QApplication& application)
{
    // The help file is kalvox11.hlp beside the program; F1 opens the topic
    // of the control or window it is pressed in.
    InstallHelpKeyHandler(application);

    ProgramWindows windows;
    windows.mainForm = std::make_unique<TMainForm>();
    if (!windows.mainForm->FormCreate())
        return 1;
    windows.featureList = std::make_unique<TFeatDlg>();
    DummyWindow();
    windows.diagram = std::make_unique<TDiagramm>();
    windows.ioParameters = std::make_unique<Tiopara>();

    TMainForm& mainForm = *windows.mainForm;
    mainForm.AttachFeatureList(*windows.featureList);
    mainForm.AttachDiagram(*windows.diagram);
    mainForm.AttachParameterDialog(*windows.ioParameters);

    QObject::connect(&mainForm, &TMainForm::Closed, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    application.setQuitOnLastWindowClosed(false);
    mainForm.show();
    application.exec();
    return 0;
}
