#pragma once
// The main window: the notebook of the three instrument pages, the status
// line, the main menu, and the settings the instruments share for the whole
// run. It assembles the pages and runs the page change; the pages' own
// logic lives in their folders. GUI thread.
#include "app/DeviceMenus.h"
#include "app/PageOutput.h"
#include "app/PageSwitch.h"
#include "settings/SettingsFile.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class AnalyserPage;
class CorrectionMenu;
class DiagramOverlay;
class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QPushButton;
class QTabWidget;
class QWidget;
class ReferenceMenu;
class ScopePage;
class SweepPage;
class TDiagramm;
class TEichDlg;
class TFeatDlg;
class Tiopara;
class TAboutBox;
class TOszidia;
class TWavegen;

// What "&Reset Soundsystem" stops, in this order, before it restarts the
// sound system.
enum class InstrumentStop { Oscilloscope, Sweep, Analyser, Generator };
inline constexpr std::size_t InstrumentStopCount = 4;

class TMainForm final : public QMainWindow {
    Q_OBJECT
public:
    // 40 pixels wider and taller than 407 x 312 for the analyser's eight
    // FFT sizes in two columns and its "Ansicht".
    static constexpr int ClientWidth = 447;
    static constexpr int ClientHeight = 352;
    static constexpr int MainHelpContext = 2;
    static constexpr int SoundErrorHelpContext = 17;

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // --- Creation and close ------------------------------------------------

    // Reads the settings, starts the sound system and fills the device
    // menus. False (after the error message) when the sound system cannot
    // be started: the program must end with exit code 1.
    bool FormCreate();
    // Tears every page down, shuts the sound system down and writes the
    // settings; the close is always allowed.
    bool FormCloseQuery();

    void LoadfromIni(const std::string& fileName);
    void SaveToIni(const std::string& fileName);

    // --- Assembly: what later windows and pages plug in -------------------

    // Puts page widget into notebook page index (0 ... 2) and registers its
    // set-up and tear-down routine for the page change.
    void SetPage(int index, QWidget* page, PageRoutines routines);
    // Registers only the routines; replaces those of SetPage.
    void SetPageRoutines(int index, PageRoutines routines);

    // The diagram window: sized and placed when the main window is shown.
    void AttachDiagramWindow(QWidget* diagramWindow);
    // The diagram window and the pages built on it (the analyser page on
    // page 0, the level group on page 1), wired to the menus.
    void AttachDiagram(TDiagramm& diagram);
    // The oscilloscope window and the page "Oszilloskop" built on it
    // (page 2), with its message 1026 and its stop by "&Reset Soundsystem".
    void AttachOscilloscope(TOszidia& display);
    void AttachFeatureList(TFeatDlg& dialog);
    void AttachParameterDialog(Tiopara& dialog);

    // The generator window and the group box it docks onto: "zurück" in
    // the group box docks it by force, "Optionen" in the level group (once
    // the page is built) is the window's "Opt.", and "&Reset Soundsystem"
    // stops its tone.
    void AttachGenerator(TWavegen& generator, QWidget* generatorGroup);

    // Handler of a posted message (WM_USER + n) sent to the main window.
    void SetMessageRoutine(unsigned message, std::function<void()> routine);

    // How "&Reset Soundsystem" stops one instrument.
    void SetInstrumentStop(InstrumentStop instrument, std::function<void()> stop);

    // --- Event handlers, named as the form names them ----------------------
    void FormShow();
    void FormActivate();
    void TabbedNotebook1Change(int newIndex);
    // The window-moved message handlers: the generator follows while near.
    void FormMoved();

    // Printing, export and copying: see PageOutput.
    void FilePrint() { Output.FilePrint(); }
    void FilePrintSetup() { Output.FilePrintSetup(); }
    bool PrintDiagram(QPrinter& printer) { return Output.PrintDiagram(printer); }
    void FileExport() { Output.FileExport(); }
    bool ExportTo(const QString& fileName) { return Output.ExportTo(fileName); }
    void FileExit();
    void Kommentar1Click();
    void EditCopy() { Output.EditCopy(); }
    void HelpContents();
    void HelpAbout();

    // The calibration dialog (see Eichen1Click in calibration/).
    void Eichen1Click();
    void ShowFeaturelist1Click();
    // The device and format items: see DeviceMenus.
    void N11Click() { Devices.InDeviceClick(0); }
    void N21Click() { Devices.InDeviceClick(1); }
    void N31Click() { Devices.InDeviceClick(2); }
    void N12Click() { Devices.OutDeviceClick(0); }
    void N22Click() { Devices.OutDeviceClick(1); }
    void N32Click() { Devices.OutDeviceClick(2); }
    void AudioInOutParas1Click() { Devices.AudioInOutParas1Click(); }
    void LineIn1Click() { Devices.LineIn1Click(); }
    void CD1Click() { Devices.CD1Click(); }
    void Mikro1Click() { Devices.Mikro1Click(); }
    void Reset1Click();

    // The calibration and device menus are usable only while no analyser
    // run is in progress.
    void SetDeviceMenusEnabled(bool enabled);

    // --- State -------------------------------------------------------------
    bool MainPageFirst() const { return Pages.mainPageFirst(); }
    int ActivePage() const { return Pages.currentPage(); }
    int NotebookHelpContext() const;

    // The instruments' settings, the calibration and the window geometry,
    // live between LoadfromIni and SaveToIni.
    ProgramSettings Settings;

    // The errands of "&Datei", "&Bearbeiten" and "&Einstellungen" that have
    // units of their own.
    PageOutput Output{*this, [this] { return ActivePage() == 2; }};
    DeviceMenus Devices{*this};

    AnalyserPage* Analyser = nullptr; // page 0, once built
    SweepPage* Generator = nullptr;   // page 1, once built
    ScopePage* Oscilloscope = nullptr; // page 2, once built

    QPushButton* ZurueckBut = nullptr;  // "zurück", once a generator is attached
    QPushButton* OptionenBut = nullptr; // "Optionen", likewise

    QTabWidget* TabbedNotebook1 = nullptr;
    QLabel* StatusLine = nullptr;

    QMenu* FileMenu = nullptr;
    QAction* FilePrintItem = nullptr;
    QAction* FilePrintSetupItem = nullptr;
    QAction* FileExportItem = nullptr;
    QAction* FileExitItem = nullptr;
    QMenu* EditMenu = nullptr;
    QAction* Kommentar1 = nullptr;
    QAction* EditCopyItem = nullptr;
    CorrectionMenu* Korrektur = nullptr; // the menu "Korrektur" and its items
    QPointer<DiagramOverlay> Overlay;     // the diagram's references and markers (goes with it)
    ReferenceMenu* References = nullptr;  // their items in "&Bearbeiten"
    QMenu* MEinstellung = nullptr;
    QAction* Eichen1 = nullptr;
    // The calibration dialog, made at its first use; the main window owns it.
    TEichDlg& EichDlg();
    QAction* ShowFeaturelist1 = nullptr;
    // The device items under the form's names, as Devices builds them.
    QMenu*& AudioDevices1 = Devices.AudioDevices1;
    std::array<QAction*, DeviceMenus::SlotCount>& InDeviceItems = Devices.InDeviceItems;
    QMenu*& AudioOutDevice1 = Devices.AudioOutDevice1;
    std::array<QAction*, DeviceMenus::SlotCount>& OutDeviceItems = Devices.OutDeviceItems;
    QAction*& AudioInOutParas1 = Devices.AudioInOutParas1;
    QMenu*& Eingang1 = Devices.Eingang1;
    QAction*& LineIn1 = Devices.LineIn1;
    QAction*& CD1 = Devices.CD1;
    QAction*& Mikro1 = Devices.Mikro1;
    QAction* Reset1 = nullptr;
    QMenu* HelpMenu = nullptr;
    QAction* HelpContentsItem = nullptr;
    QAction* HelpAboutItem = nullptr;

    // The printer of "&Drucken" and "Drucker&einrichtung...", and where the
    // last print put the diagram.
    QPrinter& Printer() { return Output.Printer(); }
    PrintPlacement& LastPrint = Output.LastPrint;

signals:
    // The selected input entry's bit width may have changed.
    void InputBitsChanged();
    // The close was accepted: the program ends.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildSettingsMenu();
    void BuildEditMenu();
    void BuildClientArea();
    void DockGenerator(bool force);
    void FitClientHeight();

    PageSwitch Pages;
    std::array<QWidget*, PageCount> PageContainers{};
    std::map<unsigned, std::function<void()>> MessageRoutines;
    std::array<std::function<void()>, InstrumentStopCount> InstrumentStops;
    QPointer<QWidget> DiagramWindow;
    TDiagramm* Diagram = nullptr;
    TOszidia* ScopeWindow = nullptr;
    TFeatDlg* FeatureDialog = nullptr;
    TEichDlg* CalibrationDialog = nullptr;
    QPointer<TWavegen> GeneratorWindow;
    QPointer<QWidget> GeneratorGroup;
    bool Activated = false;
    bool Created = false;
};
