#pragma once
// A small spin button: an up arrow over a down arrow, each half with its own
// click signal. Pressing a half clicks at once; holding it repeats (after
// RepeatDelayMs, then every RepeatIntervalMs) until the button is released or
// the pointer leaves that half. Drawn in the colours its owner gives.
// GUI thread.
#include <QColor>
#include <QTimer>
#include <QWidget>

class SpinButton final : public QWidget {
    Q_OBJECT
public:
    static constexpr int RepeatDelayMs = 400;
    static constexpr int RepeatIntervalMs = 100;

    explicit SpinButton(QWidget* parent = nullptr);

    // face fills both halves, arrow draws the two triangles and the outline.
    void SetColors(const QColor& face, const QColor& arrow);
    QColor FaceColor() const { return Face; }
    QColor ArrowColor() const { return Arrow; }

    enum class Half { None, Up, Down };
    // The half under point (widget coordinates); None outside the widget.
    Half HalfAt(const QPoint& point) const;
    Half PressedHalf() const { return Pressed; }

    QSize sizeHint() const override;

signals:
    void upClicked();
    void downClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Click(Half half);
    void Repeat();
    void StopRepeat();

    QColor Face{192, 192, 192};
    QColor Arrow{0, 0, 0};
    Half Pressed = Half::None;
    QTimer RepeatTimer;
};
