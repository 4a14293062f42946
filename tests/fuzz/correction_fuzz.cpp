// Correction files as the program and kalvox-cli read them: read, write,
// read back. Input: a comment the writer adds (up to a NUL; none when
// empty), then the file's bytes.
#include "correction/CorrectionFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "FuzzInput.h"

namespace {

const std::string& CorrectionPath()
{
    // Initialised on the first call only; a second FuzzFolderFile call would make a further folder
    // for every input.
    static const std::string file = FuzzFolderFile("kalvox-correction-fuzz", "curve.frd");
    return file;
}

// The result views the caller's characters, so it must not outlive them.
std::string_view TrimmedBlanks(std::string_view line)
{
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    // Both ends are kept: in " \t* a\r" first is 2 and the last kept index 4, so 4 - 2 + 1 = 3
    // characters, "* a".
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// Bit for bit: -0 stays -0.
bool Same(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string PointText(const CorrectionPoint& p)
{
    char text[128];
    // 17 significant digits tell any two doubles apart, so a failure in the last bit still shows.
    std::snprintf(text, sizeof text, "%.17g %.17g %.17g", p.frequencyHz, p.levelDb, p.phaseDeg);
    return text;
}

std::string Head(std::string_view text)
{
    return std::string(text.substr(0, 300));
}

void CheckError(const CorrectionError& error, std::string_view text)
{
    // A text without a newline counts as one line, even an empty one; "a\nb\n" counts as three,
    // the last one empty.
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    FUZZ_CHECK(error.line >= 1 && error.line <= lines, std::to_string(error.line) + " of " + std::to_string(lines));
    FUZZ_CHECK(error.problem != CorrectionProblem::CannotRead && error.problem != CorrectionProblem::TooLarge,
               CorrectionProblemTextEnglish(error.problem));
    // TooFewPoints is the one problem that concerns no single line, though its line number must
    // still pass the range check above.
    FUZZ_CHECK(CorrectionErrorHasLine(error) == (error.problem != CorrectionProblem::TooFewPoints),
               CorrectionProblemTextEnglish(error.problem));
}

// What the reader lets through is a curve the program can use.
void CheckCurve(const CorrectionCurve& curve)
{
    FUZZ_CHECK(curve.points.size() >= 2, std::to_string(curve.points.size()));
    // front() is reached only on failure, and the size check before it has already ruled out an
    // empty curve.
    FUZZ_CHECK(!CheckCorrectionCurve(curve), PointText(curve.points.front()));
    for (const CorrectionPoint& p : curve.points) {
        // Each bound is written as what must hold, so a NaN, which compares false, breaks it too.
        FUZZ_CHECK(p.frequencyHz > 0.0 && p.frequencyHz <= MaxCorrectionFrequencyHz, PointText(p));
        FUZZ_CHECK(std::abs(p.levelDb) <= MaxCorrectionLevelDb, PointText(p));
        FUZZ_CHECK(std::abs(p.phaseDeg) <= MaxCorrectionPhaseDeg, PointText(p));
        FUZZ_CHECK(curve.hasPhase || p.phaseDeg == 0.0, PointText(p));
    }
    // The macro evaluates its detail only when the condition fails, which takes a value to be
    // present, so the dereference there is never of an empty optional.
    FUZZ_CHECK(!curve.sensitivityDb || std::isfinite(*curve.sensitivityDb), std::to_string(*curve.sensitivityDb));
    for (const std::string& comment : curve.comments)
        FUZZ_CHECK(!comment.empty() && std::string_view("*#;\"").find(comment.front()) != std::string_view::npos &&
                       comment.find('\n') == std::string::npos,
                   Head(comment));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    FuzzInput input(data, size);
    // Text() has to run before Rest(), as it consumes the comment and its NUL. Without any NUL the
    // whole input becomes the comment and the parser gets an empty text.
    const std::string comment = input.Text();
    const std::string_view bytes = input.Rest();

    const CorrectionReadResult read = ParseCorrectionText(bytes);
    if (const auto* error = std::get_if<CorrectionError>(&read)) {
        CheckError(*error, bytes);
        return 0;
    }
    const CorrectionCurve& curve = std::get<CorrectionCurve>(read);
    CheckCurve(curve);

    std::vector<std::string> comments;
    if (!comment.empty())
        comments.push_back(comment);
    const std::string& path = CorrectionPath();
    FUZZ_CHECK(WriteCorrectionFile(path, curve, comments), path);
    const CorrectionReadResult reread = ReadCorrectionFile(path);
    // Built in memory from the same arguments as the file, for the failure details and the rewrite
    // comparison at the end.
    const std::string written = CorrectionFileText(curve, comments);
    FUZZ_CHECK(std::holds_alternative<CorrectionCurve>(reread), Head(written));
    const CorrectionCurve& back = std::get<CorrectionCurve>(reread);

    // The same points, to the last bit.
    FUZZ_CHECK(back.points.size() == curve.points.size(), Head(written));
    FUZZ_CHECK(back.hasPhase == curve.hasPhase, Head(written));
    for (std::size_t i = 0; i < curve.points.size(); ++i) {
        const CorrectionPoint& a = curve.points[i];
        const CorrectionPoint& b = back.points[i];
        FUZZ_CHECK(Same(a.frequencyHz, b.frequencyHz) && Same(a.levelDb, b.levelDb) && Same(a.phaseDeg, b.phaseDeg),
                   PointText(a) + " came back as " + PointText(b));
    }

    // The header is the file's first line only; the comments come back in
    // order, the added one after them as one comment line.
    FUZZ_CHECK(back.sensitivityDb == curve.sensitivityDb, Head(written));
    FUZZ_CHECK(back.serialNumber == curve.serialNumber, curve.serialNumber + " came back as " + back.serialNumber);
    FUZZ_CHECK(back.comments.size() == curve.comments.size() + comments.size(), Head(written));
    // This form of std::equal takes no end for the second range; the count check above keeps it
    // within back.comments.
    FUZZ_CHECK(std::equal(curve.comments.begin(), curve.comments.end(), back.comments.begin()), Head(written));
    if (!comments.empty()) {
        // Its control characters but tabs written as blanks.
        std::string line = "* " + comment;
        // The cast keeps bytes from 0x80 up, which are negative where char is signed and would
        // otherwise count as below 0x20. A comment "a\nb\x01" becomes "* a b ".
        std::replace_if(
            line.begin(), line.end(),
            [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == '\x7F'; }, ' ');
        // The reader drops outer blanks, so "* a b " is expected back as "* a b".
        FUZZ_CHECK(back.comments.back() == TrimmedBlanks(line), Head(back.comments.back()));
    } else {
        // Written again, the file does not change.
        FUZZ_CHECK(CorrectionFileText(back) == written, Head(written));
    }
    return 0;
}
