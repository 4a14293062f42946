#pragma once
// Room in a group box for a window docked over it: a spacer at the end of the
// box's layout as wide and as high as the window's frame (its title bar
// included once a window manager has framed it), following the window's
// size, so what the box holds below it stays in sight.
#include <QObject>

#include <functional>

class QBoxLayout;
class QSpacerItem;
class QWidget;

class DockRoom final : public QObject {
public:
    // Appends the spacer to layout (which owns this object); grown runs
    // after the spacer has changed, for the windows around to make room.
    DockRoom(QWidget& window, QBoxLayout& layout, std::function<void()> grown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow();

    QWidget& window;
    QBoxLayout& layout;
    std::function<void()> grown;
    QSpacerItem* spacer = nullptr;
};
