// The generator window: its controls' limits and texts, the "GEN" section,
// and what the loopback card hears while the controls change a playing tone.
#include "GeneratorFixture.h"

#include "platform/ui/HelpViewer.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/SpinButton.h"
#include "sound/Capture.h"
#include "dsp/noise/NoiseSynthesis.h"
#include "sound/NoisePlayback.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <numbers>

namespace {

// ---------------------------------------------------------------------------
// Frequency controls

enum class Spin { CoarseUp, CoarseDown, FineUp, FineDown };

// One click and what it must leave: expectedHz equals fromHz where the step is refused.
struct SpinCase {
    std::int32_t fromHz;
    Spin spin;
    std::int32_t expectedHz;
};

// Emits the button's signal directly, so the window's handler runs just as after a click but
// without mouse events or auto-repeat. Coarse buttons step by 100 Hz, fine ones by 1 Hz.
void Click(TWavegen& window, Spin spin)
{
    switch (spin) {
    case Spin::CoarseUp: emit window.GrobSpin->upClicked(); break;
    case Spin::CoarseDown: emit window.GrobSpin->downClicked(); break;
    case Spin::FineUp: emit window.FeinSpin->upClicked(); break;
    case Spin::FineDown: emit window.FeinSpin->downClicked(); break;
    }
}

// A step is taken whole or not at all, never cut to the limit: 110 - 100 = 10 is taken, 109 - 100
// = 9 is refused and 109 stays. Upwards 23900 reaches 24000, while 23901 would become 24001 and
// stays. 2147483647 also has to stay, as adding 100 to it would not fit 32 bits.
TEST_F(GeneratorTest, SpinButtons_StepOnlyInside10To24000Hz)
{
    Start();
    const SpinCase cases[] = {
        {109, Spin::CoarseDown, 109},   {110, Spin::CoarseDown, 10},   {1000, Spin::CoarseUp, 1100},
        {23900, Spin::CoarseUp, 24000}, {23901, Spin::CoarseUp, 23901}, {11, Spin::FineDown, 10},
        {10, Spin::FineDown, 10},       {23999, Spin::FineUp, 24000},  {24000, Spin::FineUp, 24000},
        // From a settings file: above the range only downward steps are made.
        {50000, Spin::FineUp, 50000},   {50000, Spin::CoarseDown, 49900},
        {2147483647, Spin::CoarseUp, 2147483647}, {-5, Spin::FineDown, -5},
    };
    for (const SpinCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromHz << " spin " << static_cast<int>(c.spin));
        // SetFrequency has no range check, which is how 50000 and -5 get in here. It also makes
        // each case independent of the one before.
        generator->SetFrequency(c.fromHz);
        Click(*generator, c.spin);
        EXPECT_EQ(generator->Tone().ToneFrequency, c.expectedHz);
        EXPECT_EQ(generator->GfreqText->text(), QString::number(c.expectedHz));
        EXPECT_FALSE(ToneRunning());
    }
}

// taken tells whether the text becomes the frequency; if not, the 1000 Hz set before it must
// remain.
struct TypedCase {
    const char* text;
    bool taken;
};

// The limits are those of the spin buttons, but here the whole text has to be a number: "12a" is
// not read as 12. The frequency changes with each edit signal, without a confirming key.
TEST_F(GeneratorTest, TypedFrequency_TakenOnlyAsWholeNumberFrom10To24000)
{
    Start();
    const TypedCase cases[] = {
        {"10", true},     {"24000", true}, {"440", true},  {"9", false},  {"24001", false},
        {"50000", false}, {"", false},     {"12a", false}, {"1e3", false}, {"-440", false},
        {"99999999999", false},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.text);
        generator->SetFrequency(1000);
        generator->GfreqText->setText(QString::fromLatin1(c.text));
        // QLineEdit sends textEdited only for input by the user, not for setText, so the test
        // sends it itself. Without this line the window would not notice the text.
        emit generator->GfreqText->textEdited(generator->GfreqText->text());
        // atoi is reached only for texts that are taken. This matters for "99999999999", which
        // does not fit the int it returns.
        EXPECT_EQ(generator->Tone().ToneFrequency, c.taken ? std::atoi(c.text) : 1000);
        // An ignored text stays as typed.
        EXPECT_EQ(generator->GfreqText->text(), QString::fromLatin1(c.text));
    }
}

// ---------------------------------------------------------------------------
// Levels, phases, form

struct LevelCase {
    // A scroll bar position and the label text it must give while a tone form is chosen.
    int position;
    const char* text;
};

// The position counts dB downwards, so the record holds its negative: position 37 is level -37.
// Position 100 shows "OFF" and is stored as -100. ScrollBar4 and Label4 belong to the left
// channel, ScrollBar1 and Label6 to the right.
TEST_F(GeneratorTest, LevelScrollBars_ShowDbOrOffAndSetTheLevel)
{
    Start();
    const LevelCase cases[] = {{0, "0dB"}, {1, "-1dB"}, {37, "-37dB"}, {99, "-99dB"}, {100, "OFF"}};
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.position);
        // A new window has its bars at 0 already, and an unchanged value sends no signal, so the
        // first case checks the starting texts and levels.
        generator->ScrollBar4->setValue(c.position);
        EXPECT_EQ(generator->Label4->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(generator->Tone().LevelLeft, -c.position);
        generator->ScrollBar1->setValue(c.position);
        EXPECT_EQ(generator->Label6->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(generator->Tone().LevelRight, -c.position);
    }
    EXPECT_EQ(generator->ScrollBar4->maximum(), 100);
    EXPECT_EQ(generator->ScrollBar4->minimum(), 0);
}

// taken is true for texts from -32768 to 32767, the range of the 16-bit phase fields.
struct PhaseCase {
    const char* text;
    bool taken;
};

// Each case starts from -45 degrees; a text that is no 16-bit whole number
// leaves the phase as it was.
TEST_F(GeneratorTest, PhaseEdits_TakeOnly16BitWholeNumbers)
{
    Start();
    const PhaseCase cases[] = {
        {"90", true},     {"-45", true},    {"0", true},       {"32767", true},  {"-32768", true},
        {"32768", false}, {"-32769", false}, {"70000", false}, {"abc", false},   {"", false},
        {"-", false},     {"1.5", false},   {"12a", false},
    };
    // setText alone does not send textEdited, so typing is imitated by both steps.
    const auto type = [](QLineEdit* edit, const char* text) {
        edit->setText(QString::fromLatin1(text));
        emit edit->textEdited(edit->text());
    };
    for (const PhaseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from a value other than 0 shows a refused text being read as 0, and 70000 being
        // cut to 16 bits would show as 4464.
        type(generator->phL, "-45");
        type(generator->phR, "-45");
        // The cast loses nothing: only texts marked as taken reach it, and they all fit 16 bits.
        const std::int16_t expected = c.taken ? static_cast<std::int16_t>(std::atoi(c.text)) : -45;
        type(generator->phL, c.text);
        EXPECT_EQ(generator->Tone().PhaseLeft, expected);
        // The right phase must still be the old one here, which shows that the left edit does not
        // write both channels.
        EXPECT_EQ(generator->Tone().PhaseRight, -45);
        type(generator->phR, c.text);
        EXPECT_EQ(generator->Tone().PhaseRight, expected);
        EXPECT_EQ(generator->phL->text(), QString::fromLatin1(c.text)); // as typed
    }
}

// ---------------------------------------------------------------------------
// Start, stop, failures

TEST_F(GeneratorTest, Start_PlaysAndTurnsPanelRed_StopTurnsItBlack)
{
    Start();
    generator->SetFrequency(1000);
    // Goes through the button itself, so the connection to its handler is tested too; later tests
    // mostly call GstartClick directly.
    generator->Gstart->click();
    EXPECT_TRUE(ToneRunning());
    EXPECT_TRUE(generator->PanelRed());
    EXPECT_EQ(generator->GfreqText->palette().color(QPalette::Base), QColor(Qt::red));
    // 1000 Hz at 48000 Hz: 48 frames per period, no remainder.
    EXPECT_EQ(generator->PrecOut->text(), QStringLiteral("0"));
    EXPECT_TRUE(messages.empty()) << session.MessageTexts();

    generator->Gstop->click();
    EXPECT_FALSE(ToneRunning());
    EXPECT_FALSE(generator->PanelRed());
    EXPECT_EQ(generator->GfreqText->palette().color(QPalette::Base), QColor(Qt::black));
}

TEST_F(GeneratorTest, FailingStart_ShowsErrorBoxAndLeavesPanelBlack)
{
    // The card plays 4000 ... 96000 Hz; the format query refuses the rest.
    Start();
    // 1000 Hz lies far below half of 100000 Hz, so the window's own frequency rule lets it pass
    // and the refusal comes from the card. The 0 leaves the input rate as it is.
    SetDeviceRates(0, 100000);
    generator->SetFrequency(1000);
    generator->GstartClick();
    EXPECT_FALSE(ToneRunning());
    EXPECT_FALSE(generator->PanelRed());
    // Fatal, because the lines after it read messages[0].
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Fehler bei Frequenzausgabe (") +
                                    QString::fromStdString(ToneErrorText(32)) + QStringLiteral(" )"));
    // The expected text above is built with the same function, so an empty error text would go
    // unnoticed there.
    EXPECT_FALSE(ToneErrorText(32).empty());
    EXPECT_EQ(messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(messages[0].buttons, MessageButtons::Ok);
}

// Here the format is accepted and opening the output fails. The text is written out instead of
// being built with ToneErrorText, so this also checks the wording looked up for the code.
TEST_F(GeneratorTest, FailingOpen_IsWordedFromTheOutputTexts)
{
    Start();
    // The tap hands this code back when the output is opened, so no real device has to fail.
    tap->failOutOpen = MMSYSERR_NODRIVER;
    generator->SetFrequency(1000);
    generator->GstartClick();
    EXPECT_FALSE(ToneRunning());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              QStringLiteral("Fehler bei Frequenzausgabe (Für das Wave-Ausgabegerät ist kein Treiber vorhanden. )"));
}

// Frequency 0 is a case of its own: "Start" stays silent, whereas other values outside the range,
// such as -5, bring an error box.
TEST_F(GeneratorTest, Start_DoesNothingWithoutFrequency)
{
    Start(); // no "GEN" section: frequency 0
    EXPECT_EQ(generator->GfreqText->text(), QStringLiteral("0"));
    generator->GstartClick();
    EXPECT_FALSE(ToneRunning());
    EXPECT_FALSE(generator->PanelRed());
    EXPECT_TRUE(messages.empty());
}

// The box text for a frequency the window itself refuses. It is built from the code
// TWavegen::FrequencyRefused, so the tests do not depend on how the refusal is worded.
QString RefusedText()
{
    return QStringLiteral("Fehler bei Frequenzausgabe (") +
           QString::fromStdString(ToneErrorText(TWavegen::FrequencyRefused)) + QStringLiteral(" )");
}

// fgen is the raw text after "FGEN="; plays tells whether "Start" gives a tone or the error box.
struct FileFrequencyCase {
    const char* fgen;
    std::int32_t shownHz; // what is read and shown
    bool plays;
};

// A hand-edited FGEN shows as read (a text that is no 32-bit number reads as
// 1000), but a tone starts only from 1 to 24000 Hz: 50000 Hz would alias,
// 2^31 - 1 would make the loop fit search through some 10^9 period counts.
// Below the controls' 10 Hz nothing fails, so 1 ... 9 Hz play.
TEST_F(GeneratorTest, FrequencyFromFileOutsideRange_ShownButRefusedAtStart)
{
    // "99999999999" and "12kHz" fall back to 1000 and therefore play; "12kHz" is not read as 12.
    // The smallest 32-bit number is written as -2147483647 - 1 because 2147483648 by itself does
    // not fit an int.
    const FileFrequencyCase cases[] = {
        {"50000", 50000, false},
        {"2147483647", 2147483647, false},
        {"-2147483648", -2147483647 - 1, false},
        {"-5", -5, false},
        {"24001", 24001, false},
        {"1", 1, true},
        {"9", 9, true},
        {"10", 10, true},
        {"24000", 24000, true},
        {"99999999999", 1000, true},
        {"12kHz", 1000, true},
    };
    for (const FileFrequencyCase& c : cases) {
        SCOPED_TRACE(c.fgen);
        // Has to come before Start, as the window reads the "GEN" section while it is created.
        WriteSettings(std::string("[GEN]\nFGEN=") + c.fgen + "\n");
        Start();
        EXPECT_EQ(generator->Tone().ToneFrequency, c.shownHz);
        EXPECT_EQ(generator->GfreqText->text(), QString::number(c.shownHz));
        generator->GstartClick();
        EXPECT_EQ(ToneRunning(), c.plays);
        EXPECT_EQ(generator->PanelRed(), c.plays);
        if (c.plays) {
            EXPECT_TRUE(messages.empty()) << session.MessageTexts();
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, RefusedText());
            EXPECT_EQ(messages[0].icon, MessageIcon::Error);
        }
        // The number stays as read.
        EXPECT_EQ(generator->GfreqText->text(), QString::number(c.shownHz));
        // The list belongs to the fixture's session and outlives the window, so a box left in it
        // would spoil the count of the next case.
        messages.clear();
        // Called by hand so that Start can run again for the next case. The test framework calls
        // TearDown once more at the end, so it must bear being called with nothing started.
        TearDown();
    }
}

// result is what ApplyTone returns: 0 for a started tone, otherwise the error code.
struct RateCase {
    std::int32_t frequencyHz;
    std::uint32_t rateHz;
    std::uint16_t result;
};

// Above half the output rate a tone would alias; the rate may come from a
// hand-edited "SDSOUND" too, so the rule holds for any rate. Below the
// card's 4000 Hz its own format query refuses (32) what the rule lets pass.
TEST_F(GeneratorTest, Start_RefusesFrequencyAboveHalfTheOutputRate)
{
    Start();
    constexpr std::uint16_t Refused = TWavegen::FrequencyRefused;
    // Exactly half the rate is allowed: 22050 Hz plays at 44100 Hz, 22051 Hz does not. At 20 Hz
    // the limit is 10 Hz, so 10 Hz passes the rule and then fails at the card with 32; at 19 Hz
    // the limit is 9.5 Hz and the rule itself refuses.
    const RateCase cases[] = {
        {24000, 48000, 0},       {22050, 44100, 0},       {22051, 44100, Refused},
        {24000, 44100, Refused}, {4000, 8000, 0},         {4001, 8000, Refused},
        {10, 20, 32},            {10, 19, Refused},       {440, 1, Refused},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequencyHz << " Hz at " << c.rateHz << " Hz");
        SetDeviceRates(0, c.rateHz);
        generator->SetFrequency(c.frequencyHz);
        // ApplyTone only returns the code; the error box comes from GstartClick. That is why no
        // message may have gathered by the end of the loop.
        EXPECT_EQ(generator->ApplyTone(true), c.result);
        EXPECT_EQ(ToneRunning(), c.result == 0);
        // Stops a tone that did start, so that the next case is a fresh start and its SetFrequency
        // meets a silent generator.
        generator->GstopClick();
    }
    EXPECT_TRUE(messages.empty()) << session.MessageTexts();
}

// A restart that fails is not reported: the tone stays off, the panel red,
// until "Start" starts it again.
TEST_F(GeneratorTest, FailingRestart_IsSilentAndLeavesPanelRedUntilStart)
{
    Start();
    // Puts the limit at 4000 Hz, so that one coarse step leads from a playable 3950 Hz to a
    // refused 4050 Hz that is still well inside the controls' own range.
    SetDeviceRates(0, 8000);
    generator->SetFrequency(3950);
    generator->GstartClick();
    ASSERT_TRUE(ToneRunning());

    emit generator->GrobSpin->upClicked(); // 4050 Hz: above half of 8000 Hz
    EXPECT_EQ(generator->Tone().ToneFrequency, 4050);
    // The old tone must not go on either: the number shown is already 4050, and 3950 Hz sounding
    // on would contradict it.
    EXPECT_FALSE(ToneRunning());
    EXPECT_TRUE(generator->PanelRed());
    EXPECT_TRUE(messages.empty()) << session.MessageTexts();

    // 3950 Hz would be playable again, yet the step only changes the number. Controls restart a
    // tone that is playing, and after the failed restart none is.
    emit generator->GrobSpin->downClicked(); // nothing plays, so nothing restarts
    EXPECT_EQ(generator->Tone().ToneFrequency, 3950);
    EXPECT_FALSE(ToneRunning());
    EXPECT_TRUE(generator->PanelRed());

    generator->GstartClick();
    EXPECT_TRUE(ToneRunning());
    EXPECT_TRUE(generator->PanelRed());
    EXPECT_TRUE(messages.empty()) << session.MessageTexts();
}

// ---------------------------------------------------------------------------
// What the card hears: every change restarts the playing tone.

double Degrees(double radians)
{
    // The angle is first brought into -pi to pi, since the difference of two phases may lie a full
    // turn off: -270 degrees comes out as 90.
    return std::remainder(radians, 2 * std::numbers::pi) * 180.0 / std::numbers::pi;
}

// Tolerances: a -12 dB tone fitted over 4800 16-bit samples with -100 dBFS
// noise is off by far less than 0.05 dB and 0.1 degree.
constexpr double LevelToleranceDb = 0.05;
constexpr double PhaseToleranceDeg = 0.1;

// For ratios of amplitudes, not of powers: a tenth gives -20 dB. A ratio of 0 gives minus
// infinity, so a silent channel fails the comparisons instead of slipping through.
double Db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

TEST_F(GeneratorTest, ChangesWhilePlaying_RestartTheToneTheCardHears)
{
    Start();
    generator->SetFrequency(1000);
    generator->GstartClick();
    ASSERT_TRUE(ToneRunning());
    // The level that arrives depends on the card's path, so this block is the yardstick and later
    // levels are ratios to it. 1000, 1100 and 2000 Hz all have whole periods in the 4800 frames
    // (100, 110 and 200), so one frequency does not leak into the measurement of another.
    const HeardBlock first = Hear();
    ASSERT_TRUE(first.arrived);
    const double fullLeft = ToneIn(first.left, 1000, Rate).amplitude;
    // Guards the divisions below; with no tone arriving, the ratios would mean nothing.
    ASSERT_GT(fullLeft, 0.1);

    // Coarse step: 1100 Hz, and nothing left of 1000 Hz.
    emit generator->GrobSpin->upClicked();
    HeardBlock block = Hear();
    EXPECT_NEAR(Db(ToneIn(block.left, 1100, Rate).amplitude / fullLeft), 0.0, LevelToleranceDb);
    // Fails if the old tone still sounds beside the new one or if the change comes only after the
    // measured block.
    EXPECT_LT(ToneIn(block.left, 1000, Rate).amplitude, 1e-3);

    // Typed frequency.
    generator->GfreqText->setText(QStringLiteral("2000"));
    emit generator->GfreqText->textEdited(generator->GfreqText->text());
    block = Hear();
    EXPECT_NEAR(Db(ToneIn(block.left, 2000, Rate).amplitude / fullLeft), 0.0, LevelToleranceDb);

    // Left level 20 dB down; right off.
    generator->ScrollBar4->setValue(20);
    // Position 100 is "OFF", so the right channel must vanish instead of sounding at -100 dB of
    // some base level.
    generator->ScrollBar1->setValue(100);
    block = Hear();
    EXPECT_NEAR(Db(ToneIn(block.left, 2000, Rate).amplitude / fullLeft), -20.0, LevelToleranceDb);
    EXPECT_LT(ToneIn(block.right, 2000, Rate).amplitude, 1e-4);

    // Phase: left 90 degrees ahead of what it was against the right path.
    generator->ScrollBar4->setValue(0);
    // The right channel was off and has no phase to measure, so both levels go back to 0 dB before
    // the phase test.
    generator->ScrollBar1->setValue(0);
    const HeardBlock plain = Hear();
    generator->phL->setText(QStringLiteral("90"));
    emit generator->phL->textEdited(generator->phL->text());
    const HeardBlock shifted = Hear();
    // Where a block starts within the tone is unknown, but it is the same for both channels and
    // drops out of the difference. The phase the right path adds by itself drops out when the lead
    // before is subtracted from the lead after.
    auto leadOfLeft = [](const HeardBlock& heard) {
        return ToneIn(heard.left, 2000, Rate).phaseRad - ToneIn(heard.right, 2000, Rate).phaseRad;
    };
    EXPECT_NEAR(Degrees(leadOfLeft(shifted) - leadOfLeft(plain)), 90.0, PhaseToleranceDeg);

    // Square: the fundamental of a square wave is 4 / pi of its height.
    generator->RadioGroup1->ClickItem(1);
    block = Hear();
    EXPECT_NEAR(Db(ToneIn(block.left, 2000, Rate).amplitude / fullLeft), Db(4.0 / std::numbers::pi),
                LevelToleranceDb);

    EXPECT_TRUE(ToneRunning());
    EXPECT_TRUE(generator->PanelRed());
    EXPECT_TRUE(messages.empty()) << session.MessageTexts();
}

// The right channel's own controls and a coarse step down restart the tone
// as well. The right path is the card's RC low-pass, so right is compared
// with right at the same frequency.
TEST_F(GeneratorTest, ChangesWhilePlaying_RightChannelAndStepDownRestartToo)
{
    Start();
    generator->SetFrequency(2000);
    generator->GstartClick();
    ASSERT_TRUE(ToneRunning());
    // One block gives the references for both channels: right levels are later compared with
    // plainRight, left ones with plainLeft.
    const HeardBlock plain = Hear();
    const HeardTone plainLeft = ToneIn(plain.left, 2000, Rate);
    const HeardTone plainRight = ToneIn(plain.right, 2000, Rate);
    ASSERT_GT(plainRight.amplitude, 0.01);

    generator->ScrollBar1->setValue(20);
    HeardBlock block = Hear();
    EXPECT_NEAR(Db(ToneIn(block.right, 2000, Rate).amplitude / plainRight.amplitude), -20.0,
                LevelToleranceDb);
    // The right bar must not touch the left channel.
    EXPECT_NEAR(Db(ToneIn(block.left, 2000, Rate).amplitude / plainLeft.amplitude), 0.0, LevelToleranceDb);
    // Back to full level, so that the phase is measured on a strong tone.
    generator->ScrollBar1->setValue(0);

    generator->phR->setText(QStringLiteral("90"));
    emit generator->phR->textEdited(generator->phR->text());
    block = Hear();
    const double leadBefore = plainLeft.phaseRad - plainRight.phaseRad;
    const double leadAfter = ToneIn(block.left, 2000, Rate).phaseRad - ToneIn(block.right, 2000, Rate).phaseRad;
    // Negative, because moving the right channel 90 degrees ahead reduces the left channel's lead
    // by the same amount.
    EXPECT_NEAR(Degrees(leadAfter - leadBefore), -90.0, PhaseToleranceDeg);

    emit generator->GrobSpin->downClicked();
    block = Hear();
    // 2000 - 100 = 1900 Hz, which has 190 whole periods in the block. Only the left channel is
    // compared, as the right path damps the two frequencies differently.
    EXPECT_NEAR(Db(ToneIn(block.left, 1900, Rate).amplitude / plainLeft.amplitude), 0.0, LevelToleranceDb);
    EXPECT_LT(ToneIn(block.left, 2000, Rate).amplitude, 1e-3);
    EXPECT_TRUE(ToneRunning());
    EXPECT_TRUE(messages.empty()) << session.MessageTexts();
}

// What a fitted endless 16-bit tone leaves.
std::int16_t LoopErrorOf(std::int32_t frequencyHz, std::int32_t rateHz)
{
    // The synthesis needs somewhere to write its samples, but only the loop error is used. The
    // comparisons below rely on this error depending on frequency and rate and not on the level,
    // since the tones they check may have other levels than the default settings used here.
    std::vector<unsigned char> buffer(ToneBufferBytes);
    return SynthesizeTone(frequencyHz, -1, rateHz, ToneSettings{}, 2, buffer.data()).loopError;
}

// One fine step from 997 Hz and the frequency it must lead to.
struct FineCase {
    Spin spin;
    std::int32_t expectedHz;
};

// A 1 Hz step is too fine to hear in one block; the loop fit of the
// restarted tone shows it (PrecOut is the remainder of the last start).
TEST_F(GeneratorTest, FineStepsWhilePlaying_RestartWithTheNewLoopFit)
{
    Start();
    // 48000 is no multiple of 997, so a period is no whole number of samples and the fit has
    // something to leave over. 1000 Hz would show 0.
    constexpr std::int32_t FromHz = 997;
    const FineCase cases[] = {{Spin::FineUp, 998}, {Spin::FineDown, 996}};
    for (const FineCase& c : cases) {
        SCOPED_TRACE(c.expectedHz);
        ASSERT_NE(LoopErrorOf(c.expectedHz, Rate), LoopErrorOf(FromHz, Rate)); // else the case shows nothing
        generator->SetFrequency(FromHz);
        generator->GstartClick();
        ASSERT_TRUE(ToneRunning());
        // The remainder of the starting frequency must be on display first; otherwise the check
        // after the click could not show a change.
        ASSERT_EQ(generator->PrecOut->text(), QString::number(LoopErrorOf(FromHz, Rate)));
        Click(*generator, c.spin);
        EXPECT_TRUE(ToneRunning());
        EXPECT_EQ(generator->Tone().ToneFrequency, c.expectedHz);
        // Compares both the sound layer's value and the text shown, so a restart without a
        // refreshed display would be noticed, and so would the reverse.
        EXPECT_EQ(LoopError(), LoopErrorOf(c.expectedHz, Rate));
        EXPECT_EQ(generator->PrecOut->text(), QString::number(LoopErrorOf(c.expectedHz, Rate)));
        // The next case sets 997 Hz again and expects a fresh start, so nothing may be playing by
        // then.
        generator->GstopClick();
    }
}

// ApplyTone takes the levels from the scroll bars (the sweep may have
// written the record), starts only when asked or when a tone plays, and
// shows the frequency and the last loop fit.
TEST_F(GeneratorTest, ApplyTone_TakesLevelsFromScrollBars_StartsOnlyWhenAskedOrPlaying)
{
    Start();
    generator->SetFrequency(997);
    generator->ScrollBar4->setValue(12);
    generator->ScrollBar1->setValue(100);
    // These values go into the record behind the controls' back and differ from the bars, which
    // stand at 12 and 100. Reading -12 and -100 afterwards proves that the bars win.
    generator->Tone().LevelLeft = -50;
    generator->Tone().LevelRight = 0;
    generator->Tone().ToneFrequency = 1500; // written past SetFrequency

    // 1 means that nothing was started, because it was neither asked for nor was a tone playing.
    // The levels and the frequency text are brought up to date all the same.
    EXPECT_EQ(generator->ApplyTone(false), 1);
    EXPECT_FALSE(ToneRunning());
    EXPECT_EQ(generator->Tone().LevelLeft, -12);
    EXPECT_EQ(generator->Tone().LevelRight, -100);
    EXPECT_EQ(generator->GfreqText->text(), QStringLiteral("1500"));

    EXPECT_EQ(generator->ApplyTone(true), 0);
    EXPECT_TRUE(ToneRunning());
    EXPECT_EQ(generator->PrecOut->text(), QString::number(LoopErrorOf(1500, Rate)));
    // A restart does not turn the panel red; only "Start" does.
    EXPECT_FALSE(generator->PanelRed());

    generator->Tone().ToneFrequency = 997;
    EXPECT_EQ(generator->ApplyTone(false), 0); // playing: restarted
    EXPECT_TRUE(ToneRunning());
    // Makes sure that the two fits differ; otherwise the text below could be left over from 1500
    // Hz.
    EXPECT_NE(LoopErrorOf(997, Rate), LoopErrorOf(1500, Rate));
    EXPECT_EQ(generator->PrecOut->text(), QString::number(LoopErrorOf(997, Rate)));
    EXPECT_EQ(generator->GfreqText->text(), QStringLiteral("997"));
}

// The range is checked where a frequency is typed, stepped or started, not here. Other tests
// depend on this to set up values that the controls would refuse.
TEST_F(GeneratorTest, SetFrequency_TakesAnyValueWithoutRangeCheck)
{
    Start();
    for (const std::int32_t hz : {0, 5, 50000, -7}) {
        SCOPED_TRACE(hz);
        generator->SetFrequency(hz);
        EXPECT_EQ(generator->Tone().ToneFrequency, hz);
        EXPECT_EQ(generator->GfreqText->text(), QString::number(hz));
        EXPECT_FALSE(ToneRunning());
    }
}

// With no tone playing, the controls write their values into the record and start nothing.
TEST_F(GeneratorTest, ChangesWhileStopped_OnlyUpdateSettings)
{
    Start();
    generator->SetFrequency(1000);
    emit generator->FeinSpin->upClicked();
    generator->ScrollBar4->setValue(10);
    generator->RadioGroup1->ClickItem(1);
    EXPECT_FALSE(ToneRunning());
    EXPECT_EQ(generator->Tone().ToneFrequency, 1001);
    EXPECT_EQ(generator->Tone().Mode, 1);
}

TEST_F(GeneratorTest, ResetStop_StopsTheToneAndBlackensThePanel)
{
    Start();
    generator->SetFrequency(440);
    generator->GstartClick();
    ASSERT_TRUE(generator->PanelRed());
    generator->GstopClick();
    EXPECT_FALSE(ToneRunning());
    EXPECT_FALSE(generator->PanelRed());
    // The card keeps recording after the stop, so silence is measured and not just taken from the
    // state the program reports.
    const HeardBlock block = Hear();
    EXPECT_LT(ToneIn(block.left, 440, Rate).amplitude, 1e-4);
}

// ---------------------------------------------------------------------------
// Wave Out Options

TEST_F(GeneratorTest, OptionsButton_DoesNothingWhileATonePlays)
{
    Start();
    generator->SetFrequency(1000);
    generator->GstartClick();
    ASSERT_TRUE(ToneRunning());
    bool shown = false;
    // If the dialog did open, its event loop would run this timer, which notes the fact and closes
    // it again, so the test fails instead of hanging. If it stays shut, processEvents below runs
    // the timer and finds it hidden.
    QTimer::singleShot(0, options.get(), [&] {
        shown = options->isVisible();
        options->reject();
    });
    generator->WOoptBut->click();
    QApplication::processEvents();
    EXPECT_FALSE(shown);
    EXPECT_EQ(GetDeviceRates().outRateHz, static_cast<std::uint32_t>(Rate));
}

TEST_F(GeneratorTest, OptionsButton_OkTakesRateAndBits_CancelChangesNothing)
{
    Start();
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        // -1 is no item that was shown, so it gives away a dialog that never opened.
        int shownRate = -1;
        int shownBits = -1;
        // WOoptButClick does not return before the dialog is closed, so everything done in it must
        // be queued beforehand. The timer fires once the dialog's event loop runs. Both choices
        // are changed before either button is pressed, so "Cancel" really has something to
        // discard.
        QTimer::singleShot(0, options.get(), [&] {
            shownRate = options->RadioGroup1->ItemIndex();
            shownBits = options->RadioGroup2->ItemIndex();
            options->RadioGroup1->ClickItem(3); // 22050 Hz
            options->RadioGroup2->ClickItem(2); // 32 Bit
            ok ? options->OKButton->click() : options->CancelButton->click();
        });
        generator->WOoptButClick();
        EXPECT_EQ(shownRate, 0); // 48000 Hz
        EXPECT_EQ(shownBits, 1); // 16 Bit
        // Item 3 is 22050 Hz and item 2 is 32 bits; after "Cancel" the 48000 Hz and 16 bits from
        // the start remain.
        EXPECT_EQ(GetDeviceRates().outRateHz, ok ? 22050u : 48000u);
        EXPECT_EQ(GetDeviceBits().outBits, ok ? 32u : 16u);
        // The input side is left alone.
        EXPECT_EQ(GetDeviceRates().inRateHz, 48000u);
        EXPECT_EQ(GetDeviceBits().inBits, 16u);
        // Restores the output side. The 0 leaves the input entry alone, which the second round
        // confirms when it again finds 48000 Hz and 16 bits there.
        SetDeviceRates(0, 48000);
        SetDeviceBits(0, 16);
    }
}

// "Dither" shows the sound layer's setting, OK takes the box's state,
// Cancel none; GEN DITHER keeps it (missing or not TRUE reads as off).
TEST_F(GeneratorTest, OptionsDither_OkTakesIt_AndGenKeepsIt)
{
    // The text of a settings file and the dither state expected after reading it.
    struct Case {
        const char* file;
        bool dither;
    };
    const Case files[] = {{"", false}, {"[GEN]\nDITHER=TRUE\n", true}, {"[GEN]\nDITHER=yes\n", false}};
    for (const Case& c : files) {
        SCOPED_TRACE(c.file);
        WriteSettings(c.file);
        Start();
        EXPECT_EQ(ToneDither(), c.dither);
        TearDown();
    }
    // Clears the "DITHER=yes" of the last case, so that the dialog part starts from an empty
    // settings file.
    WriteSettings("");
    Start();
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        // Starts as true, so that a timer that never ran fails the check for an unticked box.
        bool shown = true;
        QTimer::singleShot(0, options.get(), [&] {
            shown = options->DitherBox->isChecked();
            // The box opens unticked, so this click ticks it; "OK" must then switch dither on and
            // "Cancel" must leave it off.
            options->DitherBox->click();
            ok ? options->OKButton->click() : options->CancelButton->click();
        });
        generator->WOoptButClick();
        EXPECT_FALSE(shown);
        EXPECT_EQ(ToneDither(), ok);
        SetToneDither(false);
    }
    // Set in the sound layer, not through the dialog: what the window writes when it closes has to
    // come from there.
    SetToneDither(true);
    generator->show();
    generator->close();
    EXPECT_NE(SettingsText().find("DITHER=TRUE\n"), std::string::npos);
    // The setting is kept outside the window and would outlast it, so it is switched off again.
    SetToneDither(false);
}

TEST_F(GeneratorTest, OptionsRate_RefusedByInput_LeavesNoSelectionAndOldRate)
{
    Start([](TapCard& tap) { tap.refusedRates = {48000}; });
    // Stands in for the values the dialog gets when it is opened; FormActivate then selects the
    // matching items, 44100 Hz and 16 bits, both item 1.
    options->ChosenRate = 44100;
    options->ChosenBits = 16;
    options->FormActivate();
    EXPECT_EQ(options->RadioGroup1->ItemIndex(), 1);
    EXPECT_EQ(options->RadioGroup2->ItemIndex(), 1);

    options->RadioGroup1->ClickItem(0); // 48000 Hz
    // A refused choice clears the selection (-1) instead of jumping back to the old item, while
    // the value itself stays at the last accepted rate.
    EXPECT_EQ(options->RadioGroup1->ItemIndex(), -1);
    EXPECT_EQ(options->ChosenRate, 44100u);

    // A refusal leaves the dialog usable: the next rate that the input accepts is selected and
    // taken.
    options->RadioGroup1->ClickItem(2); // 32000 Hz
    EXPECT_EQ(options->RadioGroup1->ItemIndex(), 2);
    EXPECT_EQ(options->ChosenRate, 32000u);

    options->RadioGroup2->ClickItem(0); // 8 Bit at 32000 Hz: taken
    EXPECT_EQ(options->ChosenBits, 8u);
}

TEST_F(GeneratorTest, OptionsBits_RefusedByInputAtChosenRate_LeavesNoSelectionAndOldBits)
{
    Start([](TapCard& tap) { tap.refusedRates = {11025}; });
    options->ChosenRate = 11025; // from the output entry, not asked
    options->ChosenBits = 16;
    options->FormActivate();
    // The question is put for the new bits together with ChosenRate. The tap refuses 11025 Hz, so
    // 32 bits are turned down although nothing is wrong with the bits themselves.
    options->RadioGroup2->ClickItem(2);
    EXPECT_EQ(options->RadioGroup2->ItemIndex(), -1);
    EXPECT_EQ(options->ChosenBits, 16u);
}

TEST_F(GeneratorTest, OptionsActivation_KeepsSelectionForValuesWithoutItem)
{
    Start();
    options->ChosenRate = 22050;
    options->ChosenBits = 32;
    options->FormActivate();
    // Neither 96000 Hz nor 24 bits has an item, so the selection stays on 22050 Hz and 32 bits
    // from the activation before. What is selected can therefore differ from what is stored.
    options->ChosenRate = 96000;
    options->ChosenBits = 24;
    options->FormActivate();
    EXPECT_EQ(options->RadioGroup1->ItemIndex(), 3);
    EXPECT_EQ(options->RadioGroup2->ItemIndex(), 2);
}

// ---------------------------------------------------------------------------
// Section "GEN"

struct GenCase {
    // name only labels a failure. mode is the number kept in the record and modeItem the button
    // selected for it, -1 for none: a mode without a button is kept, not corrected.
    const char* name;
    const char* file;
    std::int32_t frequencyHz;
    std::int16_t phaseLeft;
    std::int16_t phaseRight;
    std::int16_t mode;
    int modeItem;
};

TEST_F(GeneratorTest, GenSection_ReadAtCreation)
{
    // A missing FGEN gives 0, an unreadable one 1000; unreadable phases and modes give 0, and
    // "1.5" is not cut to 1. Section and key names match in either case. Numbers within 32 bits
    // wrap into 16: 70000 - 65536 = 4464, 40000 - 65536 = -25536, -65626 + 65536 = -90. Beyond 32
    // bits nothing wraps: 4294967386 is 2^32 + 90 but reads as 0, not 90.
    const GenCase cases[] = {
        {"no section", "", 0, 0, 0, 0, 0},
        {"all keys", "[GEN]\nFGEN=440\nPHASEL=90\nPHASER=-30\nMODE=1\n", 440, 90, -30, 1, 1},
        {"not numbers", "[gen]\nfgen=abc\nphasel=x\nphaser=1.5\nmode=sqr\n", 1000, 0, 0, 0, 0},
        {"above the range", "[GEN]\nFGEN=50000\n", 50000, 0, 0, 0, 0},
        {"mode without item", "[GEN]\nFGEN=440\nMODE=7\n", 440, 0, 0, 7, -1},
        {"white noise", "[GEN]\nFGEN=440\nMODE=2\n", 440, 0, 0, 2, 2},
        {"pink noise", "[GEN]\nFGEN=440\nMODE=3\n", 440, 0, 0, 3, 3},
        {"mode below the items", "[GEN]\nFGEN=440\nMODE=-1\n", 440, 0, 0, -1, -1},
        {"mode past the items", "[GEN]\nFGEN=440\nMODE=4\n", 440, 0, 0, 4, -1},
        // A 16-bit field keeps the low 16 bits of a 32-bit number.
        {"beyond 16 bits", "[GEN]\nFGEN=440\nPHASEL=70000\nPHASER=40000\nMODE=65537\n", 440, 4464, -25536, 1, 1},
        {"below 16 bits", "[GEN]\nFGEN=440\nPHASEL=-65626\nPHASER=-32769\n", 440, -90, 32767, 0, 0},
        {"beyond 32 bits", "[GEN]\nFGEN=440\nPHASEL=4294967386\nPHASER=-2147483649\n", 440, 0, 0, 0, 0},
    };
    for (const GenCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(c.file);
        Start();
        const ToneSettings& tone = generator->Tone();
        EXPECT_EQ(tone.ToneFrequency, c.frequencyHz);
        EXPECT_EQ(tone.PhaseLeft, c.phaseLeft);
        EXPECT_EQ(tone.PhaseRight, c.phaseRight);
        EXPECT_EQ(tone.Mode, c.mode);
        // The section has no key for the levels, so both start at 0 dB whatever the file says.
        EXPECT_EQ(tone.LevelLeft, 0);
        EXPECT_EQ(tone.LevelRight, 0);
        EXPECT_EQ(generator->RadioGroup1->ItemIndex(), c.modeItem);
        EXPECT_EQ(generator->GfreqText->text(), QString::number(c.frequencyHz));
        EXPECT_EQ(generator->phL->text(), QString::number(c.phaseLeft));
        EXPECT_EQ(generator->phR->text(), QString::number(c.phaseRight));
        // Noise shows its RMS, 13 dB below the setting.
        const QString level = c.mode == 2 || c.mode == 3 ? QStringLiteral("-13dB") : QStringLiteral("0dB");
        EXPECT_EQ(generator->Label4->text(), level);
        EXPECT_EQ(generator->Label6->text(), level);
        TearDown();
    }
}

TEST_F(GeneratorTest, GenSection_WrittenAtCloseAndAtDestruction)
{
    // A section of another part of the program, which must survive both writes unchanged.
    WriteSettings("[MAIN]\nLEFT=5\n");
    Start();
    generator->SetFrequency(1234);
    generator->phL->setText(QStringLiteral("45"));
    emit generator->phL->textEdited(generator->phL->text());
    generator->ScrollBar4->setValue(30); // levels are not stored
    generator->show();
    generator->close();
    // Compares the whole file, so the order of the keys, the blank line between the sections and
    // the absence of any level are fixed as well.
    EXPECT_EQ(SettingsText(),
              "[MAIN]\nLEFT=5\n\n[GEN]\nFGEN=1234\nPHASEL=45\nPHASER=0\nMODE=0\nDITHER=FALSE\nGLEICH=FALSE\n");

    // The closed window still exists and takes changes. The step from 1234 to 1233 and the new
    // form come after the write at closing, so only the destructor can have saved them.
    generator->RadioGroup1->ClickItem(1);
    emit generator->FeinSpin->downClicked();
    generator.reset();
    EXPECT_EQ(SettingsText(),
              "[MAIN]\nLEFT=5\n\n[GEN]\nFGEN=1233\nPHASEL=45\nPHASER=0\nMODE=1\nDITHER=FALSE\nGLEICH=FALSE\n");

    // And a new window reads it back.
    options.reset();
    generator = std::make_unique<TWavegen>();
    EXPECT_EQ(generator->Tone().ToneFrequency, 1233);
    EXPECT_EQ(generator->Tone().PhaseLeft, 45);
    EXPECT_EQ(generator->Tone().Mode, 1);
    // The bar stood at 30 when the first window went, but levels are not stored.
    EXPECT_EQ(generator->ScrollBar4->value(), 0);
}

// ---------------------------------------------------------------------------
// Noise forms

// "Rauschen weiß" and "Rauschen rosa" disable the phases and enable
// "gleich"; the level texts show the noise's RMS, 13 dB below the setting,
// and the tones' peak again when a tone is chosen.
TEST_F(GeneratorTest, NoiseForms_DisablePhaseEnableGleich_AndShowTheRms)
{
    Start();
    EXPECT_TRUE(generator->phL->isEnabled());
    EXPECT_FALSE(generator->GleichCheck->isEnabled());
    // at0 and at99 are the left label's texts at positions 0 and 99, at20 the right label's text
    // at position 20.
    struct FormCase {
        int item;
        bool noise;
        const char* at0;
        const char* at20;
        const char* at99;
    };
    // The noise forms come first, so that the two tones after them also show the phases coming
    // back and the 13 dB going away.
    const FormCase cases[] = {
        {2, true, "-13dB", "-33dB", "-112dB"},
        {3, true, "-13dB", "-33dB", "-112dB"},
        {1, false, "0dB", "-20dB", "-99dB"},
        {0, false, "0dB", "-20dB", "-99dB"},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.item);
        // The bars are set before the form is clicked, so the labels checked first have to be
        // rewritten by the change of form. Moving the bar to 99 then shows that scrolling counts
        // the 13 dB in as well.
        generator->ScrollBar4->setValue(0);
        generator->ScrollBar1->setValue(20);
        generator->RadioGroup1->ClickItem(c.item);
        EXPECT_EQ(generator->Tone().Mode, c.item);
        EXPECT_EQ(generator->phL->isEnabled(), !c.noise);
        EXPECT_EQ(generator->phR->isEnabled(), !c.noise);
        EXPECT_EQ(generator->PhaseLabel->isEnabled(), !c.noise);
        EXPECT_EQ(generator->GleichCheck->isEnabled(), c.noise);
        EXPECT_EQ(generator->Label4->text(), QString::fromLatin1(c.at0));
        EXPECT_EQ(generator->Label6->text(), QString::fromLatin1(c.at20));
        generator->ScrollBar4->setValue(99);
        EXPECT_EQ(generator->Label4->text(), QString::fromLatin1(c.at99));
        generator->ScrollBar4->setValue(100);
        // "OFF" is the same for noise and tone, and the record keeps the setting of -100, not an
        // RMS of -113.
        EXPECT_EQ(generator->Label4->text(), QStringLiteral("OFF"));
        EXPECT_EQ(generator->Tone().LevelLeft, -100);
    }
}

// White noise at 0 dB: the card hears an RMS 13 dB below a full-scale
// tone's peak (a 0.1 s block of it within 0.3 dB: its spread is about 0.1
// dB), nothing clips, and it needs no frequency to start.
TEST_F(GeneratorTest, Noise_PlaysItsRms_WithoutAFrequency)
{
    Start();
    generator->SetFrequency(1000);
    generator->GstartClick();
    // Amplitude of a tone at full level over the same path, which takes the card's own gain out of
    // the comparison.
    const double fullLeft = ToneIn(Hear().left, 1000, Rate).amplitude;
    generator->GstopClick();
    ASSERT_GT(fullLeft, 0.1);

    // With a tone form, frequency 0 would make "Start" do nothing, so a running generator here
    // shows that noise ignores the frequency.
    generator->SetFrequency(0);
    generator->RadioGroup1->ClickItem(2);
    generator->GstartClick();
    ASSERT_TRUE(ToneRunning());
    EXPECT_TRUE(generator->PanelRed());
    EXPECT_EQ(generator->PrecOut->text(), QStringLiteral("0"));
    const HeardBlock block = Hear();
    double sum = 0;
    double peak = 0;
    for (const float x : block.left) {
        sum += double(x) * x;
        peak = std::max(peak, std::abs(double(x)));
    }
    const double rms = std::sqrt(sum / static_cast<double>(block.left.size()));
    // Measured against the tone's peak, not its RMS, which would be 3 dB lower. -13 dB is a factor
    // of 0.224.
    EXPECT_NEAR(Db(rms / fullLeft), -13.0, 0.3);
    // 4.5 times an RMS of 0.224 is about 1.0, so the noise peaks stay near the peak of a full tone
    // at most.
    EXPECT_LT(peak, 4.5 * rms);
    EXPECT_TRUE(messages.empty()) << session.MessageTexts();
}

// The card's left input is the played noise, scaled by the master: every
// block is a stretch of the period at some offset, to the input's rounding,
// also the blocks that run across the loop's end into its start again.
TEST_F(GeneratorTest, Noise_LoopsWithoutASeam_AsTheCardHearsIt)
{
    Start();
    generator->RadioGroup1->ClickItem(2);
    generator->GstartClick();
    ASSERT_TRUE(ToneRunning());
    // The period is computed once more with the colour, rate and seed of the left channel. The
    // test depends on the same arguments always giving the same noise.
    const std::vector<double> period = NoisePeriod(NoiseColour::White, Rate, NoiseSeedLeft);
    // About 0.25, or -12 dB: the part of full scale that the card's left input receives.
    const double master = 16384.0 / 65535.0;
    // Follows each sample along its way: scaled to the level for 0 dB, rounded to a 16-bit number
    // as it is played, reduced by the master and brought back to full scale 1.
    std::vector<double> expected(period.size());
    for (std::size_t k = 0; k < period.size(); ++k)
        expected[k] = master * std::nearbyint(NoiseRms(0) * 32767.0 * period[k]) / 32768.0;
    // Rounding to 16 bits twice and the card's -100 dBFS noise.
    const double tolerance = 1.6 / 32768.0;
    const std::size_t n = period.size();
    int across = 0;
    // Each Hear lets one block pass for settling and returns the next, so the blocks come from
    // different places in the period, and some should run across its end.
    for (int b = 0; b < 16; ++b) {
        const HeardBlock block = Hear();
        ASSERT_TRUE(block.arrived);
        // Empty means not found; 0 could not serve for that, as it is a valid offset.
        std::optional<std::size_t> offset;
        // Tries every starting point in the period. A wrong one is usually dropped after a few
        // samples, which keeps the search short. The index wraps at n, so a block that runs from
        // the end into the start also matches, provided no sample is missing or doubled there.
        for (std::size_t k = 0; k < n && !offset; ++k) {
            bool fits = true;
            for (std::size_t i = 0; i < block.left.size() && fits; ++i)
                fits = std::abs(block.left[i] - expected[(k + i) % n]) <= tolerance;
            if (fits)
                offset = k;
        }
        ASSERT_TRUE(offset) << "block " << b << " is no stretch of the period";
        // Such a block used the wrapped index and so contains the seam.
        if (*offset + block.left.size() > n)
            ++across;
    }
    // Without such a block the test would pass without having looked at the loop's end at all.
    EXPECT_GE(across, 1) << "no block ran across the loop's end";
}

// MODE and GLEICH go through the settings file and come back as the form
// and the check box.
TEST_F(GeneratorTest, NoiseFormAndGleich_RoundTripThroughTheGenSection)
{
    Start();
    // The form has to come first: "gleich" is disabled for tones, and a click on a disabled check
    // box does nothing.
    generator->RadioGroup1->ClickItem(3);
    generator->GleichCheck->click();
    EXPECT_TRUE(NoiseSame());
    generator.reset();
    EXPECT_NE(SettingsText().find("MODE=3\nDITHER=FALSE\nGLEICH=TRUE\n"), std::string::npos) << SettingsText();

    // The sound layer would still hold TRUE from the click, so it is cleared; a TRUE further down
    // can then only come from the file.
    SetNoiseSame(false);
    options.reset();
    generator = std::make_unique<TWavegen>();
    EXPECT_EQ(generator->Tone().Mode, 3);
    EXPECT_EQ(generator->RadioGroup1->ItemIndex(), 3);
    EXPECT_TRUE(generator->GleichCheck->isChecked());
    EXPECT_TRUE(NoiseSame());
    // The phases are disabled by the mode read from the file, without any click on the form.
    EXPECT_FALSE(generator->phL->isEnabled());
    generator->RadioGroup1->ClickItem(2);
    generator.reset();
    EXPECT_NE(SettingsText().find("MODE=2\n"), std::string::npos) << SettingsText();
}

// ---------------------------------------------------------------------------
// Docking and style

TEST_F(GeneratorTest, MoveGenerator_SnapsWithinOneWindowSizeOnlyUnlessForced)
{
    Start();
    generator->show();
    generator->move(300, 400);
    // Lets the window system finish showing and moving, so that the size including the frame is
    // valid.
    QApplication::processEvents();
    const QSize size = generator->frameGeometry().size();
    ASSERT_GT(size.width(), 0);

    // The limit is a distance of less than one window size: a move by the width minus 1 is made,
    // while one by the full width, or upwards by the full height, is ignored. Both the sideways
    // and the vertical distance count.
    generator->MoveGenerator(300 + size.width() - 1, 400, false);
    EXPECT_EQ(generator->pos(), QPoint(300 + size.width() - 1, 400));

    const QPoint before = generator->pos();
    generator->MoveGenerator(before.x() + size.width(), before.y(), false);
    EXPECT_EQ(generator->pos(), before);
    generator->MoveGenerator(before.x(), before.y() - size.height(), false);
    EXPECT_EQ(generator->pos(), before);

    // Forced, the same kind of move has no limit.
    generator->MoveGenerator(before.x() + 1000, before.y() + 900, true);
    EXPECT_EQ(generator->pos(), QPoint(before.x() + 1000, before.y() + 900));
}

TEST_F(GeneratorTest, SetStayOnTop_TogglesStyleAndKeepsWindowShown)
{
    Start();
    generator->show();
    generator->SetStayOnTop(true);
    EXPECT_TRUE(generator->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a window when its flags are changed, so SetStayOnTop has to show it again, in both
    // directions.
    EXPECT_TRUE(generator->isVisible());
    generator->SetStayOnTop(false);
    EXPECT_FALSE(generator->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(generator->isVisible());
}

TEST_F(GeneratorTest, Window_HasCaptionHelpContextAndNoBorderIcons)
{
    Start();
    EXPECT_EQ(generator->windowTitle(), QStringLiteral("Generator"));
    EXPECT_EQ(options->windowTitle(), QStringLiteral("Wave Out Options"));
    EXPECT_FALSE(generator->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(generator->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(generator->RadioGroup1->title(), QStringLiteral("Form"));
    EXPECT_EQ(generator->Gstart->text(), QStringLiteral("Start"));
    EXPECT_EQ(generator->WOoptBut->text(), QStringLiteral("Opt."));
    EXPECT_EQ(options->RadioGroup1->Button(5)->text(), QStringLiteral("8000 Hz"));
    EXPECT_EQ(options->RadioGroup2->Button(2)->text(), QStringLiteral("32 Bit"));
    EXPECT_EQ(HelpContextOf(generator.get()), 15);
    EXPECT_EQ(HelpContextOf(options.get()), 14);
}

// shown is a copy taken while the table is built, so it holds the text right after Start; control
// only names the row in a failure.
struct TextCase {
    const char* control;
    QString shown;
    const char* expected;
};

// Searches the labels at any depth below the window for one whose whole text matches. The text is
// taken as UTF-8 because of the degree sign in "Phase°".
bool HasLabel(const QWidget& window, const char* text)
{
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (label->text() == QString::fromUtf8(text))
            return true;
    return false;
}

TEST_F(GeneratorTest, Controls_ShowTheirGivenTextsAtStart)
{
    Start();
    const TWavegen& g = *generator;
    const TextCase cases[] = {
        {"Label2", g.Label2->text(), "Hz"},
        {"Gstart", g.Gstart->text(), "Start"},
        {"Gstop", g.Gstop->text(), "Stop"},
        {"WOoptBut", g.WOoptBut->text(), "Opt."},
        {"Label4", g.Label4->text(), "0dB"},
        {"Label6", g.Label6->text(), "0dB"},
        {"phL", g.phL->text(), "0"},
        {"phR", g.phR->text(), "0"},
        {"RadioGroup1", g.RadioGroup1->title(), "Form"},
        {"RadioGroup1 item 0", g.RadioGroup1->Button(0)->text(), "Sin"},
        {"RadioGroup1 item 1", g.RadioGroup1->Button(1)->text(), "Sqr"},
        {"RadioGroup1 item 2", g.RadioGroup1->Button(2)->text(), "Rauschen weiß"},
        {"RadioGroup1 item 3", g.RadioGroup1->Button(3)->text(), "Rauschen rosa"},
        {"GleichCheck", g.GleichCheck->text(), "gleich"},
        {"options RadioGroup1", options->RadioGroup1->title(), "Samplefrequenz"},
        {"options RadioGroup2", options->RadioGroup2->title(), "Audiobits"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.control);
        EXPECT_EQ(c.shown, QString::fromUtf8(c.expected));
    }
    for (const char* heading : {"L", "R", "Phase°"}) {
        SCOPED_TRACE(heading);
        EXPECT_TRUE(HasLabel(g, heading));
    }
    // The order matters beyond the wording: other tests choose rates by index, for example item 3
    // for 22050 Hz.
    const char* rates[] = {"48000 Hz", "44100 Hz", "32000 Hz", "22050 Hz", "11025 Hz", "8000 Hz"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(options->RadioGroup1->Button(i)->text(), QString::fromLatin1(rates[i]));
    const char* bits[] = {"8 Bit", "16 Bit", "32 Bit"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(options->RadioGroup2->Button(i)->text(), QString::fromLatin1(bits[i]));
    // The dialog's values before it was ever opened. They differ from the 48000 Hz and 16 bits in
    // use, which it takes over only on opening.
    EXPECT_EQ(options->ChosenRate, 44100u);
    EXPECT_EQ(options->ChosenBits, 8u);

    for (const QScrollBar* bar : {g.ScrollBar4, g.ScrollBar1}) {
        SCOPED_TRACE(bar->objectName().toStdString());
        EXPECT_EQ(bar->orientation(), Qt::Vertical);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 100);
    }
    // Stopped: white on black.
    for (const QWidget* widget : {static_cast<const QWidget*>(g.Panel1), static_cast<const QWidget*>(g.GfreqText),
                                  static_cast<const QWidget*>(g.Label2)}) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_FALSE(g.PanelRed());
        // Read through the roles each widget uses, since a panel, an edit and a label need not
        // paint with the same palette entry.
        EXPECT_EQ(widget->palette().color(widget->backgroundRole()), QColor(Qt::black));
        EXPECT_EQ(widget->palette().color(widget->foregroundRole()), QColor(Qt::white));
    }
}

} // namespace
