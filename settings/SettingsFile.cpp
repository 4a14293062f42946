/*
 * Moves the program's settings between the text of the settings file and a ProgramSettings record,
 * in both directions. Loading opens the file once in a SettingsReader, whose typed getters pass
 * the text of a key to the strict parsers below and fall back to a given value when the text does
 * not parse. Saving fills a SettingsWriter key by key through the matching formatters and replaces
 * the file in one final step. Device slots, level percentages and input source are not in the
 * record: they go straight to the sound layer on loading and are asked from it on saving.
 */
#include "settings/SettingsFile.h"

#include "analyser/SpectrumAveraging.h"
#include "analyser/SpectrumLevels.h"
#include "calibration/CalibrationValues.h"
#include "platform/Profile.h"
#include "sound/InputLevel.h"
#include "sound/Mixer.h"
#include "sound/SoundState.h"
#include "sweep/LogSweepSection.h"

#include <QString>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The platform's key reads take a buffer of 200 characters. Room for 199
// characters of UTF-8 text; the cut to characters happens afterwards, so a
// multi-byte character is never split.
constexpr std::size_t ReadBufferBytes = 4 * MaxSettingsTextLength + 1;

// A plain range test on ASCII digits, independent of the locale. Bytes of a multi-byte UTF-8
// character are simply no digits, whether char is signed or not.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads section/key as its file text, or missing when the key is absent.
// The file is read once for all keys.
class SettingsReader {
public:
    explicit SettingsReader(const std::string& file) : document(file) {}

    // The one access to the document for the typed getters. The text for a missing key takes the
    // same way as text from the file, so it is parsed, compared or cut by the same rules.
    std::string Text(const char* section, const char* key, const char* missing) const
    {
        return document.Get(section, key, missing, ReadBufferBytes);
    }

    // An absent key and an unreadable text are separate cases: missing is a text that gets parsed,
    // bad is the number used when parsing fails. The two may differ, as for DIAYMIN below (-110
    // when absent, -100 when unreadable), so changing a default means looking at both.
    std::int32_t Integer(const char* section, const char* key, const char* missing,
                         std::int32_t bad) const
    {
        return ParseSettingsInteger(Text(section, key, missing)).value_or(bad);
    }

    // Only the low 16 bits of the parsed value are kept.
    std::int16_t Integer16(const char* section, const char* key, const char* missing,
                           std::int16_t bad) const
    {
        const auto value = ParseSettingsInteger(Text(section, key, missing));
        // Masking before the cast makes the wrap explicit: 70000 becomes 4464 and 65535 becomes
        // -1. Callers that treat -1 as "not set" therefore see 65535 the same way.
        return value ? static_cast<std::int16_t>(static_cast<std::uint16_t>(*value & 0xFFFF))
                     : bad;
    }

    // Gives no fallback, so the caller can tell an unreadable text from a number and decide for
    // itself.
    std::optional<double> Real(const char* section, const char* key, const char* missing) const
    {
        return ParseSettingsReal(Text(section, key, missing));
    }

    // A real for a single field; a value beyond single range counts as bad.
    std::optional<float> Single(const char* section, const char* key, const char* missing) const
    {
        const auto value = Real(section, key, missing);
        // The range is tested while the value is still a double, because converting a double
        // beyond the float range is undefined. "1e39" parses as a real but gives nothing here.
        if (!value || std::fabs(*value) > std::numeric_limits<float>::max())
            return std::nullopt;
        return static_cast<float>(*value);
    }

    float Single(const char* section, const char* key, const char* missing, float bad) const
    {
        return Single(section, key, missing).value_or(bad);
    }

    // At most MaxSettingsTextLength characters.
    QString Comment(const char* section, const char* key) const
    {
        const QString text = QString::fromUtf8(Text(section, key, "Kommentar:"));
        // Counts code points, not QString's UTF-16 units: a character outside the basic plane
        // takes two units there but one here, so the cut can't fall between the two halves of a
        // surrogate pair.
        const QList<uint> codePoints = text.toUcs4();
        if (codePoints.size() <= MaxSettingsTextLength)
            return text;
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()),
                                 MaxSettingsTextLength);
    }

    // For a section read by its own unit.
    const ProfileDocument& Document() const { return document; }

private:
    // Filled by the constructor and const from then on, so all getters see the same state of the
    // file. Document() hands out a reference into this object, which must not outlive the reader.
    const ProfileDocument document;
};

// Collects every key in the file's text; Save replaces the file once.
class SettingsWriter {
public:
    // Opens the document on the existing file. The setters below change only this document, so the
    // order of keys and sections in the calls does not matter to what a later Save stores.
    explicit SettingsWriter(const std::string& file) : document(file) {}

    void Text(const char* section, const char* key, const std::string& value)
    {
        document.Set(section, key, value);
    }
    void Integer(const char* section, const char* key, std::int64_t value)
    {
        Text(section, key, std::to_string(value));
    }
    void Real(const char* section, const char* key, double value, int decimals)
    {
        Text(section, key, FormatSettingsReal(value, decimals));
    }
    // For what the user typed: the text reads back as this single.
    void Single(const char* section, const char* key, float value, int decimals)
    {
        Text(section, key, FormatSettingsSingle(value, decimals));
    }
    // The two words must fit the comparison LoadSettingsFile makes for the same key, since that
    // comparison is exact and tells upper from lower case.
    void Word(const char* section, const char* key, bool value, const char* whenTrue,
              const char* whenFalse)
    {
        Text(section, key, value ? whenTrue : whenFalse);
    }
    void Comment(const char* section, const char* key, const QString& value)
    {
        Text(section, key, value.toUtf8().toStdString());
    }
    // For a section written by its own unit.
    ProfileDocument& Document() { return document; }
    // A failed write is ignored: the settings file never reports.
    void Save(const std::string& file) { document.Save(file); }

private:
    ProfileDocument document;
};

// INDEV and OUTDEV: a slot 0 ... 2, anything else slot 0.
std::uint16_t DeviceSlot(std::int32_t value)
{
    // The range is tested on the full 32-bit value before narrowing. Otherwise 65537 would wrap to
    // slot 1 instead of falling back to 0.
    return value >= 0 && value <= 2 ? static_cast<std::uint16_t>(value) : 0;
}

} // namespace

// Checks the form on a copy without the sign, then lets from_chars convert the signed text. Taking
// off just one sign means "+-5" fails the digit test instead of being read as -5.
std::optional<std::int32_t> ParseSettingsInteger(std::string_view text)
{
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    // A lone sign leaves no digits and is refused here. all_of is true for an empty range, so the
    // empty test is needed as well.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit))
        return std::nullopt;
    // from_chars takes a minus but no plus.
    if (text.front() == '+')
        text.remove_prefix(1);
    std::int32_t value = 0;
    // The sign stays on for the conversion so that the whole range is reached: "-2147483648" is
    // accepted, while "2147483648" reports an error and gives nothing.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Works in two passes: the index i walks the whole text along the grammar sign, digits, point,
// digits, exponent, and only a text that passes is converted. The sign is split off and put back
// at the end. For "-.5" the walk starts the number at index 1, ".5" becomes "0.5", and the result
// is -0.5.
std::optional<double> ParseSettingsReal(std::string_view text)
{
    // Check the grammar ourselves: from_chars would also take "inf", "nan".
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::size_t mantissaStart = i;
    // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and "-"
    // do not.
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        // An exponent letter needs at least one digit after its optional sign: "1e3" passes, "1e"
        // and "1e+" are refused.
        const std::size_t exponentStart = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        if (i == exponentStart)
            return std::nullopt;
    }
    // Anything left over makes the whole text invalid, such as the comma in "1,5" or a trailing
    // blank. No leading part is used.
    if (i != text.size())
        return std::nullopt;

    // from_chars takes neither a leading '+' nor a leading '.'.
    std::string number(text.substr(mantissaStart));
    if (!number.empty() && number.front() == '.')
        number.insert(0, 1, '0');
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The grammar does not limit the size, so a text like "1e999" comes this far and is refused
    // here. A returned value is therefore finite.
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;
    // mantissaStart is above 0 only if a sign was read, so front() is not called on an empty text.
    return mantissaStart > 0 && text.front() == '-' ? -value : value;
}

std::string FormatSettingsReal(double value, int decimals)
{
    // Rounds before formatting, because to_chars would settle an exact tie its own way. With 0
    // decimals 2.5 becomes 3 here, where to_chars alone gives the even neighbour 2.
    double rounded = value;
    if (std::isfinite(value)) {
        const double scale = std::pow(10.0, decimals);
        // std::round takes halves away from zero. For 8.722 and 4 decimals the scaled value is
        // 87220, which divided by 10000 gives 8.722 again. If the multiplication overflows, the
        // value is left as it was.
        const double scaled = std::round(value * scale);
        if (std::isfinite(scaled))
            rounded = scaled / scale;
        // Negative zero compares equal to 0.0, so this assignment drops its sign: -0.04 with 0
        // decimals gives "0" rather than "-0".
        if (rounded == 0.0)
            rounded = 0.0; // no "-0"
    }
    // Fixed notation writes out all digits before the point, up to 309 for the largest double. 400
    // characters hold that with the sign, the point and the few decimals used in this program.
    std::array<char, 400> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), rounded,
                                            std::chars_format::fixed, decimals);
    if (error != std::errc())
        return "0";
    return std::string(buffer.data(), end);
}

// Tries the fixed form first and checks it with the parser that loading uses. 268 with 1 decimal
// gives "268.0", which reads back and is kept. 0.04 gives "0.0", which does not, so the loop tries
// one significant digit and finds "0.04".
std::string FormatSettingsSingle(float value, int decimals)
{
    // Compares as float, not as double: the short decimal text and the widened single usually
    // differ as doubles and agree only after narrowing.
    const auto readsBack = [value](const std::string& text) {
        const std::optional<double> back = ParseSettingsReal(text);
        return back && static_cast<float>(*back) == value;
    };
    std::string text = FormatSettingsReal(value, decimals);
    // Nine significant digits always give a finite single back.
    for (int digits = 1; digits <= 9 && std::isfinite(value) && !readsBack(text); ++digits) {
        // The general format may switch to exponent form, as in "1e-05", which ParseSettingsReal
        // accepts. An infinite or NaN value skips the loop, since no text would ever compare as
        // read back.
        std::array<char, 64> buffer{};
        const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                                static_cast<double>(value), std::chars_format::general, digits);
        if (error == std::errc())
            text.assign(buffer.data(), end);
    }
    return text;
}

// Reads all keys through one reader, so the file is opened once. Most values go into the record,
// but device slots, levels and input source act at once through calls to the sound layer, so
// calling this has effects beyond settings. Calibrations without a usable value keep what the
// caller had in the record.
void LoadSettingsFile(const std::string& file, ProgramSettings& settings)
{
    const SettingsReader read(file);
    AnalyserSettings& fft = settings.Analyser;
    SweepParams& sweep = settings.Sweep;
    ScopeSettings& scope = settings.Scope;
    WindowGeometry& geometry = settings.Geometry;

    SelectInDevice(DeviceSlot(read.Integer("MAIN", "INDEV", "0", 0)));
    SelectOutDevice(DeviceSlot(read.Integer("MAIN", "OUTDEV", "0", 0)));

    // -1 (also the missing text) keeps the built-in calibration, and so does
    // a value the calibration dialog would refuse (0 or negative volts).
    if (const auto input = read.Single("EICH", "INPUT", "-1"); input && ValidVoltCalibration(*input))
        settings.VoltCalibration = *input;
    if (const auto output = read.Single("EICH", "OUTPUT", "-1"); output && ValidVoltCalibration(*output))
        settings.OutputCalibration = *output;

    // An absent key arrives as -1 and an unreadable text as -10. The next line maps -1 to -10 too,
    // so both end at the same level.
    const double digitalLevel = read.Real("VOLUME", "DIGVOLUME", "-1").value_or(-10.0);
    settings.DigitalLevel = digitalLevel == -1.0 ? -10.0 : digitalLevel;
    // -1 stands for "not set" and gives 20 percent, for the input level below 100. The test has to
    // be made on the signed value, before the cast to unsigned turns -1 into 65535.
    const std::int16_t outLevel = read.Integer16("VOLUME", "FGVOLUME", "-1", 20);
    SetOutLevelPercent(static_cast<std::uint16_t>(outLevel == -1 ? 20 : outLevel));
    const std::int16_t inLevel = read.Integer16("VOLUME", "FGINVOLUME", "-1", 100);
    SetInLevelPercent(static_cast<std::uint16_t>(inLevel == -1 ? 100 : inLevel));
    // The missing text "LINE" is no number: the source stays as it is.
    if (const auto source = ParseSettingsInteger(read.Text("VOLUME", "INCHANNEL", "LINE")))
        SelectInput(static_cast<std::uint16_t>(*source & 0xFFFF));
    fft.PegFactor = read.Single("VOLUME", "PEGFAK", "8.722", 8.722f);
    fft.PegOffset = read.Single("VOLUME", "PEGOFS", "9.1", -7.22f);

    fft.SpecComment = read.Comment("FFT", "COMMENT");
    const std::int16_t windowType = read.Integer16("FFT", "WIN", "2", 2);
    fft.WindowType = windowType == -1 ? 2 : windowType;
    const std::int32_t points = read.Integer("FFT", "SAMPLES", "1024", 1024);
    // The stored number is turned into a list item and the item back into a number, so FFTPoints
    // ends up as a count the list knows, whatever the file holds.
    fft.FFTPoints = ItemFFTPoints(FFTPointsItem(points));
    const std::int32_t rate = read.Integer("FFT", "FREQ", "44100", 44100);
    fft.SampleRate = rate == -1 ? 44100 : rate;
    fft.SpecXMin = read.Integer("FFT", "DIAXMIN", "10", 10);
    fft.SpecXMax = read.Integer("FFT", "DIAXMAX", "22000", 22000);
    fft.SpecYMin = read.Single("FFT", "DIAYMIN", "-110", -100.0f);
    fft.SpecYMax = read.Single("FFT", "DIAYMAX", "0", 0.0f);
    fft.SpecYStep = read.Single("FFT", "DIAYSTEP", "5", 5.0f);
    // Older files have none of these: missing or bad reads as off.
    const std::int32_t average = read.Integer("FFT", "AVERAGE", "0", 0);
    // The upper bound follows AverageModeCount, so a newly added mode is accepted without a change
    // here. Other numbers, negative ones included, turn averaging off.
    fft.Average = average >= 0 && average < AverageModeCount ? average : 0;
    // Compared with "TRUE", so an unknown word, or "true" in lower case, reads as off. Switches
    // compared with != "FALSE" further down go the other way and read an unknown word as on. Keep
    // each direction when editing.
    fft.PeakHold = read.Text("FFT", "PEAKHOLD", "FALSE") == "TRUE";
    fft.ThdShow = read.Text("FFT", "THDSHOW", "FALSE") == "TRUE";
    const std::int32_t view = read.Integer("FFT", "VIEW", "0", 0);
    fft.View = view == 1 ? 1 : 0;
    const std::int32_t curve2 = read.Integer("FFT", "TFCURVE2", "0", 0);
    fft.TransferCurve2 = curve2 == 1 ? 1 : 0;

    geometry.DiagramWidth = read.Integer16("DIAGRAMM", "WIDTH", "400", 400);
    geometry.DiagramHeight = read.Integer16("DIAGRAMM", "HEIGHT", "320", 320);
    geometry.DiagramLeft = read.Integer16("DIAGRAMM", "LEFT", "0", 0);
    geometry.DiagramTop = read.Integer16("DIAGRAMM", "TOP", "0", 0);

    geometry.MainLeft = read.Integer16("MAIN", "LEFT", "200", 200);
    geometry.MainTop = read.Integer16("MAIN", "TOP", "200", 200);

    sweep.FromFreq = read.Integer("WOB", "FROM", "20", 20);
    sweep.ToFreq = read.Integer("WOB", "TO", "20000", 20000);
    sweep.Steps = read.Integer("WOB", "STEPS", "50", 50);
    // Only the exact word "LOG" selects the logarithmic sweep. Any other text, not just "LIN",
    // makes it linear.
    sweep.Linear = read.Text("WOB", "METHODE", "LOG") != "LOG";
    sweep.LeftReference = read.Text("WOB", "REFMESS", "Refmess") == "Refmess";
    sweep.PhaseOn = read.Text("WOB", "PHASE", "FALSE") != "FALSE";
    // Absent reads as on through the missing text, but an unknown word reads as off. The trigger
    // switches of the OSZI section differ: there an unknown word also reads as on.
    sweep.OutputFirst = read.Text("WOB", "FIRSTSINOUT", "TRUE") == "TRUE";
    sweep.ThdOn = read.Text("WOB", "THD", "FALSE") == "TRUE";
    sweep.Comment = read.Comment("WOB", "COMMENT");
    sweep.LevelMin = read.Single("WOB", "DIAYMIN", "-45", -45.0f);
    sweep.LevelMax = read.Single("WOB", "DIAYMAX", "5", 5.0f);
    sweep.PhaseMin = read.Single("WOB", "PMIN", "-90", -90.0f);
    sweep.PhaseMax = read.Single("WOB", "PMAX", "90", 90.0f);
    // The section's own unit reads from the document already loaded, so its values come from the
    // same state of the file as the rest.
    sweep.Log = ReadLogSweepSection(read.Document());

    // Stored as read, even when outside the oscilloscope's tables. Code that indexes with these
    // values has to clamp them first.
    scope.VoltsDiv1 = read.Integer16("OSZI", "DIV1", "10", 10);
    scope.VoltsDiv2 = read.Integer16("OSZI", "DIV2", "10", 10);
    scope.TimeBase = read.Integer16("OSZI", "TB", "5", 5);
    scope.Ground1 = read.Text("OSZI", "GND1", "FALSE") != "FALSE";
    scope.Ground2 = read.Text("OSZI", "GND2", "FALSE") != "FALSE";
    scope.TriggerRising = read.Text("OSZI", "TRIPOS", "TRUE") != "FALSE";
    scope.TriggerOnCh1 = read.Text("OSZI", "TRICH1", "TRUE") != "FALSE";

    // Only the names and switches: the files are read by the main window.
    CorrectionSettings& korr = settings.Correction.Settings;
    korr.InFile = read.Text("KORR", "INFILE", "");
    korr.InActive = read.Text("KORR", "INACTIVE", "FALSE") == "TRUE";
    // Only "BEIDE" selects both channels. An absent key or any other word gives the right channel
    // alone.
    korr.InChannels = read.Text("KORR", "INCHANNEL", "RECHTS") == "BEIDE" ? CorrectionChannels::Both
                                                                           : CorrectionChannels::Right;
    korr.OutFile = read.Text("KORR", "OUTFILE", "");
    korr.OutActive = read.Text("KORR", "OUTACTIVE", "FALSE") == "TRUE";
}

// Mirrors LoadSettingsFile: a key added to one needs its line in the other, with the same section,
// name and words. The record is only read, and nothing is returned, so the caller does not learn
// whether the file was written.
void SaveSettingsFile(const std::string& file, const ProgramSettings& settings)
{
    SettingsWriter write(file);
    const AnalyserSettings& fft = settings.Analyser;
    const SweepParams& sweep = settings.Sweep;
    const ScopeSettings& scope = settings.Scope;
    const WindowGeometry& geometry = settings.Geometry;

    write.Integer("MAIN", "INDEV", InDeviceIndex());
    write.Integer("MAIN", "OUTDEV", OutDeviceIndex());

    // The calibration dialog takes more decimals than the file's form has.
    write.Single("EICH", "INPUT", settings.VoltCalibration, 1);
    // Written with one decimal where that keeps the value, otherwise with as many digits as it
    // needs: 123 is stored as "123.0", 123.45 as "123.45".
    write.Single("EICH", "OUTPUT", settings.OutputCalibration, 1);

    write.Real("VOLUME", "DIGVOLUME", settings.DigitalLevel, 1);
    // The cast to signed 16 bits matches the Integer16 read, so a percentage goes out in the form
    // in which it comes back.
    write.Integer("VOLUME", "FGVOLUME", static_cast<std::int16_t>(OutLevelPercent()));
    write.Integer("VOLUME", "FGINVOLUME", static_cast<std::int16_t>(InLevelPercent()));
    write.Single("VOLUME", "PEGFAK", fft.PegFactor, 4);
    write.Single("VOLUME", "PEGOFS", fft.PegOffset, 4);
    write.Integer("VOLUME", "INCHANNEL", SetInputSource(0));

    write.Integer("FFT", "WIN", static_cast<std::int16_t>(fft.WindowType));
    write.Integer("FFT", "SAMPLES", fft.FFTPoints);
    write.Integer("FFT", "VIEW", fft.View);
    write.Integer("FFT", "TFCURVE2", fft.TransferCurve2);
    write.Integer("FFT", "FREQ", fft.SampleRate);
    write.Comment("FFT", "COMMENT", fft.SpecComment);
    // The axis limits are stored as whole numbers without a point, halves away from zero: -45.6
    // becomes "-46".
    write.Real("FFT", "DIAYMIN", fft.SpecYMin, 0);
    write.Real("FFT", "DIAYMAX", fft.SpecYMax, 0);
    write.Integer("FFT", "DIAXMIN", fft.SpecXMin);
    write.Integer("FFT", "DIAXMAX", fft.SpecXMax);
    write.Integer("FFT", "AVERAGE", fft.Average);
    write.Word("FFT", "PEAKHOLD", fft.PeakHold, "TRUE", "FALSE");
    write.Word("FFT", "THDSHOW", fft.ThdShow, "TRUE", "FALSE");

    write.Integer("WOB", "FROM", sweep.FromFreq);
    write.Integer("WOB", "TO", sweep.ToFreq);
    write.Integer("WOB", "STEPS", sweep.Steps);
    write.Word("WOB", "METHODE", sweep.Linear, "LIN", "LOG");
    write.Word("WOB", "REFMESS", sweep.LeftReference, "Refmess", "norefmess");
    write.Word("WOB", "PHASE", sweep.PhaseOn, "TRUE", "FALSE");
    write.Word("WOB", "FIRSTSINOUT", sweep.OutputFirst, "TRUE", "FALSE");
    write.Word("WOB", "THD", sweep.ThdOn, "TRUE", "FALSE");
    write.Comment("WOB", "COMMENT", sweep.Comment);
    write.Real("WOB", "DIAYMIN", sweep.LevelMin, 0);
    write.Real("WOB", "DIAYMAX", sweep.LevelMax, 0);
    write.Real("WOB", "PMIN", sweep.PhaseMin, 0);
    write.Real("WOB", "PMAX", sweep.PhaseMax, 0);
    // Adds its keys to the same document, so it has to run before Save to be part of the one
    // write.
    WriteLogSweepSection(write.Document(), sweep.Log);

    write.Integer("OSZI", "DIV1", scope.VoltsDiv1);
    write.Integer("OSZI", "DIV2", scope.VoltsDiv2);
    write.Integer("OSZI", "TB", scope.TimeBase);
    write.Word("OSZI", "GND1", scope.Ground1, "TRUE", "FALSE");
    write.Word("OSZI", "GND2", scope.Ground2, "TRUE", "FALSE");
    write.Word("OSZI", "TRIPOS", scope.TriggerRising, "TRUE", "FALSE");
    write.Word("OSZI", "TRICH1", scope.TriggerOnCh1, "TRUE", "FALSE");

    write.Integer("DIAGRAMM", "WIDTH", geometry.DiagramWidth);
    write.Integer("DIAGRAMM", "HEIGHT", geometry.DiagramHeight);
    write.Integer("DIAGRAMM", "LEFT", geometry.DiagramLeft);
    write.Integer("DIAGRAMM", "TOP", geometry.DiagramTop);

    write.Integer("MAIN", "LEFT", geometry.MainLeft);
    write.Integer("MAIN", "TOP", geometry.MainTop);

    const CorrectionSettings& korr = settings.Correction.Settings;
    write.Text("KORR", "INFILE", korr.InFile);
    write.Word("KORR", "INACTIVE", korr.InActive, "TRUE", "FALSE");
    // The enum is reduced to a yes or no: Both is stored as "BEIDE", any other value as "RECHTS",
    // matching the test made on loading.
    write.Word("KORR", "INCHANNEL", korr.InChannels == CorrectionChannels::Both, "BEIDE", "RECHTS");
    write.Text("KORR", "OUTFILE", korr.OutFile);
    write.Word("KORR", "OUTACTIVE", korr.OutActive, "TRUE", "FALSE");
    // Has to stay last: the calls above only fill the document, and a key set after this line
    // would not reach the file.
    write.Save(file);
}
