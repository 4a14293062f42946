#include "sound/Tdummy.h"

#include "platform/Messages.h"
#include "sound/Capture.h"
#include "sound/SoundLayer.h"
#include "sound/Span.h"

#include <QCoreApplication>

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
    if (message->message == MM_WIM_DATA)
        DeliverCapturedBlock(reinterpret_cast<WAVEHDR*>(message->lParam));
    else if (message->message == MM_WIM_SPAN)
        DeliverSpanChunks(reinterpret_cast<const void*>(message->lParam));
    // Output completion and any other message are of no interest.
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
