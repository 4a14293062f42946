// The generator page's level group "Pegelbox" on the loopback card: the
// input scroll bar sets the current source's volume and the shared input
// level, the output scroll bar the "Wave" devices.
#include "platform/wave/DeviceRegistry.h"
#include "platform/loopback/LoopbackCard.h"
#include "sound/FeatureList.h"
#include "sound/InputLevel.h"
#include "sound/Mixer.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"
#include "sweep/LevelRules.h"
#include "sweep/SweepPage.h"
#include "diagram/Diagramm.h"
#include "tests/analyser/SoundStart.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A volume packs two channels of 16 bits, the left one in the low word. The helper checks that
// both are equal and returns one, so callers compare a single number from 0 to 65535.
std::uint16_t LeftVolume(unsigned auxDevice)
{
    Volume volume = 0;
    Wave().auxGetVolume(auxDevice, volume);
    EXPECT_EQ(volume >> 16, volume & 0xFFFFu) << "both channels get one volume";
    return static_cast<std::uint16_t>(volume & 0xFFFFu);
}

class PegelboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, because both the sound system and the diagram window look for their
        // settings in this folder.
        previousDir = SetProgramDir(settingsDir.path().toStdString() + "/");
        auto registry = std::make_unique<DeviceRegistry>();
        registry->addBackend(std::make_unique<LoopbackCard>());
        SetWaveServices(std::move(registry));
        ASSERT_EQ(StartSoundLayerAsAtProgramStart(), 0);
        // After the settings folder is the test's: the window reads and
        // writes its section there.
        diagramWindow = std::make_unique<TDiagramm>();
        // The page is given the window, the parameters and the digital level of the fixture, so
        // the window has to exist before it.
        page = std::make_unique<SweepPage>(params, *diagramWindow, digitalLevel);
    }

    void TearDown() override
    {
        // Taken down in reverse: the page goes before the window it was given, and events still
        // queued are handled while the wave services exist. The folder is put back last, for the
        // tests of other files.
        page.reset();
        diagramWindow.reset();
        StopSoundDevices();
        QCoreApplication::processEvents();
        SetWaveServices(nullptr);
        SetProgramDir(previousDir);
    }

    QTemporaryDir settingsDir;
    std::string previousDir;
    SweepParams params;
    double digitalLevel = -10.0;
    std::unique_ptr<TDiagramm> diagramWindow;
    std::unique_ptr<SweepPage> page;
};

TEST_F(PegelboxTest, Controls_CarryTheirCaptionsHintsAndRanges)
{
    EXPECT_EQ(page->Pegelbox->title(), QStringLiteral("Pegel"));
    EXPECT_EQ(page->Pegelbox->objectName(), QStringLiteral("Pegelbox"));
    EXPECT_EQ(page->ScrollBar1->toolTip(), QStringLiteral("Eingangspegel"));
    EXPECT_EQ(page->ScrollBar2->toolTip(), QStringLiteral("Ausgangspegel"));
    for (const QScrollBar* bar : {page->ScrollBar1, page->ScrollBar2}) {
        EXPECT_EQ(bar->orientation(), Qt::Vertical);
        // Position 0 is the top of the bar and stands for full level, so the percentage shown is
        // 100 minus the position.
        EXPECT_EQ(bar->minimum(), 0); // at the top
        EXPECT_EQ(bar->maximum(), 100);
    }
    EXPECT_EQ(page->Label1->text(), QStringLiteral("100%"));
    EXPECT_EQ(page->Label8->text(), QStringLiteral("100%"));
    EXPECT_EQ(page->Label10->text(), QStringLiteral("In  ana.  Out "));
    // The later groups of the page go before the level group.
    ASSERT_NE(page->GroupRow(), nullptr);
    EXPECT_EQ(page->GroupRow()->itemAt(page->GroupRow()->count() - 1)->widget(), page->Pegelbox);
}

TEST_F(PegelboxTest, InputScroll_SetsLevelPercentLabelAndSourceVolume)
{
    struct Case {
        int position;
        std::uint16_t volume;
    };
    // The volume is 65535 - 655 * position: 50 gives 65535 - 32750 = 32785. The step is a whole
    // number, so the bottom of the bar leaves 35 and not 0.
    for (const Case c : {Case{0, 65535}, Case{50, 32785}, Case{100, 35}, Case{1, 64880},
                         Case{99, 690}}) {
        page->ScrollBar1->setValue(c.position);
        EXPECT_EQ(InLevelPercent(), 100 - c.position) << c.position;
        EXPECT_EQ(page->Label1->text(), QString::number(100 - c.position) + "%") << c.position;
        EXPECT_EQ(LeftVolume(LoopbackCard::AuxLine), c.volume) << c.position;
        EXPECT_EQ(InputLevelPosition(), c.position);
    }
    EXPECT_EQ(LeftVolume(LoopbackCard::AuxCd), 0u); // other inputs stay silent
}

TEST_F(PegelboxTest, InputScroll_ActsOnTheCurrentSourceOnly)
{
    // Changing the source also changes the group's title and silences the line input, which is why
    // that one reads 0 below.
    SelectInput(AuxCd);
    EXPECT_EQ(page->Pegelbox->title(), QStringLiteral("CD Pegel"));
    page->ScrollBar1Scroll(20);
    // 65535 - 13100 = 52435.
    EXPECT_EQ(LeftVolume(LoopbackCard::AuxCd), 65535 - 655 * 20);
    EXPECT_EQ(LeftVolume(LoopbackCard::AuxLine), 0u);
}

TEST_F(PegelboxTest, SetInputLevel_MovesBothPagesBars_KeptInRange)
{
    SweepPage second(params, *diagramWindow, digitalLevel); // stands in for the analyser page's bar
    // A level runs opposite to the bar: 30 percent is position 70. The bars of both pages follow,
    // although the call names neither page.
    SetInputLevel(30);
    EXPECT_EQ(page->ScrollBar1->value(), 70);
    EXPECT_EQ(second.ScrollBar1->value(), 70);
    EXPECT_EQ(page->Label1->text(), QStringLiteral("30%"));
    // Levels are limited to 0 to 100 before use, so 150 acts as 100 and -5 as 0, which leaves the
    // lowest input volume of 35.
    SetInputLevel(150);
    EXPECT_EQ(page->ScrollBar1->value(), 0);
    EXPECT_EQ(page->Label1->text(), QStringLiteral("100%"));
    EXPECT_EQ(LeftVolume(LoopbackCard::AuxLine), 65535u);
    SetInputLevel(-5);
    EXPECT_EQ(page->ScrollBar1->value(), 100);
    EXPECT_EQ(LeftVolume(LoopbackCard::AuxLine), 35u);
    // Showing a level is not choosing one.
    EXPECT_EQ(InLevelPercent(), 100);
}

TEST_F(PegelboxTest, OutputScroll_SetsWaveAuxDevices_NotTheWaveOutDevice)
{
    Volume outBefore = 0;
    Wave().waveOutGetVolume(0, outBefore);
    struct Case {
        int position;
        std::uint16_t volume;
    };
    // The volume is 65535 minus the whole part of 655.35 * position: 80 gives 65535 - 52428 =
    // 13107. Unlike the input rule, this one reaches 0 at the bottom.
    for (const Case c : {Case{50, 32768}, Case{0, 65535}, Case{100, 0}, Case{1, 64880},
                         Case{80, 13107}}) {
        page->ScrollBar2->setValue(c.position);
        EXPECT_EQ(OutLevelPercent(), 100 - c.position) << c.position;
        EXPECT_EQ(page->Label8->text(), QString::number(100 - c.position) + "%") << c.position;
        EXPECT_EQ(LeftVolume(LoopbackCard::AuxWave), c.volume) << c.position;
    }
    Volume outAfter = 0;
    Wave().waveOutGetVolume(0, outAfter);
    // The bar works on the "Wave" auxiliary device alone, so the volume of the wave output device
    // must be the same as before.
    EXPECT_EQ(outAfter, outBefore);
    // 16384 is a quarter of the full range, about 12 dB down.
    EXPECT_EQ(LeftVolume(LoopbackCard::AuxMaster), 16384u); // the start state stays
}

TEST_F(PegelboxTest, ShowOutputLevel_PlacesBarAndLabel_WithoutTouchingMixer)
{
    // Read before the call, so that the last check can show that placing the bar sends nothing to
    // the mixer.
    const std::uint16_t wave = LeftVolume(LoopbackCard::AuxWave);
    // Only stores the percentage; the bar and its label follow when ShowOutputLevel is called,
    // here at position 100 - 20 = 80.
    SetOutLevelPercent(20);
    page->ShowOutputLevel();
    EXPECT_EQ(page->ScrollBar2->value(), 80);
    EXPECT_EQ(page->Label8->text(), QStringLiteral("20%"));
    EXPECT_EQ(LeftVolume(LoopbackCard::AuxWave), wave);
}

TEST(LevelRules, PercentAndWaveVolumeOfPositions)
{
    EXPECT_EQ(LevelPercentOfPosition(0), 100);
    EXPECT_EQ(LevelPercentOfPosition(100), 0);
    // Positions outside the bar's range are limited to its ends rather than giving a percentage
    // below 0 or above 100.
    EXPECT_EQ(LevelPercentOfPosition(-7), 100);
    EXPECT_EQ(LevelPercentOfPosition(140), 0);
    EXPECT_EQ(WaveAuxVolume(0), 65535);
    EXPECT_EQ(WaveAuxVolume(50), 32768); // 65535 - Trunc(32767.5)
    EXPECT_EQ(WaveAuxVolume(100), 0);
    // The input rule takes whole steps of 655, so at the same position it lies slightly above the
    // output rule: 32785 against 32768 in the middle, 35 against 0 at the bottom.
    EXPECT_EQ(ScrollLevelVolume(50), 32785);
    EXPECT_EQ(ScrollLevelVolume(100), 35);
}

} // namespace
