#pragma once
// The diagram's data: two curves over one frequency array, their ranges, the
// settings record, and the tables of the logarithmic axis. Plain records and
// functions without a window. GUI thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Points the diagram can hold; the arrays never grow. The analyser's
// largest size, 65536 points, sets up 32769.
inline constexpr int CurveCapacity = 32776;

// Marker of a range that has not been set since the last reset.
inline constexpr float UnsetLevel = 99.0F;
inline constexpr std::int32_t UnsetFrequency = 99;

struct CurveData {
    std::vector<float> Curve1;  // curve 1 values (level in dB)
    std::vector<float> Curve2;  // curve 2 values (second channel, or phase in degrees)
    std::vector<float> XValues; // frequency of each point in Hz; 0.0 ends a curve
    std::int32_t PointCount = 0;
    float YStep = 0.0F;         // what one spin-button click moves a range limit by
    float YMax1 = UnsetLevel;   // curve 1: top and bottom of the plot
    float YMin1 = UnsetLevel;
    float YMax2 = 90.0F;        // curve 2
    float YMin2 = -90.0F;
    std::int32_t FreqMax = UnsetFrequency; // axis range in Hz
    std::int32_t FreqMin = UnsetFrequency;
};

// Colours are 0x00BBGGRR (see platform/ui/Colors.h).
#pragma pack(push, 1)
struct DiagramSettings {
    bool PrintBW = false;          // black-and-white colour set on
    bool Write1 = true;            // SetPoint mode 1 writes curve 1
    bool Write2 = false;           // SetPoint mode 1 writes curve 2
    bool Show1 = true;             // curve 1 is drawn
    bool Show2 = false;            // curve 2 is drawn
    bool MeasureFrequency = false; // the mouse measures frequency
    bool MeasureLevel = true;      // ... a level difference
    bool MeasureSlope = false;     // ... a slope in dB per octave
    bool XLog = true;              // logarithmic frequency axis
    std::int32_t SetFreqMin = 0;   // copies of the frequency range for the options dialog
    std::int32_t SetFreqMax = 0;
    std::uint32_t ColCur = 0;             // cursor lines: black
    std::uint32_t ColDia = 16776960;      // plot area: aqua
    std::uint32_t ColGrid = 65535;        // grid: yellow
    std::uint32_t ColLine1 = 255;         // curve 1 and its labels: red
    std::uint32_t ColLine2 = 16711680;    // curve 2 and its labels: blue
    std::uint32_t ColMargin = 12632256;   // margin bands: silver
    std::uint32_t ColText = 0;            // frequency labels, readouts: black
};
#pragma pack(pop)
static_assert(sizeof(DiagramSettings) == 45, "the record travels as one 45-byte block");

// Six colours of the record in this order: ColDia, ColGrid, ColLine1,
// ColLine2, ColMargin, ColText (ColCur is none of them).
using ColourSet = std::array<std::uint32_t, 6>;
ColourSet ColourSetOf(const DiagramSettings& settings);
void PutColourSet(DiagramSettings& settings, const ColourSet& colours);
// The black-and-white set: white plot and margins, black grid, curve 1 and
// text, grey curve 2.
inline constexpr ColourSet BlackAndWhiteSet = {16777215, 0, 0, 8421504, 16777215, 0};

// A colour of the packed record named by its offset, offsetof(DiagramSettings,
// ColDia) and so on: a pointer to a member, like a reference, would take the
// misaligned field for an aligned one.
std::uint32_t ColourAt(const DiagramSettings& settings, std::size_t offset);
void SetColourAt(DiagramSettings& settings, std::size_t offset, std::uint32_t colour);

// The logarithmic axis: 0, 1 ... 9, 10 ... 90, ..., 10000 ... 90000 Hz, and
// the labels of the ticks that carry one ("" elsewhere).
inline constexpr int TickCount = 46;
extern const std::array<std::int32_t, TickCount> TickFrequencies;
extern const std::array<std::string_view, TickCount> TickLabels;

// The smallest of 0.2, 0.5, 1, 2, 5, ..., 20000 strictly greater than x;
// x itself from 20000 on.
float NiceStep(float x);

// Where the logarithmic axis starts: i + 1 for the first i in 0 ... 21 with
// TickFrequencies[i] < freqMin <= TickFrequencies[i + 1], else 22.
std::int16_t FirstTickIndex(std::int32_t freqMin);

// Stores one point. mode 1: values[0] into the curves that settings.Write1 /
// Write2 select; mode 2: values[0] into curve 1 and values[1] into curve 2;
// other modes store nothing. Returns 0, or 1 when index lies outside the
// arrays or values is null (nothing written then).
std::int16_t StorePoint(CurveData& curves, const DiagramSettings& settings,
                        const float* values, float x, std::int16_t mode, std::int32_t index);

// The frequency array, then the two curves, then each of peaks, all at
// full capacity and 0.0. The program ends with exit code 1 when they
// cannot be had.
void AllocateCurveArrays(CurveData& curves, std::array<std::vector<float>, 2>& peaks);

// The points of a set-up up to lastIndex: lastIndex + 1. More than
// CurveCapacity ends the program with exit code 1.
std::int32_t PointCountUpTo(std::int32_t lastIndex);

// Where the diagram has no level range (after a reset) it takes the
// instrument's, curve 2's too when followedBy2; yMax and yMin then hand the
// diagram's back.
void TakeLevelRange(CurveData& curves, float& yMax, float& yMin, bool followedBy2);

// All three arrays to 0.0 over their whole capacity.
void ClearCurveArrays(CurveData& curves);
