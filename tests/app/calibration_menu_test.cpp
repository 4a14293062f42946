// "&Kalibrierung" inside the whole main window on the loopback card with its
// instant clock: its place and when it is off, the oscilloscope's volt scale
// after a confirmed calibration, the settings file written on OK only, and
// the oscilloscope stopped for the dialog and running again afterwards.
#include "app/MainForm.h"

#include "ScopeWindowTest.h"

#include "analyser/AnalyserPage.h"
#include "calibration/Eichdlg.h"
#include "platform/Profile.h"
#include "scope/Oszidia.h"
#include "scope/ScopePage.h"
#include "sound/SoundState.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

class CalibrationMenuTest : public ScopeWindowTest {
protected:
    // Runs run (the menu item or the handler) and acts on the dialog while
    // it is shown.
    void Calibrate(const std::function<void()>& run, const std::function<void(TEichDlg&)>& act)
    {
        TEichDlg& dialog = form->EichDlg();
        bool shown = false;
        // Set before run, because run returns only when the dialog has closed again. The timer
        // fires in the event loop that runs while the dialog is open, so act works on the visible
        // dialog. It must close it, by OK or Cancel, or run does not come back.
        QTimer::singleShot(0, &dialog, [&] {
            shown = dialog.isVisible();
            act(dialog);
        });
        run();
        // Stays false if the dialog was not visible when the timer fired, in which case the checks
        // inside act prove little.
        EXPECT_TRUE(shown);
        EXPECT_FALSE(dialog.isVisible());
    }

    // A few meter blocks, then the edits.
    static void Measure(TEichDlg& dialog, const QString& volt, const QString& factor, const QString& offset)
    {
        dialog.Button1->click();
        RunEvents(6);
        dialog.Button2->click();
        RunEvents(5);
        // Typed only after the events following the second click are processed, so work still
        // queued from the meter blocks is done before the values go in.
        dialog.Edit1->setText(volt);
        dialog.Edit2->setText(factor);
        dialog.Edit3->setText(offset);
    }

    static std::string Key(const char* section, const char* key)
    {
        // The default "missing" lets a test tell an absent key from a stored value.
        return GetPrivateProfileString(section, key, "missing", 200, SettingsFile());
    }

    ScopePage& Page() { return *form->Oscilloscope; }

};

TEST_F(CalibrationMenuTest, Item_IsFirstInSettings_AndOffWhileTheAnalyserRunsOrTheScopeShows)
{
    // Asserted, since front() on an empty list is undefined.
    ASSERT_FALSE(form->MEinstellung->actions().isEmpty());
    EXPECT_EQ(form->MEinstellung->actions().front(), form->Eichen1);
    EXPECT_EQ(form->Eichen1->text(), QStringLiteral("&Kalibrierung"));
    EXPECT_TRUE(form->Eichen1->isEnabled());

    // Only the running state is switched, without a real analyser run, and both directions are
    // checked.
    form->Analyser->SetRunning(true);
    EXPECT_FALSE(form->Eichen1->isEnabled());
    form->Analyser->SetRunning(false);
    EXPECT_TRUE(form->Eichen1->isEnabled());

    // Page 2 is the oscilloscope's. The item has to go off for the page alone, with the analyser
    // stopped, and come back on page 1.
    form->TabbedNotebook1->setCurrentIndex(2);
    QApplication::processEvents();
    EXPECT_FALSE(form->Eichen1->isEnabled());
    form->TabbedNotebook1->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(form->Eichen1->isEnabled());
}

TEST_F(CalibrationMenuTest, Confirmed500mV_GivesTheScope075VoltsFullScale_AndWritesTheWholeFile)
{
    // No settings file exists yet, so the keys read further down can only have been written during
    // this test.
    ASSERT_FALSE(QFile::exists(QString::fromStdString(SettingsFile())));
    Calibrate([this] { form->Eichen1->trigger(); },
              [](TEichDlg& dialog) {
                  Measure(dialog, QStringLiteral("500.0"), QStringLiteral("7.5"), QStringLiteral("-3.25"));
                  dialog.OKBtn->click();
              });
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
    // The one volt edit sets both the input and the output calibration. 500, 7.5 and -3.25 are
    // exact in binary, so the floats can be compared for equality.
    EXPECT_EQ(form->Settings.VoltCalibration, 500.0F);
    EXPECT_EQ(form->Settings.OutputCalibration, 500.0F);
    EXPECT_EQ(form->Settings.Analyser.PegFactor, 7.5F);
    EXPECT_EQ(form->Settings.Analyser.PegOffset, -3.25F);

    EXPECT_EQ(Key("EICH", "INPUT"), "500.0");
    EXPECT_EQ(Key("EICH", "OUTPUT"), "500.0");
    EXPECT_EQ(Key("VOLUME", "PEGFAK"), "7.5000");
    EXPECT_EQ(Key("VOLUME", "PEGOFS"), "-3.2500");
    // The whole file, not only the calibration.
    EXPECT_EQ(Key("FFT", "SAMPLES"), std::to_string(form->Settings.Analyser.FFTPoints));
    // Only the presence of these keys counts, not their values.
    EXPECT_NE(Key("OSZI", "TB"), "missing");
    EXPECT_NE(Key("MAIN", "LEFT"), "missing");

    form->TabbedNotebook1->setCurrentIndex(2);
    QApplication::processEvents();
    // Read after the page is shown: 500 mV entered gives a scale of 0.75, one and a half times 0.5
    // V.
    EXPECT_FLOAT_EQ(Page().View().voltScale, 0.75F);
}

TEST_F(CalibrationMenuTest, Cancel_KeepsTheValues_AndLeavesTheFileAlone)
{
    const std::string file = SettingsFile();
    // Written after SetUp has built the window, so the program still holds the values checked
    // below and not 333.0. If Cancel saved the settings, this entry would change and the
    // comparison of the contents would fail.
    ASSERT_TRUE(WritePrivateProfileString("EICH", "INPUT", "333.0", file));
    QFile before(QString::fromStdString(file));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray contents = before.readAll();
    before.close();

    Calibrate([this] { form->Eichen1->trigger(); },
              [](TEichDlg& dialog) {
                  Measure(dialog, QStringLiteral("500.0"), QStringLiteral("7.5"), QStringLiteral("-3.25"));
                  dialog.CancelBtn->click();
              });
    EXPECT_EQ(form->Settings.VoltCalibration, 268.0F);
    EXPECT_EQ(form->Settings.OutputCalibration, 123.0F);
    EXPECT_EQ(form->Settings.Analyser.PegFactor, 8.722F);
    EXPECT_EQ(form->Settings.Analyser.PegOffset, 9.1F);
    QFile after(QString::fromStdString(file));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Compares all bytes, so an added key or a changed order is noticed as well as a changed
    // value.
    EXPECT_EQ(after.readAll(), contents);
}

TEST_F(CalibrationMenuTest, Dialog_StopsTheShownScope_WhichRunsAgainAfterwards)
{
    form->TabbedNotebook1->setCurrentIndex(2);
    RunEvents(10);
    // Without a running oscilloscope the stop checked below would prove nothing.
    ASSERT_TRUE(Page().ScopeRunning());
    bool stoppedMeanwhile = false;
    // The menu item is off on this page; the handler still stops and restarts.
    Calibrate([this] { form->Eichen1Click(); },
              [this, &stoppedMeanwhile](TEichDlg& dialog) {
                  // Taken before the click on Cancel, because the oscilloscope runs again once the
                  // dialog has closed.
                  stoppedMeanwhile = !Page().ScopeRunning();
                  dialog.CancelBtn->click();
              });
    EXPECT_TRUE(stoppedMeanwhile);
    EXPECT_TRUE(Page().ScopeRunning());
    RunEvents(10);
    // Checked a second time after more events, so a restart that ends again after its first blocks
    // does not pass.
    EXPECT_TRUE(Page().ScopeRunning());
}

} // namespace
