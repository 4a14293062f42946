// The menu "Korrektur" inside the whole program on the loopback card with
// its instant clock: the card measured with "Karte einmessen...", the file
// loaded as output correction and tested flat, the same file on the
// analyser's right curve, the edit dialog's round trip, a bad file, and the
// files named in section KORR at start-up.
#include "app/CorrectionMenu.h"
#include "app/MainForm.h"

#include "MainWindowTest.h"

#include "analyser/AnalyserPage.h"
#include "analyser/SpectrumLevels.h"
#include "correction/TKorrDlg.h"
#include "diagram/Diagramm.h"
#include "dsp/ToneSynthesis.h"
#include "platform/Profile.h"
#include "platform/ui/RadioGroup.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sweep/SweepPage.h"
#include "sweep/Twobbeldlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// 16 bits both ways, so the card's 8-bit output quantisation does not sit
// on the strongly damped high steps (as the sweep's own tests run).
class SixteenBitSettings {
public:
    SixteenBitSettings()
    {
        WritePrivateProfileString("SDSOUND", "Kalvox_Loopback_Indb", "16", SettingsFile());
        WritePrivateProfileString("SDSOUND", "Kalvox_Loopback_Outdb", "16", SettingsFile());
    }
};

class CorrectionProgramTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        // The settings before the main window reads them.
        SixteenBitSettings settings;
        WriteSettings();
        MainWindowTest::SetUp();
    }
    virtual void WriteSettings() {}

    void AttachMore() override
    {
        ASSERT_NE(form->Generator, nullptr);
        form->Generator->SetToneSettings(tone);
        menu().ChooseCalibrationFile = [this] { return QString::fromStdString(Path("karte.frd")); };
    }

    CorrectionMenu& menu() { return *form->Korrektur; }
    Corrections& corrections() { return form->Settings.Correction; }

    std::string Path(const char* name) const { return ProgramDir() + name; }
    std::string Write(const char* name, const char* text) const
    {
        std::ofstream(Path(name)) << text;
        return Path(name);
    }

    // Answers every box with its first choice but Yes for a question.
    void AnswerYes()
    {
        SetMessageHandler([this](const MessageRequest& request) {
            session.messages.push_back(request);
            return request.buttons == MessageButtons::YesNo ? MessageResult::Yes : MessageResult::Ok;
        });
    }

    void RunSweep()
    {
        for (int i = 0; i < 400 && (form->Settings.Sweep.Running || form->Settings.Sweep.StepBusy); ++i)
            QApplication::processEvents();
        RunEvents(5);
    }

    // The analyser's right curve at bin under a 5 kHz tone, one block.
    float AnalyserRightLevel(int bin)
    {
        form->TabbedNotebook1->setCurrentIndex(0);
        QApplication::processEvents();
        form->Analyser->RunningGroup->ClickItem(0);
        form->Analyser->StartButtonClick();
        for (int i = 0; i < 50 && form->Settings.Analyser.AnalyserRunning; ++i)
            QApplication::processEvents();
        return diagram->Curves.Curve2[static_cast<std::size_t>(bin)];
    }

    ToneSettings tone;
};

TEST_F(CorrectionProgramTest, MenuStates_FollowTheLoadedFilesAndTheirSwitches)
{
    EXPECT_TRUE(menu().Korrektur1->menuAction()->isVisible());
    for (QAction* check : {menu().Eingangskorrekturaktiv1, menu().Ausgangskorrekturaktiv1}) {
        EXPECT_TRUE(check->isCheckable());
        EXPECT_FALSE(check->isEnabled());
        EXPECT_FALSE(check->isChecked());
    }
    EXPECT_FALSE(menu().Testekorrekturdatei1->isEnabled());
    EXPECT_TRUE(menu().KarteEinmessen1->isEnabled());

    menu().ChooseLoadFile = [this](CorrectionSide) { return QString::fromStdString(Write("mic.txt", "20 1\n20000 2\n")); };
    menu().LadeEingangskorrekturdatei1->trigger();
    EXPECT_TRUE(menu().Eingangskorrekturaktiv1->isEnabled());
    EXPECT_TRUE(menu().Eingangskorrekturaktiv1->isChecked());
    EXPECT_TRUE(corrections().Applies(CorrectionSide::Input));
    EXPECT_FALSE(menu().Ausgangskorrekturaktiv1->isEnabled());
    EXPECT_TRUE(menu().Testekorrekturdatei1->isEnabled());

    menu().Eingangskorrekturaktiv1->trigger();
    EXPECT_FALSE(menu().Eingangskorrekturaktiv1->isChecked());
    EXPECT_FALSE(corrections().Applies(CorrectionSide::Input));
    EXPECT_TRUE(corrections().Loaded(CorrectionSide::Input));
    EXPECT_FALSE(menu().Testekorrekturdatei1->isEnabled()); // nothing switched on to test
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();

    // The sweep dialog's group shows the file in force, and hides when none is.
    form->TabbedNotebook1->setCurrentIndex(1);
    QApplication::processEvents();
    Twobbeldlg& dialog = form->Generator->SettingsDialog();
    QTimer::singleShot(0, &dialog, [&dialog] {
        EXPECT_FALSE(dialog.KorrekturBox->isVisible());
        dialog.reject();
    });
    form->Generator->WobDialogButClick();
    menu().Eingangskorrekturaktiv1->trigger();
    QTimer::singleShot(0, &dialog, [&dialog] {
        EXPECT_TRUE(dialog.KorrekturBox->isVisible());
        EXPECT_EQ(dialog.KorrIn->text(), QStringLiteral("Eingang: mic.txt"));
        EXPECT_EQ(dialog.KorrOut->text(), QStringLiteral("Ausgang: aus"));
        dialog.reject();
    });
    form->Generator->WobDialogButClick();
}

TEST_F(CorrectionProgramTest, BadFile_NamesFileLineAndProblem_AndTheOldCorrectionStaysActive)
{
    const std::string good = Write("good.txt", "20 1\n20000 2\n");
    ASSERT_TRUE(menu().LoadFile(CorrectionSide::Output, QString::fromStdString(good)));
    const std::string bad = Write("bad.txt", "* x\n20 1\n20 2\n");
    EXPECT_FALSE(menu().LoadFile(CorrectionSide::Output, QString::fromStdString(bad)));
    ASSERT_EQ(session.messages.size(), 1u);
    EXPECT_EQ(session.messages[0].text,
              QStringLiteral("Korrekturdatei ") + QString::fromStdString(bad) + QStringLiteral(", Zeile 3: Frequenz steigt nicht"));
    EXPECT_EQ(session.messages[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(corrections().Applies(CorrectionSide::Output));
    EXPECT_EQ(corrections().Settings.OutFile, good);
    EXPECT_TRUE(menu().Ausgangskorrekturaktiv1->isChecked());
}

// Measured with "Karte einmessen..." on the right input (the RC), loaded as
// output correction and tested: flat at 0 dB. The two sweeps hit the same
// frequencies, so what is left is the card's -100 dBFS noise on the damped
// high steps (about -60 dBFS at 15 kHz) and the 16-bit quantisation.
TEST_F(CorrectionProgramTest, CalibratedCard_TestsFlat_AndTheFileCorrectsTheAnalysersRightCurve)
{
    AnswerYes();
    form->TabbedNotebook1->setCurrentIndex(1);
    QApplication::processEvents();
    SweepParams& sweep = form->Settings.Sweep;
    ASSERT_TRUE(sweep.LeftReference); // the page's default: the card run must not depend on it
    menu().KarteEinmessen1->trigger();
    EXPECT_TRUE(sweep.Running);
    EXPECT_FALSE(sweep.LeftReference);
    RunSweep();
    RunEvents(5); // the file is saved after the last block
    EXPECT_TRUE(sweep.LeftReference);
    EXPECT_EQ(PointCount(), sweep.Steps + 1);
    ASSERT_TRUE(std::filesystem::exists(Path("karte.frd"))) << session.MessageTexts();
    ASSERT_TRUE(corrections().Applies(CorrectionSide::Output)) << session.MessageTexts();
    EXPECT_EQ(corrections().Settings.OutFile, Path("karte.frd"));
    const CorrectionCurve& card = corrections().Curve(CorrectionSide::Output);
    // At 15 kHz the RC's loss and the chain's -12 dB master and 20 % level.
    EXPECT_LT(CorrectionLevelAt(card, 15000.0), CorrectionLevelAt(card, 100.0) - 20.0);
    EXPECT_FALSE(diagram->Corrected);

    menu().Testekorrekturdatei1->trigger();
    EXPECT_TRUE(sweep.Running);
    RunSweep();
    EXPECT_TRUE(diagram->Corrected);
    ASSERT_EQ(PointCount(), sweep.Steps + 1);
    for (int i = 0; i < PointCount(); ++i) {
        const float f = diagram->Curves.XValues[static_cast<std::size_t>(i)];
        if (f >= 100.0F && f <= 15000.0F) {
            EXPECT_NEAR(diagram->Curves.Curve1[static_cast<std::size_t>(i)], 0.0, 0.02) << f << " Hz";
        }
    }
    EXPECT_TRUE(sweep.LeftReference);
    diagram->ClearCurves(); // no curves, nothing corrected shown
    EXPECT_FALSE(diagram->Corrected);

    // The same file as input correction: the analyser's right curve under a
    // 5 kHz tone less the file's value there.
    corrections().SetActive(CorrectionSide::Output, false);
    ASSERT_TRUE(menu().LoadFile(CorrectionSide::Input, QString::fromStdString(Path("karte.frd"))));
    corrections().SetActive(CorrectionSide::Input, false);
    ToneSettings loud;
    loud.LevelLeft = loud.LevelRight = -6;
    ASSERT_EQ(StartTone(5000, -1, 44100, loud), 0);
    const int bin = static_cast<int>(std::lround(5000.0 / (44100.0 / 1024.0)));
    AnalyserRightLevel(bin); // the page change sets the mixer: this block may see it
    const float plain = AnalyserRightLevel(bin);
    EXPECT_FALSE(diagram->Corrected);
    corrections().SetActive(CorrectionSide::Input, true);
    const float corrected = AnalyserRightLevel(bin);
    EXPECT_TRUE(diagram->Corrected);
    StopTone();
    EXPECT_NEAR(corrected, plain - CorrectionLevelAt(card, 5000.0), 0.01);
}

// STOP ends the card's run without a file and gives the dialog's mode back.
TEST_F(CorrectionProgramTest, CardCalibration_StoppedHalfway_WritesNoFile)
{
    AnswerYes();
    SweepParams& sweep = form->Settings.Sweep;
    sweep.LeftReference = true;
    sweep.PhaseOn = true;
    menu().KarteEinmessen1->trigger();
    ASSERT_TRUE(sweep.Running);
    EXPECT_FALSE(sweep.PhaseOn);
    RunEvents(3);
    form->Generator->STOPbutClick();
    RunSweep();
    RunEvents(5);
    EXPECT_TRUE(sweep.LeftReference);
    EXPECT_TRUE(sweep.PhaseOn);
    EXPECT_LT(PointCount(), sweep.Steps + 1);
    EXPECT_FALSE(std::filesystem::exists(Path("karte.frd")));
    EXPECT_FALSE(corrections().Loaded(CorrectionSide::Output));
}

// Refused while the generator or a sweep runs, before the user is asked to
// wire the output to the input and without leaving the page shown.
TEST_F(CorrectionProgramTest, CardCalibration_RefusesFirst_WhileTheGeneratorOrASweepRuns)
{
    AnswerYes();
    SweepParams& sweep = form->Settings.Sweep;
    const auto refusedAlone = [this] {
        ASSERT_EQ(session.messages.size(), 1u) << session.MessageTexts();
        EXPECT_EQ(session.messages[0].text, QStringLiteral("Einmessen nicht möglich: Wobbeln oder Generator laufen"));
        session.messages.clear();
    };
    // On the analyser's page with a tone playing: the page stays.
    form->TabbedNotebook1->setCurrentIndex(0);
    QApplication::processEvents();
    ToneSettings loud;
    ASSERT_EQ(StartTone(1000, -1, 44100, loud), 0);
    menu().KarteEinmessen1->trigger();
    StopTone();
    refusedAlone();
    EXPECT_FALSE(sweep.Running);
    EXPECT_EQ(form->TabbedNotebook1->currentIndex(), 0);

    form->TabbedNotebook1->setCurrentIndex(1);
    QApplication::processEvents();
    form->Generator->wobbelnButClick();
    ASSERT_TRUE(sweep.Running);
    menu().KarteEinmessen1->trigger();
    refusedAlone();
    EXPECT_EQ(form->Generator->Purpose(), SweepPurpose::Measure);
    form->Generator->STOPbutClick();
    RunSweep();

    // Free again: asked first; cancelled, nothing changes.
    form->TabbedNotebook1->setCurrentIndex(0);
    QApplication::processEvents();
    SetMessageHandler([this](const MessageRequest& request) {
        session.messages.push_back(request);
        return request.buttons == MessageButtons::OkCancel ? MessageResult::Cancel : MessageResult::Ok;
    });
    menu().KarteEinmessen1->trigger();
    ASSERT_EQ(session.messages.size(), 1u) << session.MessageTexts();
    EXPECT_EQ(session.messages[0].text, QStringLiteral("Ausgang mit Eingang verbinden (rechter Kanal)"));
    EXPECT_EQ(form->TabbedNotebook1->currentIndex(), 0);
    EXPECT_FALSE(sweep.Running);

    // Answered OK: measured on the sweep's page.
    AnswerYes();
    session.messages.clear();
    menu().KarteEinmessen1->trigger();
    ASSERT_FALSE(session.messages.empty());
    EXPECT_EQ(session.messages[0].text, QStringLiteral("Ausgang mit Eingang verbinden (rechter Kanal)"));
    EXPECT_TRUE(sweep.Running);
    EXPECT_EQ(form->TabbedNotebook1->currentIndex(), 1);
    form->Generator->STOPbutClick();
    RunSweep();
}

// Dense low steps round to the same whole frequency again and again; the
// file gets each once, rising, and loads.
TEST_F(CorrectionProgramTest, CardCalibration_DenseLowSteps_WritesEachRoundedFrequencyOnce)
{
    AnswerYes();
    form->TabbedNotebook1->setCurrentIndex(1);
    QApplication::processEvents();
    SweepParams& sweep = form->Settings.Sweep;
    sweep.FromFreq = 20;
    sweep.ToFreq = 30;
    sweep.Steps = 40;
    sweep.Linear = false;
    menu().KarteEinmessen1->trigger();
    ASSERT_TRUE(sweep.Running);
    RunSweep();
    RunEvents(5);
    EXPECT_EQ(PointCount(), sweep.Steps + 1);
    for (const MessageRequest& message : session.messages)
        EXPECT_NE(message.icon, MessageIcon::Warning) << message.text.toStdString();
    ASSERT_TRUE(corrections().Loaded(CorrectionSide::Output)) << session.MessageTexts();
    const CorrectionCurve& card = corrections().Curve(CorrectionSide::Output);
    ASSERT_EQ(card.points.size(), 11u);
    for (std::size_t i = 0; i < card.points.size(); ++i)
        EXPECT_EQ(card.points[i].frequencyHz, 20.0 + static_cast<double>(i));
}

// A tone level no card plays (a settings file's +400 dB) clips and reads
// about -400 dB against it: said, and no file asked for or written.
TEST_F(CorrectionProgramTest, CardCalibration_ResponseNoFileCanHold_IsRefusedWithThePoint)
{
    AnswerYes();
    form->Settings.DigitalLevel = 400.0;
    bool asked = false;
    menu().ChooseCalibrationFile = [&] {
        asked = true;
        return QString::fromStdString(Path("karte.frd"));
    };
    menu().KarteEinmessen1->trigger();
    ASSERT_TRUE(form->Settings.Sweep.Running);
    RunSweep();
    RunEvents(5);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(std::filesystem::exists(Path("karte.frd")));
    ASSERT_FALSE(session.messages.empty());
    EXPECT_EQ(session.messages.back().text,
              QStringLiteral("Einmessen ergibt keine Korrekturdatei, Punkt 1: Pegel außerhalb ±300 dB"));
    EXPECT_EQ(session.messages.back().icon, MessageIcon::Warning);
}

// Return in a cell ends (or starts) the cell's edit, as in any table; only
// OK itself saves and closes.
TEST_F(CorrectionProgramTest, EditDialog_ReturnInACell_EndsTheEdit_AndDoesNotClose)
{
    const std::string file = Write("mic.txt", "20 1\n1000 2\n20000 3\n");
    ASSERT_TRUE(menu().LoadFile(CorrectionSide::Input, QString::fromStdString(file)));
    TKorrDlg& dialog = menu().EditDialog();
    bool stayed = false;
    QTimer::singleShot(0, &dialog, [&] {
        // The keys go to the widgets themselves: the offscreen platform
        // keeps the application's focus in the main window.
        dialog.Punkte->setFocus();
        dialog.Punkte->setCurrentCell(1, 1);
        const auto editor = [&dialog] { return dialog.Punkte->viewport()->findChild<QLineEdit*>(); };
        QTest::keyClick(dialog.Punkte, Qt::Key_Return); // not editing: starts the edit
        QPointer<QLineEdit> edit = editor();
        ASSERT_FALSE(edit.isNull());
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("-7.5"));
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(edit.isNull()); // the edit ended
        EXPECT_EQ(dialog.Punkte->item(1, 1)->text(), QStringLiteral("-7.5"));
        QTest::keyClick(dialog.Punkte, Qt::Key_Enter);
        edit = editor();
        ASSERT_FALSE(edit.isNull());
        QTest::keyClick(edit, Qt::Key_Enter);
        QApplication::processEvents();
        stayed = dialog.isVisible();
        dialog.OKBtnClick();
    });
    menu().EditEingangskorrekturdatei1->trigger();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(CorrectionLevelAt(corrections().Curve(CorrectionSide::Input), 1000.0), -7.5);
}

// The table shows every value as it reads back: OK without an edit saves
// the same points, close neighbours and long fractions too, and a
// "* SERNO:" below the first line stays a comment.
TEST_F(CorrectionProgramTest, EditDialog_OkWithoutAnEdit_KeepsEveryPointAndTheHeader)
{
    const std::string file =
        Write("exact.txt", "1000 0.333333333333333 -0.1\n1000.0000000000001 1e-5 3599.9999999999995\n"
                           "* SERNO: 99\n999999.99999999988 -299.99999999999994 0\n");
    ASSERT_TRUE(menu().LoadFile(CorrectionSide::Input, QString::fromStdString(file)));
    const CorrectionCurve before = corrections().Curve(CorrectionSide::Input);
    TKorrDlg& dialog = menu().EditDialog();
    QTimer::singleShot(0, &dialog, [&] { dialog.OKBtnClick(); });
    menu().EditEingangskorrekturdatei1->trigger();
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
    const CorrectionReadResult back = ReadCorrectionFile(file);
    ASSERT_TRUE(std::holds_alternative<CorrectionCurve>(back));
    const CorrectionCurve& curve = std::get<CorrectionCurve>(back);
    ASSERT_EQ(curve.points.size(), before.points.size());
    for (std::size_t i = 0; i < curve.points.size(); ++i) {
        EXPECT_EQ(curve.points[i].frequencyHz, before.points[i].frequencyHz) << i;
        EXPECT_EQ(curve.points[i].levelDb, before.points[i].levelDb) << i;
        EXPECT_EQ(curve.points[i].phaseDeg, before.points[i].phaseDeg) << i;
    }
    EXPECT_EQ(curve.serialNumber, "");
    EXPECT_EQ(curve.comments, std::vector<std::string>{"* SERNO: 99"});
}

TEST_F(CorrectionProgramTest, EditDialog_EditSaveReload_RoundTrip_AndABadTableStaysOpen)
{
    const std::string file = Write("mic.txt", "\"Sens Factor =-1.23dB, SERNO: 7001234\"\n20 1\n1000 2\n20000 3\n");
    ASSERT_TRUE(menu().LoadFile(CorrectionSide::Input, QString::fromStdString(file)));
    TKorrDlg& dialog = menu().EditDialog();
    bool badShown = false;
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Eingangskorrekturdatei"));
        EXPECT_TRUE(dialog.SensLabel->text().contains(QStringLiteral("-1.23")));
        ASSERT_EQ(dialog.Punkte->rowCount(), 3);
        // A falling frequency: refused with its row, the dialog stays.
        dialog.Punkte->item(2, 0)->setText(QStringLiteral("500"));
        dialog.OKBtnClick();
        badShown = !session.messages.empty() &&
                   session.messages.back().text == QStringLiteral("Zeile 3: Frequenz steigt nicht");
        EXPECT_TRUE(dialog.isVisible());
        dialog.Punkte->item(2, 0)->setText(QStringLiteral("20000"));
        dialog.Punkte->setCurrentCell(0, 0);
        dialog.AddRowClick(); // a row below the first
        dialog.Punkte->item(1, 0)->setText(QStringLiteral("100"));
        dialog.Punkte->item(1, 1)->setText(QStringLiteral("-4.5"));
        dialog.Punkte->setCurrentCell(2, 0);
        dialog.RemoveRowClick(); // the 1000 Hz row
        dialog.KanalRb->ClickItem(1);
        dialog.OKBtnClick();
    });
    menu().EditEingangskorrekturdatei1->trigger();
    EXPECT_TRUE(badShown) << session.MessageTexts();

    const CorrectionReadResult back = ReadCorrectionFile(file);
    ASSERT_TRUE(std::holds_alternative<CorrectionCurve>(back));
    const CorrectionCurve& curve = std::get<CorrectionCurve>(back);
    ASSERT_EQ(curve.points.size(), 3u);
    EXPECT_DOUBLE_EQ(curve.points[1].frequencyHz, 100.0);
    EXPECT_DOUBLE_EQ(curve.points[1].levelDb, -4.5);
    EXPECT_DOUBLE_EQ(curve.points[2].frequencyHz, 20000.0);
    ASSERT_TRUE(curve.sensitivityDb.has_value()); // the maker's line is kept
    // The program's correction is the saved one, and the channels chosen.
    EXPECT_DOUBLE_EQ(CorrectionLevelAt(corrections().Curve(CorrectionSide::Input), 100.0), -4.5);
    EXPECT_EQ(corrections().Settings.InChannels, CorrectionChannels::Both);
    EXPECT_TRUE(corrections().Applies(CorrectionSide::Input));
}

// A missing file at start-up: that correction off, its name kept, said in
// the sweep dialog's group and never in a box.
class CorrectionStartupTest : public CorrectionProgramTest {
protected:
    void WriteSettings() override
    {
        WritePrivateProfileString("KORR", "INFILE", Path("gone.txt"), SettingsFile());
        WritePrivateProfileString("KORR", "INACTIVE", "TRUE", SettingsFile());
        WritePrivateProfileString("KORR", "OUTFILE", Write("out.txt", "20 -1\n20000 -2\n"), SettingsFile());
        WritePrivateProfileString("KORR", "OUTACTIVE", "TRUE", SettingsFile());
    }
};

// A first line of a megabyte, as no maker writes but a broken tool may:
// the program starts with the file in force.
class CorrectionLongHeaderStartupTest : public CorrectionProgramTest {
protected:
    void WriteSettings() override
    {
        std::ofstream(Path("long.txt")) << "* SERNO:" << std::string(std::size_t{1} << 20, 'x')
                                        << "\n20 -1\n20000 -2\n";
        WritePrivateProfileString("KORR", "INFILE", Path("long.txt"), SettingsFile());
        WritePrivateProfileString("KORR", "INACTIVE", "TRUE", SettingsFile());
    }
};

TEST_F(CorrectionLongHeaderStartupTest, LongFirstLine_StartsWithTheFileInForce)
{
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
    ASSERT_TRUE(corrections().Applies(CorrectionSide::Input));
    EXPECT_DOUBLE_EQ(CorrectionLevelAt(corrections().Curve(CorrectionSide::Input), 20000.0), -2.0);
    EXPECT_EQ(corrections().Curve(CorrectionSide::Input).serialNumber, "");
}

TEST_F(CorrectionStartupTest, MissingFile_LeavesItOff_KeepsItsName_AndBlocksNothing)
{
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
    EXPECT_FALSE(corrections().Applies(CorrectionSide::Input));
    EXPECT_FALSE(menu().Eingangskorrekturaktiv1->isChecked());
    EXPECT_FALSE(menu().Eingangskorrekturaktiv1->isEnabled());
    EXPECT_EQ(corrections().Settings.InFile, Path("gone.txt"));
    EXPECT_TRUE(corrections().Applies(CorrectionSide::Output));
    EXPECT_TRUE(menu().Ausgangskorrekturaktiv1->isChecked());
    EXPECT_FALSE(form->StatusLine->text().contains(QStringLiteral("korr")));

    form->TabbedNotebook1->setCurrentIndex(1);
    QApplication::processEvents();
    Twobbeldlg& dialog = form->Generator->SettingsDialog();
    QTimer::singleShot(0, &dialog, [&dialog] {
        EXPECT_TRUE(dialog.KorrekturBox->isVisible());
        EXPECT_EQ(dialog.KorrOut->text(), QStringLiteral("Ausgang: out.txt"));
        EXPECT_TRUE(dialog.KorrNote->text().contains(QStringLiteral("gone.txt")));
        dialog.reject();
    });
    form->Generator->WobDialogButClick();

    // The KORR section written back keeps the name, switched off.
    form->close();
    EXPECT_EQ(GetPrivateProfileString("KORR", "INFILE", "", 800, SettingsFile()), Path("gone.txt"));
    EXPECT_EQ(GetPrivateProfileString("KORR", "INACTIVE", "", 20, SettingsFile()), "FALSE");
    EXPECT_EQ(GetPrivateProfileString("KORR", "OUTACTIVE", "", 20, SettingsFile()), "TRUE");
}

} // namespace
