#pragma once
// Modal message boxes through one function, so tests can record and answer
// them instead of blocking. GUI thread.
#include <QString>
#include <functional>

enum class MessageIcon { Information, Warning, Error, Confirmation };
enum class MessageButtons { Ok, OkHelp, YesNo, OkCancel };

// What the user pressed.
enum class MessageResult { Ok, Cancel, Yes, No };

struct MessageRequest {
    QString text;
    MessageIcon icon = MessageIcon::Information;
    MessageButtons buttons = MessageButtons::Ok;
    int helpContext = 0; // 0: no help button topic
};

using MessageHandler = std::function<MessageResult(const MessageRequest&)>;

// Shows the box (or hands it to the installed handler) and returns the answer.
MessageResult ShowMessage(const QString& text, MessageIcon icon,
                          MessageButtons buttons = MessageButtons::Ok, int helpContext = 0);

// Replaces the handler; an empty handler restores the real dialog. Returns
// the previous handler.
MessageHandler SetMessageHandler(MessageHandler handler);
