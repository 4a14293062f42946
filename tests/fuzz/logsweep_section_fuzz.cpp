// The log sweep's "GLEITSINUS" section as a settings file brings it: read
// the record, check every field lies in what the dialog offers, write it
// back, read it again. Input: the file's bytes.
#include "platform/Profile.h"
#include "sweep/LogSweepSection.h"

#include <string>

#include "FuzzCheck.h"
#include "FuzzFolder.h"

namespace {

const std::string& SettingsFile()
{
    static const std::string file = FuzzFolderFile("kalvox-logsweep-section-fuzz", "kalvox1.cfg");
    return file;
}

std::string Shown(const LogSweepParams& p)
{
    return "on=" + std::to_string(p.On) + " length=" + std::to_string(p.LengthExponent) +
           " repeats=" + std::to_string(p.Repeats) + " reference=" + std::to_string(p.Reference) +
           " gate=" + std::to_string(p.GateOn) + " " + std::to_string(p.GateBeforeMs) + " " +
           std::to_string(p.GateAfterMs) + " smooth=" + std::to_string(p.Smoothing) +
           " curve2=" + std::to_string(static_cast<int>(p.Curve2));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string& file = SettingsFile();
    ReplaceFuzzFile(file, data, size);
    const LogSweepParams read = ReadLogSweepSection(ProfileDocument(file));
    // Every field within the tables the dialog and the measurement index.
    FUZZ_CHECK(read.LengthExponent >= LogSweepShortestExponent && read.LengthExponent <= LogSweepLongestExponent,
               Shown(read));
    FUZZ_CHECK(IsLogSweepChoice(LogSweepRepeatChoices, read.Repeats), Shown(read));
    FUZZ_CHECK(IsLogSweepChoice(LogSweepSmoothingChoices, read.Smoothing), Shown(read));
    FUZZ_CHECK(ValidGateSpanMs(read.GateBeforeMs) && ValidGateSpanMs(read.GateAfterMs), Shown(read));
    FUZZ_CHECK(read.Curve2 == LogSweepCurve2::Phase || read.Curve2 == LogSweepCurve2::GroupDelay ||
                   read.Curve2 == LogSweepCurve2::Thd,
               Shown(read));
    {
        ProfileDocument document(file);
        WriteLogSweepSection(document, read);
        document.Save(file);
    }
    // What is written reads back as the same record (when the file could
    // be written at all: a file too long to index refuses every write).
    const LogSweepParams again = ReadLogSweepSection(ProfileDocument(file));
    FUZZ_CHECK(again == read || !ProfileDocument(file).Found(), Shown(read) + " read back as " + Shown(again));
    return 0;
}
