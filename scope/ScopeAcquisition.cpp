/*
 * Turns a time base into capture values, starts captures on the sound layer and makes triggered
 * traces of the block that comes back. A page takes the steps one by one, block after block, while
 * CaptureScopeBlock chains them for a single block and waits in between. StartScopeCapture uses
 * whatever rate and frame count the ScopeRunState holds, so a new time base has to be applied
 * before it.
 */
#include "scope/ScopeAcquisition.h"

#include <QEventLoop>

#include <memory>

void SetScopeCapture(ScopeRunState& state, std::int16_t timeBase)
{
    const TimeBaseEntry& entry = TimeBaseSeconds(timeBase);
    state.ScopeRate = entry.rateHz;
    state.ScopeFrames = entry.frames;
    state.SamplePeriod = 1.0F / static_cast<float>(entry.rateHz);
}

bool ApplyTimeBase(ScopeRunState& state, std::int16_t timeBase)
{
    // LastTimeBase starts at 999, so the first call with an ordinary index counts as a change.
    const bool changed = timeBase != state.LastTimeBase;
    if (changed)
        SetScopeCapture(state, timeBase);
    state.LastTimeBase = timeBase;
    return changed;
}

std::int32_t StartScopeCapture(const ScopeRunState& state, const BlockHandler& handler)
{
    return StartCapture(state.ScopeFrames, state.ScopeRate, 0, handler);
}

ScopeBlockResult TakeScopeBlock(const ScopeSettings& settings, const ScopeView& view,
                                std::vector<ScopePoint>& points)
{
    ScopeBlockResult result;
    std::int32_t sampleCount = 0;
    std::int32_t overloads = 0;
    std::int32_t userTag = 0;
    const SamplePair* pairs = GetSampleBlock(sampleCount, overloads, userTag);
    if (pairs == nullptr)
        return result;
    result.delivered = true;
    result.overloads = overloads;
    result.trigger = TraceScopeBlock(pairs, sampleCount, settings, view, points);
    return result;
}

namespace {

struct PendingShot {
    bool arrived = false;
    bool waiting = true;
    ScopeBlockResult block;
};

} // namespace

ScopeShot CaptureScopeBlock(const ScopeSettings& settings, const ScopeView& view,
                            std::vector<ScopePoint>& points, std::int32_t timeoutMs)
{
    ScopeShot shot;
    ScopeRunState state;
    SetScopeCapture(state, settings.TimeBase);
    ScopeView blockView = view;
    blockView.samplePeriodS = state.SamplePeriod;

    QEventLoop loop;
    // The handler outlives this call when the block comes too late: then it
    // only takes the block, so the device closes, and touches nothing here.
    auto pending = std::make_shared<PendingShot>();
    // Moved into shared storage so that a late handler never writes to the caller's vector; moved
    // back below.
    auto traces = std::make_shared<std::vector<ScopePoint>>(std::move(points));
    shot.startCode = StartScopeCapture(state, [pending, traces, settings, blockView, &loop] {
        pending->arrived = true;
        pending->block = TakeScopeBlock(settings, blockView, *traces);
        if (pending->waiting)
            loop.quit();
    });
    // If the handler already ran during the start, its quit() came before the loop and would be
    // lost, so waiting would last the full timeout.
    if (shot.startCode == 0 && !pending->arrived)
        WaitForBlock(loop, timeoutMs);
    // From here on a late handler must not touch loop, which dies with this call.
    pending->waiting = false;
    shot.arrived = pending->arrived;
    shot.block = pending->block;
    points = std::move(*traces);
    // A refused start ends here too, with points empty.
    if (!shot.arrived)
        points.clear();
    return shot;
}
