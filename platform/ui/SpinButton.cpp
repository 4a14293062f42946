/*
 * Draws two stacked arrow halves and turns a mouse press into one immediate click signal followed
 * by timed repeats. Pressed holds the half being held: mousePressEvent sets it, paintEvent draws
 * it sunk and Repeat clicks it again on each timeout. StopRepeat clears it together with the
 * timer, on release or when the widget is disabled.
 */
#include "platform/ui/SpinButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

SpinButton::SpinButton(QWidget* parent) : QWidget(parent)
{
    // Promises Qt that paintEvent covers every pixel, so the background is not erased first. The
    // two fillRect calls keep that promise and must go on covering the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click leaves the keyboard focus where it was, for example in an edit field beside the
    // button.
    setFocusPolicy(Qt::NoFocus);
    RepeatTimer.setSingleShot(false);
    connect(&RepeatTimer, &QTimer::timeout, this, &SpinButton::Repeat);
}

void SpinButton::SetColors(const QColor& face, const QColor& arrow)
{
    Face = face;
    Arrow = arrow;
    update();
}

// An odd height gives the extra row to the lower half: at height 25, rows 0 to 11 are Up and 12 to
// 24 are Down. paintEvent splits the same way, and the two must agree.
SpinButton::Half SpinButton::HalfAt(const QPoint& point) const
{
    if (!rect().contains(point))
        return Half::None;
    return point.y() < height() / 2 ? Half::Up : Half::Down;
}

QSize SpinButton::sizeHint() const
{
    return {16, 24};
}

void SpinButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const int upHeight = h / 2;
    const QRect halves[2] = {QRect(0, 0, w, upHeight), QRect(0, upHeight, w, h - upHeight)};
    const QColor arrow = isEnabled() ? Arrow : QColor(128, 128, 128);

    for (int i = 0; i < 2; ++i) {
        const QRect r = halves[i];
        const bool sunk = Pressed == (i == 0 ? Half::Up : Half::Down);
        painter.fillRect(r, sunk ? Face.darker(125) : Face);
        // A raised bevel: light top-left, dark bottom-right; swapped when held.
        const QColor light = Face.lighter(150);
        const QColor dark = Face.darker(170);
        painter.setPen(sunk ? dark : light);
        painter.drawLine(r.left(), r.top(), r.right(), r.top());
        painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
        painter.setPen(sunk ? light : dark);
        painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        painter.drawLine(r.right(), r.top(), r.right(), r.bottom());

        // The triangle: as wide as the half allows, at most 9 px, height half of it.
        const int base = std::max(3, std::min({r.width() - 6, 2 * (r.height() - 4) - 1, 9})) | 1;
        // The base is kept odd so the tip sits on a centre pixel. At the hinted 16 by 24 size a
        // half is 16 by 12: base is min(10, 15, 9) = 9, tall is 5, and the upper triangle covers
        // columns 4 to 12 and rows 3 to 7.
        const int tall = (base + 1) / 2;
        const int cx = r.left() + r.width() / 2;
        // A held half shifts its arrow down one pixel, in step with the swapped bevel.
        const int top = r.top() + (r.height() - tall) / 2 + (sunk ? 1 : 0);
        QPolygon tri;
        if (i == 0)
            tri << QPoint(cx, top) << QPoint(cx - base / 2, top + tall - 1)
                << QPoint(cx + base / 2, top + tall - 1);
        else
            tri << QPoint(cx - base / 2, top) << QPoint(cx + base / 2, top)
                << QPoint(cx, top + tall - 1);
        painter.setPen(arrow);
        painter.setBrush(arrow);
        painter.drawPolygon(tri);
        painter.setBrush(Qt::NoBrush);
    }
}

void SpinButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    Pressed = HalfAt(event->position().toPoint());
    update();
    if (Pressed == Half::None)
        return;
    Click(Pressed);
    RepeatTimer.start(RepeatDelayMs);
}

void SpinButton::mouseMoveEvent(QMouseEvent* event)
{
    // Leaving the held half pauses the repeat, as with a push button.
    if (Pressed != Half::None && HalfAt(event->position().toPoint()) != Pressed)
        RepeatTimer.stop();
}

void SpinButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another mouse button while the left one is held does not end the repeat.
    if (event->button() == Qt::LeftButton)
        StopRepeat();
    QWidget::mouseReleaseEvent(event);
}

void SpinButton::changeEvent(QEvent* event)
{
    // A widget disabled in mid-hold, perhaps by a slot that reached a limit, would otherwise go on
    // clicking from the timer.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        StopRepeat();
    QWidget::changeEvent(event);
}

void SpinButton::Click(Half half)
{
    if (half == Half::Up)
        emit upClicked();
    else if (half == Half::Down)
        emit downClicked();
}

void SpinButton::Repeat()
{
    // The first timeout comes after the long delay and switches to the short interval. Clicks thus
    // fall at about 0, 400, 500 and 600 ms. The test avoids restarting the timer on each later
    // tick.
    if (RepeatTimer.interval() != RepeatIntervalMs)
        RepeatTimer.setInterval(RepeatIntervalMs);
    Click(Pressed);
}

void SpinButton::StopRepeat()
{
    RepeatTimer.stop();
    Pressed = Half::None;
    update();
}
