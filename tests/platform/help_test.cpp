/*
 * Checks that the installed help file has a reachable section for each context number, that the
 * viewer opens at the right topic, and that F1 picks the topic from the focused widget. The helper
 * functions read the help source and the loaded document, so the file's content and what the
 * browser made of it are tested separately. The viewer is shared state reached through
 * OpenHelpViewer, so the fixtures close it after each test. Display and focus changes take effect
 * through the event loop, which is why the tests process events before they read the viewer's
 * state.
 */
#include "platform/ui/HelpViewer.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Every context number the windows and dialogs use.
constexpr int Contexts[] = {2, 3, 6, 9, 10, 11, 14, 15, 17, 18, 19, 20, 50, 51, 52};

// A file that cannot be opened gives the same empty string as an empty one; the caller asserts on
// that and prints the path.
QString HelpText()
{
    QFile file(HelpFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The text of a context's section: from its anchor to the next one.
QString SectionText(const QString& html, int context)
{
    // The closing quote is part of the pattern, so an anchor whose name merely begins with this
    // one does not match.
    const QString anchor = QStringLiteral("<a name=\"%1\">").arg(HelpAnchor(context));
    const auto start = html.indexOf(anchor);
    if (start < 0)
        return {};
    // The search starts behind the section's own anchor, which it would otherwise find again. The
    // last section has no successor and runs to the end of the file.
    auto end = html.indexOf(QStringLiteral("<a name=\""), start + anchor.size());
    if (end < 0)
        end = html.size();
    QString section = html.mid(start, end - start);
    // Tags go first and runs of white space shrink to one blank, so the length a caller measures
    // is that of the text and not of the markup. A missing anchor gives length 0 and fails the
    // same check.
    section.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return section.simplified();
}

// Looks at the character formats of the parsed document, where Qt keeps the names of anchors, so
// it proves that the browser loaded the target and not just that the source contains it.
bool DocumentHasAnchor(const QTextDocument& document, const QString& name)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(name))
                return true;
    return false;
}

// Closes a viewer a test left open, so that the next test does not start with its topic and scroll
// position.
class HelpTest : public testing::Test {
protected:
    void TearDown() override
    {
        if (THelpViewer* viewer = OpenHelpViewer())
            viewer->close();
        QApplication::processEvents();
    }
};

TEST_F(HelpTest, HelpFile_LiesBesideTheProgram_WithASectionPerContext)
{
    const QString html = HelpText();
    ASSERT_FALSE(html.isEmpty()) << HelpFilePath().toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<a name=\"inhalt\">")));
    for (const int context : Contexts) {
        // Counted without the tag's opening, and exactly one is wanted: with none the topic is
        // missing, with two the jump would be ambiguous.
        const QString anchor = QStringLiteral("name=\"%1\"").arg(HelpAnchor(context));
        EXPECT_EQ(html.count(anchor), 1) << context;
        // A topic worth opening, not a heading alone.
        EXPECT_GT(SectionText(html, context).size(), 300) << context;
        // The contents at the top leads to it.
        EXPECT_TRUE(html.contains(QStringLiteral("href=\"#%1\"").arg(HelpAnchor(context)))) << context;
    }
}

TEST_F(HelpTest, ShowHelpContext_OpensViewerScrolledToTheTopic)
{
    for (const int context : Contexts) {
        ShowHelpContext(context);
        THelpViewer* viewer = OpenHelpViewer();
        ASSERT_NE(viewer, nullptr);
        // Lets the viewer show and lay itself out before its state is read.
        QApplication::processEvents();
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_EQ(viewer->CurrentContext(), context);
        EXPECT_EQ(viewer->Browser()->source().fileName(), QStringLiteral("kalvox11.hlp"));
        EXPECT_TRUE(DocumentHasAnchor(*viewer->Browser()->document(), HelpAnchor(context))) << context;
    }
    // The last topic lies far below the contents at the top.
    const int topicScroll = OpenHelpViewer()->Browser()->verticalScrollBar()->value();

    ShowHelpContents();
    QApplication::processEvents();
    EXPECT_EQ(OpenHelpViewer()->CurrentContext(), 0);
    EXPECT_EQ(OpenHelpViewer()->Browser()->source().fragment(), QStringLiteral("inhalt"));
    // The contents must lie more than 200 scroll units above the last topic: with the contents at
    // 0, a topic at 200 fails and one at 201 passes.
    EXPECT_LT(OpenHelpViewer()->Browser()->verticalScrollBar()->value() + 200, topicScroll);
}

// The viewer is not closed between the calls, so equal pointers mean that the second call reused
// it. A negative number ends up at context 0, the value the contents also report.
TEST_F(HelpTest, ShowHelpContext_ReusesOneViewer_AndUnknownContextShowsFile)
{
    ShowHelpContext(3);
    THelpViewer* first = OpenHelpViewer();
    ShowHelpContext(15);
    EXPECT_EQ(OpenHelpViewer(), first);
    ShowHelpContext(9999);
    EXPECT_EQ(OpenHelpViewer()->Browser()->source().fileName(), QStringLiteral("kalvox11.hlp"));
    ShowHelpContext(-4);
    EXPECT_EQ(OpenHelpViewer()->CurrentContext(), 0);
}

TEST(HelpContext, HelpContextOf_WalksUpToNearestParentWithAContext)
{
    QWidget window;
    auto* group = new QWidget(&window);
    auto* button = new QPushButton(group);
    auto* plain = new QLabel(group);
    SetHelpContext(&window, 2);
    SetHelpContext(group, 6);
    SetHelpContext(button, 50);

    EXPECT_EQ(HelpContextOf(button), 50);
    EXPECT_EQ(HelpContextOf(plain), 6);
    EXPECT_EQ(HelpContextOf(group), 6);
    // Setting 0 removes the context: the label's search now passes the group and ends at the
    // window's 2.
    SetHelpContext(group, 0);
    EXPECT_EQ(HelpContextOf(plain), 2) << "a removed context hands over to the window";
    EXPECT_EQ(HelpContextOf(nullptr), 0);
    QWidget loose;
    EXPECT_EQ(HelpContextOf(&loose), 0);
}

// Gives the window context 2 and the button 6 but leaves the line edit without one, so the topic
// shown tells which widget the search started from. Closing the viewer is inherited from HelpTest.
class HelpKey : public HelpTest {
protected:
    void SetUp() override
    {
        InstallHelpKeyHandler(*qApp);
        InstallHelpKeyHandler(*qApp); // a second call adds no second filter
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        edit = new QLineEdit(window.get());
        button = new QPushButton(QStringLiteral("START"), window.get());
        layout->addWidget(edit);
        layout->addWidget(button);
        SetHelpContext(window.get(), 2);
        SetHelpContext(button, 6);
        // PressF1 needs the native window that showing creates, and the application has a focus
        // widget only while one of its windows is active.
        window->show();
        window->activateWindow();
        QApplication::processEvents();
    }

    // F1 as the window system delivers it: through the shortcut map and
    // the modality checks to the focus widget.
    static void PressF1(QWindow* target)
    {
        QTest::keyClick(target, Qt::Key_F1);
        QApplication::processEvents();
    }

    // Owns the layout and both controls through Qt's parent links; the two raw pointers are valid
    // as long as the window lives.
    std::unique_ptr<QWidget> window;
    QLineEdit* edit = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(HelpKey, F1_OpensTopicOfFocusedControl_ElseOfItsWindow)
{
    button->setFocus();
    QApplication::processEvents();
    // Without this check a focus change that failed would look like a wrong topic.
    ASSERT_EQ(QApplication::focusWidget(), button);
    PressF1(window->windowHandle());
    ASSERT_NE(OpenHelpViewer(), nullptr);
    EXPECT_EQ(OpenHelpViewer()->CurrentContext(), 6);
    OpenHelpViewer()->close();
    QApplication::processEvents();

    // The viewer may have taken the activation, so the window must get it back before the edit can
    // have the focus.
    window->activateWindow();
    edit->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    PressF1(window->windowHandle());
    ASSERT_NE(OpenHelpViewer(), nullptr);
    EXPECT_EQ(OpenHelpViewer()->CurrentContext(), 2);
    EXPECT_TRUE(edit->text().isEmpty()) << "the key is not typed into the control";
}

TEST_F(HelpKey, F1_WinsOverAMenuShortcutOnTheSameKey)
{
    int triggered = 0;
    auto* contents = new QAction(QStringLiteral("&Inhalt"), window.get());
    contents->setShortcut(QKeySequence(Qt::Key_F1));
    window->addAction(contents);
    QObject::connect(contents, &QAction::triggered, [&triggered] { ++triggered; });
    button->setFocus();
    QApplication::processEvents();

    PressF1(window->windowHandle());
    EXPECT_EQ(triggered, 0);
    ASSERT_NE(OpenHelpViewer(), nullptr);
    EXPECT_EQ(OpenHelpViewer()->CurrentContext(), 6);
}

TEST_F(HelpKey, F1_WithoutAnyContext_OpensContents)
{
    // Neither the edit nor its window has a context now, so the search ends at 0.
    SetHelpContext(window.get(), 0);
    edit->setFocus();
    QApplication::processEvents();
    PressF1(window->windowHandle());
    ASSERT_NE(OpenHelpViewer(), nullptr);
    EXPECT_EQ(OpenHelpViewer()->CurrentContext(), 0);
}

TEST_F(HelpKey, F1_OnAHighlightedMenuItem_UsesTheItemsContext)
{
    QMenu menu;
    QAction* item = menu.addAction(QStringLiteral("&Inhalt"));
    item->setProperty("helpContext", 2);
    menu.addAction(QStringLiteral("Inf&o..."));
    SetHelpContext(&menu, 10);
    // The menu is never popped up; the active action marks the highlighted item and the key event
    // goes straight to the menu. The item's 2 must win over the menu's own 10.
    menu.setActiveAction(item);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&menu, &press);
    ASSERT_NE(OpenHelpViewer(), nullptr);
    EXPECT_EQ(OpenHelpViewer()->CurrentContext(), 2);
}

TEST_F(HelpKey, ViewerOpenedFromAModalDialog_TakesInput)
{
    QDialog dialog(window.get());
    SetHelpContext(&dialog, 3);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    int keysInViewer = 0;
    bool checked = false;
    // exec blocks until the dialog closes, so the steps run from a timer that fires inside its
    // event loop. The captured locals outlive that loop.
    QTimer::singleShot(0, [&] {
        ok->setFocus();
        PressF1(dialog.windowHandle());
        THelpViewer* viewer = OpenHelpViewer();
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->CurrentContext(), 3);
        // A key sent by the window system reaches the viewer, so the modal
        // dialog does not block it.
        viewer->Browser()->setFocus();
        struct Counter final : QObject {
            int* count;
            explicit Counter(int* c) : count(c) {}
            bool eventFilter(QObject*, QEvent* event) override
            {
                // Counts presses and not releases, so one key click adds exactly 1. Returning
                // false lets the browser handle the key as usual.
                if (event->type() == QEvent::KeyPress)
                    ++*count;
                return false;
            }
        } counter(&keysInViewer);
        viewer->Browser()->installEventFilter(&counter);
        QTest::keyClick(viewer->windowHandle(), Qt::Key_Down);
        QApplication::processEvents();
        viewer->Browser()->removeEventFilter(&counter);
        checked = true;
        dialog.accept();
    });
    dialog.exec();
    // Shows that the timer's steps ran to their end; otherwise their checks could have been
    // skipped unnoticed.
    EXPECT_TRUE(checked);
    EXPECT_EQ(keysInViewer, 1);

    // The dialog is hidden, not destroyed; help opened now belongs to no one.
    ShowHelpContext(2);
    ASSERT_NE(OpenHelpViewer()->windowHandle(), nullptr);
    EXPECT_EQ(OpenHelpViewer()->windowHandle()->transientParent(), nullptr);
}

} // namespace
