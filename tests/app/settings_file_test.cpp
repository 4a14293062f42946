/*
 * Checks how the program's settings travel between an INI-style text file and ProgramSettings.
 * Table tests first pin down the number parsers and formatters alone. The fixture tests then put
 * single keys into a temporary file, load it, and look at the result, or save settings and read
 * the raw text back. Loading has a second output besides the returned struct: levels, device slots
 * and the input source land in the sound state, so those are checked through its free functions
 * and carry over from one load to the next within a test.
 */
#include "settings/SettingsFile.h"

#include "FakeCard.h"
#include "platform/Profile.h"
#include "sound/FeatureList.h"
#include "sound/InputLevel.h"
#include "sound/Mixer.h"
#include "sound/SoundState.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <string>

namespace {

// The default text "<missing>" lets a test tell an absent key from one with an empty value. The
// limit of 1000 leaves room for the 250-character comment that one test expects to find uncut.
std::string Read(const std::string& file, const char* section, const char* key)
{
    return GetPrivateProfileString(section, key, "<missing>", 1000, file);
}

// googletest builds a new fixture object for each TEST_F, so every test starts with an empty
// folder and its own card. Cases looped inside one test share the file, and have to remove or
// overwrite what the previous case left.
class SettingsFileTest : public testing::Test {
protected:
    // A failed ASSERT here makes googletest skip the test body, so no test runs against a path in
    // a folder that was not created. The card is a member and is therefore already in place when
    // the feature list is built.
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        BuildFeatureList(); // the device counts bound the mixer's loops
        file = directory.filePath(QString::fromUtf8(SettingsFileName)).toStdString();
    }

    // Changes one key and leaves the rest of the file alone; after a std::remove it starts the
    // file anew. The ASSERT returns from this helper only, so a failed write is reported but the
    // calling test carries on.
    void Write(const char* section, const char* key, const std::string& value)
    {
        ASSERT_TRUE(WritePrivateProfileString(section, key, value, file));
    }

    // Starts from a fresh ProgramSettings, so no field can keep a value from an earlier load. The
    // sound state has no such reset: what an earlier call selected there is still in force when
    // this one begins.
    ProgramSettings Load()
    {
        ProgramSettings settings;
        LoadSettingsFile(file, settings);
        return settings;
    }

    // Three inputs and three outputs make 0 to 2 the valid device slots, which the slot test
    // relies on. The three aux lines are the sources the input channel test switches between.
    FakeCard card{{"Card A In", "Card B In", "Card C In"},
                  {"Card A Out", "Card B Out", "Card C Out"},
                  {{"Line", AuxLine}, {"CD", AuxCd}, {"Mic", AuxMic}}};
    QTemporaryDir directory;
    std::string file;
};

struct IntegerCase {
    const char* text;
    // Empty means the text must be refused; the tables write that as {}.
    std::optional<std::int32_t> value;
};

TEST(ParseSettingsInteger, TakesOnlyWholeSigned32BitNumbers)
{
    // The limits are tested on both sides: 2147483647 is taken, while 2147483648 must be refused
    // and not wrap to a negative number. A single leading sign is allowed, but a sign alone, two
    // signs, a fraction, a hex prefix or anything after the digits rejects the whole text instead
    // of yielding the leading part, so "12a" is not 12.
    const IntegerCase cases[] = {
        {"12", 12},         {"+7", 7},          {"-1", -1},
        {"0", 0},           {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX},
        {"2147483648", {}}, {"", {}},           {"abc", {}},
        {"1.5", {}},        {"12a", {}},        {"+-5", {}},
        {"-", {}},          {"+", {}},          {"1 2", {}},
        {"0x10", {}},
    };
    for (const IntegerCase& c : cases)
        EXPECT_EQ(ParseSettingsInteger(c.text), c.value) << '"' << c.text << '"';
}

struct RealCase {
    const char* text;
    // Compared exactly, so the parser has to arrive at the very double the compiler makes of the
    // literal.
    std::optional<double> value;
};

TEST(ParseSettingsReal, TakesDecimalPointNumbersWithExponent)
{
    // Digits may be missing on one side of the point (".5", "5.") but not on both ("."). A decimal
    // comma, a trailing blank, an exponent without digits, and the words inf and nan are refused.
    // So is 1e400, which is beyond the range of a double and must not come back as infinity.
    const RealCase cases[] = {
        {"8.722", 8.722}, {"-1", -1.0},   {".5", 0.5},      {"-.5", -0.5},   {"5.", 5.0},
        {"+3.25", 3.25},  {"1e3", 1000.0}, {"-2.5E-1", -0.25}, {"1,5", {}},  {"abc", {}},
        {"", {}},         {"inf", {}},    {"nan", {}},      {"0x10", {}},    {"1e", {}},
        {".", {}},        {"-", {}},      {"1e400", {}},    {"1.2.3", {}},   {"5 ", {}},
    };
    for (const RealCase& c : cases)
        EXPECT_EQ(ParseSettingsReal(c.text), c.value) << '"' << c.text << '"';
}

struct FormatCase {
    double value;
    int decimals;
    const char* text;
};

TEST(FormatSettingsReal, WritesFixedPointWithGivenDecimals)
{
    // Ties go away from zero: 0.5 gives "1", -0.5 gives "-1" and 123.25 gives "123.3". These
    // values are exact in binary, so they are real ties, and rounding to even would give 0 and
    // 123.2. A negative value that rounds to zero loses its sign, as -0.4 shows. The float
    // literals are widened to double first, and the chosen decimals hide the tiny difference this
    // brings.
    const FormatCase cases[] = {
        {-45.6, 0, "-46"},      {5.4, 0, "5"},           {8.722f, 4, "8.7220"},
        {9.1f, 4, "9.1000"},    {-7.22f, 4, "-7.2200"},  {268.0f, 1, "268.0"},
        {-10.0, 1, "-10.0"},    {-110.0f, 0, "-110"},    {0.0, 0, "0"},
        {-0.4, 0, "0"},         {0.5, 0, "1"},           {-0.5, 0, "-1"},
        {123.25, 1, "123.3"},  {1e9, 0, "1000000000"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(FormatSettingsReal(c.value, c.decimals), c.text) << c.value;
}

struct SingleCase {
    float value;
    int decimals;
    const char* text;
};

TEST(FormatSettingsSingle, KeepsTheFixedFormWhereItReadsBack_ElseWritesTheDigitsThatDo)
{
    // With one decimal 301.4f becomes "301.4", which reads back as the same float, so the fixed
    // form stays. 0.04f would become "0.0" and 268.04f "268.0", both different numbers, so more
    // digits are written. Very small values turn to exponent form, such as "1e-05", which
    // ParseSettingsReal must accept.
    const SingleCase cases[] = {
        {268.0f, 1, "268.0"},     {301.4f, 1, "301.4"},     {8.722f, 4, "8.7220"},  {-7.22f, 4, "-7.2200"},
        {0.0f, 4, "0.0000"},      {0.04f, 1, "0.04"},       {0.01f, 1, "0.01"},     {0.049f, 1, "0.049"},
        {0.05f, 1, "0.05"},       {268.04f, 1, "268.04"},   {1e-5f, 1, "1e-05"},    {8.72215f, 4, "8.72215"},
        {-0.00001f, 4, "-1e-05"}, {1.00001f, 4, "1.00001"},
    };
    for (const SingleCase& c : cases) {
        const std::string text = FormatSettingsSingle(c.value, c.decimals);
        EXPECT_EQ(text, c.text) << c.value;
        // The way back is the one a load has to manage: text to double, then narrowed to float.
        // The comparison is exact, because a value that drifted by one step would change with a
        // save and a load.
        const std::optional<double> back = ParseSettingsReal(text);
        // Has to stop the test, since the next line dereferences the optional.
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(static_cast<float>(*back), c.value) << text;
    }
}

TEST_F(SettingsFileTest, NoFile_GivesDefaultsAndWritesDefaultTexts)
{
    // The temporary folder is still empty, so these values come from the loader's defaults for
    // absent keys.
    const ProgramSettings settings = Load();
    EXPECT_EQ(settings.Analyser.FFTPoints, 1024);
    EXPECT_EQ(settings.Analyser.SampleRate, 44100);
    EXPECT_EQ(settings.Analyser.WindowType, 2);
    EXPECT_FLOAT_EQ(settings.Analyser.PegFactor, 8.722f);
    EXPECT_FLOAT_EQ(settings.Analyser.PegOffset, 9.1f);
    EXPECT_FLOAT_EQ(settings.VoltCalibration, 268.0f);
    EXPECT_DOUBLE_EQ(settings.DigitalLevel, -10.0);
    // The two levels are not fields of the returned settings; loading has put them into the sound
    // state.
    EXPECT_EQ(InLevelPercent(), 100);
    EXPECT_EQ(OutLevelPercent(), 20);

    SaveSettingsFile(file, settings);
    struct Expected {
        const char* section;
        const char* key;
        const char* text;
    };
    // The texts fix the number format of each key as well as its value: four decimals for PEGFAK
    // and PEGOFS, one for the calibrations and DIGVOLUME, none for the diagram limits. DIAYSTEP is
    // expected to be absent, because saving does not write it although loading accepts it.
    const Expected written[] = {
        {"MAIN", "INDEV", "0"},         {"MAIN", "OUTDEV", "0"},
        {"MAIN", "LEFT", "200"},        {"MAIN", "TOP", "200"},
        {"EICH", "INPUT", "268.0"},     {"EICH", "OUTPUT", "123.0"},
        {"VOLUME", "DIGVOLUME", "-10.0"}, {"VOLUME", "FGVOLUME", "20"},
        {"VOLUME", "FGINVOLUME", "100"}, {"VOLUME", "PEGFAK", "8.7220"},
        {"VOLUME", "PEGOFS", "9.1000"}, {"VOLUME", "INCHANNEL", "2"},
        {"FFT", "WIN", "2"},            {"FFT", "SAMPLES", "1024"},
        {"FFT", "FREQ", "44100"},       {"FFT", "COMMENT", "Kommentar:"},
        {"FFT", "DIAYMIN", "-110"},     {"FFT", "DIAYMAX", "0"},
        {"FFT", "DIAXMIN", "10"},       {"FFT", "DIAXMAX", "22000"},
        {"FFT", "DIAYSTEP", "<missing>"},
        {"FFT", "AVERAGE", "0"},        {"FFT", "PEAKHOLD", "FALSE"},
        {"FFT", "THDSHOW", "FALSE"},
        {"DIAGRAMM", "WIDTH", "400"},   {"DIAGRAMM", "HEIGHT", "320"},
        {"DIAGRAMM", "LEFT", "0"},      {"DIAGRAMM", "TOP", "0"},
        {"WOB", "FROM", "20"},          {"WOB", "TO", "20000"},
        {"WOB", "STEPS", "50"},         {"WOB", "METHODE", "LOG"},
        {"WOB", "REFMESS", "Refmess"},  {"WOB", "PHASE", "FALSE"},
        {"WOB", "FIRSTSINOUT", "TRUE"}, {"WOB", "COMMENT", "Kommentar:"},
        {"WOB", "THD", "FALSE"},
        {"WOB", "DIAYMIN", "-45"},      {"WOB", "DIAYMAX", "5"},
        {"WOB", "PMIN", "-90"},         {"WOB", "PMAX", "90"},
        {"OSZI", "DIV1", "10"},         {"OSZI", "DIV2", "10"},
        {"OSZI", "TB", "5"},            {"OSZI", "GND1", "FALSE"},
        {"OSZI", "GND2", "FALSE"},      {"OSZI", "TRIPOS", "TRUE"},
        {"OSZI", "TRICH1", "TRUE"},
    };
    for (const Expected& e : written)
        EXPECT_EQ(Read(file, e.section, e.key), e.text) << e.section << ' ' << e.key;
}

TEST_F(SettingsFileTest, Save_WritesSectionsInOrder)
{
    SaveSettingsFile(file, Load());
    std::ifstream in(file);
    std::string line;
    std::string sections;
    // Joins the section headers in file order. Comparing the whole string catches a missing, an
    // extra or a repeated section as well as a changed order.
    while (std::getline(in, line))
        if (!line.empty() && line.front() == '[')
            sections += line;
    EXPECT_EQ(sections, "[MAIN][EICH][VOLUME][FFT][WOB][GLEITSINUS][OSZI][DIAGRAMM][KORR]");
}

// One key set to a text (or removed: nullptr) and what the loaded value is.
struct ValueCase {
    const char* section;
    const char* key;
    const char* text; // nullptr: key missing
    // Returns double so that one table can hold flags (0 or 1), integers and reals; a 32-bit
    // integer and a float both fit in a double without loss. The getters for the two levels ignore
    // their argument and ask the sound state, which the load has just set.
    std::function<double(const ProgramSettings&)> field;
    // Expected floats are written with the f suffix, since 9.1f widened to double is not 9.1 and
    // the comparison is made in double.
    double expected;
};

TEST_F(SettingsFileTest, BadAndMissingValues_TakeTheirOwnDefaults)
{
    using S = const ProgramSettings&;
    // PEGOFS has two defaults: 9.1 when the key is absent and -7.22 when its text is unusable. An
    // empty text counts as unusable, not as absent.
    const auto pegOffset = [](S s) { return s.Analyser.PegOffset; };
    // DIAYMIN likewise falls back to -110 when absent but to -100 when bad, so the two cases must
    // not be merged into one default.
    const auto fftYMin = [](S s) { return s.Analyser.SpecYMin; };
    // Several rules show only when rows are compared. SAMPLES takes the powers of two tried from
    // 512 to 65536, and anything else gives 1024. For WIN and FREQ the number -1 counts as no
    // value. MAIN LEFT 70000 wraps to 70000 - 65536 = 4464, while WOB STEPS keeps 100000 whole. An
    // INPUT of 1e-50 is positive as a double but zero as a single, so it is refused. Some flags
    // are on unless the text is exactly FALSE, so PHASE "no" is on; others need exactly TRUE, so
    // PEAKHOLD "yes" is off.
    const ValueCase cases[] = {
        {"VOLUME", "PEGOFS", "abc", pegOffset, -7.22f},
        {"VOLUME", "PEGOFS", nullptr, pegOffset, 9.1f},
        {"VOLUME", "PEGOFS", "", pegOffset, -7.22f},
        {"VOLUME", "PEGOFS", "1,5", pegOffset, -7.22f},
        {"VOLUME", "PEGOFS", "-3.5", pegOffset, -3.5f},
        {"VOLUME", "PEGFAK", "x", [](S s) { return s.Analyser.PegFactor; }, 8.722f},
        {"FFT", "DIAYMIN", "abc", fftYMin, -100.0f},
        {"FFT", "DIAYMIN", nullptr, fftYMin, -110.0f},
        {"FFT", "DIAYMIN", "1e39", fftYMin, -100.0f}, // beyond single range
        {"FFT", "DIAYMAX", "x", [](S s) { return s.Analyser.SpecYMax; }, 0.0},
        {"FFT", "DIAYSTEP", "x", [](S s) { return s.Analyser.SpecYStep; }, 5.0},
        {"FFT", "DIAYSTEP", "2.5", [](S s) { return s.Analyser.SpecYStep; }, 2.5},
        {"FFT", "SAMPLES", "3000", [](S s) { return s.Analyser.FFTPoints; }, 1024},
        {"FFT", "SAMPLES", "-1", [](S s) { return s.Analyser.FFTPoints; }, 1024},
        {"FFT", "SAMPLES", "4096", [](S s) { return s.Analyser.FFTPoints; }, 4096},
        {"FFT", "SAMPLES", "512", [](S s) { return s.Analyser.FFTPoints; }, 512},
        {"FFT", "SAMPLES", "8192", [](S s) { return s.Analyser.FFTPoints; }, 8192},
        {"FFT", "SAMPLES", "65536", [](S s) { return s.Analyser.FFTPoints; }, 65536},
        {"FFT", "SAMPLES", "131072", [](S s) { return s.Analyser.FFTPoints; }, 1024},
        {"FFT", "SAMPLES", "24576", [](S s) { return s.Analyser.FFTPoints; }, 1024},
        {"FFT", "WIN", "-1", [](S s) { return s.Analyser.WindowType; }, 2},
        {"FFT", "WIN", "x", [](S s) { return s.Analyser.WindowType; }, 2},
        {"FFT", "WIN", "7", [](S s) { return s.Analyser.WindowType; }, 7},
        {"FFT", "FREQ", "-1", [](S s) { return s.Analyser.SampleRate; }, 44100},
        {"FFT", "FREQ", "8000", [](S s) { return s.Analyser.SampleRate; }, 8000},
        {"FFT", "DIAXMIN", "q", [](S s) { return s.Analyser.SpecXMin; }, 10},
        {"FFT", "DIAXMAX", "q", [](S s) { return s.Analyser.SpecXMax; }, 22000},
        // Averaging and the readout: older files have none; bad is off.
        {"FFT", "AVERAGE", nullptr, [](S s) { return s.Analyser.Average; }, 0},
        {"FFT", "AVERAGE", "3", [](S s) { return s.Analyser.Average; }, 3},
        {"FFT", "AVERAGE", "4", [](S s) { return s.Analyser.Average; }, 4},
        {"FFT", "AVERAGE", "5", [](S s) { return s.Analyser.Average; }, 5},
        {"FFT", "AVERAGE", "6", [](S s) { return s.Analyser.Average; }, 6},
        {"FFT", "VIEW", "1", [](S s) { return s.Analyser.View; }, 1},
        {"FFT", "VIEW", "2", [](S s) { return s.Analyser.View; }, 0},
        {"FFT", "VIEW", nullptr, [](S s) { return s.Analyser.View; }, 0},
        {"FFT", "TFCURVE2", "1", [](S s) { return s.Analyser.TransferCurve2; }, 1},
        {"FFT", "TFCURVE2", "-1", [](S s) { return s.Analyser.TransferCurve2; }, 0},
        {"FFT", "AVERAGE", "7", [](S s) { return s.Analyser.Average; }, 0},
        {"FFT", "AVERAGE", "65536", [](S s) { return s.Analyser.Average; }, 0},
        {"FFT", "AVERAGE", "-1", [](S s) { return s.Analyser.Average; }, 0},
        {"FFT", "AVERAGE", "x", [](S s) { return s.Analyser.Average; }, 0},
        {"FFT", "PEAKHOLD", nullptr, [](S s) { return s.Analyser.PeakHold; }, 0},
        {"FFT", "PEAKHOLD", "TRUE", [](S s) { return s.Analyser.PeakHold; }, 1},
        {"FFT", "PEAKHOLD", "yes", [](S s) { return s.Analyser.PeakHold; }, 0},
        {"FFT", "THDSHOW", nullptr, [](S s) { return s.Analyser.ThdShow; }, 0},
        {"FFT", "THDSHOW", "TRUE", [](S s) { return s.Analyser.ThdShow; }, 1},
        {"FFT", "THDSHOW", "FALSE", [](S s) { return s.Analyser.ThdShow; }, 0},
        {"WOB", "THD", nullptr, [](S s) { return s.Sweep.ThdOn; }, 0},
        {"WOB", "THD", "TRUE", [](S s) { return s.Sweep.ThdOn; }, 1},
        {"EICH", "INPUT", "-1", [](S s) { return s.VoltCalibration; }, 268.0f},
        {"EICH", "INPUT", "abc", [](S s) { return s.VoltCalibration; }, 268.0f},
        {"EICH", "INPUT", "300.5", [](S s) { return s.VoltCalibration; }, 300.5f},
        // Volts the calibration dialog refuses keep the built-in value too.
        {"EICH", "INPUT", "-5", [](S s) { return s.VoltCalibration; }, 268.0f},
        {"EICH", "INPUT", "0", [](S s) { return s.VoltCalibration; }, 268.0f},
        {"EICH", "INPUT", "1e39", [](S s) { return s.VoltCalibration; }, 268.0f},
        {"EICH", "INPUT", "1e-50", [](S s) { return s.VoltCalibration; }, 268.0f},
        {"EICH", "OUTPUT", "-2.5", [](S s) { return s.OutputCalibration; }, 123.0f},
        {"EICH", "OUTPUT", "-1", [](S s) { return s.OutputCalibration; }, 123.0f},
        {"EICH", "OUTPUT", "99.5", [](S s) { return s.OutputCalibration; }, 99.5f},
        {"VOLUME", "PEGFAK", "1e39", [](S s) { return s.Analyser.PegFactor; }, 8.722f},
        {"VOLUME", "PEGOFS", "-1e39", [](S s) { return s.Analyser.PegOffset; }, -7.22f},
        {"VOLUME", "DIGVOLUME", "-1", [](S s) { return s.DigitalLevel; }, -10.0},
        {"VOLUME", "DIGVOLUME", "x", [](S s) { return s.DigitalLevel; }, -10.0},
        {"VOLUME", "DIGVOLUME", "-23.5", [](S s) { return s.DigitalLevel; }, -23.5},
        {"VOLUME", "FGVOLUME", "-1", [](S) { return OutLevelPercent(); }, 20},
        {"VOLUME", "FGVOLUME", "x", [](S) { return OutLevelPercent(); }, 20},
        {"VOLUME", "FGVOLUME", "55", [](S) { return OutLevelPercent(); }, 55},
        {"VOLUME", "FGINVOLUME", "-1", [](S) { return InLevelPercent(); }, 100},
        {"VOLUME", "FGINVOLUME", "x", [](S) { return InLevelPercent(); }, 100},
        {"VOLUME", "FGINVOLUME", "40", [](S) { return InLevelPercent(); }, 40},
        {"DIAGRAMM", "WIDTH", "x", [](S s) { return s.Geometry.DiagramWidth; }, 400},
        {"DIAGRAMM", "HEIGHT", "x", [](S s) { return s.Geometry.DiagramHeight; }, 320},
        {"DIAGRAMM", "LEFT", "x", [](S s) { return s.Geometry.DiagramLeft; }, 0},
        {"DIAGRAMM", "TOP", "12", [](S s) { return s.Geometry.DiagramTop; }, 12},
        // 16-bit fields keep the low 16 bits of the number.
        {"MAIN", "LEFT", "70000", [](S s) { return s.Geometry.MainLeft; }, 4464},
        {"MAIN", "TOP", "-70000", [](S s) { return s.Geometry.MainTop; }, -4464},
        {"MAIN", "TOP", "x", [](S s) { return s.Geometry.MainTop; }, 200},
        {"OSZI", "DIV1", "65546", [](S s) { return s.Scope.VoltsDiv1; }, 10},
        {"OSZI", "DIV2", "x", [](S s) { return s.Scope.VoltsDiv2; }, 10},
        {"OSZI", "TB", "x", [](S s) { return s.Scope.TimeBase; }, 5},
        {"OSZI", "TB", "8", [](S s) { return s.Scope.TimeBase; }, 8},
        {"WOB", "FROM", "x", [](S s) { return s.Sweep.FromFreq; }, 20},
        {"WOB", "TO", "x", [](S s) { return s.Sweep.ToFreq; }, 20000},
        {"WOB", "STEPS", "x", [](S s) { return s.Sweep.Steps; }, 50},
        {"WOB", "STEPS", "100000", [](S s) { return s.Sweep.Steps; }, 100000},
        {"WOB", "DIAYMIN", "x", [](S s) { return s.Sweep.LevelMin; }, -45.0},
        {"WOB", "DIAYMAX", "x", [](S s) { return s.Sweep.LevelMax; }, 5.0},
        {"WOB", "PMIN", "x", [](S s) { return s.Sweep.PhaseMin; }, -90.0},
        {"WOB", "PMAX", "x", [](S s) { return s.Sweep.PhaseMax; }, 90.0},
        // Words: exact, case-sensitive comparisons, each with its own sense.
        {"WOB", "METHODE", "lin", [](S s) { return s.Sweep.Linear; }, 1},
        {"WOB", "METHODE", "LOG", [](S s) { return s.Sweep.Linear; }, 0},
        {"WOB", "METHODE", nullptr, [](S s) { return s.Sweep.Linear; }, 0},
        {"WOB", "REFMESS", "refmess", [](S s) { return s.Sweep.LeftReference; }, 0},
        {"WOB", "REFMESS", nullptr, [](S s) { return s.Sweep.LeftReference; }, 1},
        {"WOB", "PHASE", "no", [](S s) { return s.Sweep.PhaseOn; }, 1},
        {"WOB", "PHASE", nullptr, [](S s) { return s.Sweep.PhaseOn; }, 0},
        {"WOB", "FIRSTSINOUT", "true", [](S s) { return s.Sweep.OutputFirst; }, 0},
        {"WOB", "FIRSTSINOUT", nullptr, [](S s) { return s.Sweep.OutputFirst; }, 1},
        {"OSZI", "GND1", "yes", [](S s) { return s.Scope.Ground1; }, 1},
        {"OSZI", "GND2", nullptr, [](S s) { return s.Scope.Ground2; }, 0},
        {"OSZI", "TRIPOS", "false", [](S s) { return s.Scope.TriggerRising; }, 1},
        {"OSZI", "TRIPOS", "FALSE", [](S s) { return s.Scope.TriggerRising; }, 0},
        {"OSZI", "TRICH1", "FALSE", [](S s) { return s.Scope.TriggerOnCh1; }, 0},
        {"OSZI", "TRICH1", nullptr, [](S s) { return s.Scope.TriggerOnCh1; }, 1},
    };
    for (const ValueCase& c : cases) {
        // The check for nullptr is needed because appending a null pointer to a std::string is
        // undefined.
        SCOPED_TRACE(std::string(c.section) + " " + c.key + " = " + (c.text ? c.text : "(missing)"));
        // Each case must see its own key alone, or an earlier row would still be in the file. The
        // result is ignored, as there is no file yet on the first pass. For a nullptr row the file
        // stays absent altogether.
        std::remove(file.c_str());
        if (c.text != nullptr)
            Write(c.section, c.key, c.text);
        // The load is the argument of the getter, so it has finished before the getter looks at
        // the sound state.
        EXPECT_DOUBLE_EQ(c.field(Load()), c.expected);
    }
}

TEST_F(SettingsFileTest, DeviceSlots_OutsideRangeOrAboveDeviceCount_SelectSlotZero)
{
    // With three devices, 2 is the last valid slot and 3 the first invalid one. The "3" row
    // follows "1" on purpose or not, but it matters there: slot 0 then shows that a bad number
    // resets the choice and does not just leave the previous slot.
    const struct {
        const char* text;
        std::uint16_t slot;
    } cases[] = {{"5", 0}, {"-1", 0}, {"x", 0}, {"2", 2}, {"1", 1}, {"3", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Write("MAIN", "INDEV", c.text);
        Write("MAIN", "OUTDEV", c.text);
        // The returned settings are dropped; the slots are read from the sound state below.
        Load();
        EXPECT_EQ(InDeviceIndex(), c.slot);
        EXPECT_EQ(OutDeviceIndex(), c.slot);
    }
}

TEST_F(SettingsFileTest, InputChannel_NumberSelectsSourceElseSourceStays)
{
    Write("VOLUME", "INCHANNEL", "1");
    Load();
    EXPECT_EQ(InputSource(), AuxCd);
    // A text that is not a number leaves the source chosen by the load before, here still the CD.
    // This is unlike the device slots, where a bad text selects slot 0.
    Write("VOLUME", "INCHANNEL", "LINE");
    Load();
    EXPECT_EQ(InputSource(), AuxCd);
    Write("VOLUME", "INCHANNEL", "4");
    Load();
    EXPECT_EQ(InputSource(), AuxMic);
    // The selected source carries the input level, every other input is off.
    EXPECT_EQ(card.AuxVolume(AuxMic), InputLevelVolume(InLevelPercent()));
    // Switching the source has to silence the CD that the first load had turned on, or two inputs
    // would be mixed into the measurement.
    EXPECT_EQ(card.AuxVolume(AuxCd), 0);
    EXPECT_EQ(card.AuxVolume(AuxLine), 0);
    // The channel number is saved from the sound state, not from a field this test has set.
    SaveSettingsFile(file, Load());
    EXPECT_EQ(Read(file, "VOLUME", "INCHANNEL"), "4");
    // The source is not part of the fixture, so the test leaves Line selected rather than the
    // microphone.
    SelectInput(AuxLine);
}

TEST_F(SettingsFileTest, ValuesOutsideTheirTables_AreKeptAndWrittenBack)
{
    // None of these four numbers is checked against a table on loading, unlike SAMPLES. Code that
    // uses a loaded value as an index therefore can't take it to be in range. Saving must also
    // keep the number as it is and not replace it by a default.
    Write("FFT", "WIN", "99");
    Write("FFT", "FREQ", "12345");
    Write("OSZI", "DIV1", "-3");
    Write("OSZI", "TB", "77");
    const ProgramSettings settings = Load();
    EXPECT_EQ(settings.Analyser.WindowType, 99);
    EXPECT_EQ(settings.Analyser.SampleRate, 12345);
    EXPECT_EQ(settings.Scope.VoltsDiv1, -3);
    EXPECT_EQ(settings.Scope.TimeBase, 77);
    SaveSettingsFile(file, settings);
    EXPECT_EQ(Read(file, "FFT", "WIN"), "99");
    EXPECT_EQ(Read(file, "FFT", "FREQ"), "12345");
    EXPECT_EQ(Read(file, "OSZI", "DIV1"), "-3");
    EXPECT_EQ(Read(file, "OSZI", "TB"), "77");
}

TEST_F(SettingsFileTest, LevelLimits_AreWrittenAsWholeNumbers)
{
    ProgramSettings settings = Load();
    // None of these values is whole, so each shows the rounding: -45.6 becomes -46, 5.4 becomes 5,
    // the tie -99.5 goes away from zero to -100, and 89.4 becomes 89.
    settings.Sweep.LevelMin = -45.6f;
    settings.Sweep.LevelMax = 5.4f;
    settings.Analyser.SpecYMin = -99.5f;
    settings.Sweep.PhaseMax = 89.4f;
    SaveSettingsFile(file, settings);
    EXPECT_EQ(Read(file, "WOB", "DIAYMIN"), "-46");
    EXPECT_EQ(Read(file, "WOB", "DIAYMAX"), "5");
    EXPECT_EQ(Read(file, "FFT", "DIAYMIN"), "-100");
    EXPECT_EQ(Read(file, "WOB", "PMAX"), "89");
    // The fraction is lost for good after one save, so a limit set to -45.6 is -46 at the next
    // load.
    const ProgramSettings back = Load();
    EXPECT_FLOAT_EQ(back.Sweep.LevelMin, -46.0f);
    EXPECT_FLOAT_EQ(back.Sweep.LevelMax, 5.0f);
}

TEST_F(SettingsFileTest, LongComment_IsWrittenInFullAndReadBackAs199Characters)
{
    ProgramSettings settings = Load();
    QString comment;
    // The letters run through the alphabet, so a text cut at the wrong end or shifted by one would
    // not match.
    for (int i = 0; i < 250; ++i)
        comment += QChar(u'a' + i % 26);
    settings.Analyser.SpecComment = comment;
    // Umlauts take two bytes each: the cut counts characters, not bytes.
    settings.Sweep.Comment = QString(250, QChar(u'ä'));
    SaveSettingsFile(file, settings);
    // These are plain ASCII letters, one byte each, so the byte count of the std::string equals
    // the number of characters.
    EXPECT_EQ(Read(file, "FFT", "COMMENT").size(), 250u);

    // The cut to 199 happens on loading, since the file was just shown to hold all 250. For the
    // umlauts 199 characters are 398 bytes; a cut after 199 bytes would split one of them in half.
    const ProgramSettings back = Load();
    EXPECT_EQ(back.Analyser.SpecComment, comment.left(199));
    EXPECT_EQ(back.Sweep.Comment, QString(199, QChar(u'ä')));
}

// Every value the calibration dialog takes is the one the next start reads,
// down to the smallest positive single.
TEST_F(SettingsFileTest, CalibrationValues_TheDialogTakes_ReadBackAfterSaving)
{
    struct Calibration {
        float volts;
        float factor;
        float offset;
    };
    // With a single decimal 0.04 would be saved as "0.0", which the loader refuses, and the
    // calibration would jump to its default of 268. The smallest and the largest float mark the
    // ends of the accepted range: the text must neither narrow to zero nor overflow. The factors
    // and offsets need more than the usual four decimals, such as 8.72215.
    const Calibration cases[] = {
        {0.04f, 8.722f, 9.1f},
        {0.01f, 8.72215f, -0.00001f},
        {1e-5f, 1.00001f, 0.12345f},
        {std::numeric_limits<float>::denorm_min(), 1e-7f, -1e-7f},
        {268.04f, 12.3456f, -99.99999f},
        {std::numeric_limits<float>::max(), -8.5f, 0.0f},
    };
    for (const Calibration& c : cases) {
        // From the second case on this loads the file the previous case saved. That does no harm,
        // as the four fields under test are all set anew.
        ProgramSettings settings = Load();
        settings.VoltCalibration = c.volts;
        settings.OutputCalibration = c.volts;
        settings.Analyser.PegFactor = c.factor;
        settings.Analyser.PegOffset = c.offset;
        SaveSettingsFile(file, settings);
        const ProgramSettings back = Load();
        // Exact comparison on purpose in effect: EXPECT_FLOAT_EQ would accept a neighbouring float
        // and hide a lost digit. The raw text is printed on failure, since it shows whether
        // writing or reading went wrong.
        EXPECT_EQ(back.VoltCalibration, c.volts) << Read(file, "EICH", "INPUT");
        EXPECT_EQ(back.OutputCalibration, c.volts) << Read(file, "EICH", "OUTPUT");
        EXPECT_EQ(back.Analyser.PegFactor, c.factor) << Read(file, "VOLUME", "PEGFAK");
        EXPECT_EQ(back.Analyser.PegOffset, c.offset) << Read(file, "VOLUME", "PEGOFS");
    }
}

TEST_F(SettingsFileTest, SavedValues_SurviveARoundTrip)
{
    ProgramSettings settings = Load();
    // Each value set here differs from the one an empty file gives, so a key that is not saved or
    // not read shows up as its default. A new field added to this test needs such a value too.
    settings.Analyser.SpecXMin = 100;
    settings.Analyser.SpecXMax = 5000;
    // Whole numbers are needed here, because the diagram limits are saved without decimals and a
    // fraction would not come back.
    settings.Analyser.SpecYMin = -80.0f;
    settings.Analyser.SpecYMax = -10.0f;
    settings.Analyser.PegFactor = 8.5f;
    settings.Analyser.PegOffset = -1.25f;
    settings.Sweep.Linear = true;
    settings.Sweep.LeftReference = false;
    settings.Sweep.PhaseOn = true;
    settings.Sweep.OutputFirst = false;
    settings.Scope.Ground1 = true;
    settings.Scope.TriggerRising = false;
    settings.Geometry.DiagramWidth = 566;
    settings.VoltCalibration = 301.4f;
    SaveSettingsFile(file, settings);
    const ProgramSettings back = Load();
    EXPECT_EQ(back.Analyser.SpecXMin, 100);
    EXPECT_EQ(back.Analyser.SpecXMax, 5000);
    EXPECT_FLOAT_EQ(back.Analyser.SpecYMin, -80.0f);
    EXPECT_FLOAT_EQ(back.Analyser.SpecYMax, -10.0f);
    EXPECT_FLOAT_EQ(back.Analyser.PegFactor, 8.5f);
    EXPECT_FLOAT_EQ(back.Analyser.PegOffset, -1.25f);
    EXPECT_TRUE(back.Sweep.Linear);
    EXPECT_FALSE(back.Sweep.LeftReference);
    EXPECT_TRUE(back.Sweep.PhaseOn);
    EXPECT_FALSE(back.Sweep.OutputFirst);
    EXPECT_TRUE(back.Scope.Ground1);
    EXPECT_FALSE(back.Scope.TriggerRising);
    EXPECT_EQ(back.Geometry.DiagramWidth, 566);
    EXPECT_FLOAT_EQ(back.VoltCalibration, 301.4f);
}

} // namespace

TEST_F(SettingsFileTest, Korr_RoundTripsNamesSwitchesAndChannels)
{
    ProgramSettings settings = Load();
    // A reference into settings, so the assignment to korr below is what gets saved. It also
    // serves as the expected value afterwards.
    CorrectionSettings& korr = settings.Correction.Settings;
    EXPECT_TRUE(korr.InFile.empty());
    EXPECT_FALSE(korr.InActive);
    EXPECT_EQ(korr.InChannels, CorrectionChannels::Right);
    // Aggregate order: input file, its switch, its channels, then output file and its switch. The
    // blanks in the first path check that a name is not cut at a space. The test creates neither
    // file; only the names have to survive.
    korr = {"/tmp/mic cal/ECM 8000.txt", true, CorrectionChannels::Both, "/tmp/karte.frd", true};
    SaveSettingsFile(file, settings);
    EXPECT_EQ(Read(file, "KORR", "INCHANNEL"), "BEIDE");

    // Copies the part out, because the ProgramSettings returned by Load is a temporary that is
    // gone at the end of this statement.
    const CorrectionSettings back = Load().Correction.Settings;
    EXPECT_EQ(back.InFile, korr.InFile);
    EXPECT_TRUE(back.InActive);
    EXPECT_EQ(back.InChannels, CorrectionChannels::Both);
    EXPECT_EQ(back.OutFile, korr.OutFile);
    EXPECT_TRUE(back.OutActive);
}
