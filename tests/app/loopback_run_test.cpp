#include "app/MainForm.h"

#include "MainWindowTest.h"

#include "analyser/AnalyserPage.h"
#include "diagram/Diagramm.h"
#include "platform/ui/MessageBox.h"
#include "platform/Profile.h"
#include "sound/SoundState.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// The whole program on the built-in loopback card with its instant clock:
// the menu switches the card's input, the analyser shows what it hears.
class LoopbackRunTest : public MainWindowTest {
protected:
    // Lets the continuous run handle a number of blocks.
    static void RunBlocks() { RunEvents(40); }

    // Frequency of the highest point of curve 1 and its level.
    std::pair<float, float> Peak() const
    {
        const CurveData& curves = diagram->Curves;
        const int count = std::min<int>(curves.PointCount, static_cast<int>(curves.Curve1.size()));
        // Bin 0 (DC) is no tone; a frequency of 0 after it ends the curve.
        int best = 1;
        for (int i = 1; i < count && curves.XValues[i] > 0.0f; ++i)
            if (curves.Curve1[i] > curves.Curve1[best])
                best = i;
        return {curves.XValues[best], curves.Curve1[best]};
    }

};

TEST_F(LoopbackRunTest, WaveAuxInCd_ShowsThe440HzLineWhileRunningContinuously)
{
    EXPECT_EQ(form->StatusLine->text(),
              QStringLiteral("Kalvox Loopback In / Kalvox Loopback Out"));
    ASSERT_TRUE(form->CD1->isVisible());
    form->Analyser->StartButtonClick();
    ASSERT_TRUE(form->Settings.Analyser.AnalyserRunning) << session.MessageTexts();
    RunBlocks();
    // Line input, nothing played: only the card's noise floor.
    EXPECT_LT(Peak().second, -60.0f);

    form->CD1->trigger();
    EXPECT_TRUE(form->CD1->isChecked());
    RunBlocks();
    ASSERT_TRUE(form->Settings.Analyser.AnalyserRunning) << session.MessageTexts();
    const auto [frequencyHz, levelDb] = Peak();
    // One bin is 44100 / 1024 = 43.07 Hz wide; the line lies on the bin
    // next to 440 Hz.
    EXPECT_NEAR(frequencyHz, 440.0f, 44100.0f / 1024.0f);
    // -12 dBFS (amplitude 0.251) through the van Hann window: magnitude
    // 0.251 * 0.5 / 2, so ln(0.0628) * 8.722 + 9.1 = -15.0 dB, less about
    // 0.2 dB for lying 0.22 bins off the bin centre; 0.5 dB covers that and
    // the card's noise.
    EXPECT_NEAR(levelDb, -15.2f, 0.5f);
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();

    form->close();
    EXPECT_FALSE(form->Settings.Analyser.AnalyserRunning);
    EXPECT_EQ(GetPrivateProfileString("VOLUME", "INCHANNEL", "", 50, SettingsFile()), "1");
    EXPECT_EQ(GetPrivateProfileString("SDSOUND", "Kalvox_Loopback_Indb", "", 50, SettingsFile()),
              "16");
}

} // namespace
