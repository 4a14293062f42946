#pragma once
// Helpers shared by the diagram tests.
#include "diagram/Diagramm.h"

#include <QEvent>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

class QWidget;

// A field of the packed DiagramSettings as a value: gtest's comparisons take
// their arguments by reference, and a reference to a misaligned field is
// undefined behaviour.
template <typename T>
T Value(T field)
{
    return field;
}

// A diagram window of width x height (client), activated so that it lays out,
// but never shown.
std::unique_ptr<TDiagramm> MakeActiveDiagram(int width, int height);

// After a reset: the ranges of an instrument's set-up. Returns SetupDiagram's result.
int SetUpRanges(TDiagramm& diagram, float yMax, float yMin, std::int32_t xMax, std::int32_t xMin,
                std::int32_t lastIndex = 511, float yStep = 5.0F);

void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons held);

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
