// The generator window inside the whole program on the loopback card with
// its instant clock: the program start creates and wires it, the page
// "Frequenzgenerator" docks it onto its " Generator " group box, "zurück"
// docks it from anywhere, "Optionen" is its "Opt." and "&Reset Soundsystem"
// stops its tone.
#include "app/MainForm.h"
#include "app/ProgramStart.h"

#include "InstantLoopback.h"
#include "ProgramSession.h"
#include "TopLevel.h"

#include "generator/WaveOutOpt.h"
#include "generator/Wavegen.h"
#include "platform/ui/RadioGroup.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sweep/SweepPage.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QWindow>
#include <QGroupBox>
#include <QLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class GeneratorProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Valid());
    }

    // Runs the program, calls check once the loop runs with the page
    // "Frequenzgenerator" shown, then quits through "&Beenden".
    void RunWithGeneratorPage(const std::function<void(TMainForm&, TWavegen&)>& check)
    {
        bool checked = false;
        QTimer::singleShot(0, [&] {
            TMainForm* form = TopLevel<TMainForm>();
            TWavegen* generator = TopLevel<TWavegen>();
            if (form != nullptr && generator != nullptr && form->Generator != nullptr) {
                form->TabbedNotebook1->setCurrentIndex(1);
                QApplication::processEvents();
                check(*form, *generator);
                checked = true;
            }
            if (form != nullptr)
                form->FileExit();
        });
        EXPECT_EQ(RunProgram(*qApp), 0);
        EXPECT_TRUE(checked) << "main window, generator window or its page missing";
    }

    static QPoint DockPoint(const TMainForm& form)
    {
        const QGroupBox* box = form.Generator->GeneratorBox;
        return box->mapToGlobal(box->contentsRect().topLeft());
    }

    ProgramSession session;
    InstantLoopback loopback;
};

TEST_F(GeneratorProgramTest, GeneratorPage_ShowsTheWindowDockedOnItsGroupBox)
{
    RunWithGeneratorPage([](TMainForm& form, TWavegen& generator) {
        EXPECT_TRUE(generator.isVisible());
        EXPECT_TRUE(generator.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(form.Generator->GeneratorBox->title(), QStringLiteral(" Generator "));
        // The first activation forced it onto the group box.
        EXPECT_EQ(generator.pos(), DockPoint(form));
        // Docked, it stays inside the box, off the sweep's buttons beside
        // it (offscreen windows have no title bar; a real one adds some 20
        // pixels of height).
        const QRect box = form.Generator->GeneratorBox->contentsRect();
        EXPECT_LE(generator.frameGeometry().width(), box.width());
        EXPECT_LE(generator.frameGeometry().height(), box.height());

        // It rides along with the main window.
        form.move(form.pos() + QPoint(30, 20));
        QApplication::processEvents();
        EXPECT_EQ(generator.pos(), DockPoint(form));

        // Leaving the page ends stay-on-top.
        form.TabbedNotebook1->setCurrentIndex(0);
        QApplication::processEvents();
        EXPECT_FALSE(generator.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    });
}

TEST_F(GeneratorProgramTest, Zurueck_InTheGroupBox_DocksFromAnywhere)
{
    RunWithGeneratorPage([](TMainForm& form, TWavegen& generator) {
        ASSERT_NE(form.ZurueckBut, nullptr);
        EXPECT_EQ(form.ZurueckBut->text(), QStringLiteral("zurück"));
        EXPECT_EQ(form.ZurueckBut->parentWidget(), form.Generator->GeneratorBox);
        EXPECT_TRUE(form.ZurueckBut->isVisible());

        generator.move(DockPoint(form) + QPoint(700, 500));
        const QPoint parked = generator.pos();
        form.move(form.pos() + QPoint(10, 10)); // too far away to follow
        QApplication::processEvents();
        EXPECT_EQ(generator.pos(), parked);

        form.ZurueckBut->click();
        EXPECT_EQ(generator.pos(), DockPoint(form));
    });
}

TEST_F(GeneratorProgramTest, Docked_TheWindowLeavesZurueckInSight_AsItGrows)
{
    RunWithGeneratorPage([](TMainForm& form, TWavegen& generator) {
        ASSERT_NE(form.ZurueckBut, nullptr);
        const auto zurueck = [&] {
            return QRect(form.ZurueckBut->mapToGlobal(QPoint(0, 0)), form.ZurueckBut->size());
        };
        EXPECT_FALSE(zurueck().intersects(generator.frameGeometry()));
        // The page keeps its height where the window fits, else it grows.
        const int before = form.centralWidget()->height();
        EXPECT_GE(before, TMainForm::ClientHeight);

        // 60 pixels taller, as a window manager's title bar and a larger
        // font make it: the page grows, the window stays docked.
        generator.layout()->setContentsMargins(2, 62, 2, 2);
        QApplication::processEvents();
        EXPECT_EQ(generator.pos(), DockPoint(form));
        EXPECT_FALSE(zurueck().intersects(generator.frameGeometry()))
            << "zurück at " << zurueck().top() << ", window down to " << generator.frameGeometry().bottom();
        const QRect box(form.Generator->GeneratorBox->mapToGlobal(QPoint(0, 0)), form.Generator->GeneratorBox->size());
        EXPECT_TRUE(box.contains(zurueck()));
        EXPECT_GT(form.centralWidget()->height(), before);
    });
}

// The title bar's close as the window system delivers it: a close event to
// the window, which Qt hands on to the widget as a spontaneous one.
void CloseFromTitleBar(QWidget& window)
{
    QCloseEvent close;
    QCoreApplication::sendEvent(window.windowHandle(), &close);
    QApplication::processEvents();
}

TEST_F(GeneratorProgramTest, TitleBarClose_IsRefused_WithATonePlayingOrNot)
{
    RunWithGeneratorPage([](TMainForm&, TWavegen& generator) {
        // What window managers that honour the hints draw: a title, no icons.
        EXPECT_TRUE(generator.windowFlags().testFlag(Qt::WindowTitleHint));
        EXPECT_FALSE(generator.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint |
                                                Qt::WindowSystemMenuHint));
        generator.SetFrequency(1000);
        for (const bool playing : {true, false}) {
            SCOPED_TRACE(playing ? "playing" : "stopped");
            if (playing)
                generator.GstartClick();
            ASSERT_EQ(ToneRunning(), playing);
            ASSERT_NE(generator.windowHandle(), nullptr);
            CloseFromTitleBar(generator);
            EXPECT_TRUE(generator.isVisible());
            EXPECT_EQ(ToneRunning(), playing);
            generator.GstopClick();
        }
    });
}

TEST_F(GeneratorProgramTest, Zurueck_BringsBackAMinimisedWindow)
{
    RunWithGeneratorPage([](TMainForm& form, TWavegen& generator) {
        generator.showMinimized();
        QApplication::processEvents();
        ASSERT_TRUE(generator.isMinimized());
        form.ZurueckBut->click();
        QApplication::processEvents();
        EXPECT_FALSE(generator.isMinimized());
        EXPECT_TRUE(generator.isVisible());
        EXPECT_EQ(generator.pos(), DockPoint(form));
    });
}

TEST_F(GeneratorProgramTest, Optionen_InTheLevelGroup_IsTheWindowsOptButton)
{
    RunWithGeneratorPage([](TMainForm& form, TWavegen& generator) {
        ASSERT_NE(form.OptionenBut, nullptr);
        EXPECT_EQ(form.OptionenBut->text(), QStringLiteral("Optionen"));
        EXPECT_EQ(form.OptionenBut->parentWidget(), form.Generator->Pegelbox);
        TWaveOutOpt* options = TopLevel<TWaveOutOpt>();
        ASSERT_NE(options, nullptr);
        SetDeviceRates(0, 44100);
        SetDeviceBits(0, 16);

        // While a tone plays: nothing.
        generator.SetFrequency(1000);
        generator.GstartClick();
        ASSERT_TRUE(ToneRunning());
        bool shownWhilePlaying = false;
        QTimer::singleShot(0, options, [&] {
            shownWhilePlaying = options->isVisible();
            options->reject();
        });
        form.OptionenBut->click();
        QApplication::processEvents();
        EXPECT_FALSE(shownWhilePlaying);
        generator.GstopClick();

        // Stopped: the dialog for the output entry; OK takes the choice.
        int shownRate = -1;
        int shownBits = -1;
        QTimer::singleShot(0, options, [&] {
            shownRate = options->RadioGroup1->ItemIndex();
            shownBits = options->RadioGroup2->ItemIndex();
            options->RadioGroup1->ClickItem(3); // 22050 Hz
            options->RadioGroup2->ClickItem(0); // 8 Bit
            options->OKButton->click();
        });
        form.OptionenBut->click();
        EXPECT_EQ(shownRate, 1); // 44100 Hz
        EXPECT_EQ(shownBits, 1); // 16 Bit
        EXPECT_EQ(GetDeviceRates().outRateHz, 22050u);
        EXPECT_EQ(GetDeviceBits().outBits, 8u);
    });
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
}

TEST_F(GeneratorProgramTest, ResetSoundsystem_StopsThePlayingToneAndBlackensThePanel)
{
    RunWithGeneratorPage([](TMainForm& form, TWavegen& generator) {
        generator.SetFrequency(440);
        generator.Gstart->click();
        ASSERT_TRUE(ToneRunning());
        ASSERT_TRUE(generator.PanelRed());

        form.Reset1->trigger();
        EXPECT_FALSE(ToneRunning());
        EXPECT_FALSE(generator.PanelRed());

        // The restarted sound system plays again.
        generator.Gstart->click();
        EXPECT_TRUE(ToneRunning());
        EXPECT_TRUE(generator.PanelRed());
        generator.GstopClick();
    });
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
}

} // namespace
