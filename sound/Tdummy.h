#pragma once
// The sound layer's hidden message window (caption "dummy"): the wave
// services post MM_WIM_DATA to it when the capture buffer is full, and it
// hands the block on to the registered BlockHandler. Never shown; needs only
// a QCoreApplication. GUI thread.
#include "platform/Messages.h"

#include <QObject>
#include <QString>

class QEvent;

class Tdummy final : public QObject {
    Q_OBJECT
public:
    explicit Tdummy(QObject* parent = nullptr);
    QString caption() const { return QStringLiteral("dummy"); }

protected:
    void customEvent(QEvent* event) override;

private:
    void FormCreate();
};

// The one hidden window, created on first use as a child of the application
// object; nullptr while no QCoreApplication exists.
Tdummy* DummyWindow();

// What the window does with a message the wave services post to it, given
// the message's lParam. The units that open devices set theirs before the
// open (capture the data message, spans their own), so the window needs
// none of them. A message without a handler is ignored.
using DummyMessageHandler = void (*)(LPARAM lParam);
void SetDummyMessageHandler(unsigned message, DummyMessageHandler handler);
