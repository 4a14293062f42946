// The sweep inside the whole main window on the loopback card with its
// instant clock: the page change sets the page up, message 1027 reaches the
// page through the main window, and "&Reset Soundsystem" stops a sweep.
#include "app/MainForm.h"

#include "MainWindowTest.h"

#include "diagram/Diagramm.h"
#include "dsp/ToneSynthesis.h"
#include "sound/Mixer.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sweep/SweepPage.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

class SweepProgramTest : public MainWindowTest {
protected:
    void AttachMore() override
    {
        ASSERT_NE(form->Generator, nullptr);
        // The generator window's tone record, without the window.
        form->Generator->SetToneSettings(tone);
    }

    SweepParams& Sweep() { return form->Settings.Sweep; }

    ToneSettings tone;
};

TEST_F(SweepProgramTest, GeneratorPage_SetsTheSweepUp_AndAWholeSweepRunsThroughTheMainWindow)
{
    diagram->hide();
    form->TabbedNotebook1->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(diagram->isVisible());
    EXPECT_TRUE(Sweep().SweepPageActive);
    EXPECT_EQ(InputSource(), AuxLine);

    Sweep().Steps = 10;
    form->Generator->wobbelnBut->click();
    RunEvents(60);
    EXPECT_FALSE(Sweep().Running);
    EXPECT_FALSE(Sweep().StepBusy);
    EXPECT_EQ(PointCount(), 11) << session.MessageTexts();
    EXPECT_EQ(form->Generator->FreqText->text(), QStringLiteral("0"));
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();

    // Back to the analyser: the sweep's page is torn down.
    form->TabbedNotebook1->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_FALSE(Sweep().SweepPageActive);
}

TEST_F(SweepProgramTest, ResetSoundSystem_StopsARunningSweep)
{
    form->TabbedNotebook1->setCurrentIndex(1);
    QApplication::processEvents();
    Sweep().Steps = 50;
    form->Generator->wobbelnBut->click();
    RunEvents(3);
    ASSERT_TRUE(Sweep().Running);
    form->Reset1Click();
    EXPECT_FALSE(Sweep().Running);
    EXPECT_FALSE(Sweep().StepBusy);
    EXPECT_FALSE(ToneRunning());
    EXPECT_EQ(form->Generator->FreqText->text(), QStringLiteral("0"));
    const int points = PointCount();
    EXPECT_LT(points, 51);
    // No further step follows, and START works again on the new devices.
    RunEvents(20);
    EXPECT_EQ(PointCount(), points);
    form->Generator->wobbelnBut->click();
    RunEvents(200);
    EXPECT_EQ(PointCount(), 51) << session.MessageTexts();
}

} // namespace
