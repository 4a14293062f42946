/*
 * Parks an endless tone while something else needs the output, supplies its sound as plain frames
 * and starts it again later. SuspendTone moves the tone's loop and settings into the sound layer's
 * shared state, SuspendedToneFrames repeats that loop to the length wanted, and ResumeTone clears
 * the state and restarts the tone.
 */
#include "sound/ToneSpan.h"

#include "sound/Playback.h"
#include "sound/SoundLayer.h"
#include "sound/SoundState.h"

#include <algorithm>
#include <cstring>

bool SuspendTone()
{
    auto& layer = TheSoundLayer();
    if (!layer.toneOpen || !layer.endlessTone || !layer.toneHeader)
        return false;
    const WAVEHDR& header = *layer.toneHeader;
    // Loop and settings are copied before StopTone ends the tone they belong to, and stored in the
    // layer only after it, so that stopping cannot discard them.
    std::vector<char> loop(header.lpData, header.lpData + header.dwBufferLength);
    const SoundLayer::EndlessTone tone = *layer.endlessTone;
    StopTone();
    layer.endlessTone = tone;
    layer.suspendedLoop = std::move(loop);
    layer.suspendedBits = SelectedOutEntry().WaveFormat.wBitsPerSample;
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
    const std::size_t frameBytes = SelectedOutEntry().WaveFormat.nBlockAlign;
    const std::uint16_t bits = SelectedOutEntry().WaveFormat.wBitsPerSample;
    if (!layer.toneSuspended || layer.suspendedLoop.empty() || frameBytes == 0)
        return {};
    // A loop of 8-bit codes (offset 128) widened for a 16-bit entry.
    std::vector<char> widened;
    if (layer.suspendedBits == 8 && bits == 16) {
        widened.resize(layer.suspendedLoop.size() * 2);
        for (std::size_t i = 0; i < layer.suspendedLoop.size(); ++i) {
            // Code 128 becomes 0, 255 becomes 32512 and 0 becomes -32768, so the result always
            // fits 16 bits.
            const auto code = static_cast<std::int16_t>(
                (static_cast<int>(static_cast<unsigned char>(layer.suspendedLoop[i])) - 128) * 256);
            std::memcpy(widened.data() + 2 * i, &code, sizeof code);
        }
    } else if (layer.suspendedBits != bits) {
        return {};
    }
    const std::vector<char>& loop = widened.empty() ? layer.suspendedLoop : widened;
    std::vector<char> out(static_cast<std::size_t>(frames) * frameBytes);
    // The last copy is cut to fit: a loop of 1000 bytes fills 2500 as 1000, 1000 and 500. The
    // check for an empty loop above also guarantees that this advances.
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
    // Cleared before the start, so the old loop is released and a failed StartTone is not followed
    // by a second resume.
    layer.toneSuspended = false;
    layer.suspendedLoop = {};
    return StartTone(tone.frequencyHz, -1, tone.rateHz, tone.settings);
}
