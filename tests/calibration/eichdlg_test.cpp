// The calibration dialog: its controls and texts, the edits' formats and
// checks, "Beginn" and "Ende", the two warnings of OK, the level meter on
// the loopback card, and the menu's run with its stops and its save.
#include "calibration/Eichdlg.h"

#include "tests/analyser/SoundStart.h"
#include "tests/analyser/TapCard.h"
#include "tests/app/InstantLoopback.h"
#include "tests/app/ProgramSession.h"

#include "platform/ui/HelpViewer.h"
#include "platform/wave/DeviceRegistry.h"
#include "sound/Capture.h"
#include "sound/Mixer.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

const QString Invalid = QStringLiteral("Eichwert falsch");
const QString NotStarted = QStringLiteral("Kein Eichvorgang gestartet");

// The sound card's work arrives through the event queue, and handling one event can post the next,
// so the tests wait in rounds of processEvents instead of in milliseconds.
void RunEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents();
}

// The session is declared before the dialog, so it is built first and destroyed last: message
// boxes raised during the dialog's whole life are still recorded in session.messages. TearDown of
// the derived fixtures runs before either is destroyed.
class EichDlgTest : public testing::Test {
protected:
    // Keeps the order in which the boxes came up, so comparing the result with a list also checks
    // the sequence of the warnings.
    std::vector<QString> Texts() const
    {
        std::vector<QString> texts;
        for (const MessageRequest& message : session.messages)
            texts.push_back(message.text);
        return texts;
    }

    // Puts raw text into the edits without the formatting of FillCalibrationDialog, so malformed
    // input can be tried. It also works while Edit1 is disabled, as setText ignores the enabled
    // state.
    void SetEdits(const QString& volt, const QString& factor, const QString& offset)
    {
        dialog.Edit1->setText(volt);
        dialog.Edit2->setText(factor);
        dialog.Edit3->setText(offset);
    }

    ProgramSession session;
    TEichDlg dialog;
};

TEST_F(EichDlgTest, Controls_CarryTheirTextsAndHelpContext)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kalibrierung"));
    EXPECT_EQ(HelpContextOf(&dialog), 3);
    EXPECT_EQ(dialog.size(), QSize(TEichDlg::ClientWidth, TEichDlg::ClientHeight));
    EXPECT_EQ(dialog.GroupBox1->title(), QStringLiteral("Osziloskop"));
    EXPECT_EQ(dialog.GroupBox2->title(), QStringLiteral("Spektrum Analyser"));
    EXPECT_EQ(dialog.Label1->text(),
              QStringLiteral("Sinussignal >100mV langsam erhöhen bis gerade OVER erscheint, dann "
                             "gemessene Spannung eintragen"));
    EXPECT_TRUE(dialog.Label1->wordWrap());
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("mV eff"));
    EXPECT_EQ(dialog.Label3->text(), QStringLiteral("under"));
    EXPECT_EQ(dialog.Edit1->text(), QStringLiteral("100.0"));
    EXPECT_FALSE(dialog.Edit1->isEnabled());
    EXPECT_EQ(dialog.Button1->text(), QStringLiteral("Beginn"));
    EXPECT_EQ(dialog.Button2->text(), QStringLiteral("Ende"));
    std::vector<QString> labels;
    // These labels are reached through their group box and not through members. The comparison is
    // ordered, so the order in which the dialog creates them counts too.
    for (const QLabel* label : dialog.GroupBox2->findChildren<QLabel*>())
        labels.push_back(label->text());
    EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("Faktor "), QStringLiteral("Offset"),
                                            QStringLiteral("Einstellung für korrekte"),
                                            QStringLiteral("Pegellinearität und Position im"),
                                            QStringLiteral("Diagramm in der Y-Achse")}));
}

TEST_F(EichDlgTest, Shown_EveryControlFitsTheClientArea_AndOkIsTheDefault)
{
    dialog.FillCalibrationDialog(268.0F, 8.722F, 9.1F);
    dialog.show();
    // Layout and focus changes after show() are partly delivered as events; geometry and
    // hasFocus() are read once those have run.
    RunEvents(2);
    EXPECT_TRUE(dialog.OKBtn->isDefault());
    EXPECT_TRUE(dialog.OKBtn->hasFocus());
    // Controls inside a group box have positions relative to that box, so their origin is mapped
    // to the dialog before it is compared with the dialog's rectangle.
    const auto inDialog = [this](const QWidget* control) {
        return QRect(control->mapTo(&dialog, QPoint(0, 0)), control->size());
    };
    std::vector<const QWidget*> controls = {dialog.Label1,  dialog.Edit1,  dialog.Label2,    dialog.Label3,
                                            dialog.Button1, dialog.Button2, dialog.Edit2,     dialog.Edit3,
                                            dialog.OKBtn,   dialog.CancelBtn, dialog.HelpBtn};
    for (const QLabel* label : dialog.GroupBox2->findChildren<QLabel*>())
        controls.push_back(label);
    for (const QWidget* control : controls) {
        // Labels, edits and buttons share no base class method for their text, but each has a Qt
        // property "text"; reading that lets one loop handle them all.
        const std::string name = control->objectName().toStdString() + " " +
                                 control->property("text").toString().toStdString();
        EXPECT_TRUE(dialog.rect().contains(inDialog(control))) << name;
        EXPECT_GE(control->height(), control->minimumSizeHint().height()) << name;
        // Its text on one line, but for the word-wrapped instruction.
        if (control != dialog.Label1) {
            EXPECT_GE(control->width(), control->fontMetrics().horizontalAdvance(control->property("text").toString()))
                << name;
        }
    }
    // The meter holds its widest reading.
    EXPECT_GE(dialog.Label3->width(), dialog.Label3->fontMetrics().horizontalAdvance(QStringLiteral("over 16000")));
}

TEST_F(EichDlgTest, Fill_WritesTheValuesInTheirFormats_AndClearsTheState)
{
    struct Case {
        float volt, factor, offset;
        const char *edit1, *edit2, *edit3;
    };
    // The volts have one decimal and are padded to five characters: 5.0 becomes "  5.0", while
    // 1234.56 rounds to "1234.6" and is simply longer. Factor and offset have five decimals and no
    // padding, so 0.000004 shows as "0.00000".
    const Case cases[] = {
        {268.0F, 8.722F, 9.1F, "268.0", "8.72200", "9.10000"},
        {500.0F, -1.5F, -7.22F, "500.0", "-1.50000", "-7.22000"},
        {5.0F, 10.0F, 0.0F, "  5.0", "10.00000", "0.00000"},
        {1234.56F, 0.000004F, -100.0F, "1234.6", "0.00000", "-100.00000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit1);
        dialog.FillCalibrationDialog(c.volt, c.factor, c.offset);
        EXPECT_EQ(dialog.Edit1->text(), QString::fromLatin1(c.edit1));
        EXPECT_EQ(dialog.Edit2->text(), QString::fromLatin1(c.edit2));
        EXPECT_EQ(dialog.Edit3->text(), QString::fromLatin1(c.edit3));
        EXPECT_FALSE(dialog.CalibrationActive());
        EXPECT_FALSE(dialog.MeasurementStarted());
    }
}

TEST_F(EichDlgTest, Read_TakesThreeNumbers_AndRefusesTextZeroOrNegativeVoltsAndSingleOverflow)
{
    struct Case {
        const char *edit1, *edit2, *edit3;
        bool valid;
        float volt, factor, offset;
    };
    // The limits are those of a single. 3.4e38 still fits below its maximum of about 3.403e38 and
    // 1e39 does not; 1e-50 underflows to 0 and is refused as zero volts. Zero or negative values
    // are fine for factor and offset, and a decimal comma is refused.
    const Case cases[] = {
        {"500.0", "8.72200", "9.10000", true, 500.0F, 8.722F, 9.1F},
        {"  5.0", "-2", "1e1", true, 5.0F, -2.0F, 10.0F},
        {"3.5", "0", "-0.5", true, 3.5F, 0.0F, -0.5F},
        {"3.4e38", "-3.4e38", "3.4e38", true, 3.4e38F, -3.4e38F, 3.4e38F},
        // Negative volts, and numbers that are infinite as a single.
        {"-3.5", "0", "0", false, 0, 0, 0},
        {"1e39", "8.722", "9.1", false, 0, 0, 0},
        {"268.0", "1e39", "9.1", false, 0, 0, 0},
        {"268.0", "8.722", "-1e39", false, 0, 0, 0},
        {"1e-50", "8.722", "9.1", false, 0, 0, 0},
        {"inf", "8.722", "9.1", false, 0, 0, 0},
        {"0", "8.722", "9.1", false, 0, 0, 0},
        {"0.0", "8.722", "9.1", false, 0, 0, 0},
        {"abc", "8.722", "9.1", false, 0, 0, 0},
        {"", "8.722", "9.1", false, 0, 0, 0},
        {"268,0", "8.722", "9.1", false, 0, 0, 0},
        {"268.0", "x", "9.1", false, 0, 0, 0},
        {"268.0", "8.722", "", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit1) + " / " + c.edit2 + " / " + c.edit3);
        SetEdits(QString::fromLatin1(c.edit1), QString::fromLatin1(c.edit2), QString::fromLatin1(c.edit3));
        // The -1 marks show whether a refused read wrote anything. In the row "268.0", "8.722",
        // "-1e39" the first two numbers are good, so the dialog may store its results only after
        // all three have passed.
        float volt = -1.0F;
        float factor = -1.0F;
        float offset = -1.0F;
        ASSERT_EQ(dialog.ReadCalibrationDialog(volt, factor, offset), c.valid);
        if (c.valid) {
            EXPECT_FLOAT_EQ(volt, c.volt);
            EXPECT_FLOAT_EQ(factor, c.factor);
            EXPECT_FLOAT_EQ(offset, c.offset);
        } else {
            EXPECT_EQ(volt, -1.0F) << "nothing is set from a refused dialog";
            EXPECT_EQ(factor, -1.0F);
            EXPECT_EQ(offset, -1.0F);
        }
    }
}

// Edit1 takes the measured voltage, so it is open just between "Ende" and the next "Beginn".
// Hiding locks it again, which makes the next showing start in the same state as the first.
TEST_F(EichDlgTest, BeginnThenEnde_EnablesEdit1_AndHidingDisablesItAgain)
{
    dialog.FillCalibrationDialog(268.0F, 8.722F, 9.1F);
    dialog.show();
    RunEvents(2);
    EXPECT_FALSE(dialog.Edit1->isEnabled());

    dialog.Button1->click();
    EXPECT_TRUE(dialog.CalibrationActive());
    EXPECT_FALSE(dialog.Edit1->isEnabled());
    dialog.Button2->click();
    EXPECT_FALSE(dialog.CalibrationActive());
    EXPECT_TRUE(dialog.Edit1->isEnabled());
    EXPECT_TRUE(dialog.Edit1->hasFocus());

    // "Ende" then "Beginn" starts the meter again.
    dialog.Button1->click();
    EXPECT_TRUE(dialog.CalibrationActive());
    EXPECT_FALSE(dialog.Edit1->isEnabled());
    dialog.Button2->click();
    dialog.hide();
    EXPECT_FALSE(dialog.Edit1->isEnabled());
    EXPECT_FALSE(dialog.CalibrationActive());
}

TEST_F(EichDlgTest, OkBeforeAnyBlock_WarnsInOrder_AndStaysOpen)
{
    struct Case {
        const char* factor;
        std::vector<QString> warnings;
    };
    // A bad edit does not hide the missing measurement: one click on OK gives both warnings, the
    // one about the value first.
    const Case cases[] = {
        {"8.72200", {NotStarted}},
        {"abc", {Invalid, NotStarted}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        session.messages.clear();
        dialog.FillCalibrationDialog(268.0F, 8.722F, 9.1F);
        dialog.Edit2->setText(QString::fromLatin1(c.factor));
        // QDialog::accept() would set the result to Accepted, so a result that is still Rejected
        // after the click shows that OK did not close the dialog.
        dialog.setResult(QDialog::Rejected);
        dialog.OKBtn->click();
        EXPECT_EQ(Texts(), c.warnings);
        for (const MessageRequest& message : session.messages) {
            EXPECT_EQ(message.icon, MessageIcon::Warning);
            EXPECT_EQ(message.buttons, MessageButtons::Ok);
        }
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
}

// The dialog on the loopback card with its instant clock, the sound layer
// started as at program start (master 12 dB down).
class EichDlgMeterTest : public EichDlgTest {
protected:
    // The loopback member is already built when SetUp runs, so the sound layer starts on that
    // card. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_EQ(StartSoundLayerAsAtProgramStart(), 0);
        // 16 bits both ways, so the tone's amplitude is 32767 / 32768.
        SetDeviceBits(16, 16);
    }
    // The meter ends first and gets event rounds to finish its block; after that the tone and the
    // sound system go. The last rounds deliver what is still queued while the dialog exists.
    void TearDown() override
    {
        dialog.Button2Click();
        RunEvents(10);
        StopTone();
        DoneSoundSystem();
        RunEvents(2);
    }

    // "Beginn", a few blocks, "Ende", and the last block under way.
    void Meter(int rounds = 20)
    {
        dialog.Button1->click();
        RunEvents(rounds);
        dialog.Button2->click();
        RunEvents(10);
    }

    // Turns a reading such as " 25.5%" back into 25.5. A reading of "over 7" fails both checks.
    // They are EXPECTs because the ASSERT macros need a function that returns void.
    double ShownLevel() const
    {
        QString text = dialog.Label3->text();
        EXPECT_TRUE(text.endsWith(QLatin1Char('%'))) << text.toStdString();
        text.chop(1);
        bool ok = false;
        const double level = text.trimmed().toDouble(&ok);
        EXPECT_TRUE(ok) << text.toStdString();
        return level;
    }

    InstantLoopback loopback;
};

TEST_F(EichDlgMeterTest, Meter_ShowsTheLevelOfALoopbackSine)
{
    ToneSettings tone;
    tone.ToneFrequency = 1000;
    tone.LevelLeft = 0;
    tone.LevelRight = -100; // silence
    ASSERT_EQ(StartTone(tone.ToneFrequency, -1, TEichDlg::MeterRateHz, tone), 0);
    dialog.FillCalibrationDialog(268.0F, 8.722F, 9.1F);
    Meter();
    EXPECT_TRUE(dialog.MeasurementStarted());
    EXPECT_FALSE(CaptureOpen()) << "after Ende no capture is left";
    // Left heard at the master's 16384 / 65535 of the tone's 32767 / 32768;
    // sum of |sin| over 8000 frames = 8000 * 2 / pi. Tolerance: 181.4
    // periods are not whole (about 0.3 % of the level) plus the display's
    // one decimal.
    const double amplitude = (32767.0 / 32768.0) * (16384.0 / 65535.0);
    // With 8000 frames this is 5092.96 * 0.25 / 50, about 25.46. The 0.3 % is then some 0.08 and
    // rounding to one decimal adds up to 0.05, which together stay below the 0.15 allowed.
    const double expected = TEichDlg::MeterFrames * 2.0 / std::numbers::pi * amplitude / 50.0;
    EXPECT_NEAR(ShownLevel(), expected, 0.15);
}

// The meter on a tapped card whose stream dies during a block: the dialog
// says so instead of a meter that only stands still.
class EichDlgFailingDeviceTest : public EichDlgTest {
protected:
    // The tap card has to be installed before the sound layer starts, so that the layer opens its
    // devices on it. The fixture keeps a plain pointer for setting failures and reading counters,
    // and does not delete it.
    void SetUp() override
    {
        tap = InstallInstantTapCard({});
        ASSERT_EQ(StartSoundLayerAsAtProgramStart(), 0);
    }
    void TearDown() override
    {
        dialog.Button2Click();
        RunEvents(10);
        DoneSoundSystem();
        RunEvents(2);
    }

    // The one box the meter shows for a device that failed: its error
    // text, OK and Help, help context 17.
    void ExpectTheStartSamplenBox(MMRESULT code)
    {
        // The size check guards the access to messages[0]. A failed ASSERT leaves just this
        // helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to end the test as well.
        ASSERT_EQ(session.messages.size(), 1u) << session.MessageTexts();
        const MessageRequest& box = session.messages[0];
        EXPECT_EQ(box.text, QStringLiteral("Problem beim Start Samplen (") +
                                QString::fromStdString(WaveErrorText(code)) + QStringLiteral(")"));
        EXPECT_EQ(box.icon, MessageIcon::Error);
        EXPECT_EQ(box.buttons, MessageButtons::OkHelp);
        EXPECT_EQ(box.helpContext, 17);
    }

    TapCard* tap = nullptr;
};

TEST_F(EichDlgFailingDeviceTest, BlockLostToFailedDevice_ShowsTheErrorBox_AndStopsTheMeter)
{
    // The block comes back with half its bytes, and the reset of the input then fails; the code
    // set for the reset is the one the box must show.
    tap->onBlock = [](WAVEHDR& header, const PCMWAVEFORMAT&) { header.dwBytesRecorded /= 2; };
    tap->failInReset = MMSYSERR_NODRIVER;
    dialog.Button1->click();
    RunEvents(10);
    ASSERT_NO_FATAL_FAILURE(ExpectTheStartSamplenBox(MMSYSERR_NODRIVER));
    // One start in all: after the failure the meter did not try another block by itself, which
    // would bring up a box each time.
    EXPECT_EQ(tap->inStarts, 1);
    EXPECT_FALSE(CaptureOpen());
}

TEST_F(EichDlgFailingDeviceTest, FailedStart_ShowsTheErrorBox_AndStopsTheMeter)
{
    tap->failInOpen = MMSYSERR_NODRIVER;
    dialog.Button1->click();
    RunEvents(10);
    ASSERT_NO_FATAL_FAILURE(ExpectTheStartSamplenBox(MMSYSERR_NODRIVER));
    // The failure comes at opening, so the device is never started, and without a block the
    // measurement does not count as started.
    EXPECT_EQ(tap->inStarts, 0);
    EXPECT_FALSE(dialog.MeasurementStarted());
    // "Ende" then "Beginn" tries again.
    tap->failInOpen = 0;
    // "Ende" comes first because the dialog has to leave its calibrating state before "Beginn" can
    // start the meter anew. The one message counted below is still that of the first attempt.
    dialog.Button2->click();
    dialog.Button1->click();
    RunEvents(10);
    EXPECT_EQ(session.messages.size(), 1u) << session.MessageTexts();
    EXPECT_TRUE(dialog.MeasurementStarted());
}

TEST_F(EichDlgMeterTest, Meter_ShowsClippedSamples_AsOver)
{
    ToneSettings tone;
    tone.ToneFrequency = 1000;
    ASSERT_EQ(StartTone(tone.ToneFrequency, -1, TEichDlg::MeterRateHz, tone), 0);
    // Master up and the CD input on top of the line: past full scale.
    SetOutVolume(65535, AuxMaster);
    // The loopback card mixes the CD input with the line, so the sum at full master volume goes
    // past full scale and the meter counts clipped samples instead of showing a percentage.
    SetAuxVolume(65535, AuxCd);
    Meter();
    // The CD input is turned down again before the first ASSERT, which would otherwise leave the
    // test with it still up.
    SetAuxVolume(0, AuxCd);
    const QString text = dialog.Label3->text();
    ASSERT_TRUE(text.startsWith(QStringLiteral("over "))) << text.toStdString();
    // Skips the five characters of "over ", so "over 7" gives 7. Text that is no number would give
    // 0 and fail.
    EXPECT_GT(text.mid(5).toInt(), 0);
}

TEST_F(EichDlgMeterTest, OkAfterABlock_CloseOnlyWithValidEdits)
{
    struct Case {
        const char* volt;
        std::vector<QString> warnings;
        bool accepted;
    };
    const Case cases[] = {
        {"500.0", {}, true},
        {"0", {Invalid}, false},
        {"fünf", {Invalid}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volt);
        session.messages.clear();
        // Filling also clears the started flag left by the previous case, so the ASSERT after
        // Meter proves that a block arrived in this round.
        dialog.FillCalibrationDialog(268.0F, 8.722F, 9.1F);
        Meter(6);
        ASSERT_TRUE(dialog.MeasurementStarted());
        // Set after the metering, in place of the 268.0 from the fill. The text is read as UTF-8
        // because of the umlaut in one case.
        dialog.Edit1->setText(QString::fromUtf8(c.volt));
        // The first case leaves the result at Accepted; without this reset the refused cases after
        // it would look accepted.
        dialog.setResult(QDialog::Rejected);
        dialog.OKBtn->click();
        EXPECT_EQ(Texts(), c.warnings);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    }
}

TEST_F(EichDlgMeterTest, Eichen1Click_StopsTheInstruments_AndStoresOnlyOnOk)
{
    struct Case {
        const char* name;
        bool confirm;
        std::vector<std::string> steps;
    };
    // The three instruments stop before the dialog opens, and the restart comes last whether or
    // not the values are confirmed. Saving happens on OK alone, ahead of the restart.
    const Case cases[] = {
        {"OK", true, {"sweep", "analyser", "oscilloscope", "save", "restart"}},
        {"Cancel", false, {"sweep", "analyser", "oscilloscope", "restart"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float volt = 268.0F;
        // Starts at a value other than volt, so the test can tell that OK writes the entered
        // voltage to both and that Cancel leaves both alone.
        float output = 123.0F;
        float factor = 8.722F;
        float offset = 9.1F;
        std::vector<std::string> steps;
        // Makes a callback that logs its name. The name is captured by value because the parameter
        // is gone by the time the callback runs; the list is shared by reference.
        const auto step = [&steps](const char* name) { return [&steps, name] { steps.emplace_back(name); }; };
        bool shownDisabled = false;
        // Eichen1Click does not return until the dialog closes, so the user's part is queued
        // beforehand and runs inside the dialog's event loop.
        QTimer::singleShot(0, &dialog, [&] {
            shownDisabled = dialog.isVisible() && !dialog.Edit1->isEnabled();
            steps.emplace_back("shown");
            // OK refuses to close without a measured block, so one is taken before the edits are
            // set and the button is clicked.
            Meter(6);
            SetEdits(QStringLiteral("500.0"), QStringLiteral("7.5"), QStringLiteral("-3.25"));
            if (c.confirm)
                dialog.OKBtn->click();
            else
                dialog.CancelBtn->click();
        });
        // The callbacks are passed by position, with restart ahead of save, although on OK save
        // runs first. Swapping the last two here would break the expected sequence.
        const bool confirmed = Eichen1Click(
            dialog, nullptr, {volt, output, factor, offset},
            {step("sweep"), step("analyser"), step("oscilloscope"), step("restart"), step("save")});
        EXPECT_EQ(confirmed, c.confirm);
        EXPECT_TRUE(shownDisabled) << "the dialog opens with Edit1 disabled";
        std::vector<std::string> expected = c.steps;
        // "shown" is logged by the timer and belongs after the three stops, at index 3: sweep,
        // analyser, oscilloscope, shown, then save and restart, or restart alone.
        expected.insert(expected.begin() + 3, "shown");
        EXPECT_EQ(steps, expected);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.CalibrationActive());
        if (c.confirm) {
            EXPECT_EQ(volt, 500.0F);
            EXPECT_EQ(output, 500.0F);
            EXPECT_EQ(factor, 7.5F);
            EXPECT_EQ(offset, -3.25F);
        } else {
            EXPECT_EQ(volt, 268.0F);
            EXPECT_EQ(output, 123.0F);
            EXPECT_EQ(factor, 8.722F);
            EXPECT_EQ(offset, 9.1F);
        }
        EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
    }
}

TEST(Eichen1ClickWithoutInput, DoesNothing)
{
    ProgramSession session;
    // No devices at all: no usable input format.
    auto previous = SetWaveServices(std::make_unique<DeviceRegistry>());
    // The formats are worked out again from the empty registry; the ASSERT makes sure that the
    // condition under test, no input format, really holds.
    BuildFeatureList();
    ASSERT_EQ(InputFormats(), 0U);
    TEichDlg dialog;
    float volt = 268.0F;
    float output = 123.0F;
    float factor = 8.722F;
    float offset = 9.1F;
    int calls = 0;
    const auto count = [&calls] { ++calls; };
    bool shown = false;
    // Fires inside the dialog's loop only if it was opened.
    QTimer::singleShot(0, &dialog, [&] {
        // If the dialog did open, this records it and closes it, so the test fails instead of
        // waiting for ever.
        shown = dialog.isVisible();
        dialog.reject();
    });
    EXPECT_FALSE(Eichen1Click(dialog, nullptr, {volt, output, factor, offset}, {count, count, count, count, count}));
    // With no dialog loop the timer is still pending. It runs here, while the locals it refers to
    // exist, and finds the dialog hidden.
    RunEvents(2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(volt, 268.0F);
    EXPECT_TRUE(session.messages.empty());
    EXPECT_FALSE(shown);
    // The wave services are global to the process, so the earlier ones are put back for the tests
    // that follow.
    SetWaveServices(std::move(previous));
}

} // namespace
