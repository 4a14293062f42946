// The oscilloscope inside the whole main window on the loopback card with its
// instant clock: "Oszilloskop" is page 2, the page change sets it up and
// tears it down, message 1026 reaches the page through the main window, the
// device menus are off while it is shown, and "&Reset Soundsystem" stops it.
#include "app/MainForm.h"

#include "ScopeWindowTest.h"

#include "diagram/Diagramm.h"
#include "platform/ui/SpinButton.h"
#include "scope/Oszidia.h"
#include "scope/ScopePage.h"
#include "sound/Capture.h"
#include "sound/Playback.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

class ScopeProgramTest : public ScopeWindowTest {
protected:
    // The device menus the oscilloscope page holds off.
    bool DeviceMenusEnabled() const
    {
        const bool in = form->AudioDevices1->menuAction()->isEnabled();
        const bool out = form->AudioOutDevice1->menuAction()->isEnabled();
        const bool paras = form->AudioInOutParas1->isEnabled();
        EXPECT_EQ(in, out);
        EXPECT_EQ(in, paras);
        return in && out && paras;
    }

    ScopePage& Page() { return *form->Oscilloscope; }

};

TEST_F(ScopeProgramTest, PageTwo_RunsTheScopeThroughTheMainWindow_AndLeavingStopsIt)
{
    EXPECT_EQ(form->TabbedNotebook1->tabText(2), QStringLiteral("Oszilloskop"));
    EXPECT_TRUE(DeviceMenusEnabled());
    form->TabbedNotebook1->setCurrentIndex(2);
    QApplication::processEvents();
    EXPECT_TRUE(Page().PageShown());
    EXPECT_TRUE(Page().isVisible());
    EXPECT_TRUE(display->isVisible());
    EXPECT_FALSE(diagram->isVisible());
    EXPECT_EQ(form->NotebookHelpContext(), 10);
    EXPECT_FALSE(DeviceMenusEnabled());

    // Block after block arrives through message 1026 on the main window.
    RunEvents(30);
    EXPECT_TRUE(Page().ScopeRunning());
    EXPECT_EQ(Page().RunState().LastTimeBase, form->Settings.Scope.TimeBase);
    ASSERT_EQ(display->LastIndex, Page().RunState().ScopeFrames / 2 - 1);
    EXPECT_GT(display->Times[static_cast<std::size_t>(display->LastIndex)], 0.0F);
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();

    form->TabbedNotebook1->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_FALSE(Page().PageShown());
    EXPECT_FALSE(Page().ScopeRunning());
    EXPECT_FALSE(display->isVisible());
    EXPECT_TRUE(diagram->isVisible());
    EXPECT_TRUE(DeviceMenusEnabled());
    RunEvents(10);
    EXPECT_FALSE(CaptureOpen());
}

TEST_F(ScopeProgramTest, ResetSoundSystem_StopsTheScope_KeepsTheMenusOff_AndTheTimeBaseRestartsIt)
{
    form->TabbedNotebook1->setCurrentIndex(2);
    RunEvents(5);
    ASSERT_TRUE(Page().ScopeRunning());

    form->Reset1Click();
    EXPECT_FALSE(Page().ScopeRunning());
    // The analyser's stop in the reset must not give the menus back.
    EXPECT_FALSE(DeviceMenusEnabled());
    RunEvents(10);
    EXPECT_FALSE(CaptureOpen());
    EXPECT_FALSE(CaptureRunning());

    // On the new devices the time base spin button starts it again: "1ms"
    // becomes "2ms", captured at 22050 Hz.
    ASSERT_EQ(form->Settings.Scope.TimeBase, 5);
    emit Page().SpinButton3->upClicked();
    EXPECT_TRUE(Page().ScopeRunning());
    RunEvents(30);
    EXPECT_EQ(Page().RunState().LastTimeBase, 6);
    EXPECT_EQ(Page().RunState().ScopeRate, 22050);
    EXPECT_FLOAT_EQ(display->Times[1], 1.0F / 22050.0F);
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
}

} // namespace
