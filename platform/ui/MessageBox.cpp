/*
 * Turns a message request into a typed answer, through either a replaceable handler or a Qt
 * message box. ShowMessage packs its arguments into a MessageRequest and looks at one process-wide
 * handler slot: a filled slot gives the answer alone and no box is built, while an empty one leads
 * to RunDialog. RunDialog sets up buttons with fixed captions, runs the box through
 * ExecFromMainWindow and translates the clicked button back into a MessageResult.
 */
#include "platform/ui/MessageBox.h"

#include "platform/ui/HelpViewer.h"
#include "platform/ui/ModalDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace {

constexpr const char* Caption = "Kalvox";

// The slot is a function-local static, built empty on first use, so it is ready even if another
// static initializer calls in early. The reference lets SetMessageHandler write to it.
MessageHandler& InstalledHandler()
{
    static MessageHandler handler;
    return handler;
}

QMessageBox::Icon IconOf(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Confirmation:
        return QMessageBox::Question;
    case MessageIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

// Only the caption is replaced. The button keeps its standard identity, which RunDialog needs to
// recognise the answer.
QPushButton* AddButton(QMessageBox& box, QMessageBox::StandardButton which, const char* text)
{
    QPushButton* button = box.addButton(which);
    button->setText(QString::fromUtf8(text));
    return button;
}

MessageResult RunDialog(const MessageRequest& request)
{
    QMessageBox box(IconOf(request.icon), QString::fromLatin1(Caption), request.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Text with angle brackets or ampersands is shown literally instead of being guessed to be
    // rich text.
    box.setTextFormat(Qt::PlainText);
    SetHelpContext(&box, request.helpContext); // F1 in the box opens its topic too

    // Closing the box without a button counts as its cancelling answer.
    MessageResult escapeResult = MessageResult::Ok;
    switch (request.buttons) {
    case MessageButtons::Ok: {
        QPushButton* ok = AddButton(box, QMessageBox::Ok, "OK");
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        break;
    }
    case MessageButtons::OkHelp: {
        QPushButton* ok = AddButton(box, QMessageBox::Ok, "OK");
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        QPushButton* help = AddButton(box, QMessageBox::Help, "&Hilfe");
        // The box would close on any of its buttons; Help only opens the
        // topic and leaves the question standing.
        QObject::disconnect(help, &QAbstractButton::clicked, nullptr, nullptr);
        // Copied by value into the slot. With the box as context object, the connection ends when
        // the box is destroyed.
        const int context = request.helpContext;
        QObject::connect(help, &QAbstractButton::clicked, &box, [context] { ShowHelpContext(context); });
        break;
    }
    case MessageButtons::YesNo:
        box.setDefaultButton(AddButton(box, QMessageBox::Yes, "&Ja"));
        box.setEscapeButton(AddButton(box, QMessageBox::No, "&Nein"));
        escapeResult = MessageResult::No;
        break;
    case MessageButtons::OkCancel:
        box.setDefaultButton(AddButton(box, QMessageBox::Ok, "OK"));
        box.setEscapeButton(AddButton(box, QMessageBox::Cancel, "Abbrechen"));
        escapeResult = MessageResult::Cancel;
        break;
    }

    // Above the generator window, which stays on top on its page.
    ExecFromMainWindow(box, nullptr);
    // The answer comes from the clicked button, not from exec's number. A button that matches none
    // of the four cases yields escapeResult, for example No in a YesNo box.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return MessageResult::Ok;
    case QMessageBox::Cancel:
        return MessageResult::Cancel;
    case QMessageBox::Yes:
        return MessageResult::Yes;
    case QMessageBox::No:
        return MessageResult::No;
    default:
        return escapeResult;
    }
}

} // namespace

MessageResult ShowMessage(const QString& text, MessageIcon icon, MessageButtons buttons, int helpContext)
{
    const MessageRequest request{text, icon, buttons, helpContext};
    // A copy, so a handler that replaces itself while it runs stays alive.
    const MessageHandler handler = InstalledHandler();
    if (handler)
        return handler(request);
    return RunDialog(request);
}

// Returns the old handler by moving it out, so a caller can install its own for a while and then
// put the returned one back.
MessageHandler SetMessageHandler(MessageHandler handler)
{
    return std::exchange(InstalledHandler(), std::move(handler));
}
