#pragma once
// The readings a span takes of the offset between its streams, and the
// estimate made of them. Each reading is the input frame that holds output
// frame 0, once from both streams' positions and once from their delays
// (AlsaSpan::estimateLatency says how). Room for every reading is part of
// the object, so taking one allocates nothing. The span's thread only.
#include <array>
#include <cstddef>
#include <cstdint>

class LatencyReadings final {
public:
    static constexpr std::size_t Readings = 31;

    // Takes one reading of each kind, in input frames; nothing once full.
    void add(double fromPositions, double fromDelays);
    std::size_t count() const { return readings; }
    bool full() const { return readings == Readings; }
    // The positions' median where they held still (all within two playback
    // periods of each other, so they moved with the frames), else the
    // delays'. At least one reading must have been taken.
    std::int64_t estimate(unsigned long playbackPeriodFrames);

private:
    std::array<double, Readings> positions{};
    std::array<double, Readings> delays{};
    std::size_t readings = 0;
};
