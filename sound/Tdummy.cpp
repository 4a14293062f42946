#include "sound/Tdummy.h"

#include "sound/SoundLayer.h"

#include <QCoreApplication>

#include <vector>

namespace {

struct MessageRoute {
    unsigned message;
    DummyMessageHandler handler;
};

// Set once per message and kept for the program's run, beyond any one
// window: the application (and with it the window) may be made anew.
std::vector<MessageRoute>& Routes()
{
    static std::vector<MessageRoute> routes;
    return routes;
}

} // namespace

Tdummy::Tdummy(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dummy"));
    FormCreate();
}

void Tdummy::FormCreate()
{
    TheSoundLayer().callbackWindow = this;
}

void Tdummy::customEvent(QEvent* event)
{
    const MessageEvent* message = AsMessage(event);
    if (message == nullptr) {
        QObject::customEvent(event);
        return;
    }
    // Output completion and any other message without a route are of no
    // interest.
    for (const MessageRoute& route : Routes()) {
        if (route.message == message->message) {
            route.handler(message->lParam);
            return;
        }
    }
}

void SetDummyMessageHandler(unsigned message, DummyMessageHandler handler)
{
    for (MessageRoute& route : Routes()) {
        if (route.message == message) {
            route.handler = handler;
            return;
        }
    }
    Routes().push_back({message, handler});
}

Tdummy* DummyWindow()
{
    auto& layer = TheSoundLayer();
    if (layer.dummyWindow.isNull() && QCoreApplication::instance() != nullptr) {
        // Owned by the application object; created once per application.
        layer.dummyWindow = new Tdummy(QCoreApplication::instance());
    }
    return layer.dummyWindow.data();
}
