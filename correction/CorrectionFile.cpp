#include "correction/CorrectionFile.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace {

// '\r' is here so that files with CRLF line ends parse. As ',' separates columns, a decimal comma
// splits a number: "1000,5 -3" reads as the three columns 1000, 5 and -3.
bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r';
}

// Asked only of a line's first character. ';' is a separator too, so "1000;-1.5" is a point while
// ";1000 -1.5" is a comment.
bool IsCommentMark(char c)
{
    return c == '*' || c == '#' || c == ';' || c == '"';
}

// Narrower than IsSeparator: Trimmed must not eat the ';' that makes a line a comment.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Without the blanks around it; a ';' or ',' in front stays, as ';' marks
// a comment.
std::string_view Trimmed(std::string_view line)
{
    while (!line.empty() && IsBlank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back()))
        line.remove_suffix(1);
    return line;
}

// A whole line of text after the word is no serial number.
constexpr std::size_t MaxSerialChars = 64;

// The blanks of the header's words, as the makers' tools write them.
bool IsHeaderBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Plain ASCII, independent of the locale and well defined for negative chars, which the standard
// isdigit is not.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Only A to Z change; the bytes of UTF-8 letters pass through as they are.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A scan of one candidate in the header. It moves forward only, over
// blanks, words, a number and a bounded serial number, and only the serial
// can hold the start of a further candidate: a line is read in time linear
// in its length, whatever it holds.
class HeaderScan {
public:
    // at must not lie beyond the line's end. Every move below is bounded by line.size(), so pos <=
    // line.size() holds throughout.
    HeaderScan(std::string_view line, std::size_t at) : line(line), pos(at) {}

    void SkipBlanks()
    {
        while (pos < line.size() && IsHeaderBlank(line[pos]))
            ++pos;
    }

    // The word, in any case.
    bool Word(std::string_view word)
    {
        // Cannot wrap, as pos is never beyond the end.
        if (line.size() - pos < word.size())
            return false;
        // Only the line's side is lowered, so word must be given in lower case. On a mismatch pos
        // has not moved.
        for (std::size_t i = 0; i < word.size(); ++i)
            if (Lower(line[pos + i]) != word[i])
                return false;
        pos += word.size();
        return true;
    }

    // Exact match of one character; pos stays where it is when it fails.
    bool Char(char c)
    {
        if (pos >= line.size() || line[pos] != c)
            return false;
        ++pos;
        return true;
    }

    // Returns how many digits were passed, which may be 0.
    std::size_t Digits()
    {
        const std::size_t start = pos;
        while (pos < line.size() && IsDigit(line[pos]))
            ++pos;
        return pos - start;
    }

    // [+-] digits [. digits] or [+-] . digits, then [eE [+-] digits]: the
    // longest such text (a shorter one is never followed by a blank or "dB").
    std::optional<std::string_view> Number()
    {
        // "-12.5e3" is taken whole. From "5." only the "5" is taken, as a point needs a digit
        // after it. When there is no number, pos may already be past a sign, so the caller has to
        // give up this scan.
        const std::size_t start = pos;
        if (pos < line.size() && (line[pos] == '+' || line[pos] == '-'))
            ++pos;
        const std::size_t whole = Digits();
        if (pos + 1 < line.size() && line[pos] == '.' && IsDigit(line[pos + 1])) {
            ++pos;
            Digits();
        } else if (whole == 0) {
            return std::nullopt;
        }
        // An exponent counts only if a digit follows: "1e+" gives "1" and leaves pos at the 'e',
        // where the caller's search for "dB" then fails.
        if (pos < line.size() && (line[pos] == 'e' || line[pos] == 'E')) {
            std::size_t exponent = pos + 1;
            if (exponent < line.size() && (line[exponent] == '+' || line[exponent] == '-'))
                ++exponent;
            if (exponent < line.size() && IsDigit(line[exponent])) {
                pos = exponent;
                Digits();
            }
        }
        return line.substr(start, pos - start);
    }

    // Up to a blank, '"', ',' or ';'; none when longer than MaxSerialChars
    // (looked at no further, so a line of "SERNO:SERNO:..." is no slower).
    std::string_view Serial()
    {
        // A serial of exactly 64 characters passes; a 65th makes the result empty, which callers
        // take as no serial.
        const std::size_t start = pos;
        while (pos < line.size() && !IsHeaderBlank(line[pos]) && line[pos] != '"' && line[pos] != ',' &&
               line[pos] != ';') {
            if (pos - start == MaxSerialChars)
                return {};
            ++pos;
        }
        return line.substr(start, pos - start);
    }

private:
    // A view, not a copy: the text has to outlive the scan and the pieces it returns.
    std::string_view line;
    std::size_t pos;
};

// Where word starts at or after from, in any case; npos when nowhere.
std::size_t FindWord(std::string_view line, std::string_view word, std::size_t from)
{
    // Also finds the word inside a longer one, such as "sens" in "sensor"; the callers sort that
    // out by what has to follow.
    for (std::size_t at = from; at + word.size() <= line.size(); ++at)
        if (HeaderScan(line, at).Word(word))
            return at;
    return std::string_view::npos;
}

// "Sens Factor = NUMBER dB": the first such text in the line.
std::optional<double> HeaderSensitivity(std::string_view line)
{
    // Every "sens" is a candidate, and one that fails at any step sends the search on from the
    // next character. In "* Sens Factor =-1.5dB, SERNO: 700" the scan passes the blank, "Factor",
    // the blank and '=', takes "-1.5", finds "dB" and returns -1.5.
    for (std::size_t at = FindWord(line, "sens", 0); at != std::string_view::npos;
         at = FindWord(line, "sens", at + 1)) {
        HeaderScan scan(line, at + 4);
        scan.SkipBlanks();
        if (!scan.Word("factor"))
            continue;
        scan.SkipBlanks();
        if (!scan.Char('='))
            continue;
        scan.SkipBlanks();
        const std::optional<std::string_view> number = scan.Number();
        if (!number)
            continue;
        scan.SkipBlanks();
        if (!scan.Word("db"))
            continue;
        std::string_view text = *number;
        // from_chars takes no '+'.
        if (text.front() == '+')
            text.remove_prefix(1);
        double value = 0.0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // A complete match ends the search even when its number does not fit a double: "1e999"
        // gives no sensitivity, and later candidates are not tried.
        return ec == std::errc() && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    }
    return std::nullopt;
}

// "SERNO: TEXT": the first such text in the line.
std::string HeaderSerial(std::string_view line)
{
    // The same search as for the sensitivity. A "SERNO:" with nothing usable behind it, or with a
    // quotation mark first, is passed over for the next one.
    for (std::size_t at = FindWord(line, "serno", 0); at != std::string_view::npos;
         at = FindWord(line, "serno", at + 1)) {
        HeaderScan scan(line, at + 5);
        scan.SkipBlanks();
        if (!scan.Char(':'))
            continue;
        scan.SkipBlanks();
        if (const std::string_view serial = scan.Serial(); !serial.empty())
            return std::string(serial);
    }
    return {};
}

// What a line of a file says of its point: the reading rules of one line.
std::optional<CorrectionProblem> PointProblem(const CorrectionPoint& point, const CorrectionPoint* before,
                                              bool hasPhase)
{
    // First of all, so the comparisons below never meet a NaN. A phase is judged only when the
    // curve has phases.
    if (!std::isfinite(point.frequencyHz) || !std::isfinite(point.levelDb) ||
        (hasPhase && !std::isfinite(point.phaseDeg)))
        return CorrectionProblem::NotFinite;
    if (!(point.frequencyHz > 0.0))
        return CorrectionProblem::FrequencyNotPositive;
    if (point.frequencyHz > MaxCorrectionFrequencyHz)
        return CorrectionProblem::FrequencyTooHigh;
    if (std::abs(point.levelDb) > MaxCorrectionLevelDb)
        return CorrectionProblem::LevelOutOfRange;
    if (hasPhase && std::abs(point.phaseDeg) > MaxCorrectionPhaseDeg)
        return CorrectionProblem::PhaseOutOfRange;
    // before is null for the first point. Equal frequencies are refused as well: interpolation
    // between two such points would divide by zero.
    if (before != nullptr && !(point.frequencyHz > before->frequencyHz))
        return CorrectionProblem::FrequencyNotRising;
    return std::nullopt;
}

// The shortest text that reads back as the same double.
void AppendNumber(std::string& out, double value)
{
    // The shortest form of a double takes at most 24 characters, so 64 are plenty; if to_chars
    // failed, nothing would be appended.
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    out.append(text, ec == std::errc() ? end : text);
}

} // namespace

// The whole token has to be a number: "12dB" gives none. In "+-5" the '+' stays, so from_chars
// rejects it instead of reading -5. "inf" and "nan" do come back as values, and callers have to
// test for them.
std::optional<double> CorrectionNumber(std::string_view token)
{
    // from_chars takes no '+'.
    if (token.size() > 1 && token.front() == '+' && token[1] != '-')
        token.remove_prefix(1);
    double value = 0.0;
    const auto [last, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc() || last != token.data() + token.size())
        return std::nullopt;
    return value;
}

// TooFewPoints carries a line number from the parser, but it concerns the file as a whole, so no
// line is to be shown for it.
bool CorrectionErrorHasLine(const CorrectionError& error)
{
    return error.line > 0 && error.problem != CorrectionProblem::CannotRead &&
           error.problem != CorrectionProblem::TooLarge && error.problem != CorrectionProblem::TooFewPoints;
}

// German wording. The limits are spelled out in the texts and do not follow the MaxCorrection
// constants if those change. Without a default label a compiler can warn about a missing
// enumerator; the last return serves values outside the enumeration.
std::string CorrectionProblemText(CorrectionProblem problem)
{
    switch (problem) {
    case CorrectionProblem::CannotRead: return "Datei nicht lesbar";
    case CorrectionProblem::TooLarge: return "Datei zu groß";
    case CorrectionProblem::NotANumber: return "keine Zahl";
    case CorrectionProblem::NotFinite: return "Wert nicht endlich";
    case CorrectionProblem::MissingColumn: return "Spalte fehlt";
    case CorrectionProblem::ExtraColumn: return "mehr als drei Spalten";
    case CorrectionProblem::ColumnsChange: return "Phase nicht in allen Zeilen";
    case CorrectionProblem::FrequencyNotPositive: return "Frequenz nicht über 0 Hz";
    case CorrectionProblem::FrequencyTooHigh: return "Frequenz über 1 MHz";
    case CorrectionProblem::LevelOutOfRange: return "Pegel außerhalb ±300 dB";
    case CorrectionProblem::PhaseOutOfRange: return "Phase außerhalb ±3600°";
    case CorrectionProblem::FrequencyNotRising: return "Frequenz steigt nicht";
    case CorrectionProblem::TooFewPoints: return "weniger als zwei Punkte";
    }
    return "unbekannter Fehler";
}

// The English counterpart, with the same limits written out; a new problem needs an entry in both
// functions.
std::string CorrectionProblemTextEnglish(CorrectionProblem problem)
{
    switch (problem) {
    case CorrectionProblem::CannotRead: return "cannot be read";
    case CorrectionProblem::TooLarge: return "too large for a correction file";
    case CorrectionProblem::NotANumber: return "not a number";
    case CorrectionProblem::NotFinite: return "value not finite";
    case CorrectionProblem::MissingColumn: return "missing column";
    case CorrectionProblem::ExtraColumn: return "more than three columns";
    case CorrectionProblem::ColumnsChange: return "phase not on every line";
    case CorrectionProblem::FrequencyNotPositive: return "frequency not above 0 Hz";
    case CorrectionProblem::FrequencyTooHigh: return "frequency above 1 MHz";
    case CorrectionProblem::LevelOutOfRange: return "level outside -300 to 300 dB";
    case CorrectionProblem::PhaseOutOfRange: return "phase outside -3600 to 3600 degrees";
    case CorrectionProblem::FrequencyNotRising: return "frequency does not rise";
    case CorrectionProblem::TooFewPoints: return "fewer than two points";
    }
    return "unknown problem";
}

// Returns either the curve or the first error. Until the end is reached the points are in a local
// curve, so an error never hands out part of a file.
CorrectionReadResult ParseCorrectionText(std::string_view text)
{
    CorrectionCurve curve;
    int lineNumber = 0;
    int columns = 0;
    std::size_t start = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        start = 3;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view raw = text.substr(start, end - start);
        // After a last line without '\n' this is one beyond the size, which ends the loop. A final
        // '\n' adds no extra line.
        start = end + 1;
        // Blank and comment lines count too, so the number in an error matches what an editor
        // shows.
        ++lineNumber;

        const std::string_view line = Trimmed(raw);
        if (line.empty())
            continue;
        if (IsCommentMark(line.front())) {
            if (lineNumber == 1) {
                curve.sensitivityDb = HeaderSensitivity(line);
                curve.serialNumber = HeaderSerial(line);
            } else if (curve.comments.empty()) {
                curve.commentsBelowFirstLine = true;
            }
            curve.comments.emplace_back(line);
            continue;
        }

        double values[3] = {};
        int count = 0;
        std::size_t pos = 0;
        // Runs of separators count as one, so "1000, -1.5;90" gives three columns and "100,,-3"
        // gives two: an empty field is not noticed.
        while (pos < line.size()) {
            while (pos < line.size() && IsSeparator(line[pos]))
                ++pos;
            std::size_t tokenEnd = pos;
            while (tokenEnd < line.size() && !IsSeparator(line[tokenEnd]))
                ++tokenEnd;
            // Only separators were left at the end of the line.
            if (tokenEnd == pos)
                break;
            // Tested before the token is stored, as values has room for three.
            if (count == 3)
                return CorrectionError{lineNumber, CorrectionProblem::ExtraColumn};
            const std::optional<double> value = CorrectionNumber(line.substr(pos, tokenEnd - pos));
            if (!value)
                return CorrectionError{lineNumber, CorrectionProblem::NotANumber};
            if (!std::isfinite(*value))
                return CorrectionError{lineNumber, CorrectionProblem::NotFinite};
            values[count++] = *value;
            pos = tokenEnd;
        }
        // A line of nothing but commas ends up here as well, with a count of 0.
        if (count < 2)
            return CorrectionError{lineNumber, CorrectionProblem::MissingColumn};
        // columns is 0 until the first point; that line then fixes two or three columns for the
        // rest of the file.
        if (columns != 0 && count != columns)
            return CorrectionError{lineNumber, CorrectionProblem::ColumnsChange};
        columns = count;
        const CorrectionPoint point{values[0], values[1], count == 3 ? values[2] : 0.0};
        if (const auto problem = PointProblem(point, curve.points.empty() ? nullptr : &curve.points.back(), count == 3))
            return CorrectionError{lineNumber, *problem};
        curve.points.push_back(point);
    }
    if (curve.points.size() < 2)
        return CorrectionError{lineNumber == 0 ? 1 : lineNumber, CorrectionProblem::TooFewPoints};
    curve.hasPhase = columns == 3;
    return curve;
}

// The parser's point rules for a curve that did not come from a file. The line in the error is the
// point's position counted from 1, or 0 when the curve is too short; a bad point is reported
// before a lack of points.
std::optional<CorrectionError> CheckCorrectionCurve(const CorrectionCurve& curve)
{
    for (std::size_t i = 0; i < curve.points.size(); ++i)
        if (const auto problem = PointProblem(curve.points[i], i == 0 ? nullptr : &curve.points[i - 1], curve.hasPhase))
            return CorrectionError{static_cast<int>(std::min<std::size_t>(i + 1, INT_MAX)), *problem};
    if (curve.points.size() < 2)
        return CorrectionError{0, CorrectionProblem::TooFewPoints};
    return std::nullopt;
}

CorrectionReadResult ReadCorrectionFile(const std::string& path)
{
    std::error_code error;
    // The error_code overload does not throw: a missing path, a directory or a pipe all become
    // CannotRead.
    if (!std::filesystem::is_regular_file(path, error))
        return CorrectionError{0, CorrectionProblem::CannotRead};
    // The size is known before anything is loaded, so a huge file costs no memory. On failure
    // file_size returns the largest value, which is why error is asked first when the problem is
    // chosen.
    if (const std::uintmax_t size = std::filesystem::file_size(path, error); error || size > MaxCorrectionFileBytes)
        return CorrectionError{0, error ? CorrectionProblem::CannotRead : CorrectionProblem::TooLarge};
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return CorrectionError{0, CorrectionProblem::CannotRead};
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return CorrectionError{0, CorrectionProblem::CannotRead};
    return ParseCorrectionText(text);
}

namespace {

// Each stays one comment line, whatever it holds. A comment read from a
// file (marked) is written as it was read; an added one is outside text (a
// device or file name), whose control characters (CR, a form feed, ...)
// could end a line for another program reading the file: they become
// blanks, tabs stay.
std::string CommentLine(std::string_view text, bool marked)
{
    std::string line(text);
    // The cast matters where char is signed: UTF-8 bytes would be negative, hence below 0x20, and
    // an umlaut in a device name would turn into blanks.
    for (char& c : line)
        if (c == '\n' || (!marked && ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == '\x7F')))
            c = ' ';
    const std::string_view kept = Trimmed(line);
    // A kept comment that has no mark gets one, or it would read back as data. Added text gets "*
    // " even if it starts with a mark of its own.
    return marked && !kept.empty() && IsCommentMark(kept.front()) ? line : "* " + line;
}

} // namespace

std::string CorrectionCommentLine(std::string_view text)
{
    return CommentLine(text, false) + '\n';
}

std::string CorrectionPointLine(const CorrectionPoint& point, bool hasPhase)
{
    // Not printf: the program runs in the user's locale, and a decimal
    // comma would read back as two columns.
    std::string line;
    AppendNumber(line, point.frequencyHz);
    line += ' ';
    AppendNumber(line, point.levelDb);
    if (hasPhase) {
        line += ' ';
        AppendNumber(line, point.phaseDeg);
    }
    line += '\n';
    return line;
}

std::string CorrectionFileText(const CorrectionCurve& curve, const std::vector<std::string>& comments)
{
    std::vector<std::string> lines;
    lines.reserve(curve.comments.size() + comments.size());
    for (const std::string& line : curve.comments)
        lines.push_back(CommentLine(line, true));
    for (const std::string& line : comments)
        lines.push_back(CommentLine(line, false));

    std::string text;
    // Only the first line is the maker's header: a comment from further
    // down that would read as one there (a "* SERNO:") is kept off it.
    if (!lines.empty() && (curve.comments.empty() || curve.commentsBelowFirstLine)) {
        const std::string_view first = Trimmed(lines.front());
        if (HeaderSensitivity(first) || !HeaderSerial(first).empty())
            text += '\n';
    }
    for (const std::string& line : lines)
        text += line + '\n';
    for (const CorrectionPoint& p : curve.points)
        text += CorrectionPointLine(p, curve.hasPhase);
    return text;
}

bool WriteCorrectionFile(const std::string& path, const CorrectionCurve& curve,
                         const std::vector<std::string>& comments)
{
    // A value here means a problem was found. Nothing has been opened yet, so an existing file
    // keeps its content.
    if (CheckCorrectionCurve(curve))
        return false;
    return WriteCurveFileText(path, CorrectionFileText(curve, comments));
}

std::string_view CurveLineTrimmed(std::string_view line)
{
    return Trimmed(line);
}

// Writes the text beside the target first and renames it afterwards, so a failed write leaves the
// old file as it was. An existing file called path + ".tmp" is overwritten.
bool WriteCurveFileText(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file)
            return false;
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Pushes the buffered bytes out now, so that a full disk shows in the check below and not
        // unnoticed in the destructor.
        file.flush();
        if (!file) {
            // Closed before it is removed, as some systems do not delete an open file.
            file.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    // The inner block has ended, so the stream is closed by now. Under POSIX, rename replaces an
    // existing target in one step; if it fails, only the temporary file is removed.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
