/*
 * Keeps one scroll position for the input level and turns it into aux volumes, while signals carry
 * each change to the windows.
 */
#include "sound/InputLevel.h"

#include "sound/Mixer.h"

#include <algorithm>

namespace {

int shownPosition = 0;

} // namespace

InputLevelSignals& InputLevelNotifier()
{
    static InputLevelSignals notifier;
    return notifier;
}

std::uint16_t SelectInput(std::uint16_t source)
{
    const std::uint16_t previous = ApplyInputSource(source);
    emit InputLevelNotifier().InputSourceSelected(source,
                                                  QString::fromStdString(AuxTypeName(source)));
    return previous;
}

void SetInputLevel(int percent)
{
    // Stored before the signal, so a slot that asks InputLevelPosition already gets the new value.
    // A percent of 120 gives -20, kept at 0.
    shownPosition = std::clamp(100 - percent, 0, 100);
    emit InputLevelNotifier().InputLevelShown(shownPosition);
    SetAuxVolume(ScrollLevelVolume(shownPosition), InputSource());
}

int InputLevelPosition()
{
    return shownPosition;
}

void ApplyInputLevelPosition()
{
    SetAuxVolume(ScrollLevelVolume(shownPosition), InputSource());
}

void InputLevelScrolled(int position)
{
    const int percent = LevelPercentOfPosition(position);
    SetInLevelPercent(static_cast<std::uint16_t>(percent));
    // Position 30 becomes 70 percent, which SetInputLevel turns back into position 30 and volume
    // 45885.
    SetInputLevel(percent);
}

int LevelPercentOfPosition(int position)
{
    return 100 - std::clamp(position, 0, 100);
}

std::uint16_t ScrollLevelVolume(int position)
{
    position = std::clamp(position, 0, 100);
    return static_cast<std::uint16_t>(65535 - 655 * position);
}
