#pragma once
// Reference traces as files ("Kurven laden...", "Kurven speichern...", and
// the kept references between runs): frd as the correction files and the
// export write it ("frequency level [phase]", '*', '#', ';' or '"' comment
// lines, another program's too), csv as the export writes it (a line of
// column names, then "frequency,value,..." per point). Read by the
// correction files' rules: nothing half-read, the first problem with its
// line. Standard library only; any thread.
#include "diagram/ReferenceTrace.h"

#include <string>
#include <string_view>
#include <variant>

enum class ReferenceFileFormat { Frd, Csv };

// By the file name's suffix, case ignored: ".csv" is csv, any other frd.
ReferenceFileFormat ReferenceFormatOf(std::string_view fileName);

struct ReferenceFileError {
    int line = 0;        // 1-based; 0 when the problem is the whole file's
    std::string problem; // as the program's box says it (German)
    bool operator==(const ReferenceFileError&) const = default;
};

using ReferenceReadResult = std::variant<ReferenceTrace, ReferenceFileError>;

// frd: the level, and the phase where the file has one that is not 0 on
// every line (the export writes 0 for a phase not measured). A frequency
// that a float no longer tells from the one before keeps its first point.
ReferenceReadResult ParseReferenceFrd(std::string_view text);
// csv: LF or CR LF lines, a UTF-8 byte order mark ignored, comment lines
// as in frd, values split at commas, semicolons, tabs or blanks. An
// optional first line of names; the first column is the frequency, the
// next two but the peak ("peak...") and reference ("ref...") columns the
// curves: a name with "phase" a phase, with "thd" dB on curve 2's own
// scale, with "delay" a group delay in ms (within ±3600), any other a level. Every line as many values as the first.
ReferenceReadResult ParseReferenceCsv(std::string_view text);
// The file by its format; a file that cannot be read or is larger than a
// correction file may be gives an error without a line. The trace is named
// by the file's name without its folder.
ReferenceReadResult ReadReferenceFile(const std::string& path);

// The texts that read back as the same trace (frequencies and values to
// the bit): frd with '*' comments (comments, each one line, control
// characters blanked), curve 1's level and a phase curve's phase (0
// without one); csv with "frequency_hz" and a column per curve
// ("curve1"/"curve2" for levels, "phase_deg", "thd_db", "group_delay_ms";
// frd holds no delay). A point a file
// cannot hold (a frequency not above the one before, a value outside the
// reading limits) is left out.
std::string ReferenceFrdText(const ReferenceTrace& trace, const std::vector<std::string>& comments);
std::string ReferenceCsvText(const ReferenceTrace& trace);
// Through a temporary file replaced only when all of it is written; false
// when it cannot be written (path is then as it was).
bool WriteReferenceFile(const std::string& path, const ReferenceTrace& trace,
                        const std::vector<std::string>& comments = {});
