#pragma once
// The measuring cursors of the diagram: where the left button went down,
// where the mouse is now, and the readout texts of frequency, level
// difference and slope. Plain state and functions. GUI thread.
#include "diagram/DiagramLayout.h"
#include "diagram/DiagramModel.h"

#include <QString>
#include <cstdint>

struct ReadoutState {
    std::int16_t Cursor1X = -1; // where the left button went down; -1 none
    std::int16_t Cursor1Y = -1;
    std::int16_t Cursor2X = -1; // current drag position
    std::int16_t Cursor2Y = -1;
    std::int16_t MouseX = 0;    // last mouse position
    std::int16_t MouseY = 0;
    int ReadoutMode = 0;        // 0 none, 1 frequency, 2 level, 3 slope
    QString FreqText;
    QString LevelText;
};

enum class ReadoutMode { None = 0, Frequency = 1, Level = 2, Slope = 3 };

// The mouse at (x, y), held to 16 bits: only the last mouse position.
void ReadoutPointerAt(ReadoutState& state, int x, int y);
// Left button down at (x, y): the mouse position and the first cursor.
void ReadoutPress(ReadoutState& state, int x, int y);
// Left button up: no cursors, no texts.
void ReadoutRelease(ReadoutState& state);
// A mouse move to (x, y) with or without a button held: the second cursor and
// the texts of the measuring modes in settings. Returns false when the move
// stops without a repaint (zero point pitch, zero level scale, no level
// difference); an arithmetic fault gives the texts "FP error" and no readout.
bool ReadoutMove(ReadoutState& state, int x, int y, const DiagramSettings& settings,
                 const DiagramLayout& layout, const CurveData& curves);

// The level text of a difference of dB: "6.0dB / 2.0fach", "-6.0dB / 50.1%",
// "-60.0dB / 0.10000%". Throws FloatFault when the factor overflows.
QString LevelDifferenceText(double dB);
