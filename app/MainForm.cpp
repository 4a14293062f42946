#include "app/MainForm.h"

#include "app/GeneratorDocking.h"
#include "platform/Messages.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <utility>

namespace {
constexpr const char* Caption = "Kalvox V 1.2d";
constexpr const char* HelpContextProperty = "helpContext";

void SetHelpContextOf(QObject* object, int context)
{
    object->setProperty(HelpContextProperty, context);
}
} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    // Fixed single border with system menu and minimise box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(Caption));
    SetHelpContextOf(this, MainHelpContext);
    BuildMenus();
    BuildClientArea();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TMainForm::~TMainForm() = default;

void TMainForm::BuildMenus()
{
    FileMenu = menuBar()->addMenu(QStringLiteral("&Datei"));
    FileExitItem = FileMenu->addAction(QStringLiteral("&Beenden"));
    FileExitItem->setStatusTip(QStringLiteral("Diese Anwendung beenden"));
    FileExitItem->setToolTip(FileExitItem->statusTip());
    connect(FileExitItem, &QAction::triggered, this, &TMainForm::FileExit);

    HelpMenu = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    HelpContentsItem = HelpMenu->addAction(QStringLiteral("&Inhalt"));
    HelpContentsItem->setStatusTip(QStringLiteral("Inhaltsübersicht der Hilfe anzeigen"));
    HelpContentsItem->setToolTip(HelpContentsItem->statusTip());
    HelpContentsItem->setShortcut(QKeySequence(Qt::Key_F1));
    SetHelpContextOf(HelpContentsItem, MainHelpContext);
    connect(HelpContentsItem, &QAction::triggered, this, &TMainForm::HelpContents);

    for (QMenu* menu : {FileMenu, HelpMenu})
        menu->setToolTipsVisible(true);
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
    SetHelpContextOf(TabbedNotebook1, MainHelpContext);
    for (int i = 0; i < PageCount; ++i) {
        const PageInfo& info = PageTable[static_cast<std::size_t>(i)];
        auto* container = new QWidget(TabbedNotebook1);
        auto* pageLayout = new QVBoxLayout(container);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        SetHelpContextOf(container, info.pageHelpContext);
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

void TMainForm::AttachDiagram(QWidget* diagramWindow)
{
    DiagramWindow = diagramWindow;
}

void TMainForm::AttachGenerator(QWidget* generatorWindow, QWidget* generatorGroup)
{
    GeneratorWindow = generatorWindow;
    GeneratorGroup = generatorGroup;
}

void TMainForm::SetMessageRoutine(unsigned message, std::function<void()> routine)
{
    MessageRoutines[message] = std::move(routine);
}

int TMainForm::NotebookHelpContext() const
{
    return TabbedNotebook1->property(HelpContextProperty).toInt();
}

void TMainForm::FormShow()
{
    const QSize diagramSize = ClampDiagramSize(Geometry.DiagramWidth, Geometry.DiagramHeight);
    Geometry.DiagramWidth = static_cast<std::int16_t>(diagramSize.width());
    Geometry.DiagramHeight = static_cast<std::int16_t>(diagramSize.height());
    if (DiagramWindow) {
        DiagramWindow->resize(diagramSize);
        DiagramWindow->move(Geometry.DiagramLeft, Geometry.DiagramTop);
    }
    move(Geometry.MainLeft, Geometry.MainTop);
    SetHelpContextOf(this, MainHelpContext);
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
    SetHelpContextOf(TabbedNotebook1,
                     PageTable[static_cast<std::size_t>(newIndex)].notebookHelpContext);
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
    const QRect frame = GeneratorWindow->frameGeometry();
    if (const auto position = GeneratorDockPosition(frame, target, force))
        GeneratorWindow->move(*position);
}

void TMainForm::FileExit()
{
    close();
}

void TMainForm::HelpContents()
{
}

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
