// The oscilloscope's tables and the rule that keeps a stored index inside
// them.
#include "scope/ScopeTables.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// The indices start at 1, as the settings store them, and the steps follow 1, 2, 5 from 100
// microvolts up to 2 V. The values are compared exactly: both sides are meant to be the same float
// constants.
TEST(ScopeTables, VoltsPerDiv_HoldsTheFourteenSteps)
{
    struct Row {
        std::int16_t index;
        const char* text;
        float volts;
    };
    const Row rows[] = {
        {1, "100µV", 0.0001F}, {2, "200µV", 0.0002F}, {3, "500µV", 0.0005F}, {4, "1mV", 0.001F},
        {5, "2mV", 0.002F},    {6, "5mV", 0.005F},    {7, "10mV", 0.01F},    {8, "20mV", 0.02F},
        {9, "50mV", 0.05F},    {10, "100mV", 0.1F},   {11, "200mV", 0.2F},   {12, "500mV", 0.5F},
        {13, "1V", 1.0F},      {14, "2V", 2.0F},
    };
    // Ties the rows to the table's size, so an entry added to the table without a row here fails
    // the test.
    ASSERT_EQ(std::size(rows), static_cast<std::size_t>(VoltsPerDivCount));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(std::string(VoltsPerDiv(row.index).text), row.text);
        EXPECT_EQ(VoltsPerDiv(row.index).volts, row.volts);
    }
}

// Points are the part of a capture that is drawn, half of its frames. From "20ms" on all steps
// share the same capture, 5512 Hz with 2448 frames.
TEST(ScopeTables, TimeBase_HoldsTheSixteenStepsWithTheirCaptures)
{
    struct Row {
        std::int16_t index;
        const char* text;
        float seconds;
        std::int32_t rateHz;
        std::int16_t frames;
        std::int16_t points;
    };
    const Row rows[] = {
        {1, "50µs", 0.00005F, 44100, 1024, 512},  {2, "100µs", 0.0001F, 44100, 1024, 512},
        {3, "200µs", 0.0002F, 44100, 1024, 512},  {4, "500µs", 0.0005F, 44100, 1024, 512},
        {5, "1ms", 0.001F, 44100, 1024, 512},     {6, "2ms", 0.002F, 22050, 1024, 512},
        {7, "5ms", 0.005F, 11025, 1300, 650},     {8, "10ms", 0.01F, 11025, 2448, 1224},
        {9, "20ms", 0.02F, 5512, 2448, 1224},     {10, "50ms", 0.05F, 5512, 2448, 1224},
        {11, "100ms", 0.1F, 5512, 2448, 1224},    {12, "200ms", 0.2F, 5512, 2448, 1224},
        {13, "500ms", 0.5F, 5512, 2448, 1224},    {14, "1s", 1.0F, 5512, 2448, 1224},
        {15, "2s", 2.0F, 5512, 2448, 1224},       {16, "5s", 5.0F, 5512, 2448, 1224},
    };
    ASSERT_EQ(std::size(rows), static_cast<std::size_t>(TimeBaseCount));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        const TimeBaseEntry& entry = TimeBaseSeconds(row.index);
        // Turned into a string so that the characters are compared and not the addresses of two
        // literals.
        EXPECT_EQ(std::string(entry.text), row.text);
        EXPECT_EQ(entry.secondsPerDiv, row.seconds);
        EXPECT_EQ(entry.rateHz, row.rateHz);
        EXPECT_EQ(entry.frames, row.frames);
        EXPECT_EQ(entry.points, row.points);
    }
}

// The table and the threshold rule that chooses a capture must agree, and
// half a block must fill the ten divisions up to "20ms".
TEST(ScopeTables, TimeBase_CaptureFollowsTheThresholdRule_AndFillsTheScreenUpTo20ms)
{
    // Runs over the indices themselves and not over rows, so a new entry is checked against the
    // rule without any change here.
    for (std::int16_t index = 1; index <= TimeBaseCount; ++index) {
        SCOPED_TRACE(index);
        const TimeBaseEntry& entry = TimeBaseSeconds(index);
        const ScopeCaptureFormat format = CaptureFormatFor(entry.secondsPerDiv);
        EXPECT_EQ(format.rateHz, entry.rateHz);
        EXPECT_EQ(format.frames, entry.frames);
        EXPECT_EQ(entry.points, entry.frames / 2);
        const double drawnSeconds = static_cast<double>(entry.points) / entry.rateHz;
        // "20ms" is still included: 1224 / 5512 = 0.222 s covers its 0.2 s. At "50ms" the same
        // block would have to cover 0.5 s, so from there on the trace ends before the right edge.
        if (entry.secondsPerDiv <= 0.02F) {
            EXPECT_GE(drawnSeconds, 10.0 * entry.secondsPerDiv);
        }
    }
    // "1ms": 512 points, 11.6 ms; "10ms": 1224 points, 111 ms.
    EXPECT_NEAR(TimeBaseSeconds(5).points / static_cast<double>(TimeBaseSeconds(5).rateHz), 0.0116, 0.00005);
    EXPECT_NEAR(TimeBaseSeconds(8).points / static_cast<double>(TimeBaseSeconds(8).rateHz), 0.111, 0.0005);
}

TEST(ScopeTables, CaptureFormat_ChangesJustBelowEachThreshold)
{
    struct Row {
        float seconds;
        std::int32_t rateHz;
        std::int16_t frames;
    };
    // Each threshold is enclosed by two values, for example 0.0199 and 0.0197, where the rate goes
    // from 5512 to 11025 Hz. The thresholds thus lie a little below the round steps, and "20ms"
    // falls on the slow side whatever float rounding does to it. The rows with 0 and 100 s show
    // that values outside the table still get a format.
    const Row rows[] = {
        {0.0199F, 5512, 2448},  {0.0197F, 11025, 2448}, {0.0099F, 11025, 2448},
        {0.0097F, 11025, 1300}, {0.0049F, 11025, 1300}, {0.0047F, 22050, 1024},
        {0.00199F, 22050, 1024}, {0.00197F, 44100, 1024}, {0.0F, 44100, 1024},
        {100.0F, 5512, 2448},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        const ScopeCaptureFormat format = CaptureFormatFor(row.seconds);
        EXPECT_EQ(format.rateHz, row.rateHz);
        EXPECT_EQ(format.frames, row.frames);
    }
}

// A stored index is outside input: any 16-bit value must land on the
// nearest entry, and a lookup must never leave its table.
TEST(ScopeTables, StoredIndex_IsClampedToTheNearestEntry)
{
    constexpr std::int16_t Lowest = std::numeric_limits<std::int16_t>::min();
    constexpr std::int16_t Highest = std::numeric_limits<std::int16_t>::max();
    struct Row {
        std::int16_t stored;
        std::int16_t volts;
        std::int16_t timeBase;
    };
    // The two tables differ in length, and 15 shows it: it is too high for the volts and becomes
    // 14, but is a valid time base and stays 15.
    const Row rows[] = {
        {Lowest, 1, 1}, {-1, 1, 1},  {0, 1, 1},   {1, 1, 1},     {8, 8, 8},      {9, 9, 9},
        {14, 14, 14},   {15, 14, 15}, {16, 14, 16}, {17, 14, 16}, {Highest, 14, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(ClampVoltsDivIndex(row.stored), row.volts);
        EXPECT_EQ(ClampTimeBaseIndex(row.stored), row.timeBase);
        // Compares addresses, so the lookup must return the very entry of the clamped index and
        // not just one that looks the same. This also shows that the lookup clamps by itself,
        // without ClampScopeSettings being called first.
        EXPECT_EQ(&VoltsPerDiv(row.stored), &VoltsPerDiv(row.volts));
        EXPECT_EQ(&TimeBaseSeconds(row.stored), &TimeBaseSeconds(row.timeBase));

        ScopeSettings settings;
        settings.VoltsDiv1 = row.stored;
        settings.VoltsDiv2 = row.stored;
        settings.TimeBase = row.stored;
        // The switches are set so that the checks below can tell whether clamping leaves them as
        // they were; only the three indices may change. Ground2 keeps its default, false.
        settings.TriggerRising = false;
        settings.TriggerOnCh1 = false;
        settings.Ground1 = true;
        ClampScopeSettings(settings);
        EXPECT_EQ(settings.VoltsDiv1, row.volts);
        EXPECT_EQ(settings.VoltsDiv2, row.volts);
        EXPECT_EQ(settings.TimeBase, row.timeBase);
        EXPECT_FALSE(settings.TriggerRising);
        EXPECT_FALSE(settings.TriggerOnCh1);
        EXPECT_TRUE(settings.Ground1);
        EXPECT_FALSE(settings.Ground2);
    }
}

TEST(ScopeTables, Defaults_AreInsideTheTables_AndTheSpinStopsAt10ms)
{
    const ScopeSettings defaults;
    EXPECT_EQ(std::string(VoltsPerDiv(defaults.VoltsDiv1).text), "100mV");
    EXPECT_EQ(std::string(TimeBaseSeconds(defaults.TimeBase).text), "1ms");
    // The spin button stops at index 8 although the table goes on to 16, so the slower steps can
    // come only from stored settings. Moving the table's entries without adjusting TimeBaseSpinMax
    // would shift this stop.
    EXPECT_EQ(std::string(TimeBaseSeconds(TimeBaseSpinMax).text), "10ms");
}

} // namespace
