/*
 * Checks and steps a tone's frequency without any window; the restart stops the old tone, takes
 * the current output rate and starts the new tone if it passes.
 */
#include "generator/GeneratorRun.h"

#include "sound/NoisePlayback.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"

bool TonePlayable(std::int32_t frequencyHz, std::uint32_t rateHz)
{
    return frequencyHz > 0 && frequencyHz <= GeneratorMaxFrequencyHz &&
           std::uint64_t{2} * static_cast<std::uint32_t>(frequencyHz) <= rateHz;
}

std::optional<std::int32_t> SteppedFrequency(std::int32_t frequencyHz, std::int32_t stepHz)
{
    // 64 bits: a frequency from the settings file may sit at the 32-bit end.
    const std::int64_t next = std::int64_t{frequencyHz} + stepHz;
    // Only the limit in the step's direction counts: 30000 - 100 gives 29900 though above the top,
    // 23950 + 100 gives nothing.
    if (stepHz > 0 ? next <= GeneratorMaxFrequencyHz : next >= GeneratorMinFrequencyHz)
        return static_cast<std::int32_t>(next);
    return std::nullopt;
}

std::uint16_t RestartGeneratorTone(ToneSettings& tone)
{
    // Stopped before the check, so a refused frequency leaves silence.
    StopTone();
    const std::uint32_t rate = GetDeviceRates().outRateHz;
    // Noise plays whatever the frequency says.
    if (!PlaysNoise(tone) && !TonePlayable(tone.ToneFrequency, rate))
        return GeneratorFrequencyRefused;
    return static_cast<std::uint16_t>(StartTone(tone.ToneFrequency, -1, static_cast<std::int32_t>(rate), tone));
}
