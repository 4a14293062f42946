#pragma once
// Posted window messages: the one way work reaches the GUI thread.
// PostMessage may be called from any thread; the message is delivered by the
// target's thread event loop as a MessageEvent.
#include <QEvent>
#include <QObject>
#include <cstdint>

inline constexpr unsigned MM_WIM_DATA = 960;
inline constexpr unsigned WM_USER = 1024;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

class MessageEvent final : public QEvent {
public:
    MessageEvent(unsigned message, WPARAM wParam, LPARAM lParam);
    static QEvent::Type eventType();

    unsigned message;
    WPARAM wParam;
    LPARAM lParam;
};

// Queues the message for target; returns false when target is null.
bool PostMessage(QObject* target, unsigned message, WPARAM wParam, LPARAM lParam);

// The message carried by event, or nullptr when it is another kind of event.
// Windows call this from event() or customEvent() and dispatch on ->message.
const MessageEvent* AsMessage(const QEvent* event);
