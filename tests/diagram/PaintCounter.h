#pragma once
// Counts the paint events widgets receive, and remembers the region and
// what a probe said at each: which widgets a repaint reached, and when.
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <vector>

class PaintCounter final : public QObject {
public:
    explicit PaintCounter(std::vector<QWidget*> widgets, std::function<bool()> probe = {})
        : watched(std::move(widgets)), probe(std::move(probe))
    {
        for (QWidget* widget : watched)
            widget->installEventFilter(this);
    }
    ~PaintCounter() override
    {
        for (QWidget* widget : watched)
            widget->removeEventFilter(this);
    }

    int paints = 0;
    std::vector<QRegion> regions;
    std::vector<bool> probed;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
            probed.push_back(probe ? probe() : false);
        }
        return QObject::eventFilter(object, event);
    }

private:
    std::vector<QWidget*> watched;
    std::function<bool()> probe;
};
