#pragma once
// One item of the main window's menus: its caption, its hint (status line
// and tooltip) and the handler its choice runs, so that a menu is built one
// line an item. GUI thread.
#include <QAction>
#include <QMenu>
#include <QString>

inline QAction* AddMenuItem(QMenu& menu, const char* caption, const char* hint = nullptr)
{
    QAction* item = menu.addAction(QString::fromUtf8(caption));
    if (hint != nullptr) {
        item->setStatusTip(QString::fromUtf8(hint));
        item->setToolTip(item->statusTip());
    }
    return item;
}

// handler: a member function of receiver or a functor run in receiver's
// thread; the connection ends with receiver.
template <class Receiver, class Handler>
QAction* AddMenuItem(QMenu& menu, const char* caption, const char* hint, const Receiver* receiver,
                     Handler handler)
{
    QAction* item = AddMenuItem(menu, caption, hint);
    QObject::connect(item, &QAction::triggered, receiver, handler);
    return item;
}
