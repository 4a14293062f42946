#include "platform/Messages.h"

#include <QCoreApplication>

MessageEvent::MessageEvent(unsigned message_, WPARAM wParam_, LPARAM lParam_)
    : QEvent(eventType()), message(message_), wParam(wParam_), lParam(lParam_)
{
}

QEvent::Type MessageEvent::eventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool PostMessage(QObject* target, unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (target == nullptr)
        return false;
    QCoreApplication::postEvent(target, new MessageEvent(message, wParam, lParam));
    return true;
}

const MessageEvent* AsMessage(const QEvent* event)
{
    if (event == nullptr || event->type() != MessageEvent::eventType())
        return nullptr;
    return static_cast<const MessageEvent*>(event);
}
