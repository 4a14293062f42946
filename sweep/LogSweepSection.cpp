/*
 * Turns the log sweep's settings into text keys of one section and back. Reading fetches each key
 * as text, parses it strictly and checks it against the same tables and ranges the dialog uses;
 * what fails the check leaves the default of LogSweepParams in place, so one bad key does not
 * spoil the others. Writing uses the same words and number forms, so what it writes can be read
 * back.
 */
#include "sweep/LogSweepSection.h"

#include "platform/Profile.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t ValueBufferSize = 200;

// One table serves both directions, so the words read and written cannot drift apart.
struct Curve2Word {
    LogSweepCurve2 curve;
    const char* word;
};
constexpr std::array<Curve2Word, 3> Curve2Words = {{
    {LogSweepCurve2::Phase, "PHASE"},
    {LogSweepCurve2::GroupDelay, "GRUPPENLAUFZEIT"},
    {LogSweepCurve2::Thd, "THD"},
}};

std::string Text(const ProfileDocument& file, const char* key)
{
    return file.Get(LogSweepSectionName, key, "", ValueBufferSize);
}

// A whole decimal number making up the whole text, else nothing.
bool WholeNumber(const std::string& text, int& value)
{
    // Parsing must stop exactly at the end: "8x" stops at the x and is refused. from_chars also
    // takes no leading blank or plus sign, and reports a number too large for int as an error.
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && !text.empty();
}

// A decimal real making up the whole text (no "inf", "nan", hex).
bool RealNumber(const std::string& text, double& value)
{
    // from_chars alone would take "inf" and "nan", so the letters are limited to e and E: "1e3"
    // reads as 1000.
    if (text.empty() || text.find_first_not_of("0123456789.+-eE") != std::string::npos)
        return false;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    return error == std::errc() && at == end && std::isfinite(value);
}

template <std::size_t N>
int Choice(const ProfileDocument& file, const char* key, const std::array<int, N>& choices, int missing)
{
    // The order of the test matters: value is compared only after it was parsed. A repeat count of
    // "3" parses but is not in the table, so missing is returned.
    int value = 0;
    return WholeNumber(Text(file, key), value) && IsLogSweepChoice(choices, value) ? value : missing;
}

bool Word(const ProfileDocument& file, const char* key, bool missing)
{
    const std::string text = Text(file, key);
    if (text == "TRUE")
        return true;
    if (text == "FALSE")
        return false;
    return missing;
}

double GateSpan(const ProfileDocument& file, const char* key, double missing)
{
    // Both ends of the range count as valid: "0.1" is kept, "0.05" gives missing.
    double value = 0;
    return RealNumber(Text(file, key), value) && ValidGateSpanMs(value) ? value : missing;
}

// The shortest text that reads back as value.
std::string RealText(double value)
{
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return error == std::errc() ? std::string(buffer.data(), end) : std::string("0");
}

} // namespace

LogSweepParams ReadLogSweepSection(const ProfileDocument& file)
{
    const LogSweepParams defaults;
    LogSweepParams params;
    params.On = Text(file, "VERFAHREN") == "GLEITSINUS";
    // The file holds the length in frames, not the exponent: 65536 equals 1 << 16 and gives 16,
    // while 50000 matches no power and leaves the default.
    int frames = 0;
    if (WholeNumber(Text(file, "LENGTH"), frames))
        for (int exponent = LogSweepShortestExponent; exponent <= LogSweepLongestExponent; ++exponent)
            if (frames == 1 << exponent)
                params.LengthExponent = exponent;
    params.Repeats = Choice(file, "REPEATS", LogSweepRepeatChoices, defaults.Repeats);
    params.Reference = Word(file, "REFERENCE", defaults.Reference);
    params.GateOn = Word(file, "GATE", defaults.GateOn);
    params.GateBeforeMs = GateSpan(file, "GATEBEFORE", defaults.GateBeforeMs);
    params.GateAfterMs = GateSpan(file, "GATEAFTER", defaults.GateAfterMs);
    params.Smoothing = Choice(file, "SMOOTH", LogSweepSmoothingChoices, defaults.Smoothing);
    const std::string curve2 = Text(file, "CURVE2");
    // A word not in the table matches no entry, and Curve2 keeps its default.
    for (const Curve2Word& entry : Curve2Words)
        if (curve2 == entry.word)
            params.Curve2 = entry.curve;
    return params;
}

void WriteLogSweepSection(ProfileDocument& file, const LogSweepParams& params)
{
    const auto set = [&file](const char* key, const std::string& value) {
        file.Set(LogSweepSectionName, key, value);
    };
    set("VERFAHREN", params.On ? "GLEITSINUS" : "STUFEN");
    set("LENGTH", std::to_string(LogSweepFrames(params)));
    set("REPEATS", std::to_string(params.Repeats));
    set("REFERENCE", params.Reference ? "TRUE" : "FALSE");
    set("GATE", params.GateOn ? "TRUE" : "FALSE");
    set("GATEBEFORE", RealText(params.GateBeforeMs));
    set("GATEAFTER", RealText(params.GateAfterMs));
    set("SMOOTH", std::to_string(params.Smoothing));
    for (const Curve2Word& entry : Curve2Words)
        if (entry.curve == params.Curve2)
            set("CURVE2", entry.word);
}
