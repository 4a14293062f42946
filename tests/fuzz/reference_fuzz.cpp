// Reference files as "Kurven laden..." and the kept references read them:
// read, check, write, read back. Input: one byte (odd: csv, even: frd), then
// the file's bytes.
#include "diagram/ReferenceFile.h"

#include "correction/CorrectionFile.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzInput.h"

namespace {

std::string Head(std::string_view text)
{
    return std::string(text.substr(0, 300));
}

void CheckError(const ReferenceFileError& error, std::string_view text)
{
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    FUZZ_CHECK(error.line >= 0 && error.line <= lines, std::to_string(error.line) + " of " + std::to_string(lines));
    FUZZ_CHECK(!error.problem.empty(), Head(text));
}

// What the reader lets through is a trace the diagram can draw and a file
// can hold again.
void CheckTrace(const ReferenceTrace& trace, std::string_view text)
{
    FUZZ_CHECK(trace.frequencies.size() >= 2, Head(text));
    FUZZ_CHECK(!trace.curves.empty() && trace.curves.size() <= 2, Head(text));
    for (std::size_t i = 0; i < trace.frequencies.size(); ++i) {
        const float f = trace.frequencies[i];
        FUZZ_CHECK(f > 0.0F && f <= MaxCorrectionFrequencyHz, std::to_string(f));
        FUZZ_CHECK(i == 0 || f > trace.frequencies[i - 1], std::to_string(f));
    }
    for (const ReferenceCurve& c : trace.curves) {
        FUZZ_CHECK(c.values.size() == trace.frequencies.size(), Head(text));
        const bool wide = c.axis == ReferenceAxis::Phase || c.axis == ReferenceAxis::Delay;
        const double limit = wide ? MaxCorrectionPhaseDeg : MaxCorrectionLevelDb;
        for (const float v : c.values)
            FUZZ_CHECK(std::isfinite(v) && std::abs(v) <= limit, std::to_string(v));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    FuzzInput input(data, size);
    const bool csv = (input.Byte() & 1) != 0;
    const std::string_view bytes = input.Rest();

    const ReferenceReadResult read = csv ? ParseReferenceCsv(bytes) : ParseReferenceFrd(bytes);
    if (const auto* error = std::get_if<ReferenceFileError>(&read)) {
        CheckError(*error, bytes);
        return 0;
    }
    const ReferenceTrace& trace = std::get<ReferenceTrace>(read);
    CheckTrace(trace, bytes);

    // Written in its own format, it reads back to the bit.
    const std::string written = csv ? ReferenceCsvText(trace) : ReferenceFrdText(trace, {"Titel: " + Head(bytes)});
    const ReferenceReadResult reread = csv ? ParseReferenceCsv(written) : ParseReferenceFrd(written);
    FUZZ_CHECK(std::holds_alternative<ReferenceTrace>(reread), Head(written));
    const ReferenceTrace& back = std::get<ReferenceTrace>(reread);
    FUZZ_CHECK(back.frequencies == trace.frequencies, Head(written));
    FUZZ_CHECK(back.curves == trace.curves, Head(written));
    return 0;
}
