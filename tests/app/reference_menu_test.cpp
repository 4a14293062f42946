// The reference traces and markers in the whole program: the items of
// "Bearbeiten", an frd the export wrote and one written by hand loaded as
// references, a bad file's box with its line, the references after a
// restart, their csv columns, the marker item.
#include "app/MainForm.h"
#include "app/Export.h"
#include "app/ReferenceMenu.h"

#include "MainWindowTest.h"

#include "diagram/DiagramOverlay.h"
#include "diagram/Diagramm.h"
#include "sound/SoundState.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Drives the reference and marker items of the main form and checks what the overlay holds, which
// files are written and which message boxes appear. StoreSweep fills the diagram with ten known
// points and Write puts a text file into a temporary folder. The tests then trigger the menu
// actions or call LoadFile, SaveFile and ExportTo directly, and compare the result with the
// diagram or the overlay. Where an action would ask for a file name, the test replaces the chooser
// with a lambda.
class ReferenceMenuTest : public MainWindowTest {
protected:
    // A sweep's curves as the diagram holds them: level and phase.
    void StoreSweep(float levelDb)
    {
        diagram->SetCurveDisplay(true, true, true, true);
        float yMax = 10.0F, yMin = -60.0F;
        std::int32_t xMax = 20000, xMin = 20;
        diagram->SetupDiagram(QStringLiteral("Wobbeln"), 9, yMax, yMin, xMax, xMin, 2.0F);
        // The points lie an octave apart, from 20 Hz to 20 * 2^9 = 10240 Hz, inside the axis of 20
        // to 20000. The level falls by 1 dB and the phase by 9 degrees per point: a start of -3 dB
        // ends at -12 dB and -81 degrees.
        for (int i = 0; i < 10; ++i) {
            const float values[2] = {levelDb - static_cast<float>(i), -9.0F * static_cast<float>(i)};
            diagram->SetPoint(values, 20.0F * std::pow(2.0F, static_cast<float>(i)), 2, static_cast<std::int16_t>(i));
        }
        // A kept reference takes this origin along; the restart test reads it back.
        diagram->Origin = {CurveInstrument::Sweep};
    }

    std::string Write(const char* name, const std::string& text)
    {
        const std::string path = files.filePath(QString::fromLatin1(name)).toStdString();
        // Binary mode keeps the line feeds as given. The stream is a temporary, so the file is
        // closed at the end of this statement and complete when the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Each test has its own folder, removed with the fixture.
    QTemporaryDir files;
};

TEST_F(ReferenceMenuTest, EditMenu_HasTheReferenceAndMarkerItems_AfterCopy)
{
    QStringList captions;
    // Separators are entered as "-", so their places in the menu are compared too.
    for (const QAction* item : form->EditMenu->actions())
        captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(captions, (QStringList{"Kommentar", "-", "&Kopieren", "-", "Kurven merken", "Kurven vergessen",
                                     "Kurven laden...", "Kurven speichern...", "Marker löschen"}));
}

TEST_F(ReferenceMenuTest, LoadsAnFrdTheExportWrote_AndOneWrittenByHand)
{
    StoreSweep(-3.0F);
    const QByteArray exported = DiagramFrd(diagram->Curves, true, {QDateTime::currentDateTime(), "Titel", "In", "Out", 48000});
    const std::string path = Write("export.frd", exported.toStdString());
    ASSERT_TRUE(form->References->LoadFile(QString::fromStdString(path))) << session.MessageTexts();
    const ReferenceTrace* trace = form->Overlay->NewestReference();
    ASSERT_NE(trace, nullptr);
    ASSERT_EQ(trace->frequencies.size(), 10u);
    ASSERT_EQ(trace->curves.size(), 2u);
    // Exact comparison holds because the sweep's values are whole numbers, which survive the way
    // through text and back to float unchanged.
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(trace->frequencies[i], diagram->Curves.XValues[i]);
        EXPECT_EQ(trace->curves[0].values[i], diagram->Curves.Curve1[i]);
        EXPECT_EQ(trace->curves[1].values[i], diagram->Curves.Curve2[i]);
    }
    EXPECT_EQ(trace->curves[1].axis, ReferenceAxis::Phase);
    EXPECT_EQ(trace->name, "export.frd");

    // The quoted title and the line with the star are skipped as head lines. The phase column
    // holds nothing but zeros and yields no curve, so one curve is left of the two columns.
    const std::string byHand = Write("woofer.frd", "\"Woofer, 1 m\"\n* Freq(Hz) SPL(dB) Phase\n"
                                                   "20 80.5 0\n200 85.0 0\n2000 83.0 0\n");
    ASSERT_TRUE(form->References->LoadFile(QString::fromStdString(byHand))) << session.MessageTexts();
    EXPECT_EQ(form->Overlay->References().Count(), 2);
    EXPECT_EQ(form->Overlay->NewestReference()->curves.size(), 1u); // no phase measured
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
}

TEST_F(ReferenceMenuTest, BadFile_GetsTheBoxWithItsLine_AndNothingIsKept)
{
    // Head lines count as lines: "-x" stands in the third line of the file, hence "Zeile 3". The
    // good row before it must not leave a partial reference behind.
    const std::string path = Write("bad.frd", "* head\n100 -3\n200 -x\n");
    EXPECT_FALSE(form->References->LoadFile(QString::fromStdString(path)));
    ASSERT_EQ(session.messages.size(), 1u);
    EXPECT_EQ(session.messages[0].text, QStringLiteral("Kurvendatei ") +
                                            QDir::toNativeSeparators(QString::fromStdString(path)) +
                                            QStringLiteral(", Zeile 3: keine Zahl"));
    EXPECT_EQ(session.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(form->Overlay->References().Count(), 0);
    // A chooser cancelled reads nothing.
    form->References->ChooseLoadFile = [] { return QString(); };
    // The count stays at the one box from the bad file, so cancelling adds none.
    form->References->KurvenLaden1->trigger();
    EXPECT_EQ(session.messages.size(), 1u);
}

TEST_F(ReferenceMenuTest, References_SurviveARestart_AndGoWithKurvenVergessen)
{
    StoreSweep(-3.0F);
    form->References->KurvenMerken1->trigger();
    StoreSweep(-13.0F);
    form->References->KurvenMerken1->trigger();
    ASSERT_EQ(form->Overlay->References().Count(), 2);
    // A copy, not a pointer, because the overlay that holds the trace goes away with the form
    // below.
    const ReferenceTrace kept = *form->Overlay->NewestReference();
    form->close();
    RunEvents(3);
    // Pending writes have to be finished before the next form reads the stored references.
    FinishDeferredWrites();

    // The next start.
    form.reset();
    // The form goes before the diagram that was attached to it.
    diagram.reset();
    form = std::make_unique<TMainForm>();
    ASSERT_TRUE(form->FormCreate());
    diagram = std::make_unique<TDiagramm>();
    form->AttachDiagram(*diagram);
    ASSERT_EQ(form->Overlay->References().Count(), 2);
    const ReferenceTrace* back = form->Overlay->NewestReference();
    // The newest reference is the sweep that starts at -13 dB, so this also checks that the order
    // of the two was kept.
    EXPECT_EQ(back->frequencies, kept.frequencies);
    EXPECT_EQ(back->curves, kept.curves);
    EXPECT_EQ(back->origin.instrument, CurveInstrument::Sweep);
    EXPECT_EQ(back->name, "Wobbeln");

    form->References->KurvenVergessen1->trigger();
    EXPECT_EQ(form->Overlay->References().Count(), 0);
}

TEST_F(ReferenceMenuTest, CsvExport_AddsTheReferencesColumns_AfterTodays)
{
    StoreSweep(-3.0F);
    form->References->KurvenMerken1->trigger();
    // Hides the second curve after the reference was taken. The diagram's own columns shrink to
    // curve1, while the reference still brings both of its curves, as ref1 and ref1_2.
    diagram->SetCurveDisplay(true, false, true, true);
    const QString path = files.filePath(QStringLiteral("curves.csv"));
    ASSERT_TRUE(form->ExportTo(path)) << session.MessageTexts();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_EQ(lines[0], "frequency_hz,curve1,ref1,ref1_2");
    // The first point of the sweep: 20 Hz, -3 dB shown, then the reference's -3 dB and its phase
    // of 0.
    EXPECT_EQ(lines[1], "20,-3,-3,0");
    // Read back as a reference, the export's own columns come.
    ASSERT_TRUE(form->References->LoadFile(path)) << session.MessageTexts();
    // One curve from three value columns: curve1 is read, ref1 and ref1_2 are left out.
    EXPECT_EQ(form->Overlay->NewestReference()->curves.size(), 1u);
}

TEST_F(ReferenceMenuTest, SavesTheNewestReference_OrTheShownCurves_AsFrdOrCsv)
{
    StoreSweep(-3.0F);
    for (const char* name : {"shown.frd", "shown.csv"}) {
        const QString path = files.filePath(QString::fromLatin1(name));
        // The path is captured by value because the form keeps the lambda after this loop pass has
        // ended.
        form->References->ChooseSaveFile = [path] { return path; };
        form->References->KurvenSpeichern1->trigger();
        const ReferenceReadResult read = ReadReferenceFile(path.toStdString());
        ASSERT_TRUE(std::holds_alternative<ReferenceTrace>(read)) << name;
        // Nothing has been kept yet, so the item saves the curves on show. Only the curves are
        // compared, not the name or the origin.
        EXPECT_EQ(std::get<ReferenceTrace>(read).curves, form->Overlay->ShownCurves().curves) << name;
    }
    form->References->KurvenMerken1->trigger();
    // The shown sweep now starts at -20 dB and the kept one at -3 dB, so saving the wrong one
    // would fail the comparison below.
    StoreSweep(-20.0F);
    const QString path = files.filePath(QStringLiteral("kept.csv"));
    ASSERT_TRUE(form->References->SaveFile(path));
    const ReferenceReadResult read = ReadReferenceFile(path.toStdString());
    ASSERT_TRUE(std::holds_alternative<ReferenceTrace>(read));
    EXPECT_EQ(std::get<ReferenceTrace>(read).curves, form->Overlay->NewestReference()->curves);
}

TEST_F(ReferenceMenuTest, MarkerItem_ClearsTheMarkers)
{
    StoreSweep(-3.0F);
    // repaint() draws at once instead of waiting for the event loop, so the positions below come
    // from a diagram that has been drawn with this sweep.
    diagram->repaint();
    // Aims at the sweep's first point, 20 Hz at -3 dB. As 20 Hz is also the lower end of the axis,
    // one pixel to the right keeps the marker off the very edge.
    const int x = static_cast<int>(std::lround(diagram->FrequencyToX(20.0F))) + 1;
    const int y = ValueToY(diagram->Layout, -3.0F, diagram->Curves.YMin1, diagram->Layout.YScale1);
    ASSERT_TRUE(form->Overlay->PlaceMarker(x, y));
    form->References->MarkerLoeschen1->trigger();
    EXPECT_FALSE(form->Overlay->Markers().Any());
}

} // namespace

namespace {

// As drawn: the print bitmap (laid out for the page at the print font) and
// the SVG export carry the references and the markers with their texts.
TEST_F(ReferenceMenuTest, PrintAndSvgExport_ShowReferencesAndMarkers_AsDrawn)
{
    StoreSweep(-3.0F);
    form->References->KurvenMerken1->trigger();
    // The new sweep lies 17 dB below the kept one, so the two level lines run apart and the
    // reference's stays visible. The phase values are the same in both.
    StoreSweep(-20.0F);
    diagram->repaint();
    const int x = static_cast<int>(std::lround(diagram->FrequencyToX(20.0F))) + 1;
    const int y = ValueToY(diagram->Layout, -20.0F, diagram->Curves.YMin1, diagram->Layout.YScale1);
    ASSERT_TRUE(form->Overlay->PlaceMarker(x, y));

    QImage page;
    ASSERT_TRUE(diagram->DrawDiagramAt(page, 2200, 1650, 32));
    // Only pixels of exactly this green count, not blended ones. At a stroke of 4 pixels, the 2000
    // asked for below equal about 500 columns of a page 2200 wide.
    const QRgb green = QColor(0, 128, 0).rgb();
    int referenceInk = 0;
    for (int py = 0; py < page.height(); ++py)
        for (int px = 0; px < page.width(); ++px)
            referenceInk += page.pixel(px, py) == green;
    // A thin line at the print's stroke (4 pixels) over most of the plot.
    EXPECT_GT(referenceInk, 2000);

    const QString path = files.filePath(QStringLiteral("picture.svg"));
    ASSERT_TRUE(form->ExportTo(path)) << session.MessageTexts();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The search runs over the raw bytes, so the marker's texts must be in the file as text, not
    // as outlines. They name the point the marker was placed on, 20 Hz at -20 dB.
    const QByteArray svg = file.readAll();
    EXPECT_TRUE(svg.contains("M1 20.00 Hz")) << "the marker's text";
    EXPECT_TRUE(svg.contains("-20.00 dB"));
    EXPECT_TRUE(svg.contains("#008000")) << "the reference's colour";
}

} // namespace
