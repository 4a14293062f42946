/*
 * Builds activated diagram windows of a chosen size, gives them ranges and sends them mouse
 * events, so that a test starts from a finished layout.
 */
#include "DiagramTestSupport.h"

#include <QApplication>
#include <QMouseEvent>

std::unique_ptr<TDiagramm> MakeActiveDiagram(int width, int height)
{
    auto diagram = std::make_unique<TDiagramm>();
    diagram->resize(width, height);
    diagram->FormActivate();
    return diagram;
}

int SetUpRanges(TDiagramm& diagram, float yMax, float yMin, std::int32_t xMax, std::int32_t xMin,
                std::int32_t lastIndex, float yStep)
{
    // Without the reset, a diagram that already has level ranges would keep them and ignore yMax
    // and yMin.
    diagram.ResetDiagram();
    return diagram.SetupDiagram(QStringLiteral("Test"), lastIndex, yMax, yMin, xMax, xMin, yStep);
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
