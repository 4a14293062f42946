/*
 * Turns frd and csv text into a ReferenceTrace and back. ReadReferenceFile checks the file's kind
 * and size, loads it whole and picks the parser by suffix; frd goes through the correction file
 * parser, csv is parsed here line by line. Both parsers return either a whole trace or one error.
 * On the way out, WritablePoints picks the points that the reading rules would accept again, and
 * both text builders rely on its indices. The reading limits and column names are thus shared
 * between the two directions and have to change together.
 */
#include "diagram/ReferenceFile.h"

#include "correction/CorrectionFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

// Tested on a line's first character alone, so a ';' opens a comment there and separates values
// further on.
bool IsCommentMark(char c)
{
    return c == '*' || c == '#' || c == ';' || c == '"';
}

bool IsSeparator(char c)
{
    return c == ',' || c == ';' || c == '\t' || c == ' ' || c == '\r';
}

// Runs of separators count as one, so an empty field vanishes: "100,,3" gives two fields, not
// three. The views point into line and are valid as long as its text is.
void SplitFields(std::string_view line, std::vector<std::string_view>& fields)
{
    fields.clear();
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && IsSeparator(line[pos]))
            ++pos;
        std::size_t end = pos;
        while (end < line.size() && !IsSeparator(line[end]))
            ++end;
        if (end > pos)
            fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
}

// Changes ASCII letters alone, independent of the locale; other bytes, such as those of UTF-8
// letters, pass unchanged.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Expects a name already in lower case. The first match decides, so a name with both "phase" and
// "delay" is a phase. The column names written by ReferenceCsvText must lead back to their axes
// here.
ReferenceAxis AxisOfColumn(const std::string& name)
{
    if (name.find("phase") != std::string::npos)
        return ReferenceAxis::Phase;
    if (name.find("thd") != std::string::npos)
        return ReferenceAxis::SecondDb;
    if (name.find("delay") != std::string::npos)
        return ReferenceAxis::Delay;
    return ReferenceAxis::Level;
}

ReferenceFileError Problem(int line, CorrectionProblem problem)
{
    return {line, CorrectionProblemText(problem)};
}

// The reading limits of a value on its scale: a delay in ms as a phase's.
bool WithinLimits(ReferenceAxis axis, double value)
{
    return std::abs(value) <= (axis == ReferenceAxis::Phase || axis == ReferenceAxis::Delay ? MaxCorrectionPhaseDeg
                                                                                           : MaxCorrectionLevelDb);
}

std::optional<CorrectionProblem> FrequencyProblem(double f, const std::vector<float>& before)
{
    if (!(f > 0.0))
        return CorrectionProblem::FrequencyNotPositive;
    if (f > MaxCorrectionFrequencyHz)
        return CorrectionProblem::FrequencyTooHigh;
    // Drawn as floats: rising as a float.
    if (!before.empty() && !(static_cast<float>(f) > before.back()))
        return CorrectionProblem::FrequencyNotRising;
    return std::nullopt;
}

// The lines of text with their numbers, the content of each trimmed.
template <typename Line>
void ForEachLine(std::string_view text, Line line)
{
    // A byte order mark is skipped at the start of the text alone, so that it does not become part
    // of the first field.
    std::size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    int number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        // Blank and comment lines are counted too, so the number in an error matches what an
        // editor shows.
        ++number;
        // The callback returns false to stop, which leaves the error it has just stored as the
        // first one.
        if (!line(number, CurveLineTrimmed(text.substr(start, end - start))))
            return;
        start = end + 1;
    }
}

// Writes the shortest digits that read back as the same float, with a '.' whatever the locale. If
// the conversion fails, nothing is appended.
void AppendFloat(std::string& out, float value)
{
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    out.append(text, ec == std::errc() ? end : text);
}

// The double whose shortest text is the float's: the correction writer's
// shortest form then reads back as the same float.
double ShortestDouble(float value)
{
    // Widening 0.1F directly gives 0.10000000149..., which would be written with all those digits;
    // going through the text "0.1" gives the double 0.1.
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    double shortest = value;
    if (ec == std::errc())
        std::from_chars(text, end, shortest);
    return shortest;
}

// The points a file can hold: rising frequencies, values within limits.
std::vector<std::size_t> WritablePoints(const ReferenceTrace& trace)
{
    std::vector<std::size_t> kept;
    // Starting at 0 drops zero and negative frequencies by the same test that demands rising ones.
    float last = 0.0F;
    for (std::size_t i = 0; i < trace.frequencies.size(); ++i) {
        const float f = trace.frequencies[i];
        // Written as negations so that a NaN frequency fails as well.
        if (!(f > last) || !(f <= MaxCorrectionFrequencyHz))
            continue;
        // A point is kept only if every curve has a finite value for it within its limits. The
        // text builders therefore index the curves with the returned positions without checking
        // again.
        const bool valuesFit = std::all_of(trace.curves.begin(), trace.curves.end(), [&](const ReferenceCurve& c) {
            return i < c.values.size() && std::isfinite(c.values[i]) && WithinLimits(c.axis, c.values[i]);
        });
        if (!valuesFit)
            continue;
        kept.push_back(i);
        // Moves on kept points alone: of 100, 90, 120 the 90 is dropped and 120 is still compared
        // with 100.
        last = f;
    }
    return kept;
}

} // namespace

ReferenceFileFormat ReferenceFormatOf(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    const std::size_t slash = fileName.find_last_of("/\\");
    // A dot before the last slash belongs to a folder, so "a.csv/ref" has no suffix and counts as
    // frd.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return ReferenceFileFormat::Frd;
    return Lower(fileName.substr(dot)) == ".csv" ? ReferenceFileFormat::Csv : ReferenceFileFormat::Frd;
}

ReferenceReadResult ParseReferenceFrd(std::string_view text)
{
    const CorrectionReadResult read = ParseCorrectionText(text);
    if (const auto* error = std::get_if<CorrectionError>(&read))
        return ReferenceFileError{CorrectionErrorHasLine(*error) ? error->line : 0,
                                  CorrectionProblemText(error->problem)};
    const CorrectionCurve& curve = std::get<CorrectionCurve>(read);
    ReferenceTrace trace;
    trace.origin.instrument = CurveInstrument::File;
    ReferenceCurve level{ReferenceAxis::Level, {}};
    ReferenceCurve phase{ReferenceAxis::Phase, {}};
    // The phase is collected from the first point on and dropped at the end if it stayed 0, so
    // that a first nonzero value late in the file still has the earlier zeros beside it.
    bool phaseMeasured = false;
    for (const CorrectionPoint& p : curve.points) {
        const auto f = static_cast<float>(p.frequencyHz);
        // Two doubles the parser accepted as rising can round to the same float; the later point
        // is skipped here, where the csv parser reports an error.
        if (!trace.frequencies.empty() && !(f > trace.frequencies.back()))
            continue;
        trace.frequencies.push_back(f);
        level.values.push_back(static_cast<float>(p.levelDb));
        phase.values.push_back(static_cast<float>(p.phaseDeg));
        phaseMeasured = phaseMeasured || (curve.hasPhase && p.phaseDeg != 0.0);
    }
    // Checked again after the parser, since skipping equal floats can leave fewer than two points.
    if (trace.frequencies.size() < 2)
        return ReferenceFileError{0, CorrectionProblemText(CorrectionProblem::TooFewPoints)};
    trace.curves.push_back(std::move(level));
    if (phaseMeasured)
        trace.curves.push_back(std::move(phase));
    return trace;
}

ReferenceReadResult ParseReferenceCsv(std::string_view text)
{
    ReferenceTrace trace;
    trace.origin.instrument = CurveInstrument::File;
    std::vector<std::string_view> fields;
    std::vector<std::size_t> chosen; // the curves' fields
    std::size_t width = 0;           // fields a line holds; 0 before the first
    bool named = false;
    std::optional<ReferenceFileError> error;
    ForEachLine(text, [&](int number, std::string_view line) {
        if (line.empty() || IsCommentMark(line.front()))
            return true;
        SplitFields(line, fields);
        // Separators alone are a blank line.
        if (fields.empty())
            return true;
        // The first line with fields fixes the layout for the rest. It is a header if its first
        // field is not a number; without names, the first two columns after the frequency become
        // levels. For "frequency_hz,peak1,curve1,phase_deg" chosen becomes {2, 3}, with the axes
        // level and phase.
        if (width == 0) {
            width = fields.size();
            named = !CorrectionNumber(fields.front());
            for (std::size_t i = 1; i < fields.size() && chosen.size() < 2; ++i) {
                const std::string name = named ? Lower(fields[i]) : std::string();
                // A prefix test: "peak1" and "reference" are passed over, and they do not use up
                // one of the two places.
                if (name.rfind("peak", 0) == 0 || name.rfind("ref", 0) == 0)
                    continue;
                chosen.push_back(i);
                trace.curves.push_back({named ? AxisOfColumn(name) : ReferenceAxis::Level, {}});
            }
            // Happens when the line holds a frequency alone, or has nothing but peak and reference
            // columns beside it.
            if (chosen.empty()) {
                error = Problem(number, CorrectionProblem::MissingColumn);
                return false;
            }
            // A header ends here; an unnamed first line goes on below as the first point.
            if (named)
                return true;
        }
        if (fields.size() < width) {
            error = Problem(number, CorrectionProblem::MissingColumn);
            return false;
        }
        if (fields.size() > width) {
            error = ReferenceFileError{number, named ? "mehr Spalten als in der Kopfzeile"
                                                     : "mehr Spalten als in der ersten Zeile"};
            return false;
        }
        // Slot 0 is the frequency, slots 1 and 2 the chosen curves; the limit of two chosen
        // columns keeps c + 1 inside the array.
        double values[3] = {};
        // Fields of columns that were not chosen must be finite numbers too, or the file is
        // refused.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::optional<double> value = CorrectionNumber(fields[i]);
            if (!value) {
                error = Problem(number, CorrectionProblem::NotANumber);
                return false;
            }
            if (!std::isfinite(*value)) {
                error = Problem(number, CorrectionProblem::NotFinite);
                return false;
            }
            if (i == 0)
                values[0] = *value;
            for (std::size_t c = 0; c < chosen.size(); ++c)
                if (chosen[c] == i)
                    values[c + 1] = *value;
        }
        if (const auto problem = FrequencyProblem(values[0], trace.frequencies)) {
            error = Problem(number, *problem);
            return false;
        }
        for (std::size_t c = 0; c < chosen.size(); ++c)
            if (!WithinLimits(trace.curves[c].axis, values[c + 1])) {
                error = trace.curves[c].axis == ReferenceAxis::Delay
                            ? ReferenceFileError{number, "Laufzeit außerhalb ±3600 ms"}
                            : Problem(number, trace.curves[c].axis == ReferenceAxis::Phase
                                                  ? CorrectionProblem::PhaseOutOfRange
                                                  : CorrectionProblem::LevelOutOfRange);
                return false;
            }
        // Appended only after every check of the line has passed, so the frequencies and the
        // curves' values stay equally long.
        trace.frequencies.push_back(static_cast<float>(values[0]));
        for (std::size_t c = 0; c < chosen.size(); ++c)
            trace.curves[c].values.push_back(static_cast<float>(values[c + 1]));
        return true;
    });
    if (error)
        return *error;
    if (trace.frequencies.size() < 2)
        return ReferenceFileError{0, CorrectionProblemText(CorrectionProblem::TooFewPoints)};
    return trace;
}

ReferenceReadResult ReadReferenceFile(const std::string& path)
{
    const ReferenceFileError unreadable{0, CorrectionProblemText(CorrectionProblem::CannotRead)};
    std::error_code error;
    // Folders and devices are turned away before opening, and the size is checked before the whole
    // file is taken into memory.
    if (!std::filesystem::is_regular_file(path, error))
        return unreadable;
    // A failed size query and a file that is too large share this branch; error tells them apart
    // for the message.
    if (const std::uintmax_t size = std::filesystem::file_size(path, error); error || size > MaxCorrectionFileBytes)
        return error ? unreadable : ReferenceFileError{0, CorrectionProblemText(CorrectionProblem::TooLarge)};
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return unreadable;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return unreadable;
    ReferenceReadResult read =
        ReferenceFormatOf(path) == ReferenceFileFormat::Csv ? ParseReferenceCsv(text) : ParseReferenceFrd(text);
    // The parsers see text alone, so the name is set here.
    if (auto* trace = std::get_if<ReferenceTrace>(&read))
        trace->name = std::filesystem::path(path).filename().string();
    return read;
}

std::string ReferenceFrdText(const ReferenceTrace& trace, const std::vector<std::string>& comments)
{
    const auto axisCurve = [&](ReferenceAxis axis) -> const ReferenceCurve* {
        for (const ReferenceCurve& c : trace.curves)
            if (c.axis == axis)
                return &c;
        return nullptr;
    };
    // frd has one level column: the first level curve fills it, or the first SecondDb curve when
    // there is no level.
    const ReferenceCurve* level = axisCurve(ReferenceAxis::Level);
    if (level == nullptr)
        level = axisCurve(ReferenceAxis::SecondDb);
    const ReferenceCurve* phase = axisCurve(ReferenceAxis::Phase);
    CorrectionCurve curve;
    curve.hasPhase = phase != nullptr;
    for (const std::size_t i : WritablePoints(trace))
        curve.points.push_back({ShortestDouble(trace.frequencies[i]),
                                level != nullptr ? ShortestDouble(level->values[i]) : 0.0,
                                phase != nullptr ? ShortestDouble(phase->values[i]) : 0.0});
    return CorrectionFileText(curve, comments);
}

std::string ReferenceCsvText(const ReferenceTrace& trace)
{
    std::string text = "frequency_hz";
    for (std::size_t c = 0; c < trace.curves.size(); ++c) {
        // The position picks the name of a level, so a level behind a phase gives
        // "phase_deg,curve2". A level and a SecondDb curve give "frequency_hz,curve1,thd_db" and
        // lines such as "1000,-3.5,-60".
        switch (trace.curves[c].axis) {
        case ReferenceAxis::Level: text += c == 0 ? ",curve1" : ",curve2"; break;
        case ReferenceAxis::Phase: text += ",phase_deg"; break;
        case ReferenceAxis::SecondDb: text += ",thd_db"; break;
        case ReferenceAxis::Delay: text += ",group_delay_ms"; break;
        }
    }
    text += '\n';
    for (const std::size_t i : WritablePoints(trace)) {
        AppendFloat(text, trace.frequencies[i]);
        for (const ReferenceCurve& c : trace.curves) {
            text += ',';
            AppendFloat(text, c.values[i]);
        }
        text += '\n';
    }
    return text;
}

bool WriteReferenceFile(const std::string& path, const ReferenceTrace& trace, const std::vector<std::string>& comments)
{
    // The csv text takes no comments, so they are dropped for that format.
    return WriteCurveFileText(path, ReferenceFormatOf(path) == ReferenceFileFormat::Csv ? ReferenceCsvText(trace)
                                                                                  : ReferenceFrdText(trace, comments));
}
