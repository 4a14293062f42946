/*
 * Builds the main window with its menus, tab pages and status line, and ties the separate diagram,
 * oscilloscope and generator windows to it. The constructor only lays out the window. FormCreate
 * then reads the settings and opens the sound system, and the Attach routines create the pages and
 * link them to message routines, instrument stops and menus. Settings is the state that pages,
 * menus and dialogs share. Messages posted to the window find their routine in a table, tab
 * changes go through Pages, and closing leaves the pages, shuts the sound system and saves the
 * settings.
 */
#include "app/MainForm.h"

#include "app/Aboutb.h"
#include "app/CorrectionMenu.h"
#include "app/DockRoom.h"
#include "app/MenuItem.h"
#include "app/ReferenceMenu.h"
#include "app/WindowPlacement.h"
#include "analyser/AnalyserPage.h"
#include "calibration/Eichdlg.h"
#include "diagram/DiagramOverlay.h"
#include "diagram/Diagramm.h"
#include "generator/Wavegen.h"
#include "platform/Profile.h"
#include "platform/ui/Colors.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"
#include "platform/Messages.h"
#include "scope/Oszidia.h"
#include "scope/ScopePage.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/InputLevel.h"
#include "sound/Span.h"
#include "sound/Mixer.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"
#include "sound/TFeatDlg.h"
#include "sweep/LogSweepPage.h"
#include "sweep/SweepPage.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {
constexpr const char* Caption = "Kalvox V 1.2d";
} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    // Fixed single border with system menu and minimise box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(Caption));
    SetHelpContext(this, MainHelpContext);
    BuildMenus();
    BuildClientArea();
    // The window takes its size from its contents, so it changes only when the client's fixed
    // height does (see FitClientHeight).
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Both connections stand before FormCreate calls ShowDevices, so device names reported there
    // reach the status line.
    connect(&Devices, &DeviceMenus::InputBitsChanged, this, &TMainForm::InputBitsChanged);
    connect(&Devices, &DeviceMenus::DeviceNamesShown, StatusLine, &QLabel::setText);
}

TMainForm::~TMainForm() = default;

void TMainForm::BuildMenus()
{
    FileMenu = menuBar()->addMenu(QStringLiteral("&Datei"));
    FilePrintItem = AddMenuItem(*FileMenu, "&Drucken", "Aktuelles Diagramm drucken", this, &TMainForm::FilePrint);
    FilePrintSetupItem = AddMenuItem(*FileMenu, "Drucker&einrichtung...", "Druckereinrichtung ändern",
                                     this, &TMainForm::FilePrintSetup);
    FileExportItem = AddMenuItem(*FileMenu, "E&xportieren...", "Kurven oder Bild in eine Datei schreiben",
                                 this, &TMainForm::FileExport);
    FileMenu->addSeparator(); // N4
    FileExitItem = AddMenuItem(*FileMenu, "&Beenden", "Diese Anwendung beenden", this, &TMainForm::FileExit);

    // The menu bar shows its menus in the order they are added, so the order of these calls is the
    // order on screen.
    BuildEditMenu();
    Korrektur = new CorrectionMenu(*menuBar(), nullptr, Settings.Correction, *this);
    BuildSettingsMenu();

    HelpMenu = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    // The shortcut is only shown: F1 itself opens the topic of the control
    // it is pressed in.
    HelpContentsItem = AddMenuItem(*HelpMenu, "&Inhalt\tF1", "Inhaltsübersicht der Hilfe anzeigen",
                                   this, &TMainForm::HelpContents);
    HelpMenu->addSeparator(); // N3
    HelpAboutItem = AddMenuItem(*HelpMenu, "Inf&o...", "Programminformationen anzeigen",
                                this, &TMainForm::HelpAbout);

    // A QMenu shows no tool tips of its items unless told to. This comes last because it needs all
    // four menus built.
    for (QMenu* menu : {FileMenu, EditMenu, MEinstellung, HelpMenu})
        menu->setToolTipsVisible(true);
}

void TMainForm::BuildEditMenu()
{
    EditMenu = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
    Kommentar1 = AddMenuItem(*EditMenu, "Kommentar", nullptr, this, &TMainForm::Kommentar1Click);
    EditMenu->addSeparator(); // N2
    EditCopyItem = AddMenuItem(*EditMenu, "&Kopieren", "Markiertes Element in Zwischenablage kopieren",
                               this, &TMainForm::EditCopy);
}

void TMainForm::BuildSettingsMenu()
{
    MEinstellung = menuBar()->addMenu(QStringLiteral("&Einstellungen"));

    Eichen1 = AddMenuItem(*MEinstellung, "&Kalibrierung", nullptr, this, &TMainForm::Eichen1Click);

    ShowFeaturelist1 = AddMenuItem(*MEinstellung, "&Featureliste", nullptr,
                                   this, &TMainForm::ShowFeaturelist1Click);

    // Items are appended, so the place of this call puts the device items between "Featureliste"
    // and "Reset Soundsystem".
    Devices.Build(*MEinstellung);

    Reset1 = AddMenuItem(*MEinstellung, "&Reset Soundsystem", nullptr, this, &TMainForm::Reset1Click);
}

void TMainForm::BuildClientArea()
{
    auto* client = new QWidget(this);
    // With the window's size constraint this fixes the size of the whole window; FitClientHeight
    // may raise the height later.
    client->setFixedSize(ClientWidth, ClientHeight);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TabbedNotebook1 = new QTabWidget(client);
    TabbedNotebook1->setObjectName(QStringLiteral("TabbedNotebook1"));
    SetHelpContext(TabbedNotebook1, MainHelpContext);
    // Each tab gets an empty container now and its page later from SetPage, so the tab indices
    // hold before a page exists.
    for (int i = 0; i < PageCount; ++i) {
        const PageInfo& info = PageTable[static_cast<std::size_t>(i)];
        auto* container = new QWidget(TabbedNotebook1);
        auto* pageLayout = new QVBoxLayout(container);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        SetHelpContext(container, info.pageHelpContext);
        TabbedNotebook1->addTab(container, QString::fromUtf8(info.caption));
        PageContainers[static_cast<std::size_t>(i)] = container;
    }
    layout->addWidget(TabbedNotebook1, 1);

    StatusLine = new QLabel(client);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusLine->setTextFormat(Qt::PlainText);
    // A fixed height keeps the pages above from moving when the text changes or is empty.
    StatusLine->setFixedHeight(StatusLine->fontMetrics().height() + 6);
    layout->addWidget(StatusLine);

    setCentralWidget(client);
    // Connected after the pages exist: adding them must not count as a change.
    connect(TabbedNotebook1, &QTabWidget::currentChanged, this,
            &TMainForm::TabbedNotebook1Change);
}

// --- Creation and close ----------------------------------------------------

bool TMainForm::FormCreate()
{
    SetHelpContext(this, MainHelpContext);
    // The settings are read before Korrektur loads its files, since it was built on
    // Settings.Correction.
    LoadfromIni(SettingsFile());
    StopTone();
    Korrektur->LoadStartupFiles();
    setWindowTitle(QString::fromUtf8(Caption));

    const DeviceCounts counts = BuildFeatureList();
    // 0 means success. On an error the user is told and false returned before Created is set, and
    // without Created FormCloseQuery neither closes the sound system nor saves the settings.
    if (const std::uint16_t error = InitSoundSystem(); error != 0) {
        ShowMessage(QStringLiteral("Problem beim Öffnen des Sounddevice ! Programm stopped (") +
                        QString::fromStdString(WaveErrorText(error)) + QStringLiteral(")"),
                    MessageIcon::Error, MessageButtons::OkHelp, SoundErrorHelpContext);
        return false;
    }
    Created = true;

    Devices.ShowDevices(counts);
    return true;
}

// Pages are left first, while the sound system is still open for their leave routines. Clearing
// Created at the end keeps a second close from shutting down and saving again.
bool TMainForm::FormCloseQuery()
{
    Pages.leaveAll();
    if (Created) {
        // The program ends after this: its end must not wait on a busy disk.
        DeferProfileWrites();
        DoneSoundSystem();
        SaveToIni(SettingsFile());
        Created = false;
    }
    return true;
}

void TMainForm::LoadfromIni(const std::string& fileName)
{
    LoadSettingsFile(fileName, Settings);
}

// Takes the windows' present positions into Settings before writing, so the save made from the
// calibration dialog stores them too. Without a diagram window its previous geometry is kept.
void TMainForm::SaveToIni(const std::string& fileName)
{
    WindowGeometry& geometry = Settings.Geometry;
    if (DiagramWindow) {
        geometry.DiagramWidth = static_cast<std::int16_t>(DiagramWindow->width());
        geometry.DiagramHeight = static_cast<std::int16_t>(DiagramWindow->height());
        // geometry() is the client area without the frame. FormShow passes the same point to
        // setGeometry, so the window does not creep by the width of its frame from one start to
        // the next.
        const QPoint diagramPosition = DiagramWindow->geometry().topLeft();
        geometry.DiagramLeft = static_cast<std::int16_t>(diagramPosition.x());
        geometry.DiagramTop = static_cast<std::int16_t>(diagramPosition.y());
    }
    const QPoint mainPosition = this->geometry().topLeft();
    geometry.MainLeft = static_cast<std::int16_t>(mainPosition.x());
    geometry.MainTop = static_cast<std::int16_t>(mainPosition.y());
    SaveSettingsFile(fileName, Settings);
    // The references go into the same file after the settings; without an attached diagram there
    // are none to save.
    if (Overlay != nullptr)
        Overlay->SaveReferences(fileName);
}

// --- Assembly ----------------------------------------------------------------

void TMainForm::SetPage(int index, QWidget* page, PageRoutines routines)
{
    // An index outside the tabs is ignored, and page and routines are then left untouched.
    if (index < 0 || index >= PageCount)
        return;
    QWidget* container = PageContainers[static_cast<std::size_t>(index)];
    // A null page sets the routines alone. A given page becomes the container's child and is
    // deleted with it.
    if (page != nullptr) {
        page->setParent(container);
        container->layout()->addWidget(page);
    }
    Pages.setRoutines(index, std::move(routines));
}

void TMainForm::SetPageRoutines(int index, PageRoutines routines)
{
    Pages.setRoutines(index, std::move(routines));
}

void TMainForm::AttachDiagramWindow(QWidget* diagramWindow)
{
    DiagramWindow = diagramWindow;
}

// The order counts. Overlay must exist before Output and the reference menu get it, and both pages
// are built on the diagram. Call this before AttachGenerator, which adds its "Optionen" button
// only when Generator exists.
void TMainForm::AttachDiagram(TDiagramm& diagram)
{
    Diagram = &diagram;
    Output.AttachDiagram(&diagram);
    Overlay = new DiagramOverlay(diagram);
    Output.AttachReferences(&Overlay->References());
    References = new ReferenceMenu(*EditMenu, *Overlay, *this);
    Overlay->LoadReferences(SettingsFile());
    AttachDiagramWindow(&diagram);
    connect(&diagram, &TDiagramm::frontRequested, this, [this] {
        raise();
        activateWindow();
    });

    Analyser = new AnalyserPage(Settings.Analyser, diagram, PageContainers[0]);
    SetPage(0, Analyser,
            {[this] { Analyser->AnalyserPageActivate(); }, [this] { Analyser->AnalyserPageLeave(); }});
    Analyser->SetMessageWindow(this);
    Analyser->SetVoltCalibration(&Settings.VoltCalibration);
    // The page was given this window for its messages; customEvent finds this routine by the
    // message number and runs it.
    SetMessageRoutine(AnalyserNextBlockMessage, [this] { Analyser->AnalyserNextBlock(); });
    // Eichen1Click hands this on to the calibration, and Reset1Click runs it before the sound
    // system restarts.
    SetInstrumentStop(InstrumentStop::Analyser, [this] { Analyser->StopButtonClick(); });
    connect(Analyser, &AnalyserPage::RunningChanged, this, [this](bool running) {
        // The analyser's stop leaves them off while the oscilloscope is shown.
        SetDeviceMenusEnabled(!running && !(Oscilloscope != nullptr && Oscilloscope->PageShown()));
    });
    connect(this, &TMainForm::InputBitsChanged, Analyser, &AnalyserPage::ShowInputBits);
    connect(&diagram, &TDiagramm::curveColoursChanged, Analyser, &AnalyserPage::SetCheckBoxColours);

    Generator = new SweepPage(Settings.Sweep, diagram, Settings.DigitalLevel, PageContainers[1]);
    // What the diagram shows is the log sweep's while its page shows it.
    Output.AttachLogSweep([this]() -> const LogSweepPage* {
        // Asked anew at each call, as the answer changes while the program runs: the page must be
        // active, the log sweep switched on and a result present, otherwise the answer is null.
        const SweepParams& sweep = Settings.Sweep;
        return sweep.SweepPageActive && sweep.Log.On && Generator->LogSweep().HasResult() ? &Generator->LogSweep()
                                                                                          : nullptr;
    });
    SetPage(1, Generator,
            {[this] { Generator->SweepPageActivate(); }, [this] { Generator->SweepPageLeave(); }});
    Generator->SetMessageWindow(this);
    SetMessageRoutine(SweepStepMessage, [this] { Generator->SweepStep(); });

    Analyser->SetCorrections(Settings.Correction);
    Generator->SetCorrections(Settings.Correction);
    // Changing the tab runs TabbedNotebook1Change before setCurrentIndex returns, so the sweep
    // page is set up when the sweep starts. If the tab is already current, no change is signalled
    // and the sweep starts at once.
    const auto startSweep = [this](SweepPurpose purpose) {
        TabbedNotebook1->setCurrentIndex(1);
        return Generator->StartPurposeSweep(purpose);
    };
    Korrektur->StartCorrectionTest = [startSweep] { return startSweep(SweepPurpose::TestCorrections); };
    Korrektur->StartCardCalibration = [startSweep] { return startSweep(SweepPurpose::CalibrateCard); };
    Korrektur->SweepBlocked = [this] { return Generator->PurposeSweepBlocked(); };
    connect(Generator, &SweepPage::CardCalibrated, Korrektur, &CorrectionMenu::CardCalibrated);
    SetInstrumentStop(InstrumentStop::Sweep, [this] { Generator->STOPbutClick(); });

    // A source the settings file selected before the pages existed.
    if (Devices.InputSourceChosen())
        emit InputLevelNotifier().InputSourceSelected(
            InputSource(), QString::fromStdString(AuxTypeName(InputSource())));
}

// Needs no attached diagram: the page is built on its own display and the shared settings.
void TMainForm::AttachOscilloscope(TOszidia& display)
{
    ScopeWindow = &display;
    Output.AttachScope(&display);
    Oscilloscope = new ScopePage(Settings.Scope, Settings.VoltCalibration, display, PageContainers[2]);
    SetPage(2, Oscilloscope,
            {[this] { Oscilloscope->OscilloscopePageActivate(); },
             [this] { Oscilloscope->OscilloscopePageLeave(); }});
    Oscilloscope->SetMessageWindow(this);
    SetMessageRoutine(ScopeNextBlockMessage, [this] { Oscilloscope->ScopeNextBlock(); });
    SetInstrumentStop(InstrumentStop::Oscilloscope, [this] { Oscilloscope->StopOrun(); });
    // The second switch for these items besides the analyser's RunningChanged, which asks
    // PageShown so that a stopping analyser does not turn them on under a shown oscilloscope.
    connect(Oscilloscope, &ScopePage::DeviceMenusEnabled, this, &TMainForm::SetDeviceMenusEnabled);
}

void TMainForm::AttachFeatureList(TFeatDlg& dialog)
{
    FeatureDialog = &dialog;
}

void TMainForm::AttachParameterDialog(Tiopara& dialog)
{
    Devices.ParameterDialog = &dialog;
}

// Without a group the generator is neither docked nor given a "zurück" button, but its stop is
// still registered.
void TMainForm::AttachGenerator(TWavegen& generator, QWidget* generatorGroup)
{
    GeneratorWindow = &generator;
    GeneratorGroup = generatorGroup;
    SetInstrumentStop(InstrumentStop::Generator, [this] {
        // Tested when the stop runs and not when it is registered, since the window may be gone by
        // then.
        if (GeneratorWindow)
            GeneratorWindow->GstopClick();
    });

    if (generatorGroup != nullptr) {
        // Below the docked window, which the box keeps room for.
        ZurueckBut = new QPushButton(QStringLiteral("zurück"), generatorGroup);
        ZurueckBut->setObjectName(QStringLiteral("ZurueckBut"));
        auto* layout = qobject_cast<QBoxLayout*>(generatorGroup->layout());
        if (layout == nullptr)
            layout = new QVBoxLayout(generatorGroup);
        // Made before the button is added, because its spacer has to lie above the button. The
        // layout owns the object, so no pointer is kept. The constructor may call back at once,
        // and FitClientHeight then needs GeneratorGroup, which is already set above.
        new DockRoom(generator, *layout, [this] { FitClientHeight(); });
        layout->addWidget(ZurueckBut, 0, Qt::AlignRight | Qt::AlignBottom);
        connect(ZurueckBut, &QPushButton::clicked, this, [this] {
            DockGenerator(true);
            // Also from where a window manager that draws border icons
            // anyway has minimised it to.
            if (GeneratorWindow && GeneratorWindow->isMinimized())
                GeneratorWindow->showNormal();
        });
    }
    if (Generator != nullptr) {
        // The button sits on the sweep page but acts on the generator window, so it needs both to
        // exist.
        OptionenBut = new QPushButton(QStringLiteral("Optionen"), Generator->Pegelbox);
        OptionenBut->setObjectName(QStringLiteral("OptionenBut"));
        Generator->PegelboxColumn()->addWidget(OptionenBut);
        connect(OptionenBut, &QPushButton::clicked, &generator, &TWavegen::WOoptButClick);
    }
}

void TMainForm::FitClientHeight()
{
    // The client's height unless the generator's page needs more: the
    // docked generator window with "zurück" below it. Only that page counts;
    // the others keep the height they are laid out for.
    QWidget* client = centralWidget();
    // Only a shown client has its pages laid out to measure against.
    if (!client->isVisible())
        return;
    QWidget* page = nullptr;
    // The group may be nested at some depth inside a page, so the page is found by ancestry and
    // not by index. If no container holds it, the height stays as it is.
    for (QWidget* container : PageContainers) {
        if (container != nullptr && container->isAncestorOf(GeneratorGroup))
            page = container;
    }
    if (page == nullptr)
        return;
    // Each level caches its children's sizes: tell them all.
    for (QWidget* w = GeneratorGroup; w != nullptr && w != client; w = w->parentWidget()) {
        if (w->layout() != nullptr)
            w->layout()->invalidate();
        w->updateGeometry();
    }
    // Lays the client out now, so that the heights read next are not those from before the change.
    client->layout()->activate();
    // Tab bar and status line: what the client holds besides the pages'
    // stack (a page not shown keeps an old geometry).
    const int around = client->height() - page->parentWidget()->height();
    // With a client 600 high and a stack of 540, around is 60. A page that needs 580 then asks for
    // 640, and one that needs 400 asks for 460; the client gets that or ClientHeight, whichever is
    // larger.
    client->setFixedHeight(std::max(ClientHeight, page->minimumSizeHint().height() + around));
}

// A second routine for the same message replaces the first; an empty one makes customEvent drop
// the message.
void TMainForm::SetMessageRoutine(unsigned message, std::function<void()> routine)
{
    MessageRoutines[message] = std::move(routine);
}

// Stored by the enumerator's value, which is also the order in which Reset1Click runs the stops.
void TMainForm::SetInstrumentStop(InstrumentStop instrument, std::function<void()> stop)
{
    InstrumentStops[static_cast<std::size_t>(instrument)] = std::move(stop);
}

int TMainForm::NotebookHelpContext() const
{
    return HelpContextOf(TabbedNotebook1);
}

// --- Window events -------------------------------------------------------------

void TMainForm::FormShow()
{
    WindowGeometry& geometry = Settings.Geometry;
    // A size outside the limits is corrected in Settings as well as on the window.
    const QSize diagramSize = ClampDiagramSize(geometry.DiagramWidth, geometry.DiagramHeight);
    geometry.DiagramWidth = static_cast<std::int16_t>(diagramSize.width());
    geometry.DiagramHeight = static_cast<std::int16_t>(diagramSize.height());
    // Client areas, as SaveToIni stores them (see WindowGeometry).
    // A position saved on a screen that is gone, or edited by hand, must
    // not open a window where nobody can reach it.
    const auto onScreen = [](QPoint position, QSize windowSize) {
        return FitOntoScreen(QRect(position, windowSize), AvailableScreenArea(position));
    };
    if (DiagramWindow) {
        DiagramWindow->setGeometry(onScreen(QPoint(geometry.DiagramLeft, geometry.DiagramTop), diagramSize));
        // setGeometry places the client area only; the frame around it is fitted separately.
        FitFrameOntoScreenWhenKnown(*DiagramWindow);
    }
    // Gives the check boxes their first colours; later changes arrive through the diagram's
    // curveColoursChanged.
    if (Diagram != nullptr && Analyser != nullptr)
        Analyser->SetCheckBoxColours(ColorFromBgr(Diagram->Settings.ColLine1),
                                     ColorFromBgr(Diagram->Settings.ColLine2));
    // Only the position is restored, as the size follows from the layout.
    setGeometry(onScreen(QPoint(geometry.MainLeft, geometry.MainTop), size()));
    FitFrameOntoScreenWhenKnown(*this);
    SetHelpContext(this, MainHelpContext);
    // The tab widget signals changes only, so the page that is already current is set up by this
    // call.
    TabbedNotebook1Change(TabbedNotebook1->currentIndex());
}

void TMainForm::FormActivate()
{
    // The forced docking belongs to the first activation. Coming back from another window must not
    // force the generator into its box again; later moves go through FormMoved without force.
    if (Activated)
        return;
    Activated = true;
    DockGenerator(true);
}

// Reached by a click on a tab, by setCurrentIndex and from FormShow. The tab widget reports -1
// when it has no page, which the range test turns away.
void TMainForm::TabbedNotebook1Change(int newIndex)
{
    if (newIndex < 0 || newIndex >= PageCount)
        return;
    SetHelpContext(TabbedNotebook1, PageTable[static_cast<std::size_t>(newIndex)].notebookHelpContext);
    // A span belongs to the page that started it.
    StopSpan();
    // Pages holds the routines given to SetPage, so leaving the old page and setting up the new
    // one start here.
    Pages.change(newIndex);
    // Above the satellite windows the set-up may have shown.
    raise();
    activateWindow();
}

void TMainForm::FormMoved()
{
    DockGenerator(false);
}

// The generator is a window of its own that no layout places, so the corner of the group's
// contents is converted to screen coordinates for it. force is set at the first activation and by
// the "zurück" button, and is false when the main window has merely moved.
void TMainForm::DockGenerator(bool force)
{
    if (!GeneratorWindow || !GeneratorGroup)
        return;
    const QPoint target = GeneratorGroup->mapToGlobal(GeneratorGroup->contentsRect().topLeft());
    GeneratorWindow->MoveGenerator(target.x(), target.y(), force);
}

// --- Menus -----------------------------------------------------------------------

void TMainForm::FileExit()
{
    // Takes the same way as the title bar's close button: close() sends a close event, so
    // closeEvent shuts down and saves.
    close();
}

void TMainForm::Kommentar1Click()
{
    // On the oscilloscope page the diagram window is hidden and there is no
    // title to type: the item then does nothing.
    if (Diagram == nullptr || !Diagram->isVisible())
        return;
    Diagram->activateWindow();
    Diagram->Edit1->setFocus(Qt::OtherFocusReason);
}

void TMainForm::HelpContents()
{
    ShowHelpContents();
}

void TMainForm::HelpAbout()
{
    TAboutBox box(this);
    ExecFromMainWindow(box, this);
}

// Built at first use and then kept, so later calls get the same dialog.
TEichDlg& TMainForm::EichDlg()
{
    if (CalibrationDialog == nullptr)
        CalibrationDialog = new TEichDlg(this);
    return *CalibrationDialog;
}

void TMainForm::Eichen1Click()
{
    // Gives a copy of the stored function as it stands now; for an instrument that was not
    // attached the copy is empty.
    const auto stop = [this](InstrumentStop instrument) {
        return InstrumentStops[static_cast<std::size_t>(instrument)];
    };
    ::Eichen1Click(EichDlg(), this,
                   {Settings.VoltCalibration, Settings.OutputCalibration, Settings.Analyser.PegFactor,
                    Settings.Analyser.PegOffset},
                   {stop(InstrumentStop::Sweep), stop(InstrumentStop::Analyser),
                    stop(InstrumentStop::Oscilloscope),
                    [this] {
                        // The calibration can be opened before an oscilloscope page is attached,
                        // and there is then nothing to start.
                        if (Oscilloscope != nullptr)
                            Oscilloscope->StartOrun();
                    },
                    [this] { SaveToIni(SettingsFile()); }});
}

void TMainForm::ShowFeaturelist1Click()
{
    if (FeatureDialog != nullptr)
        ::ShowFeaturelist1Click(*FeatureDialog, this);
}

void TMainForm::Reset1Click()
{
    // The instruments are stopped before the sound system restarts beneath them. Entries without a
    // function belong to instruments not attached and are passed over.
    for (const auto& stop : InstrumentStops)
        if (stop)
            stop();
    // A failed restart shows itself at the next capture or tone.
    ResetSoundSystem();
    // Comes after the restart, so that the level position is applied to the sound system now
    // running.
    ApplyInputLevelPosition();
}

// The calibration item is switched together with the device items. Both the analyser's start and
// stop and the oscilloscope page come through here.
void TMainForm::SetDeviceMenusEnabled(bool enabled)
{
    Eichen1->setEnabled(enabled);
    Devices.SetEnabled(enabled);
}

// --- Qt events -------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Running FormShow then would throw the window back to its saved position.
    if (!event->spontaneous())
        FormShow();
}

void TMainForm::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // Takes the docked generator along with each move of the main window.
    FormMoved();
}

void TMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // ActivationChange is sent when the window loses activation too; only the gain counts here.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TMainForm::customEvent(QEvent* event)
{
    if (const MessageEvent* message = AsMessage(event)) {
        // Calling an empty function would throw, hence the second test. A message without a
        // routine ends here and is not passed to the base class.
        const auto found = MessageRoutines.find(message->message);
        if (found != MessageRoutines.end() && found->second)
            found->second();
        return;
    }
    QMainWindow::customEvent(event);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (FormCloseQuery()) {
        event->accept();
        // Sent after FormCloseQuery, so a receiver finds the pages left, the sound system shut and
        // the settings handed over for saving.
        emit Closed();
    } else {
        event->ignore();
    }
}
