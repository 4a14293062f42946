// "E&xportieren..." on the whole main window with its diagram and
// oscilloscope windows, on the loopback card: what each file type holds,
// read back, and what a failed write leaves.
#include "app/Export.h"
#include "app/MainForm.h"
#include "correction/CorrectionFile.h"
#include "sweep/SweepSteps.h"

#include "ScopeWindowTest.h"
#include "tests/correction/LineEnds.h"

#include "diagram/Diagramm.h"
#include "scope/Oszidia.h"
#include "scope/ScopePage.h"
#include "sound/SoundState.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

// Suffix lookup needs no file on disk, so the names are plain text. "dir.png/c.PNG" puts a type in
// the folder's name as well, and "csv" has no dot and therefore no type.
TEST(ExportFormatOf, TakesTheTypeFromTheSuffix_CaseIgnored)
{
    // "klirr.csv" is a plain csv, because the long suffix wants a dot and a name before it. For
    // the same reason ".wav" has no type: with nothing before the dot it is a name, not a suffix.
    const std::pair<const char*, ExportFormat> cases[] = {
        {"a.csv", ExportFormat::Csv},   {"/x/Kurve.CSV", ExportFormat::Csv},
        {"b.frd", ExportFormat::Frd},   {"b.Frd", ExportFormat::Frd},
        {"c.png", ExportFormat::Png},   {"dir.png/c.PNG", ExportFormat::Png},
        {"d.svg", ExportFormat::Svg},   {"d.SVG", ExportFormat::Svg},
        {"csv", ExportFormat::Unknown},
        {"e.csv.txt", ExportFormat::Unknown},
        // The longest suffix that ends the name wins.
        {"h.klirr.csv", ExportFormat::HarmonicsCsv},
        {"/tmp/a.b/H.KLIRR.CSV", ExportFormat::HarmonicsCsv},
        {"klirr.csv", ExportFormat::Csv},
        {"x.klirrcsv", ExportFormat::Unknown},
        {"ir.WAV", ExportFormat::ImpulseWav},
        {".wav", ExportFormat::Unknown},
    };
    for (const auto& [name, format] : cases)
        EXPECT_EQ(ExportFormatOf(QString::fromUtf8(name)), format) << name;
}

// The texts are spelled out here rather than built from the table, so a changed order or wording
// in ExportFormats shows up as a failure. The loop then checks the table against the lookup in the
// other direction.
TEST(ExportFormats, SaveDialogAndMessageListTheTypesInOrder_AndEachSuffixFindsItsRow)
{
    // Two semicolons separate the entries, as QFileDialog expects its list of name filters.
    EXPECT_EQ(ExportFilters(),
              QStringLiteral("Kurven (*.csv);;Frequenzgang (*.frd);;Klirrfaktor (Gleitsinus) (*.klirr.csv);;"
                             "Impulsantwort (Gleitsinus) (*.wav);;Bild (*.png);;Vektorbild (*.svg)"));
    EXPECT_EQ(ExportSuffixList(), QStringLiteral("csv, frd, klirr.csv, wav, png oder svg"));
    // Upper case makes this a check of the case rule as well. The row "klirr.csv" becomes
    // "a.KLIRR.CSV" and must come back as its own format, not as that of the shorter "csv" row.
    for (const ExportFormatEntry& entry : ExportFormats)
        EXPECT_EQ(ExportFormatOf(QStringLiteral("a.") + QString::fromLatin1(entry.suffix).toUpper()), entry.format)
            << entry.suffix;
}

// Returns the lines without their line feeds. A file that cannot be opened gives an empty list, an
// empty file a list with one empty line; callers use value(0) or a size check before they index.
QStringList FileLines(const QString& file)
{
    // Opened without the Text flag, so a carriage return in the file would stay in its line and
    // make a comparison fail.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    // Just one final line feed goes: "a\nb\n" gives two lines, where a plain split would give a
    // third, empty one. A surplus blank line at the end still counts.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// toFloat reads in the C locale, with a point as decimal sign whatever the system uses. It returns
// 0 on failure, so a caller that may expect 0 has to look at ok as well.
float Parse(const QString& field, bool& ok)
{
    return field.toFloat(&ok);
}

// gtest builds a new fixture for each test, so files and curve settings of one test do not reach
// the next. Tests that export several times reuse one name on purpose: each export has to replace
// the earlier content completely, or the line counts are wrong.
class ExportTest : public ScopeWindowTest {
protected:
    // The sweep page, idle, with curves that need every digit: a gap marker
    // (frequency 0) and a stored value past the point count.
    void ShowSweepCurves()
    {
        // The page decides what ExportTo writes, so it is chosen before the curves are set, and
        // the events let the change take effect.
        form->TabbedNotebook1->setCurrentIndex(1);
        RunEvents(5);
        // A reference, not a copy: the assignments below change the diagram's own data, which the
        // export reads.
        CurveData& c = diagram->Curves;
        // Of these five entries three may reach a file: index 2 is the gap marker and index 4 lies
        // past PointCount. A 123 Hz line in an export would mean that the count was ignored.
        c.XValues = {20.0F, 1000.37F, 0.0F, 19999.9F, 123.0F};
        c.Curve1 = {-3.14159274F, 0.000123456F, 0.0F, -87.6543F, 5.0F};
        c.Curve2 = {45.5F, -179.99F, 0.0F, 1.0e-7F, 6.0F};
        c.PointCount = 4;
    }

    // The diagram's points as they must come back: x, curve 1, curve 2.
    std::vector<std::array<float, 3>> DiagramPoints() const
    {
        // States the export's rule a second time, independently of the exporter: indices below
        // PointCount whose frequency is not 0. After ShowSweepCurves these are 0, 1 and 3.
        std::vector<std::array<float, 3>> points;
        const CurveData& c = diagram->Curves;
        for (int i = 0; i < c.PointCount; ++i)
            if (c.XValues[static_cast<std::size_t>(i)] != 0.0F)
                points.push_back({c.XValues[static_cast<std::size_t>(i)], c.Curve1[static_cast<std::size_t>(i)],
                                  c.Curve2[static_cast<std::size_t>(i)]});
        return points;
    }

    // Builds the name and creates nothing, so it also serves for paths that must fail, such as one
    // in a folder that does not exist.
    QString Path(const char* name) const { return output.filePath(QString::fromUtf8(name)); }

    // Creates its own folder when the fixture is built and removes it with its contents when the
    // fixture goes.
    QTemporaryDir output;
};

// Hiding curve 1 must move curve 2 up to the second column, not leave an empty field. The values
// are compared as floats for exact equality, so the file has to hold enough digits to give back
// the same float.
TEST_F(ExportTest, Csv_HoldsTheShownCurvesOnly_WithTheDiagramsNumbers)
{
    struct CsvCase {
        bool show1;
        bool show2;
        const char* header;
    };
    const CsvCase cases[] = {
        {true, true, "frequency_hz,curve1,curve2"},
        {true, false, "frequency_hz,curve1"},
        {false, true, "frequency_hz,curve2"},
    };
    ShowSweepCurves();
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.header);
        diagram->SetCurveVisibility(c.show1, c.show2);
        const QString file = Path("kurven.csv");
        ASSERT_TRUE(form->ExportTo(file));
        const QStringList lines = FileLines(file);
        const auto points = DiagramPoints();
        // Header plus one line for each point, here 3 + 1 = 4. The assertion stops the test before
        // the loop could index past the end of the list.
        ASSERT_EQ(lines.size(), static_cast<qsizetype>(points.size() + 1));
        EXPECT_EQ(lines[0], QString::fromUtf8(c.header));
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Built in the order of the columns: frequency first, then the curves that are shown.
            std::vector<float> expected{points[i][0]};
            if (c.show1)
                expected.push_back(points[i][1]);
            if (c.show2)
                expected.push_back(points[i][2]);
            const QStringList fields = lines[static_cast<qsizetype>(i + 1)].split(QLatin1Char(','));
            ASSERT_EQ(fields.size(), static_cast<qsizetype>(expected.size())) << "line " << i + 1;
            for (std::size_t k = 0; k < expected.size(); ++k) {
                bool ok = false;
                EXPECT_EQ(Parse(fields[static_cast<qsizetype>(k)], ok), expected[k]) << "line " << i + 1;
                EXPECT_TRUE(ok);
            }
        }
    }
    // ExportTo reports failures as messages, so a successful export must leave the list empty.
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
}

// Corrected curves say so in the file: the csv's column names, the frd's
// title.
TEST_F(ExportTest, CorrectedCurves_AreMarkedInCsvAndFrd)
{
    // The flag alone is switched here, not the data: the test is about the labels, not the
    // corrected values.
    ShowSweepCurves();
    diagram->SetCurveVisibility(true, true);
    diagram->SetCorrected(true);
    ASSERT_TRUE(form->ExportTo(Path("k.csv")));
    // value(0) gives an empty string if the file could not be read, so the comparison fails
    // instead of the index.
    EXPECT_EQ(FileLines(Path("k.csv")).value(0), QStringLiteral("frequency_hz,curve1_korr,curve2_korr"));
    ASSERT_TRUE(form->ExportTo(Path("k.frd")));
    EXPECT_TRUE(FileLines(Path("k.frd")).join(QLatin1Char('\n')).contains(diagram->GetTitle() + QStringLiteral(" korr.")));
}

// Without a phase the third column stays and holds 0, so each data line has three fields in both
// passes. Curve 2 is still shown in the second pass; the axis setting, not the visibility, decides
// whether its values are a phase.
TEST_F(ExportTest, Frd_HasCommentHeader_ThenFrequencyMagnitudePhase_PhaseOnlyWhenMeasured)
{
    ShowSweepCurves();
    diagram->Edit1->setText(QStringLiteral("Lautsprecher A"));
    for (const bool phase : {true, false}) {
        SCOPED_TRACE(phase ? "phase measured" : "no phase");
        diagram->SetCurveVisibility(true, true);
        diagram->SetCurveAxes(true, phase);
        const QString file = Path("gang.frd");
        ASSERT_TRUE(form->ExportTo(file));
        const QStringList lines = FileLines(file);
        // Counts the leading '*' lines; the data begins at this index. A comment line further down
        // would be taken as data and fail the count of lines or fields.
        qsizetype first = 0;
        while (first < lines.size() && lines[first].startsWith(QLatin1Char('*')))
            ++first;
        const QString comments = lines.mid(0, first).join(QLatin1Char('\n'));
        EXPECT_TRUE(comments.contains(diagram->GetTitle())) << comments.toStdString();
        EXPECT_TRUE(comments.contains(QDate::currentDate().toString(Qt::ISODate))) << comments.toStdString();
        EXPECT_TRUE(comments.contains(QString::fromStdString(DeviceName('I', InDeviceIndex()))));
        EXPECT_TRUE(comments.contains(QString::number(GetDeviceRates().inRateHz) + QStringLiteral(" Hz")));
        const auto points = DiagramPoints();
        ASSERT_EQ(lines.size() - first, static_cast<qsizetype>(points.size()));
        for (std::size_t i = 0; i < points.size(); ++i) {
            const QString& line = lines[first + static_cast<qsizetype>(i)];
            const QStringList fields = line.split(QLatin1Char(' '));
            ASSERT_EQ(fields.size(), 3) << line.toStdString();
            // For the second point this is 1000.37, 0.000123456 and -179.99, or 0 in the last
            // place when no phase was measured.
            const float expected[3] = {points[i][0], points[i][1], phase ? points[i][2] : 0.0F};
            for (int k = 0; k < 3; ++k) {
                bool ok = false;
                EXPECT_EQ(Parse(fields[k], ok), expected[k]) << line.toStdString();
                // Needed for the pass without phase: an unreadable third field would also parse as
                // 0 and match the expected value.
                EXPECT_TRUE(ok) << line.toStdString();
            }
        }
    }
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
}

// A THD sweep names its columns after what they hold (THD on curve 2, THD+N
// on the dotted curve, which is no peak hold), in the places the generic
// ones had; its FRD carries no phase, for curve 2's own scale counts dB.
TEST_F(ExportTest, ThdSweep_NamesItsColumns_AndItsFrdHasNoPhase)
{
    ShowSweepCurves();
    diagram->SetCurveVisibility(true, true);
    // Says that curve 2 has a phase axis. The legend set below gives that curve decibels, and this
    // must win when the frd is written.
    diagram->SetCurveAxes(true, true);
    // Shows the second peak curve alone, the one that the legend uses for THD+N. Its column name
    // then replaces "peak2".
    diagram->ShowPeaks = {false, true};
    for (std::size_t i = 0; i < 5; ++i)
        diagram->PeakCurves[1][i] = -60.0F - static_cast<float>(i);
    // Each entry pairs a label with a column name. The empty name of the first leaves its column
    // as "curve1".
    diagram->SetLegend({{QStringLiteral("Pegel"), {}},
                        {QStringLiteral("THD"), "thd_db"},
                        {QStringLiteral("THD+N"), "thdn_db"},
                        Curve2Unit::Decibels});
    ASSERT_TRUE(form->ExportTo(Path("thd.csv")));
    const QStringList csv = FileLines(Path("thd.csv"));
    EXPECT_EQ(csv.value(0), QStringLiteral("frequency_hz,curve1,thd_db,thdn_db"));
    // value(2) is the second point, after the header and the 20 Hz line. Nine significant digits
    // are enough to tell any two floats apart, which is why 0.000123456 appears as 0.000123456004.
    // The last field is the peak value at index 1: -60 - 1 = -61.
    EXPECT_EQ(csv.value(2), QStringLiteral("1000.37,0.000123456004,-179.990005,-61"));

    ASSERT_TRUE(form->ExportTo(Path("thd.frd")));
    const QStringList frd = FileLines(Path("thd.frd"));
    EXPECT_TRUE(frd.contains(QStringLiteral("* Frequenz/Hz Pegel/dB Phase/Grad (nicht gemessen)")));
    // The frd writes the level with fewer digits than the csv. The text still reads back as the
    // same float, as the test above requires.
    EXPECT_TRUE(frd.contains(QStringLiteral("1000.37 0.000123456 0"))) << frd.join(u'|').toStdString();
}

// Dense low log steps (20 ... 30 Hz in 40) round to the same frequency
// several times: the exported frd still loads as a correction file, each
// frequency once with its first step's values, the phase only when curve 2
// holds one.
TEST_F(ExportTest, Frd_OfASweepWithRepeatedRoundedFrequencies_ReadsBackAsACorrectionFile)
{
    constexpr int Steps = 40;
    form->TabbedNotebook1->setCurrentIndex(1);
    RunEvents(5);
    CurveData& c = diagram->Curves;
    // Steps intervals have Steps + 1 ends, so 41 entries are filled, from i = 0 to i = 40.
    c.XValues.assign(Steps + 1, 0.0F);
    c.Curve1.assign(Steps + 1, 0.0F);
    c.Curve2.assign(Steps + 1, 0.0F);
    std::vector<CorrectionPoint> expected;
    for (int i = 0; i <= Steps; ++i) {
        const auto at = static_cast<std::size_t>(i);
        c.XValues[at] = static_cast<float>(StepFrequency(20, 30, Steps, i));
        c.Curve1[at] = -0.1F * static_cast<float>(i);
        // Runs from -45 at i = 0 to 55 at i = 40. Each step has a different level and phase, so a
        // point taken from the wrong one of several equal frequencies is noticed.
        c.Curve2[at] = 2.5F * static_cast<float>(i) - 45.0F;
        // The frequencies never fall from step to step, so a comparison with the last one kept
        // finds the repeats. The first step of a group stays, with its level and phase.
        if (expected.empty() || c.XValues[at] > expected.back().frequencyHz)
            expected.push_back({c.XValues[at], c.Curve1[at], c.Curve2[at]});
    }
    c.PointCount = Steps + 1;
    // Guards the test itself: if the frequencies were all different, the export would have nothing
    // to merge and the rest would prove little.
    ASSERT_LT(expected.size(), static_cast<std::size_t>(Steps + 1)) << "no frequency repeats";

    for (const bool phase : {true, false}) {
        SCOPED_TRACE(phase ? "phase measured" : "no phase");
        diagram->SetCurveVisibility(true, true);
        diagram->SetCurveAxes(true, phase);
        const QString file = Path("dicht.frd");
        ASSERT_TRUE(form->ExportTo(file));
        const CorrectionReadResult read = ReadCorrectionFile(file.toStdString());
        // The result holds either a curve or an error. The message below reads the error, and
        // gtest evaluates it only when the assertion fails; with a curve in the variant std::get
        // would throw.
        const auto* curve = std::get_if<CorrectionCurve>(&read);
        ASSERT_NE(curve, nullptr) << CorrectionProblemTextEnglish(std::get<CorrectionError>(read).problem)
                                  << " in line " << std::get<CorrectionError>(read).line;
        ASSERT_EQ(curve->points.size(), expected.size());
        // Expected in both passes: a sweep without phase still has its third column, filled with
        // zeros, and the reader counts that as a phase.
        EXPECT_TRUE(curve->hasPhase);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("point " + std::to_string(i));
            EXPECT_EQ(curve->points[i].frequencyHz, expected[i].frequencyHz);
            // Rounded to float on both sides, the precision in which the diagram keeps its curves.
            EXPECT_EQ(static_cast<float>(curve->points[i].levelDb), static_cast<float>(expected[i].levelDb));
            EXPECT_EQ(static_cast<float>(curve->points[i].phaseDeg),
                      phase ? static_cast<float>(expected[i].phaseDeg) : 0.0F);
        }
    }
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
}

// Title and device names are outside text: whatever control characters
// they hold, each stays one '*' line, also for a reader that ends lines at
// CR, a form feed or a vertical tab.
TEST(DiagramFrd, HeaderTexts_StayOneCommentLineEach_WhateverControlCharactersTheyHold)
{
    // Calls DiagramFrd directly with its own data, so no window is needed, and the fixed date
    // makes the whole text predictable.
    CurveData curves;
    curves.XValues = {100.0F, 200.0F};
    curves.Curve1 = {1.0F, 2.0F};
    curves.Curve2 = {0.0F, 0.0F};
    curves.PointCount = 2;
    // The order is date, title, input, output and rate. Between them the three texts hold CR, line
    // feed, form feed, vertical tab, escape, tab and delete.
    const FrdHeader header{QDateTime(QDate(2027, 1, 2), QTime(15, 30), QTimeZone::utc()),
                           QStringLiteral("Box\rA\nB\fC\vD\x1b[2J\tE"), QStringLiteral("Line\x7fIn"),
                           QStringLiteral("Out\r\n"), 48000};
    const QByteArray text = DiagramFrd(curves, false, header);
    std::string line;
    const std::vector<std::string> lines = LinesAtEveryLineEnd(text.toStdString(), line);
    EXPECT_EQ(line, "");
    // Each control character becomes one space, except the tab, which stays. "Out\r\n" therefore
    // ends in two spaces, and "D\x1b[2J" becomes "D [2J". Comparing the whole list also catches an
    // extra line, which a search for single texts would miss.
    const std::vector<std::string> expected = {
        "* Kalvox V 1.2d",
        "* Datum: " + header.date.toString(Qt::ISODate).toStdString(),
        "* Titel: Box A B C D [2J\tE",
        "* Eingang: Line In",
        "* Ausgang: Out  ",
        "* Abtastrate: 48000 Hz",
        "* Frequenz/Hz Pegel/dB Phase/Grad (nicht gemessen)",
        "100 1 0",
        "200 2 0",
    };
    EXPECT_EQ(lines, expected);
}

// Peak-hold curves shown add their columns after the curves', in order.
TEST_F(ExportTest, Csv_AddsThePeakColumnsOfThePeakCurvesShown)
{
    ShowSweepCurves();
    diagram->SetCurveVisibility(true, true);
    // Both curves differ in sign and size, so swapped columns are noticed. At index 1 they hold 11
    // and -21.5, the values looked for below.
    for (std::size_t i = 0; i < 5; ++i) {
        diagram->PeakCurves[0][i] = 10.0F + static_cast<float>(i);
        diagram->PeakCurves[1][i] = -20.5F - static_cast<float>(i);
    }
    struct Case {
        std::array<bool, 2> shown;
        const char* header;
    };
    const Case cases[] = {
        {{false, false}, "frequency_hz,curve1,curve2"},
        {{true, true}, "frequency_hz,curve1,curve2,peak1,peak2"},
        {{false, true}, "frequency_hz,curve1,curve2,peak2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        diagram->ShowPeaks = c.shown;
        const QString file = Path("spitzen.csv");
        ASSERT_TRUE(form->ExportTo(file));
        const QStringList lines = FileLines(file);
        ASSERT_EQ(lines.size(), 4); // three points, the gap marker left out
        EXPECT_EQ(lines[0], QString::fromUtf8(c.header));
        // The second stored point: 1000.37 Hz.
        const QStringList fields = lines[2].split(QLatin1Char(','));
        // A column's place depends on what is shown: peak2 is field 4 beside peak1, but field 3
        // when peak1 is hidden.
        if (c.shown[0] && c.shown[1]) {
            ASSERT_EQ(fields.size(), 5);
            EXPECT_EQ(fields[3].toFloat(), 11.0F);
            EXPECT_EQ(fields[4].toFloat(), -21.5F);
        } else if (c.shown[1]) {
            ASSERT_EQ(fields.size(), 4);
            EXPECT_EQ(fields[3].toFloat(), -21.5F);
        } else {
            EXPECT_EQ(fields.size(), 3);
        }
    }
}

TEST_F(ExportTest, Csv_OnTheScopePage_HoldsTimesAndBothTraces)
{
    // Index 2 is the oscilloscope's page; the events give it time to store a trace.
    form->TabbedNotebook1->setCurrentIndex(2);
    RunEvents(10);
    const QString file = Path("oszi.csv");
    ASSERT_TRUE(form->ExportTo(file));
    // Compared at once: the running oscilloscope writes new traces on events.
    const QStringList lines = FileLines(file);
    // LastIndex is negative when there are no points. Without this check a file with a header
    // alone would satisfy the count and skip the loop.
    ASSERT_GE(display->LastIndex, 0) << "the oscilloscope stored no points";
    // LastIndex is itself a valid index, so there are LastIndex + 1 points, and the header makes
    // one line more.
    ASSERT_EQ(lines.size(), display->LastIndex + 2);
    EXPECT_EQ(lines[0], QStringLiteral("time_s,trace1_div,trace2_div"));
    for (int i = 0; i <= display->LastIndex; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const QStringList fields = lines[i + 1].split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), 3);
        const float expected[3] = {display->Times[at], display->Trace1[at], display->Trace2[at]};
        for (int k = 0; k < 3; ++k) {
            bool ok = false;
            EXPECT_EQ(Parse(fields[k], ok), expected[k]) << "line " << i + 1;
        }
    }
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
}

// Page 0 comes last on purpose: after the oscilloscope the export has to go back to the diagram,
// which pages 0 and 1 share.
TEST_F(ExportTest, Png_IsThePictureShown_DiagramOrOnPageThreeTheOscilloscope)
{
    for (const int page : {1, 2, 0}) {
        SCOPED_TRACE("page " + std::to_string(page));
        form->TabbedNotebook1->setCurrentIndex(page);
        RunEvents(5);
        const QString file = Path("bild.png");
        ASSERT_TRUE(form->ExportTo(file));
        const QImage& picture = page == 2 ? display->ScopePicture() : diagram->DiagramBitmap;
        const QImage& other = page == 2 ? diagram->DiagramBitmap : display->ScopePicture();
        QImage written;
        ASSERT_TRUE(written.load(file, "PNG"));
        ASSERT_EQ(written.size(), picture.size());
        // QImage compares images of different formats as unequal, so the picture is first brought
        // into the format that the PNG reader chose.
        EXPECT_TRUE(written == picture.convertToFormat(written.format()));
        // The opposite check: a picture that matched both windows would not show that the right
        // one was written.
        EXPECT_FALSE(written == other.convertToFormat(written.format()));
    }
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
}

// Share of pixels of a that lie within tolerance of b in every channel.
double MatchingShare(const QImage& a, const QImage& b, int tolerance)
{
    // Different sizes count as no match. This also keeps the loops inside both images and, for
    // null images, avoids a division by zero.
    if (a.size() != b.size() || a.isNull())
        return 0.0;
    // In this format each pixel is one QRgb, so the rows can be read directly through the pointers
    // below.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    std::int64_t matching = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        // The comparison is a bool and adds 1 for a pixel that matches in all three channels. One
        // channel beyond the tolerance makes the pixel a miss.
        for (int col = 0; col < x.width(); ++col)
            matching += std::abs(qRed(p[col]) - qRed(q[col])) <= tolerance &&
                        std::abs(qGreen(p[col]) - qGreen(q[col])) <= tolerance &&
                        std::abs(qBlue(p[col]) - qBlue(q[col])) <= tolerance;
    }
    return static_cast<double>(matching) / (static_cast<double>(x.width()) * x.height());
}

TEST_F(ExportTest, Svg_IsThePictureShownAsVectors_DiagramOrOnPageThreeTheOscilloscope)
{
    ShowSweepCurves();
    // The characters <, > and & have a meaning in XML. Unescaped they would break the file, so the
    // title is searched for below in its escaped form.
    diagram->Edit1->setText(QStringLiteral("Frequenzgang <Verstärker> & Box"));
    for (const int page : {1, 2}) {
        SCOPED_TRACE("page " + std::to_string(page));
        form->TabbedNotebook1->setCurrentIndex(page);
        RunEvents(5);
        const QString file = Path("bild.svg");
        ASSERT_TRUE(form->ExportTo(file));
        const QImage& picture = page == 2 ? display->ScopePicture() : diagram->DiagramBitmap;
        const QImage& other = page == 2 ? diagram->DiagramBitmap : display->ScopePicture();

        QFile svgFile(file);
        ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
        const QByteArray text = svgFile.readAll();
        EXPECT_TRUE(text.contains("<svg")) << text.left(200).toStdString();
        EXPECT_TRUE(text.contains("</svg>"));
        // Curves and traces stay lines, not a picture inside the file.
        EXPECT_TRUE(text.contains("<polyline")) << "no polyline";
        EXPECT_FALSE(text.contains("<image"));
        if (page == 1) {
            EXPECT_TRUE(text.contains("Frequenzgang &lt;Verstärker&gt; &amp; Box"));
        }

        QSvgRenderer renderer(text);
        ASSERT_TRUE(renderer.isValid());
        // With the view box as large as the picture, one unit of the file is one pixel and the two
        // can be compared without scaling.
        EXPECT_EQ(renderer.viewBox(), QRect(QPoint(0, 0), picture.size()));
        QImage drawn(picture.size(), QImage::Format_RGB32);
        // A new QImage has undefined content. Magenta makes places that the file leaves unpainted
        // count as misses, where black or white might match by chance.
        drawn.fill(Qt::magenta);
        QPainter painter(&drawn);
        // The file's coordinates are pixel corners; the raster's lines fill
        // the pixel right and below them.
        painter.translate(0.5, 0.5);
        renderer.render(&painter);
        // Painting has to be finished before the image is read.
        painter.end();
        // Drawn again from its vectors, the file is the picture shown up to
        // the smoothing of texts and lines (some 3 % of a 400 x 320 diagram
        // with every axis label, the end labels included).
        const double same = MatchingShare(drawn, picture, 48);
        // Of 400 x 320 = 128000 pixels at least 123521 must match, which leaves 4479 for the
        // smoothing.
        EXPECT_GT(same, 0.965);
        // Both pictures may share large plain areas, so a high share alone proves little. The
        // match must also beat the one with the other window's picture by two points in a hundred.
        EXPECT_GT(same, MatchingShare(drawn.scaled(other.size()), other, 48) + 0.02);
    }
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
}

TEST_F(ExportTest, FailedWrite_ShowsTheFileAndReason_AndLeavesNothingBehind)
{
    ShowSweepCurves();
    // An empty file that stands where two of the checks matter: as a folder in the first path, and
    // as a neighbour whose size must stay 0.
    QFile plain(Path("datei"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_TRUE(QDir(output.path()).mkdir(QStringLiteral("ordner.csv")));
    // Hidden entries are listed too, so that a temporary file left by a failed write is found.
    const QStringList before = QDir(output.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    const char* cases[] = {
        "datei/kurven.csv", // beneath a plain file
        "fehlt/gang.frd",   // a folder that is not there
        "fehlt/bild.svg",
        "ordner.csv",       // a folder in the file's place
        "bild.bmp",         // no type of ours
    };
    for (const char* name : cases) {
        SCOPED_TRACE(name);
        // Each case must produce exactly one message of its own.
        session.messages.clear();
        const QString file = Path(name);
        EXPECT_FALSE(form->ExportTo(file));
        ASSERT_EQ(session.messages.size(), 1U);
        const MessageRequest& message = session.messages.front();
        EXPECT_EQ(message.icon, MessageIcon::Error);
        EXPECT_TRUE(message.text.contains(QDir::toNativeSeparators(file))) << message.text.toStdString();
        // A reason follows the name.
        EXPECT_GT(message.text.section(QLatin1Char('\n'), 1).trimmed().size(), 0) << message.text.toStdString();
        EXPECT_EQ(QDir(output.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        // The listing compares names alone; the size shows that the plain file was not written to.
        EXPECT_EQ(QFileInfo(Path("datei")).size(), 0);
    }
}

TEST_F(ExportTest, UnknownType_IsRefused_WithTheTypesOffered)
{
    ShowSweepCurves();
    EXPECT_FALSE(form->ExportTo(Path("bild.bmp")));
    ASSERT_EQ(session.messages.size(), 1U);
    // The first line of the message names the file; the section from 1 on is the reason.
    EXPECT_EQ(session.messages.front().text.section(QLatin1Char('\n'), 1),
              QStringLiteral("Unbekannter Dateityp (csv, frd, klirr.csv, wav, png oder svg)"));
    EXPECT_FALSE(QFileInfo::exists(Path("bild.bmp")));
}

TEST_F(ExportTest, MenuItem_OpensTheSaveDialog_AndAddsTheChosenFiltersType)
{
    ShowSweepCurves();
    // As the generator window is on its page.
    QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    onTop.show();
    QString dialogTitle;
    // Set up before the trigger, because the trigger does not return while the dialog is open. The
    // timer fires inside the dialog's event loop, and the locals captured by reference are still
    // alive then.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // If another widget or none is modal, the title stays empty and the comparison after the
        // trigger fails.
        if (dialog == nullptr)
            return;
        dialogTitle = dialog->windowTitle();
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        // The dialog must rise above a window that stays on top.
        EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        dialog->selectNameFilter(QStringLiteral("Frequenzgang (*.frd)"));
        // The name has no type, so ".frd" can come only from the filter chosen above.
        dialog->selectFile(Path("ohne_typ"));
        // accept is protected in QFileDialog but public in QDialog. Being virtual, the call
        // through the base still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
    });
    form->FileExportItem->trigger();
    EXPECT_EQ(dialogTitle, QStringLiteral("Exportieren"));
    const QStringList lines = FileLines(Path("ohne_typ.frd"));
    ASSERT_FALSE(lines.isEmpty());
    // Shows that the filter decided the content as well as the name: an frd begins with a '*'
    // line, a csv with its column names.
    EXPECT_TRUE(lines.first().startsWith(QLatin1Char('*')));
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
}

} // namespace
