/*
 * Carries numbered messages to a QObject as Qt events and recycles their memory. PostMessage
 * creates the event and Qt deletes it after delivery, which puts its block on a mutex-guarded free
 * list for the next one; AsMessage recognises such events by their registered type.
 */
#include "platform/Messages.h"

#include <QCoreApplication>

#include <algorithm>
#include <mutex>
#include <new>

namespace {

// Freed messages, linked through their own memory. Never shrinks: it holds
// as many as were ever in flight at once, a handful.
struct FreeMessages {
    struct Node {
        Node* next;
    };
    std::mutex lock;
    Node* first = nullptr;
};

FreeMessages& Freed()
{
    // Never destroyed, so a message deleted during shut-down still finds it.
    static FreeMessages* freed = new FreeMessages;
    return *freed;
}

} // namespace

void* MessageEvent::operator new(std::size_t size)
{
    // The lock ends with this block, so a heap allocation runs without it.
    if (size == sizeof(MessageEvent)) {
        FreeMessages& freed = Freed();
        const std::lock_guard guard(freed.lock);
        if (FreeMessages::Node* node = freed.first) {
            freed.first = node->next;
            return node;
        }
    }
    // Delete lists a block without knowing its size, so each must be large enough for a
    // MessageEvent.
    return ::operator new(std::max(size, sizeof(MessageEvent)));
}

void MessageEvent::operator delete(void* p) noexcept
{
    if (p == nullptr)
        return;
    FreeMessages& freed = Freed();
    const std::lock_guard guard(freed.lock);
    // The event is already destroyed here, so its first bytes can hold the link.
    auto* node = static_cast<FreeMessages::Node*>(p);
    node->next = freed.first;
    freed.first = node;
}

MessageEvent::MessageEvent(unsigned message_, WPARAM wParam_, LPARAM lParam_)
    : QEvent(eventType()), message(message_), wParam(wParam_), lParam(lParam_)
{
}

QEvent::Type MessageEvent::eventType()
{
    // Registered once, on first use; later calls return the same number.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool PostMessage(QObject* target, unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (target == nullptr)
        return false;
    // The event must come from new, because the queue takes ownership.
    QCoreApplication::postEvent(target, new MessageEvent(message, wParam, lParam));
    return true;
}

const MessageEvent* AsMessage(const QEvent* event)
{
    if (event == nullptr || event->type() != MessageEvent::eventType())
        return nullptr;
    return static_cast<const MessageEvent*>(event);
}
