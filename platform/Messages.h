#pragma once
// Posted window messages: the one way work reaches the GUI thread.
// PostMessage may be called from any thread; the message is delivered by the
// target's thread event loop as a MessageEvent.
#include <QEvent>
#include <QObject>
#include <cstddef>
#include <cstdint>

inline constexpr unsigned MM_WIM_DATA = 960;
// A gapless span has input ready, or has ended (lParam = the SpanBuffer*).
inline constexpr unsigned MM_WIM_SPAN = 961;
inline constexpr unsigned WM_USER = 1024;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

class MessageEvent final : public QEvent {
public:
    MessageEvent(unsigned message, WPARAM wParam, LPARAM lParam);
    static QEvent::Type eventType();

    // Messages come and go with every block of a running instrument: their
    // memory is kept for reuse rather than returned to the heap, so a steady
    // stream of messages allocates nothing. Any thread.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

    unsigned message;
    WPARAM wParam;
    LPARAM lParam;
};

// Queues the message for target; returns false when target is null.
bool PostMessage(QObject* target, unsigned message, WPARAM wParam, LPARAM lParam);

// The message carried by event, or nullptr when it is another kind of event.
// Windows call this from event() or customEvent() and dispatch on ->message.
const MessageEvent* AsMessage(const QEvent* event);
