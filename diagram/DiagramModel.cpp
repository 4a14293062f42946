/*
 * Holds the axis tables and the free functions that work on the diagram's CurveData and
 * DiagramSettings records. AllocateCurveArrays has to run before StorePoint, which refuses each
 * index while the arrays are empty. A set-up's point count goes through PointCountUpTo, which ends
 * the program rather than let a count exceed the arrays. TakeLevelRange uses UnsetLevel to tell a
 * range that was reset from one the diagram already has. Nothing here locks or keeps state of its
 * own.
 */
#include "diagram/DiagramModel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Ten entries for 0 to 9, then nine for each decade: index 10 is 10 Hz, 19 is 100 Hz, 28 is 1000
// Hz, 37 is 10000 Hz. FirstTickIndex relies on the rising order.
const std::array<std::int32_t, TickCount> TickFrequencies = {
    0,     1,     2,     3,     4,     5,     6,     7,     8,     9,
    10,    20,    30,    40,    50,    60,    70,    80,    90,
    100,   200,   300,   400,   500,   600,   700,   800,   900,
    1000,  2000,  3000,  4000,  5000,  6000,  7000,  8000,  9000,
    10000, 20000, 30000, 40000, 50000, 60000, 70000, 80000, 90000};

// Shares its index with TickFrequencies, so a change to one table needs the same change in the
// other.
const std::array<std::string_view, TickCount> TickLabels = {
    "0",   "1",   "2",   "3",   "",   "5",   "",   "",   "",   "",
    "10",  "20",  "30",  "",    "50", "",    "",   "",   "",
    "100", "200", "300", "",    "500", "",   "",   "",   "",
    "1k",  "2k",  "3k",  "",    "5k", "",    "",   "",   "",
    "10k", "20k", "30k", "",    "50k", "",   "",   "",   ""};

float NiceStep(float x)
{
    static constexpr float Steps[] = {0.2F,  0.5F,  1.0F,   2.0F,   5.0F,    10.0F,
                                      20.0F, 50.0F, 100.0F, 200.0F, 500.0F,  1000.0F,
                                      2000.0F, 5000.0F, 10000.0F, 20000.0F};
    // The test is strict, so a value equal to a step moves on to the next: 5 gives 10. Zero and
    // negative values give 0.2.
    for (const float step : Steps)
        if (step > x)
            return step;
    return x;
}

std::int16_t FirstTickIndex(std::int32_t freqMin)
{
    // 20 gives 11, the index of 20 Hz itself, and 25 gives 12, the 30 Hz tick. Values of 0 or less
    // and values above 400 match no interval and give 22.
    for (int i = 0; i <= 21; ++i)
        if (TickFrequencies[i] < freqMin && freqMin <= TickFrequencies[i + 1])
            return static_cast<std::int16_t>(i + 1);
    return 22;
}

std::int16_t StorePoint(CurveData& curves, const DiagramSettings& settings,
                        const float* values, float x, std::int16_t mode, std::int32_t index)
{
    // Callers keep their indexes below the point count; this only keeps a
    // wrong one from writing outside the arrays.
    if (values == nullptr || index < 0 || index >= CurveCapacity ||
        static_cast<std::size_t>(index) >= curves.XValues.size() ||
        static_cast<std::size_t>(index) >= curves.Curve1.size() ||
        static_cast<std::size_t>(index) >= curves.Curve2.size())
        return 1;
    switch (mode) {
    case 1:
        // Both flags may be set, and then the same value goes into both curves. With neither set
        // the frequency is not written either, yet the result is still 0.
        if (settings.Write1) {
            curves.Curve1[index] = values[0];
            curves.XValues[index] = x;
        }
        if (settings.Write2) {
            curves.Curve2[index] = values[0];
            curves.XValues[index] = x;
        }
        break;
    case 2:
        // Ignores the Write flags and reads two values, so the caller's array must hold both.
        curves.Curve1[index] = values[0];
        curves.Curve2[index] = values[1];
        curves.XValues[index] = x;
        break;
    default:
        break;
    }
    return 0;
}

void ClearCurveArrays(CurveData& curves)
{
    // The arrays keep their size; PointCount and the ranges are left as they are.
    std::fill(curves.Curve1.begin(), curves.Curve1.end(), 0.0F);
    std::fill(curves.Curve2.begin(), curves.Curve2.end(), 0.0F);
    std::fill(curves.XValues.begin(), curves.XValues.end(), 0.0F);
}

std::uint32_t ColourAt(const DiagramSettings& settings, std::size_t offset)
{
    std::uint32_t colour = 0;
    // The packed record puts its colours at odd offsets, so the bytes are copied. The offset is
    // not checked: the last colour starts at 41 in the 45-byte record.
    std::memcpy(&colour, reinterpret_cast<const unsigned char*>(&settings) + offset, sizeof colour);
    return colour;
}

void SetColourAt(DiagramSettings& settings, std::size_t offset, std::uint32_t colour)
{
    std::memcpy(reinterpret_cast<unsigned char*>(&settings) + offset, &colour, sizeof colour);
}

ColourSet ColourSetOf(const DiagramSettings& settings)
{
    // The order must match PutColourSet, which reads the same six places by index.
    return {settings.ColDia, settings.ColGrid, settings.ColLine1, settings.ColLine2, settings.ColMargin,
            settings.ColText};
}

void PutColourSet(DiagramSettings& settings, const ColourSet& colours)
{
    settings.ColDia = colours[0];
    settings.ColGrid = colours[1];
    settings.ColLine1 = colours[2];
    settings.ColLine2 = colours[3];
    settings.ColMargin = colours[4];
    settings.ColText = colours[5];
}

namespace {

[[noreturn]] void FatalDiagramExit(const char* reason)
{
    std::fprintf(stderr, "kalvox: %s\n", reason);
    std::fflush(stderr);
    std::exit(1);
}

} // namespace

void AllocateCurveArrays(CurveData& curves, std::array<std::vector<float>, 2>& peaks)
{
    try {
        curves.XValues.assign(CurveCapacity, 0.0F);
        curves.Curve1.assign(CurveCapacity, 0.0F);
        curves.Curve2.assign(CurveCapacity, 0.0F);
        for (std::vector<float>& peak : peaks)
            peak.assign(CurveCapacity, 0.0F);
    } catch (const std::bad_alloc&) {
        FatalDiagramExit("no memory for the diagram's point arrays");
    }
}

std::int32_t PointCountUpTo(std::int32_t lastIndex)
{
    // Counted in 64 bits so that the largest 32-bit index plus 1 does not overflow. The cap at
    // CurveCapacity + 1 then keeps the cast in range: 32775 gives 32776 and passes, while 32776
    // and each larger index give 32777 and end the program.
    const std::int64_t wanted = std::int64_t{lastIndex} + 1;
    const int count = static_cast<int>(std::min<std::int64_t>(wanted, std::int64_t{CurveCapacity} + 1));
    if (count > CurveCapacity) {
        std::fprintf(stderr, "kalvox: %d diagram points asked for, at most %d fit\n", count, CurveCapacity);
        FatalDiagramExit("diagram point count above capacity");
    }
    return count;
}

void TakeLevelRange(CurveData& curves, float& yMax, float& yMin, bool followedBy2)
{
    // Both limits must carry the mark; a range with just one of them at 99 counts as set and is
    // handed back to the caller.
    if (curves.YMax1 == UnsetLevel && curves.YMin1 == UnsetLevel) {
        curves.YMax1 = yMax;
        curves.YMin1 = yMin;
        if (followedBy2) {
            curves.YMax2 = yMax;
            curves.YMin2 = yMin;
        }
    }
    yMax = curves.YMax1;
    yMin = curves.YMin1;
}
