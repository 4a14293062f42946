#pragma once
// Docking of the generator window onto the " Generator " group box of the
// main window's page "Frequenzgenerator". Plain geometry, no window needed.
#include <QPoint>
#include <QRect>
#include <optional>

// Where the generator window with frame geometry `window` (screen pixels)
// goes when the main window asks it onto `target` (the screen position of the
// group box's client origin): the target when force is set or when the
// window lies within one window width and height of it, else nothing (the
// user moved it away and it stays put).
std::optional<QPoint> GeneratorDockPosition(const QRect& window, QPoint target, bool force);
