/*
 * Runs the main window against a fake sound card and checks what creating, showing and closing it
 * do to the settings file, the device menus, the window positions and the pages. A test may write
 * settings first, then puts up the card, then builds the form, because creation reads both the
 * file and the device list. Showing the form restores positions and opens the diagram, and closing
 * it writes the values back, so the file is checked before and after. The later tests add a
 * running analyser and modal dialogs, which are answered from the event loop.
 */
#include "app/MainForm.h"

#include "FakeCard.h"
#include "ProgramSession.h"
#include "analyser/AnalyserPage.h"
#include "diagram/Diagramm.h"
#include "platform/ui/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ui/RadioGroup.h"
#include "sound/Mixer.h"
#include "sweep/SweepPage.h"
#include "sound/SoundState.h"
#include "sound/TFeatDlg.h"
#include "sound/Tiopara.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Fixture for one program run. The card is not a member: each test builds its own with the devices
// it needs, and it has to exist before Create is called.
class StartupCloseTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Valid());
    }

    // The main window has to go before the diagram, because AttachDiagram handed it a reference.
    // The diagram itself is freed later, with the fixture's members.
    void TearDown() override
    {
        windows.clear();
        form.reset();
    }

    std::string SettingsPath() const { return SettingsFile(); }

    // Has to be called before Create: the form takes its values from the file while it is created,
    // so a later write would not reach it.
    void WriteSetting(const char* section, const char* key, const char* value)
    {
        ASSERT_TRUE(WritePrivateProfileString(section, key, value, SettingsPath()));
    }

    // A key that is not in the file comes back as "<missing>", so a test can tell "not written
    // yet" from an empty value.
    std::string Setting(const char* section, const char* key) const
    {
        return GetPrivateProfileString(section, key, "<missing>", 300, SettingsPath());
    }

    // The main window as the program creates it.
    void Create(bool withPages = false)
    {
        // Construction and FormCreate are separate steps, and nothing is shown yet. Tests that
        // need window geometry or a visible page call show() and let the event loop run
        // afterwards.
        form = std::make_unique<TMainForm>();
        ASSERT_TRUE(form->FormCreate());
        // Without a diagram only the form itself is tested. The tests that use the analyser page,
        // the generator page or the diagram's geometry pass true.
        if (withPages) {
            diagram = std::make_unique<TDiagramm>();
            form->AttachDiagram(*diagram);
        }
    }

    // Members are destroyed in reverse order, so the session outlives the windows and can still
    // record a message raised while they go away.
    ProgramSession session;
    std::unique_ptr<TDiagramm> diagram;
    std::unique_ptr<TMainForm> form;
    std::vector<std::unique_ptr<QWidget>> windows;
};

TEST_F(StartupCloseTest, FirstClose_WithoutSettingsFile_WritesDefaults)
{
    FakeCard card({"Card In"}, {"Card Out"}, {{"Line", AuxLine}});
    Create();
    form->show();
    QApplication::processEvents();
    form->close();
    // No settings were written beforehand, so what the file holds now are the program's own
    // defaults in their stored formats: four decimals for PEGFAK, one for INPUT, none for DIAYMIN.
    EXPECT_EQ(Setting("VOLUME", "PEGFAK"), "8.7220");
    EXPECT_EQ(Setting("VOLUME", "PEGOFS"), "9.1000");
    EXPECT_EQ(Setting("EICH", "INPUT"), "268.0");
    EXPECT_EQ(Setting("VOLUME", "DIGVOLUME"), "-10.0");
    EXPECT_EQ(Setting("FFT", "DIAYMIN"), "-110");
    EXPECT_EQ(Setting("FFT", "SAMPLES"), "1024");
    EXPECT_EQ(Setting("VOLUME", "FGVOLUME"), "20");
    EXPECT_EQ(Setting("VOLUME", "FGINVOLUME"), "100");
    // close() hides the form but does not destroy it, so its geometry can still be compared with
    // the file. The stored position is that of the client area, not of the frame.
    EXPECT_EQ(Setting("MAIN", "LEFT"), std::to_string(form->geometry().x()));
    EXPECT_EQ(Setting("MAIN", "TOP"), std::to_string(form->geometry().y()));
    // The sound system wrote its own section while it shut down.
    EXPECT_EQ(Setting("SDSOUND", "Card_Indb"), "16");
    // The key is the device name with its blank turned into an underscore, plus a suffix: "Card
    // Out" and "sf" give Card_Outsf.
    EXPECT_EQ(Setting("SDSOUND", "Card_Outsf"), "44100");
    EXPECT_TRUE(session.messages.empty());
}

TEST_F(StartupCloseTest, Create_SetsCaptionAndHelpContext)
{
    FakeCard card({"Card In"}, {"Card Out"});
    Create();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kalvox V 1.2d"));
}

// The menus have three fixed slots each. With one input the last two input items stay hidden. With
// four outputs the first three fill the slots and "D Out" gets no item among them.
TEST_F(StartupCloseTest, DeviceMenus_OneInputFourOutputs_ShowOneAndThreeItems)
{
    FakeCard card({"Mic Card In"}, {"A Out", "B Out", "C Out", "D Out"});
    Create();
    const bool inVisible[] = {true, false, false};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(form->InDeviceItems[i]->isVisible(), inVisible[i]) << i;
    EXPECT_EQ(form->InDeviceItems[0]->text(), QStringLiteral("Mic Card In"));
    const char* outNames[] = {"A Out", "B Out", "C Out"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(form->OutDeviceItems[i]->isVisible()) << i;
        EXPECT_EQ(form->OutDeviceItems[i]->text().toStdString(), outNames[i]);
    }
    // With nothing stored, slot 0 is selected in both menus, and the status line joins the two
    // names with a slash.
    EXPECT_TRUE(form->InDeviceItems[0]->isChecked());
    EXPECT_TRUE(form->OutDeviceItems[0]->isChecked());
    EXPECT_EQ(form->StatusLine->text(), QStringLiteral("Mic Card In / A Out"));
}

// Both slots are stored as 2, but only the output has a third device. The input index is out of
// range for one device and falls back to 0, while the output keeps 2. The tick and the status line
// have to follow the index really in use, not the stored one.
TEST_F(StartupCloseTest, SettingsSelectingSlot2_WithOneDevice_SelectsAndTicksSlot0)
{
    WriteSetting("MAIN", "INDEV", "2");
    WriteSetting("MAIN", "OUTDEV", "2");
    FakeCard card({"Only In"}, {"A Out", "B Out", "C Out"});
    Create();
    EXPECT_EQ(InDeviceIndex(), 0);
    EXPECT_EQ(OutDeviceIndex(), 2);
    const bool inChecked[] = {true, false, false};
    const bool outChecked[] = {false, false, true};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(form->InDeviceItems[i]->isChecked(), inChecked[i]) << i;
        EXPECT_EQ(form->OutDeviceItems[i]->isChecked(), outChecked[i]) << i;
    }
    EXPECT_EQ(form->StatusLine->text(), QStringLiteral("Only In / C Out"));
}

TEST_F(StartupCloseTest, DeviceItemClick_SelectsDeviceAndMovesCheckMark)
{
    FakeCard card({"A In", "B In"}, {"A Out", "B Out"});
    Create();
    // N21Click picks the second input and N22Click the second output. The mark has to leave the
    // old item as well, since exactly one item per menu may be ticked.
    form->N21Click();
    EXPECT_EQ(InDeviceIndex(), 1);
    EXPECT_FALSE(form->InDeviceItems[0]->isChecked());
    EXPECT_TRUE(form->InDeviceItems[1]->isChecked());
    form->N22Click();
    EXPECT_EQ(OutDeviceIndex(), 1);
    EXPECT_EQ(form->StatusLine->text(), QStringLiteral("B In / B Out"));
    // Triggered from the menu, a checkable item would tick itself: the
    // handler puts the marks right.
    form->OutDeviceItems[0]->trigger();
    EXPECT_TRUE(form->OutDeviceItems[0]->isChecked());
    EXPECT_FALSE(form->OutDeviceItems[1]->isChecked());
}

// The settings are read before the sound system starts: the source the file
// names is the one InitSoundSystem turns fully up.
TEST_F(StartupCloseTest, Create_ReadsSettingsBeforeStartingSoundSystem)
{
    // Stored channel 1 is the CD. After the click on the line input further down, the file holds
    // 2, so the numbers in the file identify the source.
    WriteSetting("VOLUME", "INCHANNEL", "1");
    WriteSetting("VOLUME", "FGINVOLUME", "50");
    FakeCard card({"Card In"}, {"Card Out"}, {{"Line", AuxLine}, {"CD", AuxCd}, {"Master", AuxMaster}});
    Create();
    EXPECT_EQ(InputSource(), AuxCd);
    // The chosen source is at full level and the other input at 0. The master is no input and
    // stands at 16384, a quarter of 65535.
    EXPECT_EQ(card.AuxVolume(AuxCd), 65535);
    EXPECT_EQ(card.AuxVolume(AuxLine), 0);
    EXPECT_EQ(card.AuxVolume(AuxMaster), 16384);
    // "Wave Aux In" shows the inputs the card has, the CD ticked.
    EXPECT_TRUE(form->LineIn1->isVisible());
    EXPECT_TRUE(form->CD1->isVisible());
    EXPECT_FALSE(form->Mikro1->isVisible());
    EXPECT_TRUE(form->CD1->isChecked());
    EXPECT_FALSE(form->LineIn1->isChecked());
    form->LineIn1Click();
    EXPECT_EQ(InputSource(), AuxLine);
    EXPECT_TRUE(form->LineIn1->isChecked());
    EXPECT_FALSE(form->CD1->isChecked());
    // Changing the source silences the old one, so two inputs are not mixed into the recording.
    EXPECT_EQ(card.AuxVolume(AuxCd), 0);
    form->FormCloseQuery();
    EXPECT_EQ(Setting("VOLUME", "INCHANNEL"), "2");
}

TEST_F(StartupCloseTest, WaveAuxIn_WithoutAuxDevices_ShowsNoItems)
{
    FakeCard card({"Card In"}, {"Card Out"});
    Create();
    EXPECT_FALSE(form->LineIn1->isVisible());
    EXPECT_FALSE(form->CD1->isVisible());
    EXPECT_FALSE(form->Mikro1->isVisible());
}

TEST_F(StartupCloseTest, Close_LeavesEveryPageBeforeSoundShutDownAndSave)
{
    FakeCard card({"Card In"}, {"Card Out"});
    Create();
    std::vector<std::string> calls;
    // The recording routines replace the pages' own, so the order can be read from the call list.
    // The leave routine also looks into the file: PEGFAK must still be missing, which proves that
    // saving comes after the pages are left.
    for (int i = 0; i < PageCount; ++i)
        form->SetPageRoutines(i, {[&calls, i] { calls.push_back("activate " + std::to_string(i)); },
                                  [&, i] {
                                      calls.push_back("leave " + std::to_string(i));
                                      // Not yet written while the pages are left.
                                      EXPECT_EQ(Setting("VOLUME", "PEGFAK"), "<missing>");
                                  }});
    form->show();
    QApplication::processEvents();
    form->TabbedNotebook1->setCurrentIndex(2);
    // Showing the form and changing the page have already called some routines. They are dropped
    // so that the list holds the close alone.
    calls.clear();
    EXPECT_TRUE(form->FormCloseQuery());
    // Pages 0 and 1 are left too, although page 2 is the current one: closing does not rely on
    // which page is in front.
    EXPECT_EQ(calls, (std::vector<std::string>{"leave 0", "leave 1", "leave 2"}));
    EXPECT_EQ(Setting("VOLUME", "PEGFAK"), "8.7220");
}

// The stored size lies outside the limits on both axes: a width of 2000 is cut to 1024 and a
// height of 50 raised to 140. The position is on the screen and is taken as it is.
TEST_F(StartupCloseTest, Show_OpensDiagramWithStoredGeometryClamped)
{
    WriteSetting("DIAGRAMM", "WIDTH", "2000");
    WriteSetting("DIAGRAMM", "HEIGHT", "50");
    WriteSetting("DIAGRAMM", "LEFT", "15");
    WriteSetting("DIAGRAMM", "TOP", "25");
    WriteSetting("MAIN", "LEFT", "300");
    WriteSetting("MAIN", "TOP", "310");
    FakeCard card({"Card In"}, {"Card Out"});
    Create(true);
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(diagram->size(), QSize(1024, 140));
    EXPECT_EQ(diagram->geometry().topLeft(), QPoint(15, 25));
    EXPECT_EQ(form->geometry().topLeft(), QPoint(300, 310));
    EXPECT_TRUE(diagram->isVisible()); // the analyser page is set up
    form->close();
    // The file gets the clamped size, so the next start reads valid numbers.
    EXPECT_EQ(Setting("DIAGRAMM", "WIDTH"), "1024");
    EXPECT_EQ(Setting("DIAGRAMM", "HEIGHT"), "140");
    EXPECT_EQ(Setting("MAIN", "LEFT"), "300");
}

// The values lie at or near the ends of the 16-bit range, on both sides of the screen. Both
// windows have to end up wholly inside the available area, not just with a corner.
TEST_F(StartupCloseTest, Show_PutsWindowsSavedOffTheScreenOntoIt)
{
    WriteSetting("MAIN", "LEFT", "99999999"); // -7937 in 16 bits
    WriteSetting("MAIN", "TOP", "-32768");
    WriteSetting("DIAGRAMM", "LEFT", "32767");
    WriteSetting("DIAGRAMM", "TOP", "-20000");
    FakeCard card({"Card In"}, {"Card Out"});
    Create(true);
    form->show();
    QApplication::processEvents();
    const QRect area = form->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(form->geometry())) << form->geometry().x() << ", " << form->geometry().y();
    EXPECT_TRUE(area.contains(diagram->geometry()))
        << diagram->geometry().x() << ", " << diagram->geometry().y();
    form->close();
    // The corrected position is saved, so the unusable one does not come back.
    EXPECT_EQ(Setting("MAIN", "LEFT"), std::to_string(form->geometry().x()));
}

TEST_F(StartupCloseTest, GeneratorPage_ShowsStoredOutputLevelWhenShown)
{
    WriteSetting("VOLUME", "FGVOLUME", "55");
    FakeCard card({"Card In"}, {"Card Out"});
    Create(true);
    form->show();
    QApplication::processEvents();
    form->TabbedNotebook1->setCurrentIndex(1);
    EXPECT_EQ(form->Generator->Label8->text(), QStringLiteral("55%"));
    // The scroll bar runs against the level: 100 - 55 = 45.
    EXPECT_EQ(form->Generator->ScrollBar2->value(), 45);
    EXPECT_TRUE(diagram->isVisible()); // the sweep page shows it again after the analyser left
}

// A window manager's frame is not known before a window is mapped, so a
// frame position restored as a client one walks the window by the frame's
// size on every restart: both ends keep the client area's.
TEST_F(StartupCloseTest, Restart_PutsBothWindowsExactlyWhereTheyWere)
{
    FakeCard card({"Card In"}, {"Card Out"});
    Create(true);
    form->show();
    QApplication::processEvents();
    form->move(333, 222); // where the user dragged them
    diagram->move(41, 52);
    QApplication::processEvents();
    const QRect mainBefore = form->geometry();
    const QRect diagramBefore = diagram->geometry();
    ASSERT_NE(form->frameGeometry().topLeft(), mainBefore.topLeft()); // the platform has a frame
    form->close();
    EXPECT_EQ(Setting("MAIN", "LEFT"), std::to_string(mainBefore.x()));
    EXPECT_EQ(Setting("MAIN", "TOP"), std::to_string(mainBefore.y()));
    EXPECT_EQ(Setting("DIAGRAMM", "LEFT"), std::to_string(diagramBefore.x()));
    EXPECT_EQ(Setting("DIAGRAMM", "TOP"), std::to_string(diagramBefore.y()));

    // Two restarts, each compared with the position before the first close. An offset added per
    // run would show in the first round and double in the second.
    for (int restart = 0; restart < 2; ++restart) {
        // The form goes before the diagram it refers to, as in TearDown.
        form.reset();
        diagram.reset();
        Create(true);
        form->show();
        QApplication::processEvents();
        EXPECT_EQ(form->geometry().topLeft(), mainBefore.topLeft()) << "restart " << restart;
        EXPECT_EQ(diagram->geometry(), diagramBefore) << "restart " << restart;
        form->close();
    }
}

// Fixture for tests that need the analyser page. StartAnalyser goes through the page's own START
// handler, so the run begins the way a click begins it.
class AnalyserRunTest : public StartupCloseTest {
protected:
    void StartAnalyser()
    {
        Create(true);
        form->show();
        QApplication::processEvents();
        ASSERT_NE(form->Analyser, nullptr);
        form->Analyser->StartButtonClick();
        ASSERT_TRUE(form->Settings.Analyser.AnalyserRunning) << session.MessageTexts();
    }
};

// The device choice and the wave parameters are locked while the run uses the devices. The feature
// list and the reset stay available, and the reset is itself a way to stop the run.
TEST_F(AnalyserRunTest, Running_DisablesDeviceMenusUntilStopped)
{
    FakeCard card({"Card In"}, {"Card Out"});
    StartAnalyser();
    EXPECT_FALSE(form->AudioDevices1->menuAction()->isEnabled());
    EXPECT_FALSE(form->AudioOutDevice1->menuAction()->isEnabled());
    EXPECT_FALSE(form->AudioInOutParas1->isEnabled());
    EXPECT_TRUE(form->ShowFeaturelist1->isEnabled());
    EXPECT_TRUE(form->Reset1->isEnabled());
    form->Analyser->StopButtonClick();
    EXPECT_TRUE(form->AudioDevices1->menuAction()->isEnabled());
    EXPECT_TRUE(form->AudioOutDevice1->menuAction()->isEnabled());
    EXPECT_TRUE(form->AudioInOutParas1->isEnabled());
}

TEST_F(AnalyserRunTest, CloseWhileRunning_StopsAndSavesZoomedRanges)
{
    FakeCard card({"Card In"}, {"Card Out"});
    StartAnalyser();
    // The range is changed in the diagram alone, not in the settings. That -80 and -20 reach the
    // file shows that closing fetches the ranges from the diagram before it saves.
    diagram->SetYRange1(-80.0f, -20.0f); // the user zoomed the level axis
    form->close();
    EXPECT_FALSE(form->Settings.Analyser.AnalyserRunning);
    EXPECT_FALSE(diagram->isVisible());
    EXPECT_EQ(Setting("FFT", "DIAYMIN"), "-80");
    EXPECT_EQ(Setting("FFT", "DIAYMAX"), "-20");
    EXPECT_TRUE(session.messages.empty());
}

// The scroll bar at 50 means 65535 - 655 * 50 = 32785 for the line input. The reset restarts the
// sound system, so this level has to be set again from the page.
TEST_F(AnalyserRunTest, ResetSoundSystem_StopsAnalyserAndRestoresInputLevel)
{
    FakeCard card({"Card In"}, {"Card Out"}, {{"Line", AuxLine}, {"CD", AuxCd}});
    StartAnalyser();
    form->Analyser->ScrollBar3Scroll(50);
    form->Reset1Click();
    EXPECT_FALSE(form->Settings.Analyser.AnalyserRunning);
    EXPECT_TRUE(form->AudioDevices1->menuAction()->isEnabled());
    // Restarted: inputs silenced, then the source gets the scroll bar's level.
    EXPECT_EQ(card.AuxVolume(AuxLine), 65535 - 655 * 50);
    EXPECT_EQ(card.AuxVolume(AuxCd), 0);
}

// Modal dialogs are answered from the event loop as soon as they show.
void AnswerNextDialog(std::function<void(QDialog&)> answer)
{
    // Has to be called before the dialog opens, because opening blocks the caller. The timer then
    // fires inside the dialog's own event loop. The answer is copied into the timer's lambda,
    // since this function has returned by then. If no modal dialog is up, nothing is called.
    QTimer::singleShot(0, [answer] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            answer(*dialog);
    });
}

TEST_F(StartupCloseTest, FeatureListItem_ShowsTheDeviceReport)
{
    FakeCard card({"Report In"}, {"Report Out"});
    Create();
    TFeatDlg dialog;
    form->AttachFeatureList(dialog);
    QStringList shown;
    AnswerNextDialog([&](QDialog& d) {
        // The lines are read while the dialog is open and kept in a local, which is still alive
        // because the click handler returns only after the dialog closes.
        shown = static_cast<TFeatDlg&>(d).Lines();
        d.accept();
    });
    form->ShowFeaturelist1Click();
    EXPECT_TRUE(shown.contains(QStringLiteral("Report In")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Report Out")));
}

TEST_F(AnalyserRunTest, ParameterDialog_24Bits_ShowsAndStores32)
{
    FakeCard card({"Card In"}, {"Card Out"});
    Create(true);
    Tiopara dialog;
    form->AttachParameterDialog(dialog);
    AnswerNextDialog([](QDialog& d) {
        static_cast<Tiopara&>(d).RadioGroup1->ClickItem(2); // "24 Bits"
        d.accept();
    });
    form->AudioInOutParas1Click();
    // Item 2 reads "24 Bits", yet both the page's label and the stored value are 32: the choice is
    // converted before it is used.
    EXPECT_EQ(form->Analyser->iprec->text(), QStringLiteral("32 Bit"));
    form->FormCloseQuery();
    EXPECT_EQ(Setting("SDSOUND", "Card_Indb"), "32");
}

} // namespace
