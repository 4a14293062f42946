/*
 * Tests the message box function ShowMessage in both of its modes: answering through a replaceable
 * handler, and showing a real QMessageBox. The handler tests read back the request that a lambda
 * received, while the dialog tests queue a callback first and then call ShowMessage, which blocks
 * until that callback presses a button or key. Handler and help viewer are reached through free
 * functions and outlive a single call, so the fixture resets both after each test.
 */
#include "platform/ui/HelpViewer.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Runs check on the message box once it is shown (inside its exec loop).
void WhenBoxShows(std::function<void(QMessageBox&)> check)
{
    // The zero timer fires only once an event loop runs, so this must be called before
    // ShowMessage, which blocks in the box. The check has to close the box, or ShowMessage does
    // not return.
    QTimer::singleShot(0, [check = std::move(check)] {
        // The cast also gives null when the active modal widget is something other than a
        // QMessageBox.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << "no message box is shown";
        check(*box);
    });
}

QStringList ButtonTexts(const QMessageBox& box)
{
    QStringList texts;
    for (QAbstractButton* button : box.buttons())
        texts << button->text();
    // Sorting makes the result independent of the platform's button layout. Expected lists must be
    // in the same order: '&' sorts before letters, so "&Hilfe" comes before "OK".
    texts.sort();
    return texts;
}

// Matches the full text including the '&' mnemonic marker, so "Hilfe" would not find "&Hilfe".
// Returns null if no button matches.
QAbstractButton* ButtonWithText(const QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

class MessageBoxTest : public testing::Test {
protected:
    void TearDown() override
    {
        // An empty handler brings the real dialog back, so a lambda that refers to a finished
        // test's locals is not called later.
        SetMessageHandler({});
        if (THelpViewer* viewer = OpenHelpViewer())
            viewer->close();
        QApplication::processEvents();
    }
};

TEST_F(MessageBoxTest, ReplacedHandler_ReceivesRequest_AndItsAnswerIsReturned)
{
    struct Case {
        QString text;
        MessageIcon icon;
        MessageButtons buttons;
        int helpContext;
        MessageResult answer;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Fehler beim Öffnen (Gerät belegt)"), MessageIcon::Error, MessageButtons::OkHelp, 17,
         MessageResult::Ok},
        {QStringLiteral("Ungültige Eingabe"), MessageIcon::Warning, MessageButtons::Ok, 0, MessageResult::Ok},
        {QStringLiteral("Messung beenden?"), MessageIcon::Confirmation, MessageButtons::YesNo, 0,
         MessageResult::No},
        {QStringLiteral("Weiter?"), MessageIcon::Information, MessageButtons::OkCancel, 3,
         MessageResult::Cancel},
    };
    for (const Case& c : cases) {
        std::vector<MessageRequest> seen;
        // The handler refers to this pass's seen and c, so it must be replaced before they are
        // used again; the next pass or TearDown does that.
        SetMessageHandler([&seen, &c](const MessageRequest& request) {
            seen.push_back(request);
            return c.answer;
        });
        EXPECT_EQ(ShowMessage(c.text, c.icon, c.buttons, c.helpContext), c.answer);
        // Must stop the test on failure, because seen[0] is read next.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, c.text);
        EXPECT_EQ(seen[0].icon, c.icon);
        EXPECT_EQ(seen[0].buttons, c.buttons);
        EXPECT_EQ(seen[0].helpContext, c.helpContext);
    }
}

TEST_F(MessageBoxTest, SetMessageHandler_ReturnsPreviousHandler)
{
    int firstCalls = 0;
    MessageHandler first = [&firstCalls](const MessageRequest&) {
        ++firstCalls;
        return MessageResult::Yes;
    };
    EXPECT_FALSE(SetMessageHandler(first)) << "the real dialog is no handler";
    MessageHandler previous = SetMessageHandler([](const MessageRequest&) { return MessageResult::No; });
    ASSERT_TRUE(previous);
    EXPECT_EQ(ShowMessage(QStringLiteral("x"), MessageIcon::Confirmation, MessageButtons::YesNo),
              MessageResult::No);
    // ShowMessage above went to the second handler, so firstCalls is still 0 here and this direct
    // call makes it 1.
    EXPECT_EQ(previous(MessageRequest{}), MessageResult::Yes);
    EXPECT_EQ(firstCalls, 1);

    // Putting the first one back makes it answer again.
    SetMessageHandler(previous);
    EXPECT_EQ(ShowMessage(QStringLiteral("x"), MessageIcon::Confirmation, MessageButtons::YesNo),
              MessageResult::Yes);
    EXPECT_EQ(firstCalls, 2);
}

TEST_F(MessageBoxTest, RestoredDialog_ShowsCaptionTextIconAndGermanButtons)
{
    // Installs a handler and clears it again, so the cases below run on a restored dialog. If this
    // handler stayed active, the first case would return Cancel instead of Ok.
    SetMessageHandler([](const MessageRequest&) { return MessageResult::Cancel; });
    SetMessageHandler({});

    struct Case {
        MessageIcon icon;
        MessageButtons buttons;
        QMessageBox::Icon boxIcon;
        QStringList texts;
        QString press;
        MessageResult answer;
    };
    const std::vector<Case> cases = {
        {MessageIcon::Information, MessageButtons::Ok, QMessageBox::Information, {QStringLiteral("OK")},
         QStringLiteral("OK"), MessageResult::Ok},
        {MessageIcon::Error, MessageButtons::OkHelp, QMessageBox::Critical,
         {QStringLiteral("&Hilfe"), QStringLiteral("OK")}, QStringLiteral("OK"), MessageResult::Ok},
        {MessageIcon::Confirmation, MessageButtons::YesNo, QMessageBox::Question,
         {QStringLiteral("&Ja"), QStringLiteral("&Nein")}, QStringLiteral("&Ja"), MessageResult::Yes},
        {MessageIcon::Warning, MessageButtons::OkCancel, QMessageBox::Warning,
         {QStringLiteral("Abbrechen"), QStringLiteral("OK")}, QStringLiteral("Abbrechen"), MessageResult::Cancel},
    };
    for (const Case& c : cases) {
        // Proves that the callback ran, since a matching answer alone would not show that a box
        // appeared.
        bool checked = false;
        WhenBoxShows([&](QMessageBox& box) {
            checked = true;
            EXPECT_EQ(box.windowTitle(), QStringLiteral("Kalvox"));
            // The angle brackets must reach the box unescaped, as text() returns the string that
            // was set.
            EXPECT_EQ(box.text(), QStringLiteral("Kein Eingang <verfügbar>"));
            EXPECT_EQ(box.icon(), c.boxIcon);
            EXPECT_EQ(ButtonTexts(box), c.texts);
            QAbstractButton* button = ButtonWithText(box, c.press);
            ASSERT_NE(button, nullptr);
            button->click();
        });
        EXPECT_EQ(ShowMessage(QStringLiteral("Kein Eingang <verfügbar>"), c.icon, c.buttons), c.answer);
        EXPECT_TRUE(checked);
    }
}

TEST_F(MessageBoxTest, Escape_GivesTheCancellingAnswer)
{
    struct Case {
        MessageButtons buttons;
        MessageResult answer;
    };
    // Escape picks the button that declines, or Ok where nothing can be declined: YesNo gives No,
    // and OkHelp gives Ok rather than opening help.
    const Case cases[] = {
        {MessageButtons::Ok, MessageResult::Ok},
        {MessageButtons::OkHelp, MessageResult::Ok},
        {MessageButtons::YesNo, MessageResult::No},
        {MessageButtons::OkCancel, MessageResult::Cancel},
    };
    for (const Case& c : cases) {
        WhenBoxShows([](QMessageBox& box) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&box, &escape);
        });
        EXPECT_EQ(ShowMessage(QStringLiteral("?"), MessageIcon::Information, c.buttons), c.answer);
    }
}

TEST_F(MessageBoxTest, HelpButton_OpensTopicOfTheBoxContext_AndLeavesTheBoxOpen)
{
    bool checked = false;
    WhenBoxShows([&checked](QMessageBox& box) {
        QAbstractButton* help = ButtonWithText(box, QStringLiteral("&Hilfe"));
        ASSERT_NE(help, nullptr);
        help->click();
        // Lets events queued by opening the viewer run before its state is checked, while the box
        // is still in its own loop.
        QApplication::processEvents();

        EXPECT_TRUE(box.isVisible()) << "Help must not answer the box";
        EXPECT_EQ(QApplication::activeModalWidget(), &box);
        THelpViewer* viewer = OpenHelpViewer();
        ASSERT_NE(viewer, nullptr);
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_EQ(viewer->CurrentContext(), 17);
        // Owned by the box's window, so the modal box does not block it.
        ASSERT_NE(viewer->windowHandle(), nullptr);
        EXPECT_EQ(viewer->windowHandle()->transientParent(), box.windowHandle());
        // Set after the checks, so an ASSERT that leaves the lambda early keeps it false and the
        // test fails below.
        checked = true;
        ButtonWithText(box, QStringLiteral("OK"))->click();
    });
    EXPECT_EQ(ShowMessage(QStringLiteral("Gerätefehler"), MessageIcon::Error, MessageButtons::OkHelp, 17),
              MessageResult::Ok);
    EXPECT_TRUE(checked);
    // The viewer must outlive the box, even though the box's window was its transient parent.
    ASSERT_NE(OpenHelpViewer(), nullptr);
    EXPECT_TRUE(OpenHelpViewer()->isVisible()) << "the topic stays open after the box";
}

TEST_F(MessageBoxTest, F1InTheBox_OpensTheTopicOfItsHelpContext)
{
    InstallHelpKeyHandler(*qApp);
    bool checked = false;
    WhenBoxShows([&checked](QMessageBox& box) {
        QAbstractButton* ok = ButtonWithText(box, QStringLiteral("OK"));
        ASSERT_NE(ok, nullptr);
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        // Sent to the OK button rather than the box, so the topic must be found from a child
        // widget. The expected 17 is the help context passed to ShowMessage below.
        QApplication::sendEvent(ok, &f1);
        ASSERT_NE(OpenHelpViewer(), nullptr);
        EXPECT_EQ(OpenHelpViewer()->CurrentContext(), 17);
        EXPECT_TRUE(box.isVisible());
        checked = true;
        ok->click();
    });
    EXPECT_EQ(ShowMessage(QStringLiteral("Gerätefehler"), MessageIcon::Error, MessageButtons::OkHelp, 17),
              MessageResult::Ok);
    EXPECT_TRUE(checked);
}

} // namespace
