/*
 * Keeps a spacer in a box layout as large as a window's outer frame. An event filter on the window
 * calls Follow at each show, resize and move; Follow resizes the spacer, makes the layout and its
 * parent widget measure again, and then runs the callback.
 */
#include "app/DockRoom.h"

#include <QBoxLayout>
#include <QEvent>
#include <QSpacerItem>
#include <QWidget>

#include <utility>

DockRoom::DockRoom(QWidget& window, QBoxLayout& layout, std::function<void()> grown)
    : QObject(&layout), window(window), layout(layout), grown(std::move(grown))
{
    spacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
    layout.addSpacerItem(spacer);
    window.installEventFilter(this);
    Follow();
}

bool DockRoom::eventFilter(QObject* watched, QEvent* event)
{
    // A window manager's frame arrives after the show, with a move.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::Move:
        Follow();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void DockRoom::Follow()
{
    const QSize frame = window.frameGeometry().size();
    // A move that leaves the frame size alone ends here, without a new layout or callback.
    if (spacer->sizeHint() == frame)
        return;
    spacer->changeSize(frame.width(), frame.height(), QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
    layout.invalidate();
    if (QWidget* box = layout.parentWidget())
        box->updateGeometry();
    if (grown)
        grown();
}
