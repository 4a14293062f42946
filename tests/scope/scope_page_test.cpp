// The page "Oszilloskop" on the tapped loopback card with its instant clock:
// its controls, the settings they show and write, the set-up and tear-down,
// the run of message 1026 and blocks (handed over one at a time, so a test
// knows where the run stands), and the traces that reach the display.
#include "tests/analyser/SoundStart.h"
#include "tests/analyser/TapCard.h"
#include "tests/app/ProgramSession.h"

#include "platform/Messages.h"
#include "platform/ui/SpinButton.h"
#include "scope/Oszidia.h"
#include "scope/ScopePage.h"
#include "scope/ScopeTables.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// With 0.0015 * 268 a full-scale sample stands for 0.402 V, so at "100mV" a full-scale sine
// reaches 4.02 divisions either way. The 268 must stay equal to voltCalibration in the fixture, or
// every expected trace height is off.
constexpr float VoltScale268 = 0.0015F * 268.0F; // volts at full scale, default calibration

// Stands in for the main window: counts message 1026 and hands each to the
// page only when the test delivers it.
class MessageWindow final : public QObject {
public:
    // Null until Start() has built the page; a message that arrives before then is still counted
    // but goes nowhere. The pointer does not own the page.
    ScopePage* page = nullptr;
    int received = 0;

protected:
    // Counts first and then calls the page, so a test can tell "no message was posted" from "a
    // message came but started no capture" by comparing received with tap->inStarts.
    void customEvent(QEvent* event) override
    {
        const MessageEvent* message = AsMessage(event);
        if (message == nullptr || message->message != ScopeNextBlockMessage)
            return;
        ++received;
        if (page != nullptr)
            page->ScopeNextBlock();
    }
};

// One stereo 16-bit frame as the card records it: left sample first.
void WriteFrame(WAVEHDR& header, std::size_t frame, double right, double left)
{
    auto* samples = reinterpret_cast<std::int16_t*>(header.lpData);
    // Clips as a 16-bit converter does: 1.0 becomes 32768 and is held at 32767, -1.0 fits as
    // -32768, and 1.2 also ends at 32767. Without the clamp the cast would wrap a loud positive
    // sample round to a negative one.
    const auto code = [](double value) {
        return static_cast<std::int16_t>(std::clamp(std::lround(value * 32768.0), -32768L, 32767L));
    };
    samples[2 * frame] = code(left);
    samples[2 * frame + 1] = code(right);
}

std::size_t Frames(const WAVEHDR& header)
{
    // Four bytes are one frame, two channels of 16 bits. The recorded length is used and not the
    // buffer's size, so a block cut short counts only what it holds.
    return header.dwBytesRecorded / 4;
}

// The members are declared in the order their lifetimes need: the page is built on settings,
// voltCalibration and the display and reports to messages, so it stands last among them and goes
// first. A test writes to settings directly to stand for a stored or changed setting; the page
// reads the same object.
class ScopePageTest : public testing::Test {
protected:
    // A fatal failure here skips the test body but not TearDown, which is why TearDown asks
    // whether there is a page and whether the sound layer was started.
    void SetUp() override { ASSERT_TRUE(session.Valid()); }

    // The sound system on a fresh tapped card (configure may set the tap up
    // first), 16 bits both ways; the page shown, reporting to `messages`.
    void Start(const std::function<void(TapCard&)>& configure = {})
    {
        // The card has to be in place before the sound layer starts, since a failure set by
        // configure must already show when the layer asks for the device's capabilities.
        tap = InstallInstantTapCard(configure);
        ASSERT_EQ(StartSoundLayerAsAtProgramStart(), 0);
        // WriteFrame, Frames and the sample casts in the tests all count on 16-bit samples; with 8
        // bits they would read the buffer wrongly.
        SetDeviceBits(16, 16);
        started = true;

        display = std::make_unique<TOszidia>();
        page = std::make_unique<ScopePage>(settings, voltCalibration, *display);
        page->SetMessageWindow(&messages);
        // messages keeps a bare pointer to the page, so no message 1026 may be delivered after the
        // page is gone; TearDown drains the queue before it resets the page.
        messages.page = page.get();
        // Each signal is appended, so a test sees the order and the number of changes and not just
        // the last state. The connection ends with the page, its sender.
        QObject::connect(page.get(), &ScopePage::DeviceMenusEnabled,
                         [this](bool enabled) { menusEnabled.push_back(enabled); });
        page->show();
    }

    void TearDown() override
    {
        // Leaving first ends the run, so the blocks and messages drained below start no further
        // capture. A test that has already left the page simply leaves it once more.
        if (page)
            page->OscilloscopePageLeave();
        if (started) {
            // The order matters: the tone and the devices stop while the tapped card is still
            // installed, then the events they posted are delivered while page and display still
            // exist, and only then are the wave services put back.
            StopTone();
            StopSoundDevices();
            Drain();
            SetWaveServices(nullptr);
        }
        // The page goes before the display, because it was built with a reference to it.
        page.reset();
        display.reset();
    }

    // Hands the 1026 messages posted so far to the page.
    void DeliverNextBlockMessage() { QCoreApplication::sendPostedEvents(&messages, 0); }
    // Hands the block the card has posted to the sound layer.
    void DeliverBlock() { QCoreApplication::sendPostedEvents(tap->Relay(), 0); }
    // One full turn of the run: the message makes the page start a capture, the instant clock has
    // the block ready at once, and handing the block on makes the page draw it and post the next
    // message. So while the scope runs, one message 1026 is left waiting afterwards, and n calls
    // after activation give n starts.
    void RunBlock()
    {
        DeliverNextBlockMessage();
        DeliverBlock();
    }
    static void Drain()
    {
        // Handling one event can post another, as a block does with message 1026, so one pass is
        // not enough. The fixed count also ends the loop when a running scope keeps re-arming
        // itself.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    // A press and release on one half of a spin button.
    static void Click(SpinButton* spin, bool up)
    {
        // Two pixels in from the top edge hits the upper half, and height - 3 lies just as far in
        // from the bottom edge. The events are sent and not posted, so the new setting can be
        // checked as soon as Click returns.
        const QPoint at(spin->width() / 2, up ? 2 : spin->height() - 3);
        QMouseEvent press(QEvent::MouseButtonPress, at, spin->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(spin, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, spin->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(spin, &release);
    }

    // The display's points of the last block: trace 1, trace 2, time.
    std::size_t PointCount() const { return static_cast<std::size_t>(display->LastIndex + 1); }

    ProgramSession session;
    TapCard* tap = nullptr;
    ScopeSettings settings;
    float voltCalibration = 268.0F;
    MessageWindow messages;
    std::vector<bool> menusEnabled;
    std::unique_ptr<TOszidia> display;
    std::unique_ptr<ScopePage> page;

private:
    bool started = false;
};

// --- Controls ------------------------------------------------------------------

TEST_F(ScopePageTest, Controls_CarryTheFormsCaptionsHintsAndRanges)
{
    Start();
    EXPECT_EQ(page->objectName(), QStringLiteral("Oszilloskop"));
    EXPECT_EQ(page->GroupBox1->title(), QStringLiteral("Channel 1"));
    EXPECT_EQ(page->GroupBox2->title(), QStringLiteral("Channel 2"));
    EXPECT_EQ(page->GroupBox3->title(), QStringLiteral("Timebase"));

    // A null text leaves the tool tip unchecked; for such a control only its place in the group
    // box is tested.
    struct Hint {
        QWidget* control;
        QWidget* group;
        const char* text;
    };
    // The control numbers do not follow the channels: SpinButton2 belongs to channel 1 and
    // SpinButton1 to channel 2, CheckBox3 grounds channel 2 and CheckBox2 chooses the trigger
    // slope. The hints are compared to the letter, including the blanks at the end of "Pos Ch.1 "
    // and "Trig Ch.2 ".
    const Hint hints[] = {
        {page->SCRyposCh1, page->GroupBox1, "Pos Ch.1 "},
        {page->SpinButton2, page->GroupBox1, "Y-Achse Kanal 1"},
        {page->VperDiv1, page->GroupBox1, nullptr},
        {page->CheckBox1, page->GroupBox1, "Schaltet Ch. 1auf Masse"},
        {page->SCRyposch2, page->GroupBox2, "Pos. Ch.2"},
        {page->SpinButton1, page->GroupBox2, "Y-Achse Ch.2"},
        {page->VperDiv2, page->GroupBox2, nullptr},
        {page->CheckBox3, page->GroupBox2, "Schaltet Ch.2 auf Masse"},
        {page->Panel3, page->GroupBox3, nullptr},
        {page->SpinButton3, page->GroupBox3, "Zeitablenkung"},
        {page->Label5, page->GroupBox3, nullptr},
        {page->SCRtrig, page->GroupBox3, "Trigger Level"},
        {page->CheckBox2, page->GroupBox3, "Trigg. pos/neg Flanke"},
        {page->RadioButton1, page->GroupBox3, "Trig. Ch.1"},
        {page->RadioButton2, page->GroupBox3, "Trig Ch.2 "},
    };
    for (const Hint& hint : hints) {
        // Has to stop the test on a null control, since the next line already asks it for its
        // name.
        ASSERT_NE(hint.control, nullptr);
        SCOPED_TRACE(hint.control->objectName().toStdString());
        // Accepts any depth of nesting, so a control may sit in a panel or layout widget inside
        // its group box.
        EXPECT_TRUE(hint.group->isAncestorOf(hint.control));
        if (hint.text != nullptr) {
            EXPECT_EQ(hint.control->toolTip(), QString::fromUtf8(hint.text));
        }
    }

    struct Caption {
        QAbstractButton* button;
        const char* text;
    };
    for (const Caption& caption : {Caption{page->CheckBox1, "Gnd"}, Caption{page->CheckBox3, "Gnd"},
                                   Caption{page->CheckBox2, "+ / -"}, Caption{page->RadioButton1, "Ch1"},
                                   Caption{page->RadioButton2, "Ch2"}})
        EXPECT_EQ(caption.button->text(), QString::fromUtf8(caption.text));

    struct Range {
        QScrollBar* bar;
        int minimum;
        int maximum;
    };
    // A vertical scroll bar has its minimum at the top, so negative positions lie in the upper
    // half. That is why the page turns the sign round: moving a bar up raises the zero line or the
    // trigger level.
    for (const Range& range : {Range{page->SCRyposCh1, -80, 80}, Range{page->SCRyposch2, -80, 80},
                               Range{page->SCRtrig, -200, 200}}) {
        EXPECT_EQ(range.bar->orientation(), Qt::Vertical);
        EXPECT_EQ(range.bar->minimum(), range.minimum);
        EXPECT_EQ(range.bar->maximum(), range.maximum);
    }

    // Maroon marks channel 1 and navy channel 2, on the group box and on the radio button that
    // triggers on that channel.
    const QColor maroon(0x80, 0x00, 0x00);
    const QColor navy(0x00, 0x00, 0x80);
    EXPECT_EQ(page->GroupBox1->palette().color(QPalette::WindowText), maroon);
    EXPECT_EQ(page->GroupBox2->palette().color(QPalette::WindowText), navy);
    EXPECT_EQ(page->RadioButton1->palette().color(QPalette::WindowText), maroon);
    EXPECT_EQ(page->RadioButton2->palette().color(QPalette::WindowText), navy);
    EXPECT_EQ(page->Label5->palette().color(QPalette::WindowText), QColor(0xFF, 0x00, 0x00));
}

// --- Set-up and the settings the controls show -----------------------------------

TEST_F(ScopePageTest, Activate_ShowsTheSettings_BringsThemIntoTheTables_AndSetsTheCaptureUp)
{
    Start();
    struct Case {
        std::int16_t voltsDiv1, voltsDiv2, timeBase;
        bool ground1, ground2, rising, onCh1;
        const char *text1, *text2, *timeText;
        std::int16_t expectedDiv1, expectedDiv2, expectedTimeBase;
        std::int32_t rateHz;
        std::int16_t frames;
        float secondsPerDiv;
    };
    // The first five rows lie inside the tables and must come back unchanged. The rate falls and
    // the block grows with the time base: "2ms" halves the rate to 22050 Hz, "5ms" halves it again
    // and takes 1300 frames, "10ms" takes 2448.
    const Case cases[] = {
        {10, 10, 5, false, false, true, true, "100mV", "100mV", "1ms", 10, 10, 5, 44100, 1024, 0.001F},
        {1, 14, 6, true, false, false, false, "100µV", "2V", "2ms", 1, 14, 6, 22050, 1024, 0.002F},
        {7, 9, 7, false, true, true, false, "10mV", "50mV", "5ms", 7, 9, 7, 11025, 1300, 0.005F},
        {13, 4, 8, true, true, false, true, "1V", "1mV", "10ms", 13, 4, 8, 11025, 2448, 0.01F},
        {3, 12, 1, false, false, true, true, "500µV", "500mV", "50µs", 3, 12, 1, 44100, 1024, 0.00005F},
        // Only the settings file reaches these; out-of-table values are
        // brought to the nearest entry.
        {0, 99, 12, false, false, true, true, "100µV", "2V", "200ms", 1, 14, 12, 5512, 2448, 0.2F},
        {-7, 15, 40, false, false, true, true, "100µV", "2V", "5s", 1, 14, 16, 5512, 2448, 5.0F},
        {11, 2, -3, false, false, true, true, "200mV", "200µV", "50µs", 11, 2, 1, 44100, 1024, 0.00005F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeText);
        // The fields of ScopeSettings run in another order than those of Case: slope and trigger
        // channel come before the two grounds. All of them are bool, so a swap here would compile
        // without a word.
        settings = {c.voltsDiv1, c.voltsDiv2, c.timeBase, c.rising, c.onCh1, c.ground1, c.ground2};
        page->OscilloscopePageActivate();
        EXPECT_TRUE(display->isVisible());
        EXPECT_TRUE(page->ScopeRunning());
        // The clamped index must land in the settings themselves and not just in the panels: 99 is
        // written back as 14, -7 as 1 and 40 as 16.
        EXPECT_EQ(settings.VoltsDiv1, c.expectedDiv1);
        EXPECT_EQ(settings.VoltsDiv2, c.expectedDiv2);
        EXPECT_EQ(settings.TimeBase, c.expectedTimeBase);
        EXPECT_EQ(page->VperDiv1->text(), QString::fromUtf8(c.text1));
        EXPECT_EQ(page->VperDiv2->text(), QString::fromUtf8(c.text2));
        EXPECT_EQ(page->Panel3->text(), QString::fromUtf8(c.timeText));
        EXPECT_EQ(page->CheckBox1->isChecked(), c.ground1);
        EXPECT_EQ(page->CheckBox3->isChecked(), c.ground2);
        EXPECT_EQ(page->CheckBox2->isChecked(), c.rising);
        EXPECT_EQ(page->RadioButton1->isChecked(), c.onCh1);
        EXPECT_EQ(page->RadioButton2->isChecked(), !c.onCh1);
        EXPECT_EQ(page->RunState().ScopeRate, c.rateHz);
        EXPECT_EQ(page->RunState().ScopeFrames, c.frames);
        EXPECT_FLOAT_EQ(page->RunState().SamplePeriod, 1.0F / static_cast<float>(c.rateHz));
        EXPECT_FLOAT_EQ(page->View().voltScale, VoltScale268);
        // The display holds half a capture's frames over ten divisions.
        EXPECT_EQ(display->LastIndex, c.frames / 2 - 1);
        EXPECT_FLOAT_EQ(display->XMin, 0.0F);
        // Ten divisions across the screen, so "1ms" gives a time axis of 0.01 s.
        EXPECT_FLOAT_EQ(display->XMax, 10.0F * c.secondsPerDiv);
        EXPECT_FLOAT_EQ(display->YMax, 8.0F);
        EXPECT_FLOAT_EQ(display->YMin, 0.0F);
        page->OscilloscopePageLeave();
        // Activation posted a message 1026 that no one has handled yet. It is used up here, with
        // the run stopped, so that it starts no capture in the next case.
        Drain();
    }
}

TEST_F(ScopePageTest, ActivateAndLeave_ShowAndHideTheDisplay_BlockTheDeviceMenus_AndStartAndStopTheRun)
{
    Start();
    page->OscilloscopePageActivate();
    EXPECT_TRUE(display->isVisible());
    EXPECT_TRUE(page->PageShown());
    EXPECT_TRUE(page->ScopeRunning());
    // Activation sends one false, which blocks the menus; leaving adds one true. Comparing the
    // whole vector also catches a signal sent twice.
    EXPECT_EQ(menusEnabled, std::vector<bool>{false});
    DeliverNextBlockMessage();
    EXPECT_EQ(messages.received, 1);
    EXPECT_EQ(tap->inStarts, 1);

    page->OscilloscopePageLeave();
    EXPECT_FALSE(display->isVisible());
    EXPECT_FALSE(page->PageShown());
    EXPECT_FALSE(page->ScopeRunning());
    EXPECT_EQ(menusEnabled, (std::vector<bool>{false, true}));
    // The capture under way is still taken, but starts no next one.
    DeliverBlock();
    // Taking the block closes the device even though the page is hidden; a device left open here
    // would stay busy after the page is left.
    EXPECT_FALSE(CaptureOpen());
    DeliverNextBlockMessage();
    EXPECT_EQ(messages.received, 1);
    EXPECT_EQ(tap->inStarts, 1);
}

TEST_F(ScopePageTest, LeaveAndReturn_PutsTheZeroLinesBack_AndTheTimeBaseCapturesAsBefore)
{
    Start();
    settings.TimeBase = 8; // "10ms"
    page->OscilloscopePageActivate();
    // Both offsets follow 4 - position / 10 divisions: -10 gives 5 and 10 gives 3, so the two zero
    // lines start one division above and below the middle of the eight.
    EXPECT_EQ(page->SCRyposCh1->value(), -10);
    EXPECT_EQ(page->SCRyposch2->value(), 10);
    EXPECT_FLOAT_EQ(page->View().yOffset1, 5.0F);
    EXPECT_FLOAT_EQ(page->View().yOffset2, 3.0F);
    RunBlock();

    // Positions well away from the start values, giving 4 + 6 = 10 and 4 - 4.5 = -0.5 divisions.
    // The second is off the screen, which the page allows.
    page->SCRyposCh1->setValue(-60);
    page->SCRyposch2->setValue(45);
    EXPECT_FLOAT_EQ(page->View().yOffset1, 10.0F);
    EXPECT_FLOAT_EQ(page->View().yOffset2, -0.5F);
    page->OscilloscopePageLeave();
    // Uses up the message the last block posted while the page is hidden. Left in the queue, it
    // would start a capture of its own after the return, beside the one from activation.
    DeliverNextBlockMessage();

    std::int32_t rateHz = 0;
    std::size_t frames = 0;
    // Notes the format and length the card was really asked for, so the test does not rely on the
    // page's own record of them.
    tap->onBlock = [&](WAVEHDR& header, const PCMWAVEFORMAT& format) {
        rateHz = static_cast<std::int32_t>(format.nSamplesPerSec);
        frames = Frames(header);
    };
    page->OscilloscopePageActivate();
    EXPECT_EQ(page->SCRyposCh1->value(), -10);
    EXPECT_EQ(page->SCRyposch2->value(), 10);
    EXPECT_FLOAT_EQ(page->View().yOffset1, 5.0F);
    EXPECT_FLOAT_EQ(page->View().yOffset2, 3.0F);
    RunBlock();
    EXPECT_EQ(rateHz, 11025);
    EXPECT_EQ(frames, 2448u);
    // Half of the 2448 captured frames are drawn. The last point then lies at 1223 / 11025 = 0.111
    // s, a little past the ten divisions of 0.1 s.
    ASSERT_EQ(PointCount(), 1224u);
    EXPECT_FLOAT_EQ(display->Times[1223], 1223.0F / 11025.0F);
}

TEST_F(ScopePageTest, Activate_WithoutAUsableInput_ShowsTheDisplayButCapturesNothing)
{
    // The failure has to be set before the sound layer starts; afterwards InputFormats() reports
    // 0, and that is what the page has to respect on every way to a capture tried below.
    Start([](TapCard& card) { card.failInCaps = MMSYSERR_NODRIVER; });
    ASSERT_EQ(InputFormats(), 0u);
    page->OscilloscopePageActivate();
    EXPECT_TRUE(display->isVisible());
    Drain();
    // Not even a message 1026 is posted, so the run never begins; it is not merely stopped by a
    // failed open.
    EXPECT_EQ(messages.received, 0);
    // Neither the time base spin button nor a restart reaches the card.
    Click(page->SpinButton3, true);
    page->StopOrun();
    page->StartOrun();
    Drain();
    Click(page->SpinButton3, false);
    Drain();
    EXPECT_EQ(tap->inOpens, 0);
    EXPECT_EQ(tap->inStarts, 0);
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
}

// --- What the controls write ---------------------------------------------------------

TEST_F(ScopePageTest, SpinButtons_StepTheirIndexWithinTheSpinRange_AndThePanelsFollow)
{
    Start();
    page->OscilloscopePageActivate();
    struct Case {
        SpinButton* spin;
        // A pointer to member lets one loop set and check whichever index the spin button steps.
        std::int16_t ScopeSettings::*field;
        QLabel* panel;
        std::int16_t from;
        bool up;
        std::int16_t to;
        const char* text;
    };
    // Each end is tried from the inside and from the end itself, so 2 goes down to 1 and 1 stays.
    // The time base has an upper stop at 8, below the end of its table: 12 is not raised any
    // further, yet it is not pulled back to 8 either and can be stepped down to 11.
    const Case cases[] = {
        {page->SpinButton2, &ScopeSettings::VoltsDiv1, page->VperDiv1, 10, true, 11, "200mV"},
        {page->SpinButton2, &ScopeSettings::VoltsDiv1, page->VperDiv1, 14, true, 14, "2V"},
        {page->SpinButton2, &ScopeSettings::VoltsDiv1, page->VperDiv1, 2, false, 1, "100µV"},
        {page->SpinButton2, &ScopeSettings::VoltsDiv1, page->VperDiv1, 1, false, 1, "100µV"},
        {page->SpinButton1, &ScopeSettings::VoltsDiv2, page->VperDiv2, 13, true, 14, "2V"},
        {page->SpinButton1, &ScopeSettings::VoltsDiv2, page->VperDiv2, 14, true, 14, "2V"},
        {page->SpinButton1, &ScopeSettings::VoltsDiv2, page->VperDiv2, 5, false, 4, "1mV"},
        {page->SpinButton1, &ScopeSettings::VoltsDiv2, page->VperDiv2, 1, false, 1, "100µV"},
        // The time base panel changes with the next message 1026.
        {page->SpinButton3, &ScopeSettings::TimeBase, page->Panel3, 7, true, 8, "10ms"},
        {page->SpinButton3, &ScopeSettings::TimeBase, page->Panel3, 8, true, 8, "10ms"},
        {page->SpinButton3, &ScopeSettings::TimeBase, page->Panel3, 12, true, 12, "200ms"},
        {page->SpinButton3, &ScopeSettings::TimeBase, page->Panel3, 12, false, 11, "100ms"},
        {page->SpinButton3, &ScopeSettings::TimeBase, page->Panel3, 1, false, 1, "50µs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spin->objectName().toStdString() + " from " + std::to_string(c.from));
        // Set behind the page's back while the run is on: the click must start from the stored
        // index and not from a position the button keeps for itself.
        settings.*c.field = c.from;
        Click(c.spin, c.up);
        EXPECT_EQ(settings.*c.field, c.to);
        RunBlock();
        EXPECT_EQ(c.panel->text(), QString::fromUtf8(c.text));
    }
}

TEST_F(ScopePageTest, ScrollBarsCheckBoxesAndRadioButtons_WriteTheSettingsAndTheView)
{
    Start();
    page->OscilloscopePageActivate();
    struct Position {
        QScrollBar* bar;
        int position;
        float ScopeView::*value;
        float expected;
    };
    // The trigger level is -position / 100 divisions, so -200 gives 2 and 150 gives -1.5. The zero
    // lines follow 4 - position / 10, so -80 gives 12 and -25 gives 6.5. A scroll bar reports only
    // a change of value, so each position here differs from the one before it on the same bar.
    for (const Position& p : {Position{page->SCRtrig, -200, &ScopeView::triggerLevel, 2.0F},
                              Position{page->SCRtrig, 150, &ScopeView::triggerLevel, -1.5F},
                              Position{page->SCRtrig, 0, &ScopeView::triggerLevel, 0.0F},
                              Position{page->SCRyposCh1, -80, &ScopeView::yOffset1, 12.0F},
                              Position{page->SCRyposCh1, 80, &ScopeView::yOffset1, -4.0F},
                              Position{page->SCRyposch2, -25, &ScopeView::yOffset2, 6.5F},
                              Position{page->SCRyposch2, 40, &ScopeView::yOffset2, 0.0F}}) {
        p.bar->setValue(p.position);
        EXPECT_FLOAT_EQ(page->View().*p.value, p.expected) << p.bar->objectName().toStdString() << " "
                                                            << p.position;
    }

    struct Toggle {
        QAbstractButton* button;
        bool ScopeSettings::*field;
        bool expected;
    };
    settings.Ground1 = settings.Ground2 = false;
    settings.TriggerRising = true;
    // Settings written directly do not move the controls; leaving and returning brings the boxes
    // into step, so that each click below toggles from a known state.
    page->OscilloscopePageLeave();
    page->OscilloscopePageActivate();
    // The rows build on each other: a second click on a check box takes the first one back, while
    // a second click on RadioButton2 changes nothing.
    for (const Toggle& t : {Toggle{page->CheckBox1, &ScopeSettings::Ground1, true},
                            Toggle{page->CheckBox1, &ScopeSettings::Ground1, false},
                            Toggle{page->CheckBox3, &ScopeSettings::Ground2, true},
                            Toggle{page->CheckBox2, &ScopeSettings::TriggerRising, false},
                            Toggle{page->CheckBox2, &ScopeSettings::TriggerRising, true},
                            Toggle{page->RadioButton2, &ScopeSettings::TriggerOnCh1, false},
                            Toggle{page->RadioButton2, &ScopeSettings::TriggerOnCh1, false},
                            Toggle{page->RadioButton1, &ScopeSettings::TriggerOnCh1, true}}) {
        t.button->click();
        EXPECT_EQ(settings.*t.field, t.expected) << t.button->objectName().toStdString();
        // A radio button clicked is checked whatever it selects.
        const bool radio = qobject_cast<QRadioButton*>(t.button) != nullptr;
        // RadioButton2 is checked while its field TriggerOnCh1 becomes false, so for radio buttons
        // the check mark cannot be compared with the field's value.
        EXPECT_EQ(t.button->isChecked(), radio || t.expected);
    }
    EXPECT_TRUE(page->RadioButton1->isChecked());
    EXPECT_FALSE(page->RadioButton2->isChecked());
}

// --- The run ---------------------------------------------------------------------------

// The one box a failed capture leaves: "Problem beim Start Samplen" with the
// device's text, OK and Help.
void ExpectStartSamplenBox(const ProgramSession& session, MMRESULT code)
{
    // Ends the helper before messages[0] is read from an empty list, and shows at the same time
    // that the failure left one box and not one per attempt.
    ASSERT_EQ(session.messages.size(), 1u) << session.MessageTexts();
    const MessageRequest& box = session.messages[0];
    EXPECT_EQ(box.text, QStringLiteral("Problem beim Start Samplen ") + QString::fromStdString(WaveErrorText(code)));
    EXPECT_EQ(box.icon, MessageIcon::Error);
    EXPECT_EQ(box.buttons, MessageButtons::OkHelp);
    EXPECT_EQ(box.helpContext, 17);
}

TEST_F(ScopePageTest, CaptureStartError_StopsTheScope_AndTheTimeBaseSpinButtonStartsItAgain)
{
    Start();
    tap->failInOpen = MMSYSERR_ALLOCATED;
    // The opens already made are set as the allowed number, so that the next one, made by the
    // page's first capture, is the one that fails.
    tap->allowedOpens = tap->inOpens;
    page->OscilloscopePageActivate();
    DeliverNextBlockMessage();
    EXPECT_FALSE(page->ScopeRunning());
    ExpectStartSamplenBox(session, MMSYSERR_ALLOCATED);
    // It stays off: nothing re-arms it.
    Drain();
    EXPECT_EQ(messages.received, 1);
    EXPECT_EQ(session.messages.size(), 1u);

    tap->failInOpen = 0;
    // The first click restarts the stopped run and posts a message; the second only moves the
    // index on from 6 to 7. The format is read when the message is handled, so the one capture
    // already uses "5ms": 11025 Hz and 1300 frames, of which 650 points are drawn.
    Click(page->SpinButton3, true); // "1ms" -> "2ms"
    EXPECT_TRUE(page->ScopeRunning());
    Click(page->SpinButton3, true); // running: no second message
    DeliverNextBlockMessage();
    EXPECT_EQ(messages.received, 2);
    EXPECT_EQ(page->Panel3->text(), QStringLiteral("5ms"));
    EXPECT_EQ(page->RunState().ScopeRate, 11025);
    EXPECT_EQ(tap->inStarts, 1);
    DeliverBlock();
    EXPECT_EQ(PointCount(), 650u);
    // The block re-armed the run.
    RunBlock();
    EXPECT_EQ(tap->inStarts, 2);
    EXPECT_EQ(session.messages.size(), 1u) << session.MessageTexts();
}

TEST_F(ScopePageTest, StopOrun_LetsTheCaptureUnderWayEnd_StartOrunRestartsOnlyWhileThePageIsShown)
{
    Start();
    page->OscilloscopePageActivate();
    RunBlock();
    // Leaves a second capture started but its block not yet handed over, which is the state
    // StopOrun has to cope with.
    DeliverNextBlockMessage();
    ASSERT_EQ(tap->inStarts, 2);
    page->StopOrun();
    DeliverBlock();
    Drain();
    EXPECT_EQ(tap->inStarts, 2);
    EXPECT_FALSE(CaptureOpen());

    page->StartOrun();
    EXPECT_TRUE(page->ScopeRunning());
    RunBlock();
    EXPECT_EQ(tap->inStarts, 3);

    page->OscilloscopePageLeave();
    DeliverBlock();
    page->StartOrun();
    EXPECT_FALSE(page->ScopeRunning());
    // The third block had posted a message 1026 before the page was left. It is delivered here and
    // must not start a fourth capture.
    Drain();
    EXPECT_EQ(tap->inStarts, 3);
}

// A block written over by the tap: channel 1 (right) and channel 2 (left)
// sines of given amplitudes (full scale) and phases, 1 kHz at 44.1 kHz.
struct SineBlock {
    double amplitude1, phase1, amplitude2, phase2;
    void operator()(WAVEHDR& header, const PCMWAVEFORMAT& format) const
    {
        const double rate = format.nSamplesPerSec;
        for (std::size_t i = 0; i < Frames(header); ++i) {
            // The angle in radians at frame i; at 44.1 kHz a period is 44.1 frames long. The
            // phases are added to it, so they are radians too.
            const double t = 2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / rate;
            WriteFrame(header, i, amplitude1 * std::sin(t + phase1), amplitude2 * std::sin(t + phase2));
        }
    }
};

TEST_F(ScopePageTest, Block_DrawsBothChannelsScaledFromTheTriggerOnTheChosenChannelAndSlope)
{
    Start();
    // One division at "100mV", two divisions at "50mV".
    const double oneDivision = 0.1 / VoltScale268;
    struct Case {
        bool onCh1, rising, ground1, ground2;
        std::int16_t voltsDiv1, voltsDiv2;
        int trigPosition; // SCRtrig: level -position / 100 divisions
    };
    // The trigger channel is always at index 10, so its amplitude is one division, and the other
    // is at 10 or 9. The levels are 0, 0.5 (position -50) and -0.5 (position 50), all within that
    // amplitude, so a crossing exists.
    const Case cases[] = {
        {true, true, false, false, 10, 9, 0},   {true, false, false, false, 10, 9, 0},
        {false, true, false, false, 9, 10, 0},  {false, false, false, false, 9, 10, -50},
        // A grounded channel still triggers the other's trace.
        {false, true, true, false, 10, 10, 50}, {true, false, false, true, 10, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "onCh1 " << c.onCh1 << " rising " << c.rising << " ground "
                                        << c.ground1 << c.ground2 << " level " << -c.trigPosition / 100.0);
        settings = {c.voltsDiv1, c.voltsDiv2, 5, c.rising, c.onCh1, c.ground1, c.ground2};
        // The phases keep the block's first sample away from the trigger point: it lies at sin 0.3
        // = 0.30 or sin 2.0 = 0.91 of the amplitude, while the checks below allow about 0.14
        // beyond the level. A trace drawn from the first sample on would therefore fail.
        tap->onBlock = SineBlock{oneDivision, 0.3, oneDivision, 2.0};
        page->OscilloscopePageActivate();
        page->SCRtrig->setValue(c.trigPosition);
        RunBlock();
        ASSERT_EQ(PointCount(), 512u);

        const float offset1 = page->View().yOffset1;
        const float offset2 = page->View().yOffset2;
        // Works out the expected height from volts: 0.1 V gives one division at index 10 and two
        // at index 9.
        const double divisions1 = oneDivision * VoltScale268 / VoltsPerDiv(c.voltsDiv1).volts;
        const double divisions2 = oneDivision * VoltScale268 / VoltsPerDiv(c.voltsDiv2).volts;
        const auto [min1, max1] = std::minmax_element(display->Trace1.begin(), display->Trace1.end());
        const auto [min2, max2] = std::minmax_element(display->Trace2.begin(), display->Trace2.end());
        // 44.1 samples a period: a sampled peak lies within 0.3 % of the true one.
        if (c.ground1) {
            // Smallest and largest value are both the zero line, so a grounded channel is a flat
            // line at its offset and not an empty trace.
            EXPECT_FLOAT_EQ(*min1, offset1);
            EXPECT_FLOAT_EQ(*max1, offset1);
        } else {
            EXPECT_NEAR(*max1 - offset1, divisions1, 0.01 * divisions1);
            EXPECT_NEAR(offset1 - *min1, divisions1, 0.01 * divisions1);
        }
        if (c.ground2) {
            EXPECT_FLOAT_EQ(*min2, offset2);
            EXPECT_FLOAT_EQ(*max2, offset2);
        } else {
            EXPECT_NEAR(*max2 - offset2, divisions2, 0.01 * divisions2);
            EXPECT_NEAR(offset2 - *min2, divisions2, 0.01 * divisions2);
        }

        // The trigger channel starts just past its level on the chosen slope:
        // within one sample's step, the sine moving at most 2 pi / 44.1
        // amplitudes per sample.
        const std::vector<float>& trigger = c.onCh1 ? display->Trace1 : display->Trace2;
        const float zero = c.onCh1 ? offset1 : offset2;
        const double amplitude = c.onCh1 ? divisions1 : divisions2;
        // For one division this is 2 pi / 44.1 = 0.142, plus 0.001 for rounding to 16-bit codes
        // and float.
        const double step = 2.0 * std::numbers::pi / 44.1 * amplitude + 1e-3;
        const double level = page->View().triggerLevel;
        // The trigger level counts from the channel's zero line, so the offset is taken off before
        // the two are compared.
        const double first = trigger[0] - zero;
        if (c.rising) {
            EXPECT_GE(first, level);
            EXPECT_LE(first, level + step);
            // The first value alone does not tell the slope: close to the level, a falling trace
            // could pass the limits as well.
            EXPECT_GT(trigger[1], trigger[0]);
        } else {
            EXPECT_LE(first, level);
            EXPECT_GE(first, level - step);
            EXPECT_LT(trigger[1], trigger[0]);
        }
        for (std::size_t i = 0; i < PointCount(); i += 97)
            EXPECT_FLOAT_EQ(display->Times[i], static_cast<float>(i) * (1.0F / 44100.0F)) << i;
        EXPECT_FLOAT_EQ(display->ReadoutVoltsDiv1, VoltsPerDiv(c.voltsDiv1).volts);
        EXPECT_FLOAT_EQ(display->ReadoutVoltsDiv2, VoltsPerDiv(c.voltsDiv2).volts);
        EXPECT_EQ(display->ReadoutOnCh1, c.onCh1);
        // The block just drawn has posted another message 1026. Leaving and then emptying both
        // queues lets the next case begin with its own message and its own block.
        page->OscilloscopePageLeave();
        DeliverNextBlockMessage();
        DeliverBlock();
    }
}

TEST_F(ScopePageTest, Overloads_ShowOverAndTheirCount_ACleanBlockClearsTheLabel)
{
    Start();
    int block = 0;
    // Only the first block is changed; the second stays as the card recorded it and serves as the
    // one without overloads.
    tap->onBlock = [&block](WAVEHDR& header, const PCMWAVEFORMAT&) {
        if (block++ != 0)
            return;
        auto* samples = reinterpret_cast<std::int16_t*>(header.lpData);
        // Index 4 is the left sample of frame 2 and index 9 the right one of frame 4. So the count
        // of 2 covers both channels and both ends of the 16-bit range.
        samples[4] = 32767;
        samples[9] = -32768;
    };
    page->OscilloscopePageActivate();
    RunBlock();
    EXPECT_EQ(page->Label5->text(), QStringLiteral("Over 2"));
    RunBlock();
    EXPECT_EQ(page->Label5->text(), QString());
}

TEST_F(ScopePageTest, Block_ThatCannotBeTaken_DrawsNothing_AndTheRunGoesOn)
{
    Start();
    page->OscilloscopePageActivate();
    RunBlock();
    // A copy, as the display's own vector may change with the next block. The sine set below is
    // about two divisions high, so drawing it by mistake would show as a difference.
    const std::vector<float> before = display->Trace2;
    tap->failInClose = MMSYSERR_ERROR;
    tap->onBlock = SineBlock{0.5, 0.0, 0.5, 0.0};
    RunBlock();
    EXPECT_EQ(display->Trace2, before);
    tap->failInClose = 0;
    // The device is still open from the failed close; the next capture may
    // fail on it or not, but a message 1026 was posted for it.
    const int received = messages.received;
    DeliverNextBlockMessage();
    EXPECT_EQ(messages.received, received + 1);
}

TEST_F(ScopePageTest, BlockLostToFailedDevice_StopsTheScopeWithItsErrorBox_AndDrawsNothing)
{
    Start();
    page->OscilloscopePageActivate();
    RunBlock();
    const std::vector<float> before = display->Trace1;
    const int received = messages.received;
    // Halves the recorded length, so the block comes back incomplete; together with the failing
    // reset, the page must treat it as a device error and not as a short trace.
    tap->onBlock = [](WAVEHDR& header, const PCMWAVEFORMAT&) { header.dwBytesRecorded /= 2; };
    tap->failInReset = MMSYSERR_NODRIVER;
    RunBlock();
    EXPECT_FALSE(page->ScopeRunning());
    EXPECT_EQ(display->Trace1, before);
    ExpectStartSamplenBox(session, MMSYSERR_NODRIVER);
    // Nothing re-arms it.
    Drain();
    // The one extra message is the one the first block had left waiting. The lost block must post
    // none.
    EXPECT_EQ(messages.received, received + 1);
    EXPECT_FALSE(CaptureOpen());
}

TEST_F(ScopePageTest, BlockHandedOnByTheSoundSystemsReset_IsNotDrawn_AndEndsTheRun)
{
    Start();
    page->OscilloscopePageActivate();
    RunBlock();
    const std::vector<float> before = display->Trace1;
    const QString overloads = page->Label5->text();
    // Brings the run to the point where a capture is finished but its block has not reached the
    // page, so the reset below is what hands it on.
    DeliverNextBlockMessage(); // the card has filled the next block
    const int received = messages.received;
    // Loud and clipped, as the card reads it once the volumes are put back.
    tap->onBlock = SineBlock{1.2, 0.0, 1.2, 0.0};
    ASSERT_EQ(ResetSoundSystem(), 0);
    EXPECT_FALSE(page->ScopeRunning());
    EXPECT_EQ(display->Trace1, before);
    EXPECT_EQ(page->Label5->text(), overloads);
    Drain();
    EXPECT_EQ(messages.received, received);
    EXPECT_FALSE(CaptureOpen());
}

// The card's right path at 1 kHz and 44.1 kHz: the RC low-pass, corner
// 1000 Hz, bilinear with the corner pre-warped.
double LowPassGain(double frequencyHz, double rateHz)
{
    // Dividing by the tangent at the corner is the pre-warping. At 1000 Hz both tangents are
    // equal, the ratio is 1 and the gain is 1 / sqrt(2) = 0.707 at any rate.
    const double ratio = std::tan(std::numbers::pi * frequencyHz / rateHz) /
                         std::tan(std::numbers::pi * 1000.0 / rateHz);
    return 1.0 / std::sqrt(1.0 + ratio * ratio);
}

TEST_F(ScopePageTest, ToneOnTheLoopbackCard_RunsBlockAfterBlock_AndShowsItsPeriodAndTheLowPassOnChannel1)
{
    Start();
    ToneSettings tone;
    tone.ToneFrequency = 1000;
    ASSERT_EQ(StartTone(1000, -1, 44100, tone), 0);
    settings = {10, 10, 5, true, false, false, false}; // trigger on channel 2, rising
    double peak2 = 0.0;
    // Reads the left samples, channel 2, over the second half of each block. The peak starts again
    // at 0 every time, so after the last round it belongs to the block that is on the display.
    tap->onBlock = [&peak2](WAVEHDR& header, const PCMWAVEFORMAT&) {
        const auto* samples = reinterpret_cast<const std::int16_t*>(header.lpData);
        peak2 = 0.0;
        for (std::size_t i = Frames(header) / 2; i < Frames(header); ++i)
            peak2 = std::max(peak2, std::abs(samples[2 * i] / 32768.0));
    };
    page->OscilloscopePageActivate();
    for (int round = 0; round < 6; ++round)
        RunBlock();
    EXPECT_EQ(tap->inStarts, 6);
    EXPECT_TRUE(page->ScopeRunning());
    ASSERT_EQ(PointCount(), 512u);
    // Guards the checks below: a silent card would make the height of trace 2 zero, and the ratio
    // of the heights divides by it.
    ASSERT_GT(peak2, 0.01);

    const float offset2 = page->View().yOffset2;
    const double divisions2 = peak2 * VoltScale268 / 0.1;
    const auto [min2, max2] = std::minmax_element(display->Trace2.begin(), display->Trace2.end());
    EXPECT_NEAR(*max2 - offset2, divisions2, 0.01 * divisions2);
    EXPECT_NEAR(offset2 - *min2, divisions2, 0.01 * divisions2);
    const auto [min1, max1] = std::minmax_element(display->Trace1.begin(), display->Trace1.end());
    // Taking largest minus smallest drops the zero lines from the ratio, and both channels are at
    // the same volts per division, so what remains is the filter's gain, 0.707 within 0.01.
    EXPECT_NEAR((*max1 - *min1) / (*max2 - *min2), LowPassGain(1000.0, 44100.0), 0.01);

    // Rising crossings of channel 2's zero line lie one period apart: the
    // first at the start of the trace, the next 1 ms later (within a sample).
    std::vector<float> crossings;
    // Counts a point that lies exactly on the zero line as still below it, so one passage cannot
    // be counted twice. The 512 points hold about 11.6 periods, more than enough for the two
    // crossings needed.
    for (std::size_t i = 1; i < PointCount(); ++i)
        if (display->Trace2[i - 1] <= offset2 && display->Trace2[i] > offset2)
            crossings.push_back(display->Times[i]);
    ASSERT_GE(crossings.size(), 2u);
    EXPECT_NEAR(display->Trace2[0], offset2, 2.0 * std::numbers::pi / 44.1 * divisions2);
    // A period is 44.1 samples but crossings are found on whole samples, 44 or 45 apart, so 1.5
    // samples of tolerance leave room for that.
    EXPECT_NEAR(crossings[1] - crossings[0], 0.001, 1.5 / 44100.0);
}

} // namespace
