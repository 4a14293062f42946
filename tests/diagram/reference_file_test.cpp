// Reference traces as frd and csv files: what is read, what is refused with
// its line, and what comes back after a write.
#include "diagram/ReferenceFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace {

// Turns a refused file into a test failure that shows its line and problem. ADD_FAILURE does not
// end the test, so an empty trace is returned and the caller goes on; callers that index into the
// curves check their number first.
ReferenceTrace TraceOf(const ReferenceReadResult& read)
{
    if (const auto* error = std::get_if<ReferenceFileError>(&read)) {
        ADD_FAILURE() << "line " << error->line << ": " << error->problem;
        return {};
    }
    return std::get<ReferenceTrace>(read);
}

TEST(ReferenceFrd, ReadsAnotherProgramsFile_WithItsHeaderLines)
{
    // As measuring programs write them: '*' and '"' header lines, tabs,
    // a phase column.
    const ReferenceReadResult read = ParseReferenceFrd("\"Measurement: woofer\"\n"
                                                       "* Freq(Hz)\tSPL(dB)\tPhase(degrees)\n"
                                                       "20.000\t80.50\t-10.0\r\n"
                                                       "1000.0\t85.25\t45.5\r\n"
                                                       "20000\t79.0\t-120\r\n");
    // Neither header line counts as data, and the mixed line ends (\n after the headers, \r\n
    // after the points) leave nothing behind in the last column.
    const ReferenceTrace trace = TraceOf(read);
    EXPECT_EQ(trace.frequencies, (std::vector<float>{20.0F, 1000.0F, 20000.0F}));
    // Must be an ASSERT: the next lines index both curves, and a refused file arrives here with
    // none.
    ASSERT_EQ(trace.curves.size(), 2u);
    EXPECT_EQ(trace.curves[0], (ReferenceCurve{ReferenceAxis::Level, {80.5F, 85.25F, 79.0F}}));
    EXPECT_EQ(trace.curves[1], (ReferenceCurve{ReferenceAxis::Phase, {-10.0F, 45.5F, -120.0F}}));
    // Points read from a file carry File as their instrument, whatever program measured them.
    EXPECT_EQ(trace.origin.instrument, CurveInstrument::File);
}

TEST(ReferenceFrd, TakesNoPhase_WhereEveryPhaseIsZero)
{
    // The export writes 0 where the phase was not measured.
    const ReferenceTrace trace =
        TraceOf(ParseReferenceFrd("* Frequenz/Hz Pegel/dB Phase/Grad (nicht gemessen)\n100 -3 0\n200 -6 0\n"));
    // Two rows with three columns give a single curve, since the third column holds 0 in both. In
    // the test above the phases differ from 0 and the column is kept.
    ASSERT_EQ(trace.curves.size(), 1u);
    EXPECT_EQ(trace.curves[0].axis, ReferenceAxis::Level);
}

TEST(ReferenceCsv, ReadsTheExportsColumns_SkippingPeaksAndReferences)
{
    // The axes are listed in the order of the kept columns, and second holds the values of the
    // second kept curve; it is empty where only one curve is expected. In the first case curve1
    // and curve2 stay, peak1, peak2 and ref1 go, so the second curve is -2, -4. The last case has
    // a byte order mark, a # line and semicolons, and its third value column (-3, -5) is dropped.
    const struct {
        const char* text;
        std::vector<ReferenceAxis> axes;
        std::vector<float> second;
    } cases[] = {
        {"frequency_hz,curve1,curve2,peak1,peak2,ref1\n100,-1,-2,0,0,5\n200,-3,-4,0,0,5\n",
         {ReferenceAxis::Level, ReferenceAxis::Level}, {-2.0F, -4.0F}},
        {"frequency_hz,peak1,curve2_korr\n100,0,-2\n200,0,-4\n", {ReferenceAxis::Level}, {}},
        {"frequency_hz,curve1,phase_deg\n100,-1,10\n200,-3,20\n", {ReferenceAxis::Level, ReferenceAxis::Phase},
         {10.0F, 20.0F}},
        {"frequency_hz,level_db,thd_db\n100,-1,-60\n200,-3,-70\n", {ReferenceAxis::Level, ReferenceAxis::SecondDb},
         {-60.0F, -70.0F}},
        {"frequency_hz,level_db,group_delay_ms\n100,-1,1.5\n200,-3,0.25\n",
         {ReferenceAxis::Level, ReferenceAxis::Delay}, {1.5F, 0.25F}},
        // No names: the first two value columns are levels.
        {"\xEF\xBB\xBF# from a spreadsheet\r\n100;-1;-2;-3\r\n200;-3;-4;-5\r\n",
         {ReferenceAxis::Level, ReferenceAxis::Level}, {-2.0F, -4.0F}},
    };
    for (const auto& c : cases) {
        const ReferenceTrace trace = TraceOf(ParseReferenceCsv(c.text));
        std::vector<ReferenceAxis> axes;
        for (const ReferenceCurve& curve : trace.curves)
            axes.push_back(curve.axis);
        EXPECT_EQ(axes, c.axes) << c.text;
        EXPECT_EQ(trace.frequencies, (std::vector<float>{100.0F, 200.0F})) << c.text;
        // A case with one curve has no second to compare, and a file refused by mistake gives no
        // curves at all, so the index needs this guard.
        if (trace.curves.size() > 1) {
            EXPECT_EQ(trace.curves[1].values, c.second) << c.text;
        }
    }
}

TEST(ReferenceFiles, RefuseABadFileWithItsLine_AsTheCorrectionFilesAre)
{
    const struct {
        bool csv;
        const char* text;
        ReferenceFileError error;
    } cases[] = {
        {false, "* head\n100 -3\n200 abc\n", {3, "keine Zahl"}},
        {false, "100 -3\n90 -4\n", {2, "Frequenz steigt nicht"}},
        {false, "100 -3\n", {0, "weniger als zwei Punkte"}},
        {false, "100 -3 0 1\n", {1, "mehr als drei Spalten"}},
        // Two frequencies one float: one point left.
        {false, "100 -3\n100.000001 5\n", {0, "weniger als zwei Punkte"}},
        {true, "frequency_hz,curve1\n100,-1\n200,x\n", {3, "keine Zahl"}},
        {true, "frequency_hz,curve1,curve2\n100,-1,-2\n200,-3\n", {3, "Spalte fehlt"}},
        {true, "frequency_hz,curve1\n100,-1\n200,-3,-4\n", {3, "mehr Spalten als in der Kopfzeile"}},
        {true, "100,-1\n200,-3,-4\n", {2, "mehr Spalten als in der ersten Zeile"}},
        {true, "frequency_hz\n100\n", {1, "Spalte fehlt"}},
        {true, "frequency_hz,curve1\n\n0,-1\n", {3, "Frequenz nicht über 0 Hz"}},
        {true, "frequency_hz,curve1\n100,-1\n100.000001,-2\n", {3, "Frequenz steigt nicht"}},
        {true, "frequency_hz,curve1\n100,-1\n2000000,-2\n", {3, "Frequenz über 1 MHz"}},
        {true, "frequency_hz,curve1\n100,-1\n200,-400\n", {3, "Pegel außerhalb ±300 dB"}},
        {true, "frequency_hz,curve1,phase_deg\n100,-1,4000\n", {2, "Phase außerhalb ±3600°"}},
        {true, "frequency_hz,group_delay_ms\n100,5000\n", {2, "Laufzeit außerhalb ±3600 ms"}},
        {true, "frequency_hz,curve1\n100,inf\n", {2, "Wert nicht endlich"}},
        {true, "frequency_hz,curve1\n100,-1\n", {0, "weniger als zwei Punkte"}},
    };
    for (const auto& c : cases) {
        const ReferenceReadResult read = c.csv ? ParseReferenceCsv(c.text) : ParseReferenceFrd(c.text);
        // std::get throws on the wrong alternative, so a text that was accepted by mistake has to
        // stop the test here, with the text shown.
        ASSERT_TRUE(std::holds_alternative<ReferenceFileError>(read)) << c.text;
        EXPECT_EQ(std::get<ReferenceFileError>(read), c.error) << c.text;
    }
}

// Values that are hard to write and read back: a level of -3.0e-5 that a few fixed decimals would
// turn into 0, and a phase of 3599, just inside the ±3600 limit. 1000.37 Hz stands twice, with
// levels -20.0103 and -1, so the result shows which of the two points was kept.
ReferenceTrace Analyser()
{
    return {{10.7666016F, 21.5332031F, 1000.37F, 1000.37F, 22039.2F},
            {{ReferenceAxis::Level, {-120.5F, -3.0e-5F, -20.0103F, -1.0F, -192.0F}},
             {ReferenceAxis::Phase, {1.0F, -179.99F, 12.5F, 0.0F, 3599.0F}}},
            {CurveInstrument::Analyser, 2, 4096},
            "kept"};
}

TEST(ReferenceFiles, WriteThenRead_GivesTheSameValuesToTheBit_LeavingOutARepeatedFrequency)
{
    QTemporaryDir dir;
    // The upper-case name checks that the ending is matched without regard to case, on writing as
    // well as on reading.
    for (const char* name : {"trace.csv", "trace.frd", "TRACE.CSV"}) {
        const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
        // The heading holds a line break on purpose. Its second part, "line", must not end up as a
        // data row, or the read below would refuse the file.
        ASSERT_TRUE(WriteReferenceFile(path, Analyser(), {"Titel: kept\r\nline"})) << name;
        const ReferenceTrace back = TraceOf(ReadReferenceFile(path));
        // Index 3 is the second 1000.37 Hz. It is taken out of the frequencies and of each curve
        // alike, so that the lists stay equally long and point n still belongs to frequency n.
        ReferenceTrace expected = Analyser();
        // The repeated 1000.37 Hz keeps its first point.
        expected.frequencies.erase(expected.frequencies.begin() + 3);
        for (ReferenceCurve& c : expected.curves)
            c.values.erase(c.values.begin() + 3);
        // Compared with == and no tolerance: the text must carry enough digits for each float to
        // come back exactly, which can take nine significant ones.
        EXPECT_EQ(back.frequencies, expected.frequencies) << name;
        EXPECT_EQ(back.curves, expected.curves) << name;
        // The name read back is that of the file; "kept", the name in the trace written, does not
        // return.
        EXPECT_EQ(back.name, name);
    }
}

TEST(ReferenceFiles, RefuseAFolderAndAMissingFile_WithoutALine)
{
    QTemporaryDir dir;
    for (const std::string& path : {dir.path().toStdString(), dir.filePath("none.frd").toStdString()}) {
        const ReferenceReadResult read = ReadReferenceFile(path);
        ASSERT_TRUE(std::holds_alternative<ReferenceFileError>(read)) << path;
        EXPECT_EQ(std::get<ReferenceFileError>(read), (ReferenceFileError{0, "Datei nicht lesbar"}));
    }
    // Only a dot in the last part of the path starts an ending, so the one in the folder a.b does
    // not count. Frd is the answer for a missing or unknown ending.
    EXPECT_EQ(ReferenceFormatOf("a.b/curve"), ReferenceFileFormat::Frd);
    EXPECT_EQ(ReferenceFormatOf("x.Csv"), ReferenceFileFormat::Csv);
    EXPECT_EQ(ReferenceFormatOf("x.txt"), ReferenceFileFormat::Frd);
}

} // namespace
