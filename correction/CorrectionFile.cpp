/*
 * Turns the text of a correction file into a checked curve and writes a curve back as such text.
 * Reading tests the file's kind and size, loads it whole and hands it to the parser, which goes
 * line by line and returns at the first error, so a caller gets a complete curve or none. Writing
 * produces lines the same parser accepts, comments in front and numbers independent of the locale.
 * The problem texts turn an error into words for the windows or the command line. No state is kept
 * between calls.
 */
#include "correction/CorrectionFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace {

// A ';' is in this set and also a comment mark: in front of a line it makes a comment, while
// between values, as in "100;-3", it only separates them.
bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r';
}

bool IsCommentMark(char c)
{
    return c == '*' || c == '#' || c == ';' || c == '"';
}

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

// to_chars always writes a decimal point, whatever the locale, and adds no terminating zero, so
// the end it returns sets the length.
void AppendNumber(std::string& out, double value, std::chars_format format, int precision)
{
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, format, precision);
    out.append(text, ec == std::errc() ? end : text);
}

// Looks for the two entries separately, so either may be missing; a field without a match keeps
// its value. Finding nothing is no error, as the line is an ordinary comment too.
void ReadMakerHeader(std::string_view line, CorrectionCurve& curve)
{
    static const std::regex sens(R"(Sens\s*Factor\s*=\s*([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*dB)",
                                 std::regex::icase);
    static const std::regex serial(R"(SERNO\s*:\s*([^\s",;]+))", std::regex::icase);
    // The match holds iterators into this string, so it must be a named copy that outlives both
    // searches.
    const std::string text(line);
    std::smatch match;
    if (std::regex_search(text, match, sens)) {
        double value = 0.0;
        const std::string number = match[1].str();
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        // The pattern also admits numbers beyond a double, such as 1e999; the sensitivity then
        // stays unset.
        if (ec == std::errc() && std::isfinite(value))
            curve.sensitivityDb = value;
    }
    if (std::regex_search(text, match, serial))
        curve.serialNumber = match[1].str();
}

} // namespace

// TooFewPoints does carry a line number, the last line's, but speaks of the whole file, so a
// number above 0 is not enough.
bool CorrectionErrorHasLine(const CorrectionError& error)
{
    return error.line > 0 && error.problem != CorrectionProblem::CannotRead &&
           error.problem != CorrectionProblem::TooLarge && error.problem != CorrectionProblem::TooFewPoints;
}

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
    case CorrectionProblem::FrequencyNotRising: return "Frequenz steigt nicht";
    case CorrectionProblem::TooFewPoints: return "weniger als zwei Punkte";
    }
    return "unbekannter Fehler";
}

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
    case CorrectionProblem::FrequencyNotRising: return "frequency does not rise";
    case CorrectionProblem::TooFewPoints: return "fewer than two points";
    }
    return "unknown problem";
}

CorrectionReadResult ParseCorrectionText(std::string_view text)
{
    CorrectionCurve curve;
    int lineNumber = 0;
    int columns = 0;
    std::size_t start = 0;
    // Left in place, the mark's three bytes would stick to the first token and make it NotANumber,
    // or hide the comment mark of a header line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        start = 3;
    // A last line without a line feed ends at the text's end and is still read; a line feed at the
    // very end adds no further line to the count.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank and comment lines are skipped, so an error names the line as an
        // editor shows it.
        ++lineNumber;

        const std::string_view line = Trimmed(raw);
        if (line.empty())
            continue;
        if (IsCommentMark(line.front())) {
            // Only the very first line can be the header; after a blank line the same text is kept
            // as a plain comment.
            if (lineNumber == 1)
                ReadMakerHeader(line, curve);
            curve.comments.emplace_back(line);
            continue;
        }

        double values[3] = {};
        int count = 0;
        std::size_t pos = 0;
        while (pos < line.size()) {
            // A run of separators counts as one, so "100, -3" and "100,,-3" both give two values
            // and an empty column goes unnoticed.
            while (pos < line.size() && IsSeparator(line[pos]))
                ++pos;
            std::size_t tokenEnd = pos;
            while (tokenEnd < line.size() && !IsSeparator(line[tokenEnd]))
                ++tokenEnd;
            if (tokenEnd == pos)
                break;
            // Tested before the token is stored, as values has room for three.
            if (count == 3)
                return CorrectionError{lineNumber, CorrectionProblem::ExtraColumn};
            std::string_view token = line.substr(pos, tokenEnd - pos);
            // from_chars takes a leading minus but no plus. A lone "+" is left as it is and fails
            // below.
            if (token.size() > 1 && token.front() == '+')
                token.remove_prefix(1);
            double value = 0.0;
            const auto [last, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
            // The whole token must be used up: "12abc" stops after 12 and is refused. 1e999 is out
            // of range and ends here as well, whereas "inf" and "nan" do parse and fall to the
            // next check.
            if (ec != std::errc() || last != token.data() + token.size())
                return CorrectionError{lineNumber, CorrectionProblem::NotANumber};
            if (!std::isfinite(value))
                return CorrectionError{lineNumber, CorrectionProblem::NotFinite};
            values[count++] = value;
            pos = tokenEnd;
        }
        if (count < 2)
            return CorrectionError{lineNumber, CorrectionProblem::MissingColumn};
        // columns is 0 until the first point, whose number of values then binds all later lines.
        if (columns != 0 && count != columns)
            return CorrectionError{lineNumber, CorrectionProblem::ColumnsChange};
        columns = count;
        if (!(values[0] > 0.0))
            return CorrectionError{lineNumber, CorrectionProblem::FrequencyNotPositive};
        // Strictly rising also rules out duplicates, which would make the interpolation divide by
        // log(1) = 0.
        if (!curve.points.empty() && !(values[0] > curve.points.back().frequencyHz))
            return CorrectionError{lineNumber, CorrectionProblem::FrequencyNotRising};
        curve.points.push_back({values[0], values[1], count == 3 ? values[2] : 0.0});
    }
    // An empty text has counted no line; 1 is reported so that the number stays 1-based.
    if (curve.points.size() < 2)
        return CorrectionError{lineNumber == 0 ? 1 : lineNumber, CorrectionProblem::TooFewPoints};
    curve.hasPhase = columns == 3;
    return curve;
}

CorrectionReadResult ReadCorrectionFile(const std::string& path)
{
    std::error_code error;
    // Refuses directories and devices before anything is opened; with the error argument a missing
    // path gives false, not an exception.
    if (!std::filesystem::is_regular_file(path, error))
        return CorrectionError{0, CorrectionProblem::CannotRead};
    // On failure file_size returns the largest possible value, so error is asked first; otherwise
    // an unreadable file would be called too large.
    if (const std::uintmax_t size = std::filesystem::file_size(path, error); error || size > MaxCorrectionFileBytes)
        return CorrectionError{0, error ? CorrectionProblem::CannotRead : CorrectionProblem::TooLarge};
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return CorrectionError{0, CorrectionProblem::CannotRead};
    // The extra parentheses keep this from being parsed as a function declaration. Binary mode
    // leaves CR in the text, which the parser trims away.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return CorrectionError{0, CorrectionProblem::CannotRead};
    return ParseCorrectionText(text);
}

bool WriteCorrectionFile(const std::string& path, const CorrectionCurve& curve,
                         const std::vector<std::string>& comments)
{
    // Beside the target, so the rename stays within one directory and needs no copying.
    const std::string temporary = path + ".tmp";
    {
        // The block closes the stream before the rename below.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file)
            return false;
        for (const std::string& line : curve.comments)
            file << line << '\n';
        for (const std::string& line : comments)
            file << "* " << line << '\n';
        // Not printf: the program runs in the user's locale, and a decimal
        // comma would read back as two columns.
        std::string line;
        for (const CorrectionPoint& p : curve.points) {
            line.clear();
            // Ten digits keep neighbouring frequencies apart.
            AppendNumber(line, p.frequencyHz, std::chars_format::general, 10);
            line += ' ';
            AppendNumber(line, p.levelDb, std::chars_format::fixed, 4);
            // The curve's flag decides for all points alike; a mixture would be refused on reading
            // as ColumnsChange.
            if (curve.hasPhase) {
                line += ' ';
                AppendNumber(line, p.phaseDeg, std::chars_format::fixed, 4);
            }
            line += '\n';
            file << line;
        }
        // Written bytes may still sit in the buffer; only after the flush does the stream's state
        // show a full disk, while path is still untouched.
        file.flush();
        if (!file) {
            file.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
