#pragma once
// The program's top-level window of a type, as RunProgram created it.
#include <QApplication>
#include <QWidget>

template <typename Window>
Window* TopLevel()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget))
            return window;
    return nullptr;
}
