#pragma once
// The main window: the notebook of the three instrument pages, the status
// line, the main menu, and the settings the instruments share for the whole
// run. It assembles the pages and runs the page change; the pages' own
// logic lives in their folders. GUI thread.
#include "app/PageSwitch.h"
#include "app/WindowGeometry.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QWidget;

class TMainForm final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 407;
    static constexpr int ClientHeight = 262;
    static constexpr int MainHelpContext = 2;

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // --- Assembly: what later windows and pages plug in -------------------

    // Puts page widget into notebook page index (0 ... 2) and registers its
    // set-up and tear-down routine for the page change.
    void SetPage(int index, QWidget* page, PageRoutines routines);
    // Registers only the routines (a page without widget of its own).
    void SetPageRoutines(int index, PageRoutines routines);

    // The diagram window, sized and placed when the main window is shown.
    void AttachDiagram(QWidget* diagramWindow);

    // The generator window and the group box it docks onto.
    void AttachGenerator(QWidget* generatorWindow, QWidget* generatorGroup);

    // Handler of a posted message (WM_USER + n) sent to the main window.
    void SetMessageRoutine(unsigned message, std::function<void()> routine);

    // --- Event handlers, named as the form names them ----------------------
    void FormShow();
    void FormActivate();
    void TabbedNotebook1Change(int newIndex);
    // The window-moved message handlers: the generator follows while near.
    void FormMoved();

    void FileExit();
    void HelpContents();

    // --- State -------------------------------------------------------------
    bool MainPageFirst() const { return Pages.mainPageFirst(); }
    int ActivePage() const { return Pages.currentPage(); }
    int NotebookHelpContext() const;

    WindowGeometry Geometry;

    QTabWidget* TabbedNotebook1 = nullptr;
    QLabel* StatusLine = nullptr;

    QMenu* FileMenu = nullptr;
    QAction* FileExitItem = nullptr;
    QMenu* HelpMenu = nullptr;
    QAction* HelpContentsItem = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    void BuildMenus();
    void BuildClientArea();
    void DockGenerator(bool force);

    PageSwitch Pages;
    std::array<QWidget*, PageCount> PageContainers{};
    std::map<unsigned, std::function<void()>> MessageRoutines;
    QPointer<QWidget> DiagramWindow;
    QPointer<QWidget> GeneratorWindow;
    QPointer<QWidget> GeneratorGroup;
    bool Activated = false;
};
