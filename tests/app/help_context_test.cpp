// The help contexts of the program's windows: what F1 in each finds, and
// the topic each Help button opens in the viewer.
#include "app/MainForm.h"

#include "generator/WaveOutOpt.h"
#include "generator/Wavegen.h"
#include "platform/ui/HelpViewer.h"
#include "sound/TFeatDlg.h"
#include "sweep/LogSweepBox.h"
#include "sweep/TImpulsantwort.h"
#include "sweep/Twobbeldlg.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets newly built windows, which are never shown here; contexts and buttons are reached
// directly through their members.
class HelpContextTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Runs even after a failed ASSERT, so a viewer opened by one test cannot carry its topic
        // into the next.
        if (THelpViewer* viewer = OpenHelpViewer())
            viewer->close();
        // Handles what the close posted while the fixture's windows still exist; they are
        // destroyed only after TearDown.
        QApplication::processEvents();
    }

    TWavegen generator;
    TWaveOutOpt outputOptions;
    Twobbeldlg sweepSettings;
    TFeatDlg featureList;
    // Must stay declared before impulse, whose constructor takes it: members are built in
    // declaration order.
    DiagramSettings impulseColours;
    TImpulsantwort impulse{impulseColours};
};

TEST_F(HelpContextTest, Windows_CarryTheirContexts)
{
    TMainForm form;
    struct WindowCase {
        const char* name;
        const QWidget* window;
        int context;
    };
    const WindowCase cases[] = {
        {"main window", &form, 2},
        {"Generator", &generator, 15},
        {"Wave Out Options", &outputOptions, 14},
        {"Wobbel-Einstellung", &sweepSettings, 9},
        {"Gleitsinus box", sweepSettings.GleitsinusBox, 19},
        {"Impulsantwort", &impulse, 20},
        {"Spectrumanalyser page", form.TabbedNotebook1->widget(0), 50},
        {"Frequenzgenerator page", form.TabbedNotebook1->widget(1), 51},
        {"Oszilloskop page", form.TabbedNotebook1->widget(2), 52},
    };
    for (const WindowCase& c : cases)
        EXPECT_EQ(HelpContextOf(c.window), c.context) << c.name;

    // The notebook itself follows the page shown.
    const int notebookContexts[] = {6, 9, 10};
    // Page 0 comes last so that its 6 has to replace page 2's 10; the expected sequence is 9, 10,
    // 6. These differ from the pages' own contexts 51, 52 and 50 above.
    for (int page : {1, 2, 0}) {
        form.TabbedNotebook1Change(page);
        EXPECT_EQ(form.NotebookHelpContext(), notebookContexts[page]) << "page " << page;
    }
}

TEST_F(HelpContextTest, HelpButtons_OpenTheirTopics)
{
    struct ButtonCase {
        const char* name;
        QPushButton* button;
        int context;
    };
    const ButtonCase cases[] = {
        {"Generator", generator.wghelp, 15},
        {"Wave Out Options", outputOptions.HelpButton, 14},
        {"Wobbel-Einstellung", sweepSettings.HelpBtn, 9},
        {"Featureliste", featureList.HelpButton, 11},
    };
    // The viewer is not closed between cases. Since neighbouring contexts differ (15, 14, 9, 11),
    // a click that left the previous topic showing would fail.
    for (const ButtonCase& c : cases) {
        ASSERT_NE(c.button, nullptr) << c.name;
        c.button->click();
        QApplication::processEvents();
        THelpViewer* viewer = OpenHelpViewer();
        // Ends the test on null, as the next line dereferences the viewer.
        ASSERT_NE(viewer, nullptr) << c.name;
        EXPECT_EQ(viewer->CurrentContext(), c.context) << c.name;
    }
}

} // namespace
