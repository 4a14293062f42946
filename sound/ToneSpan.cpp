#include "sound/ToneSpan.h"

#include "sound/Playback.h"
#include "sound/SoundLayer.h"
#include "sound/SoundState.h"

#include <algorithm>

bool SuspendTone()
{
    auto& layer = TheSoundLayer();
    if (!layer.toneOpen || !layer.endlessTone || !layer.toneHeader)
        return false;
    const WAVEHDR& header = *layer.toneHeader;
    std::vector<char> loop(header.lpData, header.lpData + header.dwBufferLength);
    const SoundLayer::EndlessTone tone = *layer.endlessTone;
    StopTone();
    layer.endlessTone = tone;
    layer.suspendedLoop = std::move(loop);
    layer.toneSuspended = true;
    return true;
}

bool ToneSuspended()
{
    return TheSoundLayer().toneSuspended;
}

std::int32_t SuspendedToneRate()
{
    const auto& layer = TheSoundLayer();
    return layer.toneSuspended && layer.endlessTone ? layer.endlessTone->rateHz : 0;
}

std::vector<char> SuspendedToneFrames(std::uint64_t frames)
{
    const auto& layer = TheSoundLayer();
    const std::vector<char>& loop = layer.suspendedLoop;
    const std::size_t frameBytes = SelectedOutEntry().WaveFormat.nBlockAlign;
    if (!layer.toneSuspended || loop.empty() || frameBytes == 0)
        return {};
    std::vector<char> out(static_cast<std::size_t>(frames) * frameBytes);
    for (std::size_t at = 0; at < out.size(); at += loop.size())
        std::copy_n(loop.begin(), std::min(loop.size(), out.size() - at), out.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
}

std::int32_t ResumeTone()
{
    auto& layer = TheSoundLayer();
    if (!layer.toneSuspended || !layer.endlessTone)
        return 0;
    const SoundLayer::EndlessTone tone = *layer.endlessTone;
    layer.toneSuspended = false;
    layer.suspendedLoop = {};
    return StartTone(tone.frequencyHz, -1, tone.rateHz, tone.settings);
}
