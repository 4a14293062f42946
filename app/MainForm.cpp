#include "app/MainForm.h"

#include "app/Aboutb.h"
#include "app/CorrectionMenu.h"
#include "app/Export.h"
#include "analyser/AnalyserPage.h"
#include "calibration/Eichdlg.h"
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
#include "sound/Tiopara.h"
#include "sweep/SweepPage.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {
constexpr const char* Caption = "Kalvox V 1.2d";

QAction* AddItem(QMenu* menu, const char* caption, const char* hint = nullptr)
{
    QAction* item = menu->addAction(QString::fromUtf8(caption));
    if (hint != nullptr) {
        item->setStatusTip(QString::fromUtf8(hint));
        item->setToolTip(item->statusTip());
    }
    return item;
}
} // namespace

PrintPlacement PrintGeometry(int dpi, int pageWidth, int pageHeight, bool landscape)
{
    const int margin = (dpi * 2) / 3;
    if (landscape)
        return {0, margin, pageWidth, pageHeight - 2 * margin};
    return {margin, 0, pageWidth - margin, pageHeight / 2};
}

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
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    InputLevelSignals& inputLevel = InputLevelNotifier();
    connect(&inputLevel, &InputLevelSignals::InputSourceSelected, this,
            [this](std::uint16_t source, const QString&) { InputSourceSelected(source); });
}

TMainForm::~TMainForm() = default;

void TMainForm::BuildMenus()
{
    FileMenu = menuBar()->addMenu(QStringLiteral("&Datei"));
    FilePrintItem = AddItem(FileMenu, "&Drucken", "Aktuelles Diagramm drucken");
    connect(FilePrintItem, &QAction::triggered, this, &TMainForm::FilePrint);
    FilePrintSetupItem = AddItem(FileMenu, "Drucker&einrichtung...", "Druckereinrichtung ändern");
    connect(FilePrintSetupItem, &QAction::triggered, this, &TMainForm::FilePrintSetup);
    FileExportItem = AddItem(FileMenu, "E&xportieren...", "Kurven oder Bild in eine Datei schreiben");
    connect(FileExportItem, &QAction::triggered, this, &TMainForm::FileExport);
    FileMenu->addSeparator(); // N4
    FileExitItem = AddItem(FileMenu, "&Beenden", "Diese Anwendung beenden");
    connect(FileExitItem, &QAction::triggered, this, &TMainForm::FileExit);

    BuildEditMenu();
    Korrektur = new CorrectionMenu(*menuBar(), nullptr, Settings.Correction, *this);
    BuildSettingsMenu();

    HelpMenu = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    // The shortcut is only shown: F1 itself opens the topic of the control
    // it is pressed in.
    HelpContentsItem = AddItem(HelpMenu, "&Inhalt\tF1", "Inhaltsübersicht der Hilfe anzeigen");
    connect(HelpContentsItem, &QAction::triggered, this, &TMainForm::HelpContents);
    HelpMenu->addSeparator(); // N3
    HelpAboutItem = AddItem(HelpMenu, "Inf&o...", "Programminformationen anzeigen");
    connect(HelpAboutItem, &QAction::triggered, this, &TMainForm::HelpAbout);

    for (QMenu* menu : {FileMenu, EditMenu, MEinstellung, AudioDevices1, AudioOutDevice1, Eingang1, HelpMenu})
        menu->setToolTipsVisible(true);
}

void TMainForm::BuildEditMenu()
{
    EditMenu = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
    Kommentar1 = AddItem(EditMenu, "Kommentar");
    connect(Kommentar1, &QAction::triggered, this, &TMainForm::Kommentar1Click);
    EditMenu->addSeparator(); // N2
    EditCopyItem = AddItem(EditMenu, "&Kopieren", "Markiertes Element in Zwischenablage kopieren");
    connect(EditCopyItem, &QAction::triggered, this, &TMainForm::EditCopy);
}

void TMainForm::BuildSettingsMenu()
{
    MEinstellung = menuBar()->addMenu(QStringLiteral("&Einstellungen"));

    Eichen1 = AddItem(MEinstellung, "&Kalibrierung");
    connect(Eichen1, &QAction::triggered, this, &TMainForm::Eichen1Click);

    ShowFeaturelist1 = AddItem(MEinstellung, "&Featureliste");
    connect(ShowFeaturelist1, &QAction::triggered, this, &TMainForm::ShowFeaturelist1Click);

    // Items "1", "2", "3", captioned with the device names at creation.
    AudioDevices1 = MEinstellung->addMenu(QStringLiteral("Audio-In-Device"));
    AudioOutDevice1 = MEinstellung->addMenu(QStringLiteral("Audio-Out-Device"));
    for (int slot = 0; slot < 3; ++slot) {
        const QString number = QString::number(slot + 1);
        QAction* in = AudioDevices1->addAction(number);
        QAction* out = AudioOutDevice1->addAction(number);
        in->setCheckable(true);
        out->setCheckable(true);
        InDeviceItems[static_cast<std::size_t>(slot)] = in;
        OutDeviceItems[static_cast<std::size_t>(slot)] = out;
        connect(in, &QAction::triggered, this, [this, slot] { InDeviceClick(slot); });
        connect(out, &QAction::triggered, this, [this, slot] { OutDeviceClick(slot); });
    }

    AudioInOutParas1 = AddItem(MEinstellung, "Audio-In/Out Paras");
    connect(AudioInOutParas1, &QAction::triggered, this, &TMainForm::AudioInOutParas1Click);

    // One radio group; each item shown only where the card has that input.
    Eingang1 = MEinstellung->addMenu(QStringLiteral("Wave Aux In"));
    LineIn1 = AddItem(Eingang1, "Line-In");
    CD1 = AddItem(Eingang1, "CD");
    Mikro1 = AddItem(Eingang1, "Mikro");
    // Exclusive, so the menu shows radio marks, not check boxes.
    auto* inputSources = new QActionGroup(Eingang1);
    inputSources->setExclusive(true);
    for (QAction* item : {LineIn1, CD1, Mikro1}) {
        item->setCheckable(true);
        item->setVisible(false);
        inputSources->addAction(item);
    }
    connect(LineIn1, &QAction::triggered, this, &TMainForm::LineIn1Click);
    connect(CD1, &QAction::triggered, this, &TMainForm::CD1Click);
    connect(Mikro1, &QAction::triggered, this, &TMainForm::Mikro1Click);

    Reset1 = AddItem(MEinstellung, "&Reset Soundsystem");
    connect(Reset1, &QAction::triggered, this, &TMainForm::Reset1Click);
}

void TMainForm::BuildClientArea()
{
    auto* client = new QWidget(this);
    client->setFixedSize(ClientWidth, ClientHeight);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TabbedNotebook1 = new QTabWidget(client);
    TabbedNotebook1->setObjectName(QStringLiteral("TabbedNotebook1"));
    SetHelpContext(TabbedNotebook1, MainHelpContext);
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
    LoadfromIni(SettingsFile());
    StopTone();
    Korrektur->LoadStartupFiles();
    setWindowTitle(QString::fromUtf8(Caption));

    const DeviceCounts counts = BuildFeatureList();
    if (const std::uint16_t error = InitSoundSystem(); error != 0) {
        ShowMessage(QStringLiteral("Problem beim Öffnen des Sounddevice ! Programm stopped (") +
                        QString::fromStdString(WaveErrorText(error)) + QStringLiteral(")"),
                    MessageIcon::Error, MessageButtons::OkHelp, SoundErrorHelpContext);
        return false;
    }
    Created = true;

    ShowDeviceItems(InDeviceItems, 'I', counts.inputs);
    ShowDeviceItems(OutDeviceItems, 'O', counts.outputs);

    // The selected slots' handlers select the devices, tick the items and
    // fill the status line.
    InDeviceClick(std::min<int>(InDeviceIndex(), 2));
    OutDeviceClick(std::min<int>(OutDeviceIndex(), 2));

    LineIn1->setVisible(HasAuxType(AuxLine));
    CD1->setVisible(HasAuxType(AuxCd));
    Mikro1->setVisible(HasAuxType(AuxMic));
    return true;
}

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

void TMainForm::SaveToIni(const std::string& fileName)
{
    WindowGeometry& geometry = Settings.Geometry;
    if (DiagramWindow) {
        geometry.DiagramWidth = static_cast<std::int16_t>(DiagramWindow->width());
        geometry.DiagramHeight = static_cast<std::int16_t>(DiagramWindow->height());
        const QPoint diagramPosition = DiagramWindow->geometry().topLeft();
        geometry.DiagramLeft = static_cast<std::int16_t>(diagramPosition.x());
        geometry.DiagramTop = static_cast<std::int16_t>(diagramPosition.y());
    }
    const QPoint mainPosition = this->geometry().topLeft();
    geometry.MainLeft = static_cast<std::int16_t>(mainPosition.x());
    geometry.MainTop = static_cast<std::int16_t>(mainPosition.y());
    SaveSettingsFile(fileName, Settings);
}

// --- Assembly ----------------------------------------------------------------

void TMainForm::SetPage(int index, QWidget* page, PageRoutines routines)
{
    if (index < 0 || index >= PageCount)
        return;
    QWidget* container = PageContainers[static_cast<std::size_t>(index)];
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

void TMainForm::AttachDiagram(TDiagramm& diagram)
{
    Diagram = &diagram;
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
    SetMessageRoutine(AnalyserNextBlockMessage, [this] { Analyser->AnalyserNextBlock(); });
    SetInstrumentStop(InstrumentStop::Analyser, [this] { Analyser->StopButtonClick(); });
    connect(Analyser, &AnalyserPage::RunningChanged, this, [this](bool running) {
        // The analyser's stop leaves them off while the oscilloscope is shown.
        SetDeviceMenusEnabled(!running && !(Oscilloscope != nullptr && Oscilloscope->PageShown()));
    });
    connect(this, &TMainForm::InputBitsChanged, Analyser, &AnalyserPage::ShowInputBits);
    connect(&diagram, &TDiagramm::curveColoursChanged, Analyser, &AnalyserPage::SetCheckBoxColours);

    Generator = new SweepPage(Settings.Sweep, diagram, Settings.DigitalLevel, PageContainers[1]);
    SetPage(1, Generator,
            {[this] { Generator->SweepPageActivate(); }, [this] { Generator->SweepPageLeave(); }});
    Generator->SetMessageWindow(this);
    SetMessageRoutine(SweepStepMessage, [this] { Generator->SweepStep(); });

    Analyser->SetCorrections(Settings.Correction);
    Generator->SetCorrections(Settings.Correction);
    Korrektur->ShowSweepPage = [this] {
        TabbedNotebook1->setCurrentIndex(1);
        return Generator;
    };
    Korrektur->FindSweepPage = [this] { return Generator; };
    SetInstrumentStop(InstrumentStop::Sweep, [this] { Generator->STOPbutClick(); });

    // A source the settings file selected before the pages existed.
    if (InputSourceChosen)
        emit InputLevelNotifier().InputSourceSelected(
            InputSource(), QString::fromStdString(AuxTypeName(InputSource())));
}

void TMainForm::AttachOscilloscope(TOszidia& display)
{
    ScopeWindow = &display;
    Oscilloscope = new ScopePage(Settings.Scope, Settings.VoltCalibration, display, PageContainers[2]);
    SetPage(2, Oscilloscope,
            {[this] { Oscilloscope->OscilloscopePageActivate(); },
             [this] { Oscilloscope->OscilloscopePageLeave(); }});
    Oscilloscope->SetMessageWindow(this);
    SetMessageRoutine(ScopeNextBlockMessage, [this] { Oscilloscope->ScopeNextBlock(); });
    SetInstrumentStop(InstrumentStop::Oscilloscope, [this] { Oscilloscope->StopOrun(); });
    connect(Oscilloscope, &ScopePage::DeviceMenusEnabled, this, &TMainForm::SetDeviceMenusEnabled);
}

void TMainForm::AttachFeatureList(TFeatDlg& dialog)
{
    FeatureDialog = &dialog;
}

void TMainForm::AttachParameterDialog(Tiopara& dialog)
{
    ParameterDialog = &dialog;
}

void TMainForm::AttachGenerator(TWavegen& generator, QWidget* generatorGroup)
{
    GeneratorWindow = &generator;
    GeneratorGroup = generatorGroup;
    SetInstrumentStop(InstrumentStop::Generator, [this] {
        if (GeneratorWindow)
            GeneratorWindow->GstopClick();
    });

    if (generatorGroup != nullptr) {
        // Under the docked window: in sight whenever the window is away.
        ZurueckBut = new QPushButton(QStringLiteral("zurück"), generatorGroup);
        ZurueckBut->setObjectName(QStringLiteral("ZurueckBut"));
        auto* layout = qobject_cast<QBoxLayout*>(generatorGroup->layout());
        if (layout == nullptr)
            layout = new QVBoxLayout(generatorGroup);
        layout->addStretch(1);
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
        OptionenBut = new QPushButton(QStringLiteral("Optionen"), Generator->Pegelbox);
        OptionenBut->setObjectName(QStringLiteral("OptionenBut"));
        Generator->PegelboxColumn()->addWidget(OptionenBut);
        connect(OptionenBut, &QPushButton::clicked, &generator, &TWavegen::WOoptButClick);
    }
}

void TMainForm::SetMessageRoutine(unsigned message, std::function<void()> routine)
{
    MessageRoutines[message] = std::move(routine);
}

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
        FitFrameOntoScreenWhenKnown(*DiagramWindow);
    }
    if (Diagram != nullptr && Analyser != nullptr)
        Analyser->SetCheckBoxColours(ColorFromBgr(Diagram->Settings.ColLine1),
                                     ColorFromBgr(Diagram->Settings.ColLine2));
    setGeometry(onScreen(QPoint(geometry.MainLeft, geometry.MainTop), size()));
    FitFrameOntoScreenWhenKnown(*this);
    SetHelpContext(this, MainHelpContext);
    TabbedNotebook1Change(TabbedNotebook1->currentIndex());
}

void TMainForm::FormActivate()
{
    if (Activated)
        return;
    Activated = true;
    DockGenerator(true);
}

void TMainForm::TabbedNotebook1Change(int newIndex)
{
    if (newIndex < 0 || newIndex >= PageCount)
        return;
    SetHelpContext(TabbedNotebook1, PageTable[static_cast<std::size_t>(newIndex)].notebookHelpContext);
    // A span belongs to the page that started it.
    StopSpan();
    Pages.change(newIndex);
    // Above the satellite windows the set-up may have shown.
    raise();
    activateWindow();
}

void TMainForm::FormMoved()
{
    DockGenerator(false);
}

void TMainForm::DockGenerator(bool force)
{
    if (!GeneratorWindow || !GeneratorGroup)
        return;
    const QPoint target = GeneratorGroup->mapToGlobal(GeneratorGroup->contentsRect().topLeft());
    GeneratorWindow->MoveGenerator(target.x(), target.y(), force);
}

// --- Menus -----------------------------------------------------------------------

QPrinter& TMainForm::Printer()
{
    if (!PagePrinter) {
        PagePrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // The print layout (font size 32, one-dot lines, its margins) is made
        // for 300 dots per inch; at the 1200 of a PDF file its texts would be
        // a millimetre high and its lines vanish.
        PagePrinter->setResolution(PrintDotsPerInch);
    }
    return *PagePrinter;
}

void TMainForm::FilePrint()
{
    QPrintDialog dialog(&Printer(), this);
    if (ExecFromMainWindow(dialog, this) != QDialog::Accepted)
        return;
    PrintDiagram(Printer());
}

bool TMainForm::PrintDiagram(QPrinter& printer)
{
    if (Diagram == nullptr)
        return false;
    setCursor(Qt::WaitCursor);
    const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    const PrintPlacement place =
        PrintGeometry(printer.logicalDpiY(), printer.width(), printer.height(), landscape);

    RepaintDiagram();
    bool printed = false;
    {
        QImage printBitmap;
        if (Diagram->LayoutDiagram(printBitmap, place.width, place.height, PrintFontSize, false)) {
            Diagram->DrawDiagram(printBitmap);
            printer.setDocName(QString::fromUtf8(PrintJobTitle));
            QPainter canvas;
            if (canvas.begin(&printer)) {
                // One printer pixel per bitmap pixel.
                canvas.drawImage(place.x, place.y, printBitmap);
                printed = canvas.end();
                LastPrint = place;
            }
        }
    }
    unsetCursor();
    Diagram->LayoutDiagram(Diagram->DiagramBitmap, Diagram->width(), Diagram->height(), ScreenFontSize,
                           true);
    // Drawing puts the title edit back over the screen picture.
    Diagram->DrawDiagram(Diagram->DiagramBitmap);
    Diagram->update();
    return printed;
}

void TMainForm::FilePrintSetup()
{
    // Qt's page set-up works on the system's printers only: on the PDF file
    // that printing writes without one it changes nothing.
    if (Printer().outputFormat() != QPrinter::NativeFormat) {
        ShowMessage(QString::fromUtf8(NoPrinterText), MessageIcon::Information, MessageButtons::Ok);
        return;
    }
    QPageSetupDialog dialog(&Printer(), this);
    ExecFromMainWindow(dialog, this);
}

void TMainForm::FileExport()
{
    QString selected;
    QString fileName = ChooseFileName(
        this, true, QStringLiteral("Exportieren"), QString(),
        QStringLiteral("Kurven (*.csv);;Frequenzgang (*.frd);;Bild (*.png);;Vektorbild (*.svg)"), &selected);
    if (fileName.isEmpty())
        return;
    // A name typed without a type takes the one of the chosen filter.
    if (ExportFormatOf(fileName) == ExportFormat::Unknown && QFileInfo(fileName).suffix().isEmpty()) {
        const qsizetype star = selected.indexOf(QLatin1String("*."));
        if (star >= 0)
            fileName += selected.mid(star + 1).chopped(1);
    }
    ExportTo(fileName);
}

bool TMainForm::ExportTo(const QString& fileName)
{
    const bool scope = ActivePage() == 2 && ScopeWindow != nullptr;
    QString error;
    bool written = false;
    switch (ExportFormatOf(fileName)) {
    case ExportFormat::Csv:
        if (scope)
            written = SaveExportData(fileName,
                                     ScopeCsv(ScopeWindow->Times, ScopeWindow->Trace1, ScopeWindow->Trace2,
                                              ScopeWindow->LastIndex),
                                     error);
        else if (Diagram != nullptr)
            written = SaveExportData(
                fileName,
                DiagramCsv(Diagram->Curves, Diagram->Settings.Show1, Diagram->Settings.Show2, Diagram->Corrected,
                           Diagram->ShowPeaks[0] ? &Diagram->PeakCurves[0] : nullptr,
                           Diagram->ShowPeaks[1] ? &Diagram->PeakCurves[1] : nullptr,
                           {Diagram->Legend.curve1.column, Diagram->Legend.curve2.column,
                            Diagram->Legend.peak2.column}),
                error);
        else
            error = QStringLiteral("Kein Diagramm vorhanden");
        break;
    case ExportFormat::Frd:
        if (Diagram != nullptr) {
            // The file must not hide that its curves were corrected.
            const FrdHeader header{QDateTime::currentDateTime(),
                                   Diagram->GetTitle() + (Diagram->Corrected ? QStringLiteral(" korr.") : QString()),
                                   QString::fromStdString(DeviceName('I', InDeviceIndex())),
                                   QString::fromStdString(DeviceName('O', OutDeviceIndex())),
                                   GetDeviceRates().inRateHz};
            // Curve 2 is a phase only on its own degree scale (a THD sweep's
            // own scale counts dB).
            const bool curve2IsPhase = Diagram->Axis2 && Diagram->Legend.unit == Curve2Unit::Degrees;
            written = SaveExportData(fileName, DiagramFrd(Diagram->Curves, curve2IsPhase, header), error);
        } else {
            error = QStringLiteral("Kein Diagramm vorhanden");
        }
        break;
    case ExportFormat::Png:
        if (scope) {
            ScopeWindow->PaintScope();
            written = SaveExportImage(fileName, ScopeWindow->ScopePicture(), error);
        } else if (Diagram != nullptr) {
            RepaintDiagram();
            written = SaveExportImage(fileName, Diagram->DiagramBitmap, error);
            Diagram->update();
        } else {
            error = QStringLiteral("Kein Diagramm vorhanden");
        }
        break;
    case ExportFormat::Svg:
        if (scope) {
            written = SaveExportSvg(fileName, ScopeWindow->ScopePicture().size(), ScopeWindow->windowTitle(),
                                    [this](QPaintDevice& device) { ScopeWindow->PaintScope(device); }, error);
        } else if (Diagram != nullptr) {
            RepaintDiagram();
            written = SaveExportSvg(fileName, Diagram->DiagramBitmap.size(), Diagram->GetTitle(),
                                    [this](QPaintDevice& device) { Diagram->DrawDiagram(device); }, error);
        } else {
            error = QStringLiteral("Kein Diagramm vorhanden");
        }
        break;
    case ExportFormat::Unknown:
        error = QStringLiteral("Unbekannter Dateityp (csv, frd, png oder svg)");
        break;
    }
    if (!written)
        ShowMessage(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden:\n%2")
                        .arg(QDir::toNativeSeparators(fileName), error),
                    MessageIcon::Error);
    return written;
}

void TMainForm::FileExit()
{
    close();
}

void TMainForm::RepaintDiagram()
{
    // A hidden window paints nothing, but its bitmap must still be current.
    if (Diagram->isVisible())
        Diagram->repaint();
    else
        Diagram->DrawDiagram(Diagram->DiagramBitmap);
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

void TMainForm::EditCopy()
{
    if (Diagram != nullptr)
        RepaintDiagram();
    if (ActivePage() == 2 && ScopeWindow != nullptr) {
        ScopeWindow->PaintScope();
        QGuiApplication::clipboard()->setImage(ScopeWindow->ScopePicture());
    } else if (Diagram != nullptr) {
        QGuiApplication::clipboard()->setImage(Diagram->DiagramBitmap);
    }
    if (Diagram != nullptr)
        Diagram->update();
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

TEichDlg& TMainForm::EichDlg()
{
    if (CalibrationDialog == nullptr)
        CalibrationDialog = new TEichDlg(this);
    return *CalibrationDialog;
}

void TMainForm::Eichen1Click()
{
    const auto stop = [this](InstrumentStop instrument) {
        return InstrumentStops[static_cast<std::size_t>(instrument)];
    };
    ::Eichen1Click(EichDlg(), this,
                   {Settings.VoltCalibration, Settings.OutputCalibration, Settings.Analyser.PegFactor,
                    Settings.Analyser.PegOffset},
                   {stop(InstrumentStop::Sweep), stop(InstrumentStop::Analyser),
                    stop(InstrumentStop::Oscilloscope),
                    [this] {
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

void TMainForm::N11Click() { InDeviceClick(0); }
void TMainForm::N21Click() { InDeviceClick(1); }
void TMainForm::N31Click() { InDeviceClick(2); }
void TMainForm::N12Click() { OutDeviceClick(0); }
void TMainForm::N22Click() { OutDeviceClick(1); }
void TMainForm::N32Click() { OutDeviceClick(2); }

void TMainForm::InDeviceClick(int slot)
{
    // A playing tone keeps its devices.
    if (!ToneRunning()) {
        CheckedInSlot = slot;
        SelectInDevice(static_cast<std::uint16_t>(slot));
        ShowDeviceNames();
        emit InputBitsChanged();
    }
    ShowDeviceChecks();
}

void TMainForm::OutDeviceClick(int slot)
{
    if (!ToneRunning()) {
        CheckedOutSlot = slot;
        SelectOutDevice(static_cast<std::uint16_t>(slot));
        ShowDeviceNames();
    }
    ShowDeviceChecks();
}

void TMainForm::ShowDeviceItems(const std::array<QAction*, 3>& items, char direction,
                                unsigned deviceCount)
{
    for (std::size_t slot = 0; slot < items.size(); ++slot) {
        QAction* item = items[slot];
        const bool present = slot < deviceCount;
        if (present)
            item->setText(QString::fromStdString(DeviceName(direction, static_cast<std::uint16_t>(slot))));
        item->setVisible(present);
    }
}

void TMainForm::ShowDeviceChecks()
{
    for (int slot = 0; slot < 3; ++slot) {
        InDeviceItems[static_cast<std::size_t>(slot)]->setChecked(slot == CheckedInSlot);
        OutDeviceItems[static_cast<std::size_t>(slot)]->setChecked(slot == CheckedOutSlot);
    }
}

void TMainForm::ShowDeviceNames()
{
    StatusLine->setText(QString::fromStdString(DeviceName('I', InDeviceIndex())) +
                        QStringLiteral(" / ") +
                        QString::fromStdString(DeviceName('O', OutDeviceIndex())));
}

void TMainForm::AudioInOutParas1Click()
{
    if (ParameterDialog != nullptr && ::AudioInOutParas1Click(*ParameterDialog, this))
        emit InputBitsChanged();
}

void TMainForm::LineIn1Click() { SelectInput(AuxLine); }
void TMainForm::CD1Click() { SelectInput(AuxCd); }
void TMainForm::Mikro1Click() { SelectInput(AuxMic); }

void TMainForm::InputSourceSelected(std::uint16_t source)
{
    InputSourceChosen = true;
    LineIn1->setChecked(source == AuxLine);
    Mikro1->setChecked(source == AuxMic);
    CD1->setChecked(source == AuxCd);
}

void TMainForm::Reset1Click()
{
    for (const auto& stop : InstrumentStops)
        if (stop)
            stop();
    // A failed restart shows itself at the next capture or tone.
    ResetSoundSystem();
    ApplyInputLevelPosition();
}

void TMainForm::SetDeviceMenusEnabled(bool enabled)
{
    Eichen1->setEnabled(enabled);
    AudioDevices1->menuAction()->setEnabled(enabled);
    AudioOutDevice1->menuAction()->setEnabled(enabled);
    AudioInOutParas1->setEnabled(enabled);
}

// --- Qt events -------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TMainForm::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    FormMoved();
}

void TMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TMainForm::customEvent(QEvent* event)
{
    if (const MessageEvent* message = AsMessage(event)) {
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
        emit Closed();
    } else {
        event->ignore();
    }
}
