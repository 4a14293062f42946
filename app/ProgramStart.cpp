#include "app/ProgramStart.h"

#include "analyser/AnalyserPage.h"
#include "app/MainForm.h"
#include "diagram/Diadlg.h"
#include "diagram/Diagramm.h"
#include "generator/WaveOutOpt.h"
#include "generator/Wavegen.h"
#include "platform/TerminationSignals.h"
#include "platform/ui/HelpViewer.h"
#include "scope/Oszidia.h"
#include "sound/TFeatDlg.h"
#include "sound/Tdummy.h"
#include "sound/Tiopara.h"
#include "sweep/SweepPage.h"

#include <QApplication>
#include <QGroupBox>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace {
// The program's windows, each hidden until its owner shows it. They are
// created in the order of the members (see RunProgram) and destroyed in
// reverse. The hidden message window Tdummy belongs to the application
// object.
struct ProgramWindows {
    std::unique_ptr<TMainForm> mainForm;
    std::unique_ptr<TFeatDlg> featureList;
    // sweep settings: its place
    std::unique_ptr<TOszidia> oscilloscope;
    // about box, calibration: their place
    std::unique_ptr<TDiagramm> diagram;
    std::unique_ptr<Tdiadlg> diagramOptions;
    std::unique_ptr<Tiopara> ioParameters;
    std::unique_ptr<TWavegen> generator;
    std::unique_ptr<TWaveOutOpt> outputOptions;
};

// The generator page sweeps through the generator window's tone record and
// docks the window while it is shown; the page does not know the window.
void ConnectGeneratorPage(SweepPage& page, TWavegen& generator)
{
    page.SetToneSettings(generator.Tone());
    QObject::connect(&page, &SweepPage::GeneratorDocked, &generator, [&generator](QPoint origin) {
        generator.show();
        generator.MoveGenerator(origin.x(), origin.y(), false);
        generator.SetStayOnTop(true);
    });
    QObject::connect(&page, &SweepPage::GeneratorReleased, &generator,
                     [&generator] { generator.SetStayOnTop(false); });
}

} // namespace

QIcon ProgramWindowIcon()
{
    return QIcon(QStringLiteral(":/kalvox/kalvox.svg"));
}

bool InstallQtTranslation(QCoreApplication& application)
{
    // German whatever the user's locale: every other text of the program is.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get()))
        return false;
    // The application keeps it for the rest of the run.
    translator.release()->setParent(&application);
    return true;
}

int RunProgram(QApplication& application)
{
    application.setWindowIcon(ProgramWindowIcon());
    InstallQtTranslation(application);
    // F1 opens the help file's topic of the control or window it is
    // pressed in.
    InstallHelpKeyHandler(application);

    // Ctrl-C, a kill or a closed terminal close the program as the user
    // would, so the settings are written and the volumes restored; the exit
    // code then tells the signal (128 + its number).
    ProgramWindows windows;
    int signalled = 0;
    CatchTerminationSignals([&windows, &signalled](int signal) {
        if (signalled != 0)
            return;
        signalled = signal;
        if (windows.mainForm)
            windows.mainForm->close();
    });
    windows.mainForm = std::make_unique<TMainForm>();
    if (!windows.mainForm->FormCreate()) {
        ReleaseTerminationSignals();
        return 1;
    }
    windows.featureList = std::make_unique<TFeatDlg>();
    DummyWindow();
    windows.oscilloscope = std::make_unique<TOszidia>();
    windows.diagram = std::make_unique<TDiagramm>();
    windows.diagramOptions = std::make_unique<Tdiadlg>(windows.diagram.get());
    windows.diagram->SetOptionsDialog(windows.diagramOptions.get());
    windows.ioParameters = std::make_unique<Tiopara>();
    windows.generator = std::make_unique<TWavegen>();
    windows.outputOptions = std::make_unique<TWaveOutOpt>();

    TMainForm& mainForm = *windows.mainForm;
    mainForm.AttachFeatureList(*windows.featureList);
    mainForm.AttachDiagram(*windows.diagram);
    mainForm.AttachOscilloscope(*windows.oscilloscope);
    mainForm.AttachParameterDialog(*windows.ioParameters);
    windows.generator->AttachOptions(windows.outputOptions.get());
    if (mainForm.Generator != nullptr)
        ConnectGeneratorPage(*mainForm.Generator, *windows.generator);
    // The transfer view's curve 2 is chosen in the diagram options.
    if (mainForm.Analyser != nullptr) {
        QObject::connect(windows.diagramOptions.get(), &Tdiadlg::TransferCurve2Chosen, mainForm.Analyser,
                         &AnalyserPage::TransferCurve2Click);
        QObject::connect(mainForm.Analyser, &AnalyserPage::TransferCurve2Shown, windows.diagramOptions.get(),
                         &Tdiadlg::ShowTransferCurve2);
    }
    mainForm.AttachGenerator(*windows.generator,
                             mainForm.Generator != nullptr ? mainForm.Generator->GeneratorBox : nullptr);

    QObject::connect(&mainForm, &TMainForm::Closed, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    application.setQuitOnLastWindowClosed(false);
    mainForm.show();
    application.exec();
    ReleaseTerminationSignals(); // the handler's windows go now
    return signalled != 0 ? 128 + signalled : 0;
}
