/*
 * Builds the main window without a sound session, mostly with recorders in place of the page
 * routines, and checks captions, menus, page changes, window places and posted messages. Each test
 * gets a fresh window whose page routines append to a shared list, so the order of leaving and
 * activating can be read off afterwards. The first page is set up and stored places are applied
 * only when the window is shown, so settings and attached windows have to be in place before that.
 * The clamping and screen-fitting functions need no window and run through tables of cases.
 */
#include "app/MainForm.h"
#include "app/CorrectionMenu.h"
#include "app/WindowPlacement.h"

#include "ProgramSession.h"
#include "generator/Wavegen.h"
#include "platform/ui/HelpViewer.h"
#include "platform/Messages.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyleOptionMenuItem>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class MainFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TMainForm>();
        // The routines are registered before any show(), so the very first activation is recorded
        // too. The index is captured by value because the routines outlive the loop.
        for (int i = 0; i < PageCount; ++i)
            form->SetPageRoutines(
                i, {[this, i] { calls.push_back("activate " + std::to_string(i)); },
                    [this, i] { calls.push_back("leave " + std::to_string(i)); }});
    }

    std::unique_ptr<TMainForm> form;
    std::vector<std::string> calls;
};

TEST_F(MainFormTest, Window_HasCaptionFixedBorderAndClientArea)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kalvox V 1.2d"));
    const QWidget* client = form->centralWidget();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->size(), QSize(TMainForm::ClientWidth, TMainForm::ClientHeight));
    // 90 pixels taller than the page once was, for the analyser's row of
    // averaging and peak hold and its "Ansicht", 40 wider for its eight FFT
    // sizes in two columns.
    EXPECT_EQ(client->size(), QSize(447, 352));
    form->show();
    QApplication::processEvents();
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // The status line is one line along the bottom edge of the client area.
    const QRect status = form->StatusLine->geometry();
    // QRect::bottom() is top + height - 1, so the last row of a client area 352 pixels high is
    // 351.
    EXPECT_EQ(status.bottom(), client->height() - 1);
    // Less than two font heights leaves room for one line of text only.
    EXPECT_LT(status.height(), 2 * form->StatusLine->fontMetrics().height());
}

TEST_F(MainFormTest, Notebook_HasThreePagesInOrder)
{
    ASSERT_EQ(form->TabbedNotebook1->count(), 3);
    EXPECT_EQ(form->TabbedNotebook1->tabText(0), QStringLiteral("Spectrumanalyser"));
    EXPECT_EQ(form->TabbedNotebook1->tabText(1), QStringLiteral("Frequenzgenerator"));
    EXPECT_EQ(form->TabbedNotebook1->tabText(2), QStringLiteral("Oszilloskop"));
    // These contexts belong to the page widgets. NotebookHelpContext(), which follows the current
    // page with 6, 9 and 10, is a separate number.
    const int pageContexts[] = {50, 51, 52};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(HelpContextOf(form->TabbedNotebook1->widget(i)), pageContexts[i]);
}

TEST_F(MainFormTest, Menus_HaveCaptionsAndHints)
{
    EXPECT_EQ(form->FileMenu->title(), QStringLiteral("&Datei"));
    EXPECT_EQ(form->FileExitItem->text(), QStringLiteral("&Beenden"));
    EXPECT_EQ(form->FileExitItem->statusTip(), QStringLiteral("Diese Anwendung beenden"));
    EXPECT_EQ(form->HelpMenu->title(), QStringLiteral("&Hilfe"));
    // Caption "&Inhalt" with the shortcut text "F1".
    EXPECT_EQ(form->HelpContentsItem->text(), QStringLiteral("&Inhalt\tF1"));
    EXPECT_EQ(form->HelpContentsItem->statusTip(),
              QStringLiteral("Inhaltsübersicht der Hilfe anzeigen"));
    // "&Hilfe" is the last menu.
    const QList<QAction*> menus = form->menuBar()->actions();
    // first() and last() must not be called on an empty list, so the test stops here instead.
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_EQ(menus.last()->menu(), form->HelpMenu);
    EXPECT_EQ(menus.first()->menu(), form->FileMenu);
}

TEST_F(MainFormTest, SettingsMenu_HasItemsInOrderWithInputSourcesHidden)
{
    QStringList captions;
    for (const QAction* item : form->MEinstellung->actions())
        captions << item->text();
    EXPECT_EQ(captions, (QStringList{"&Kalibrierung", "&Featureliste", "Audio-In-Device", "Audio-Out-Device",
                                     "Audio-In/Out Paras", "Wave Aux In", "&Reset Soundsystem"}));
    EXPECT_EQ(form->MEinstellung->title(), QStringLiteral("&Einstellungen"));
    QStringList menus;
    for (const QAction* menu : form->menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"&Datei", "&Bearbeiten", "Korrektur", "&Einstellungen", "&Hilfe"}));
    QStringList sources;
    // actions() also returns hidden items, so the captions and their order can be checked although
    // none of the sources is visible yet.
    for (const QAction* item : form->Eingang1->actions()) {
        sources << item->text();
        EXPECT_FALSE(item->isVisible());
        EXPECT_TRUE(item->isCheckable());
    }
    EXPECT_EQ(sources, (QStringList{"Line-In", "CD", "Mikro"}));
    EXPECT_EQ(form->AudioDevices1->actions().size(), 3);
    EXPECT_EQ(form->AudioOutDevice1->actions().size(), 3);
}

TEST_F(MainFormTest, FileEditAndHelpMenus_HaveTheirItemsInOrderWithHints)
{
    struct Item {
        QString caption; // "-" for a separator
        QString hint;
    };
    struct MenuCase {
        QMenu* menu;
        std::vector<Item> items;
    };
    const MenuCase cases[] = {
        {form->FileMenu,
         {{"&Drucken", "Aktuelles Diagramm drucken"},
          {"Drucker&einrichtung...", "Druckereinrichtung ändern"},
          {"E&xportieren...", "Kurven oder Bild in eine Datei schreiben"},
          {"-", ""},
          {"&Beenden", "Diese Anwendung beenden"}}},
        {form->EditMenu,
         {{"Kommentar", ""},
          {"-", ""},
          {"&Kopieren", "Markiertes Element in Zwischenablage kopieren"}}},
        {form->Korrektur->Korrektur1,
         {{"Lade &Eingangskorrekturdatei", ""},
          {"Eingangskorrektur aktiv", ""},
          {"Edit Eingangskorrekturdatei", ""},
          {"-", ""},
          {"Lade &Ausgangskorrekturdatei", ""},
          {"Ausgangskorrektur aktiv", ""},
          {"Edit Ausgangskorrekturdatei", ""},
          {"-", ""},
          {"Teste Korrekturdateien", ""},
          {"Karte einmessen...", "Antwort von Ausgang zu Eingang als Korrekturdatei speichern"}}},
        {form->HelpMenu,
         {{"&Inhalt\tF1", "Inhaltsübersicht der Hilfe anzeigen"},
          {"-", ""},
          {"Inf&o...", "Programminformationen anzeigen"}}},
    };
    for (const MenuCase& c : cases) {
        ASSERT_NE(c.menu, nullptr);
        const QList<QAction*> actions = c.menu->actions();
        // Stops the test on a count mismatch, since the loop below uses one index for both lists.
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(c.items.size())) << c.menu->title().toStdString();
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            const QAction* action = actions[static_cast<qsizetype>(i)];
            const Item& item = c.items[i];
            SCOPED_TRACE(item.caption.toStdString());
            // A separator has neither caption nor hint to compare, so only its kind is checked.
            if (item.caption == QStringLiteral("-")) {
                EXPECT_TRUE(action->isSeparator());
                continue;
            }
            EXPECT_EQ(action->text(), item.caption);
            EXPECT_EQ(action->statusTip(), item.hint);
            EXPECT_TRUE(action->isVisible());
        }
    }
    EXPECT_EQ(form->EditMenu->title(), QStringLiteral("&Bearbeiten"));
    // The named members must be the very actions at these places. Separators count as well: in the
    // edit menu "Kommentar" is 0, the separator 1 and "&Kopieren" 2.
    EXPECT_EQ(form->FilePrintItem, form->FileMenu->actions().at(0));
    EXPECT_EQ(form->EditCopyItem, form->EditMenu->actions().at(2));
    EXPECT_EQ(form->HelpAboutItem, form->HelpMenu->actions().at(2));
}

// QMenu draws an item from its style option; the check type says whether
// the mark is a radio mark or a check box.
QStyleOptionMenuItem MenuItemOption(QMenu* menu, QAction* item)
{
    // initStyleOption is protected in QMenu. The using declaration makes it reachable through
    // OptionOf, yet the pointer taken that way still has the type of a QMenu member, so it can be
    // called on any QMenu without a cast.
    struct OptionOf : QMenu {
        using QMenu::initStyleOption;
    };
    QStyleOptionMenuItem option;
    (menu->*&OptionOf::initStyleOption)(&option, item);
    return option;
}

TEST_F(MainFormTest, WaveAuxIn_IsOneRadioGroup)
{
    // The sources start hidden, so each is shown before its option is read. Exclusive is the check
    // type QMenu sets for actions of an exclusive group.
    const std::vector<QAction*> sources{form->LineIn1, form->CD1, form->Mikro1};
    for (QAction* item : sources) {
        item->setVisible(true);
        EXPECT_EQ(MenuItemOption(form->Eingang1, item).checkType, QStyleOptionMenuItem::Exclusive)
            << item->text().toStdString();
    }
    // Checks each source in turn and looks at all three every time: choosing one has to clear
    // whichever was chosen before.
    for (QAction* chosen : sources) {
        chosen->setChecked(true);
        for (QAction* item : sources)
            EXPECT_EQ(item->isChecked(), item == chosen) << item->text().toStdString();
    }
}

TEST_F(MainFormTest, Show_SetsUpFirstPageAndTearsNothingDown)
{
    EXPECT_TRUE(form->MainPageFirst());
    form->show();
    QApplication::processEvents();
    // A single entry and no "leave": the first show is not handled as a change from some earlier
    // page.
    EXPECT_EQ(calls, (std::vector<std::string>{"activate 0"}));
    EXPECT_FALSE(form->MainPageFirst());
    EXPECT_EQ(form->NotebookHelpContext(), 6);
    // The window's own context stays apart from the notebook's, which is 6 at this point.
    EXPECT_EQ(HelpContextOf(form.get()), 2);
}

TEST_F(MainFormTest, PageChange_ZeroToTwoAndBack_LeavesBeforeActivating)
{
    form->show();
    QApplication::processEvents();
    // No events are processed between the changes from here on: setCurrentIndex runs the leave and
    // activate routines before it returns, and the help context is up to date at once.
    form->TabbedNotebook1->setCurrentIndex(2);
    EXPECT_EQ(form->NotebookHelpContext(), 10);
    form->TabbedNotebook1->setCurrentIndex(0);
    // The page left tears down before the new one sets up. Reversed, two pages would be active at
    // the same time for a moment.
    EXPECT_EQ(calls, (std::vector<std::string>{"activate 0", "leave 0", "activate 2", "leave 2",
                                               "activate 0"}));
    EXPECT_EQ(form->NotebookHelpContext(), 6);
    form->TabbedNotebook1->setCurrentIndex(1);
    EXPECT_EQ(form->NotebookHelpContext(), 9);
    EXPECT_EQ(form->ActivePage(), 1);
}

TEST_F(MainFormTest, Show_ClampsDiagramSizeAndPlacesWindows)
{
    QWidget diagram;
    form->AttachDiagramWindow(&diagram);
    // Set before show(), which reads them. The width 2000 is cut to 1024 and the height 50 raised
    // to 140, each on its own.
    form->Settings.Geometry.DiagramWidth = 2000;
    form->Settings.Geometry.DiagramHeight = 50;
    form->Settings.Geometry.DiagramLeft = 30;
    form->Settings.Geometry.DiagramTop = 40;
    form->Settings.Geometry.MainLeft = 120;
    form->Settings.Geometry.MainTop = 130;
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(diagram.size(), QSize(1024, 140));
    // The stored places are those of the client areas.
    EXPECT_EQ(diagram.geometry().topLeft(), QPoint(30, 40));
    // geometry() leaves out the window frame, whereas pos() would include it and differ by the
    // border and caption.
    EXPECT_EQ(form->geometry().topLeft(), QPoint(120, 130));
}

struct ClampCase {
    int width, height, expectedWidth, expectedHeight;
};

TEST(ClampDiagramSize, KeepsWidthAndHeightInTheirRanges)
{
    // The widths run from 180 to 1024 and the heights from 140 to 768, both ends included. The
    // cases sit on each limit and one pixel beyond it; negative values go to the lower limit.
    const ClampCase cases[] = {
        {2000, 50, 1024, 140}, {179, 139, 180, 140}, {180, 140, 180, 140},
        {1024, 768, 1024, 768}, {1025, 769, 1024, 768}, {400, 320, 400, 320},
        {-5, -32768, 180, 140},
    };
    for (const ClampCase& c : cases)
        EXPECT_EQ(ClampDiagramSize(c.width, c.height), QSize(c.expectedWidth, c.expectedHeight))
            << c.width << " x " << c.height;
}

TEST(FitOntoScreen, KeepsAWindowOnScreenAndMovesOneOffItTheLeastDistance)
{
    // The area reaches from x = 0 to 800 and from y = 30 to 600. A window of 407 x 300 therefore
    // fits with its left edge up to 800 - 407 = 393 and its top up to 600 - 300 = 300, the values
    // expected below. A window larger than the area cannot fit: its start stays where it is if it
    // lies inside, as 15 does, and otherwise goes to the area's left or upper edge.
    const QRect area(0, 30, 800, 570); // a panel along the top
    struct Case {
        const char* name;
        QRect window;
        QPoint expected;
    } cases[] = {
        {"inside", {200, 200, 407, 300}, {200, 200}},
        {"touching every edge", {0, 30, 800, 570}, {0, 30}},
        {"far right, far up", {-7937, -32768, 407, 300}, {0, 30}},
        {"far left, far down", {32767, 32767, 407, 300}, {393, 300}},
        {"partly off the right edge", {600, 100, 407, 300}, {393, 100}},
        {"under the panel", {10, 5, 407, 300}, {10, 30}},
        {"wider than the area, start inside", {15, 25, 1024, 140}, {15, 30}},
        {"wider than the area, start outside", {-50, 40, 1024, 140}, {0, 40}},
        {"taller than the area, start past it", {100, 700, 400, 768}, {100, 30}},
    };
    for (const Case& c : cases) {
        const QRect fitted = FitOntoScreen(c.window, area);
        EXPECT_EQ(fitted.topLeft(), c.expected) << c.name;
        // Fitting only moves a window; its size stays even when it is larger than the area.
        EXPECT_EQ(fitted.size(), c.window.size()) << c.name;
    }
    // An empty area stands for no screen, and the window comes back unchanged.
    EXPECT_EQ(FitOntoScreen(QRect(-9000, 5, 10, 10), QRect()), QRect(-9000, 5, 10, 10)) << "no screen";
}

TEST_F(MainFormTest, PostedMessage_RunsItsRoutine)
{
    int nextBlocks = 0;
    form->SetMessageRoutine(WM_USER + 1, [&] { ++nextBlocks; });
    PostMessage(form.get(), WM_USER + 1, 0, 0);
    PostMessage(form.get(), WM_USER + 5, 0, 0); // no routine: ignored
    // Posting only queues the messages; the routine runs when the events are handled here.
    QApplication::processEvents();
    EXPECT_EQ(nextBlocks, 1);
}

// The generator window rides along with the main window while it sits on
// its group box, and stays where the user put it otherwise.
TEST_F(MainFormTest, MainWindowMove_DragsDockedGeneratorOnly)
{
    const ProgramSession session; // the generator reads and writes "GEN"
    auto* group = new QWidget;
    form->SetPage(1, group, {});
    TWavegen generator;
    form->AttachGenerator(generator, group);
    generator.show();
    form->show();
    QApplication::processEvents();
    // Worked out anew at each call, because the group box moves along with the main window.
    const auto anchor = [&] { return group->mapToGlobal(group->contentsRect().topLeft()); };

    form->FormActivate(); // first activation: forced onto the group box
    EXPECT_EQ(generator.pos(), anchor());

    form->move(form->pos() + QPoint(40, 30));
    QApplication::processEvents();
    // Called directly, so the check does not depend on whether the platform has reported the move.
    form->FormMoved();
    EXPECT_EQ(generator.pos(), anchor());

    // Far enough from the group box to count as put elsewhere by the user; from here on a move of
    // the main window must leave the generator alone.
    generator.move(anchor() + QPoint(600, 500));
    const QPoint parked = generator.pos();
    form->move(form->pos() + QPoint(10, 10));
    QApplication::processEvents();
    form->FormMoved();
    EXPECT_EQ(generator.pos(), parked);

    form->FormActivate(); // only the first activation forces
    EXPECT_EQ(generator.pos(), parked);

    form->ZurueckBut->click(); // "zurück" docks from anywhere
    EXPECT_EQ(generator.pos(), anchor());
}

} // namespace
