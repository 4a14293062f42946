#pragma once
// Colours as the settings file and the diagram record keep them: one 32-bit
// integer, red in the low byte, then green, then blue, top byte 0
// (0x00BBGGRR). Any thread.
#include <QColor>
#include <cstdint>

// The top byte is ignored.
QColor ColorFromBgr(std::uint32_t bgr);

// The inverse; alpha is dropped.
std::uint32_t BgrFromColor(const QColor& color);
