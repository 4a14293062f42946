#pragma once
// The analog input source and input level as the windows show them. Several
// windows show the same level (the generator page's and the analyser page's
// scroll bars) and the same source (group captions, the "Wave Aux In" check
// marks); they connect to InputLevelNotifier() and move their own controls,
// so the sound layer never reaches into a window. GUI thread only.
#include <QObject>
#include <QString>
#include <cstdint>

class InputLevelSignals final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // The input-level scroll bars stand at position (0 ... 100, 0 at the
    // top or left end = 100 %); the percent labels read 100 - position.
    void InputLevelShown(int position);
    // The input source became source (1 CD, 2 Line, 4 Mic, or another
    // code); name is its display name ("CD", "Line", "Mic", "unkown IO").
    void InputSourceSelected(std::uint16_t source, const QString& name);
};

InputLevelSignals& InputLevelNotifier();

// Switches the input source: stores it (when it has one of the bits 1, 2, 4),
// silences every input, gives the current source the volume of
// InLevelPercent, and tells the windows (check marks, "analog Pegel "
// captions). Returns the source before.
std::uint16_t SelectInput(std::uint16_t source);

// Moves the input-level scroll bars to 100 - percent (kept inside 0 ... 100),
// updates the percent labels and sets the current source's volume to
// 65535 - 655 * position. InLevelPercent itself is the caller's to set.
void SetInputLevel(int percent);

// Position the input-level scroll bars stand at (0 until the first
// SetInputLevel), and the volume that position gives the current source
// again, as the sound-system reset needs it.
int InputLevelPosition();
void ApplyInputLevelPosition();

// An input-level scroll bar moved to position: InLevelPercent becomes its
// percent, then SetInputLevel (every input-level scroll bar follows).
void InputLevelScrolled(int position);

// Percent a level scroll bar at position shows: 100 - position, position
// kept inside 0 ... 100.
int LevelPercentOfPosition(int position);

// 65535 - 655 * position for a scroll position 0 ... 100 (100 gives 35).
std::uint16_t ScrollLevelVolume(int position);
