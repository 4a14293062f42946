// The options dialog with a real diagram window: what it shows, what each
// control changes, and how message 1030 carries that into the window.
#include "DiagramTestSupport.h"
#include "diagram/Diadlg.h"
#include "platform/Messages.h"
#include "platform/Profile.h"
#include "platform/ui/Colors.h"
#include "platform/ui/RadioGroup.h"
#include "sound/SoundState.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// Counts the settings messages the diagram window receives.
class MessageCounter final : public QObject {
public:
    // Runs on for the whole test and is not reset; Deliver() works with differences.
    int count = 0;

protected:
    // A filter sees the event before the window does. Returning false lets it go on, so counting
    // does not disturb the handling under test.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (const MessageEvent* m = AsMessage(event); m != nullptr && m->message == DiagramSettingsMessage)
            ++count;
        return false;
    }
};

// Binds a dialog and a window to each other, as the tests need both directions: the window fills
// the dialog, and the dialog posts messages that make the window take over its record. Posted
// messages wait until Deliver() runs, so a test can look at the state before and after they
// arrive.
class OptionsDialog : public testing::Test {
protected:
    void SetUp() override
    {
        // A new window reads its colours from this file, so one left by an earlier test would
        // change the starting colours.
        std::remove(SettingsFile().c_str());
        diagram = MakeActiveDiagram(566, 364);
        dialog = std::make_unique<Tdiadlg>(diagram.get());
        diagram->SetOptionsDialog(dialog.get());
        // Stands in for the colour picker, which would otherwise wait for a user. It notes the
        // colour it is asked to start from and answers with nextColour.
        dialog->ChooseColour = [this](const QColor& start) {
            starts.push_back(start);
            return nextColour;
        };
        // Installed on the window, not on the dialog, since the window is the receiver of the
        // messages to be counted.
        diagram->installEventFilter(&counter);
        // The range of 20 to 20000 Hz set here is the starting point the later range checks count
        // on.
        SetUpRanges(*diagram, 0.0F, -100.0F, 20000, 20);
    }
    void TearDown() override
    {
        // The dialog goes while the window it is bound to still exists. Where a test has already
        // destroyed one of them, its reset does nothing.
        dialog.reset();
        diagram.reset();
    }

    // Lets the posted messages reach the window; returns how many did.
    int Deliver()
    {
        // sendPostedEvents() handles everything waiting before it returns, so the difference is
        // the number of messages since the last delivery.
        const int before = counter.count;
        QApplication::sendPostedEvents();
        return counter.count - before;
    }

    // The dialog is filled and shown on the release; the press only completes the click.
    // Delivering at the end uses up the messages that filling the controls caused, so the next
    // Deliver() counts just what the test does itself.
    void RightClick()
    {
        SendMouse(diagram.get(), QEvent::MouseButtonPress, QPoint(300, 150), Qt::RightButton, Qt::RightButton);
        SendMouse(diagram.get(), QEvent::MouseButtonRelease, QPoint(300, 150), Qt::RightButton, Qt::NoButton);
        Deliver();
    }

    // The order must stay that of BlackAndWhite and of the window's ScreenColours, because the
    // tests compare the arrays whole. The cursor colour is not among them.
    std::array<std::uint32_t, 6> WindowColours() const
    {
        const DiagramSettings& s = diagram->Settings;
        return {s.ColDia, s.ColGrid, s.ColLine1, s.ColLine2, s.ColMargin, s.ColText};
    }

    std::unique_ptr<TDiagramm> diagram;
    std::unique_ptr<Tdiadlg> dialog;
    MessageCounter counter;
    // The picker's next answer; empty means the user cancelled.
    std::optional<QColor> nextColour;
    // The start colours the picker was given, one entry for each time it was opened, cancelled or
    // not.
    std::vector<QColor> starts;
};

// In the order of WindowColours(): white diagram, black grid, black curve 1, grey curve 2, white
// margin, black text.
constexpr std::array<std::uint32_t, 6> BlackAndWhite = {16777215, 0, 0, 8421504, 16777215, 0};

} // namespace

TEST_F(OptionsDialog, IsNonModal_WithItsCaptionsAndHiddenRangeEdits)
{
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Diagramm Options"));
    EXPECT_FALSE(dialog->isModal());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->font().bold());
    EXPECT_EQ(dialog->size(), QSize(317, 243));
    // The colour rows from top to bottom.
    const std::vector<std::pair<QLabel*, QString>> rows = {
        {dialog->Label1, QStringLiteral("Diagrammfarbe")}, {dialog->Label2, QStringLiteral("Gitterfarbe")},
        {dialog->Label4, QStringLiteral("Randfarbe")},     {dialog->Label3, QStringLiteral("Kurve 1")},
        {dialog->Label5, QStringLiteral("Kurve 2")}};
    // Shown before the positions are compared. It also gives the check of the hidden edits its
    // meaning, as no child of a hidden dialog counts as visible.
    dialog->show();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first->text(), rows[i].second);
        if (i > 0) {
            // Positions are taken relative to the dialog, so rows would compare correctly even if
            // they sat in different parent widgets.
            EXPECT_GT(rows[i].first->mapTo(dialog.get(), QPoint()).y(),
                      rows[i - 1].first->mapTo(dialog.get(), QPoint()).y())
                << rows[i].second.toStdString();
        }
    }
    for (QPushButton* b : {dialog->Button1, dialog->Button2, dialog->Button3, dialog->Button4, dialog->Button5})
        EXPECT_EQ(b->text(), QStringLiteral("ändern"));
    EXPECT_EQ(dialog->RBdruckfarben->text(), QStringLiteral("S/W Druckfarben"));
    EXPECT_EQ(dialog->coldefault->text(), QStringLiteral("default"));
    EXPECT_EQ(dialog->LogDia->text(), QStringLiteral("log. Diagramm"));
    EXPECT_EQ(dialog->CloseBut->text(), QStringLiteral("close"));
    EXPECT_EQ(dialog->MessVon->title(), QStringLiteral("Messen von"));
    // Stops the test here if the count is wrong, because the next lines use the buttons by index.
    ASSERT_EQ(dialog->MessVon->Count(), 3);
    EXPECT_EQ(dialog->MessVon->Button(0)->text(), QStringLiteral("Pegel"));
    EXPECT_EQ(dialog->MessVon->Button(1)->text(), QStringLiteral("Frequenz"));
    EXPECT_EQ(dialog->MessVon->Button(2)->text(), QStringLiteral("Flanken"));
    for (QWidget* w : std::initializer_list<QWidget*>{dialog->Label6, dialog->Label7, dialog->Edit1, dialog->Edit2})
        EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(dialog->Label6->text(), QStringLiteral("min"));
    EXPECT_EQ(dialog->Label7->text(), QStringLiteral("max."));

    dialog->CloseBut->click();
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(OptionsDialog, SetSettings_ShowsTheRecord_AndTheLastMeasuringFlagWins)
{
    // Level and slope are both switched on, which the radio group cannot show; the slope, as the
    // last of the three flags, must win. The five colours all differ, so a swapped pair would be
    // noticed.
    DiagramSettings s;
    s.ColDia = 0x010203;
    s.ColGrid = 0x040506;
    s.ColLine1 = 0x070809;
    s.ColLine2 = 0x0A0B0C;
    s.ColMargin = 0x0D0E0F;
    s.MeasureLevel = true;
    s.MeasureFrequency = false;
    s.MeasureSlope = true;
    s.PrintBW = true;
    s.XLog = false;
    s.SetFreqMin = 50;
    s.SetFreqMax = 5000;
    dialog->SetSettings(s);

    EXPECT_EQ(ShapeColour(dialog->Shape1), ColorFromBgr(s.ColDia));
    EXPECT_EQ(ShapeColour(dialog->Shape2), ColorFromBgr(s.ColGrid));
    EXPECT_EQ(ShapeColour(dialog->Shape3), ColorFromBgr(s.ColLine1));
    // The numbering of the shapes does not follow the curves: Shape4 is the margin and Shape5 is
    // curve 2.
    EXPECT_EQ(ShapeColour(dialog->Shape4), ColorFromBgr(s.ColMargin));
    EXPECT_EQ(ShapeColour(dialog->Shape5), ColorFromBgr(s.ColLine2));
    EXPECT_EQ(dialog->MessVon->ItemIndex(), 2);
    EXPECT_TRUE(dialog->RBdruckfarben->isChecked());
    EXPECT_FALSE(dialog->LogDia->isChecked());
    EXPECT_EQ(dialog->Edit1->text(), QStringLiteral("50"));
    EXPECT_EQ(dialog->Edit2->text(), QStringLiteral("5000"));

    // The controls that changed report through their handlers, so the
    // record handed out has one measuring mode.
    DiagramSettings out;
    dialog->GetSettings(out);
    EXPECT_FALSE(out.MeasureLevel);
    EXPECT_TRUE(out.MeasureSlope);
    EXPECT_EQ(Value(out.ColLine2), Value(s.ColLine2));
    EXPECT_EQ(Value(out.SetFreqMax), 5000);
    // Filling the dialog already posts messages. How many depends on which controls changed, so
    // only their presence is checked.
    EXPECT_GT(Deliver(), 0);
}

TEST_F(OptionsDialog, RightButtonRelease_FillsAndShowsTheDialog)
{
    RightClick();
    EXPECT_TRUE(dialog->isVisible());
    // The range comes from the window, as set up by the fixture, not from the dialog's own
    // defaults.
    EXPECT_EQ(Value(dialog->DialogSettings.SetFreqMin), 20);
    EXPECT_EQ(Value(dialog->DialogSettings.SetFreqMax), 20000);
    EXPECT_EQ(dialog->MessVon->ItemIndex(), 0);
    EXPECT_TRUE(dialog->LogDia->isChecked());
    // Colours are stored with red in the lowest byte, so 255 is pure red.
    EXPECT_EQ(ShapeColour(dialog->Shape3), ColorFromBgr(255));
}

TEST_F(OptionsDialog, ColourButtons_TakeTheChosenColour_AndCancelChangesNothing)
{
    // Member pointers and the field's offset let one loop drive all five rows, each tying a button
    // to its shape and its colour in the record.
    struct Case {
        QPushButton* Tdiadlg::*button;
        QFrame* Tdiadlg::*shape;
        std::size_t field; // offset of the colour
        QColor colour;
    };
    const std::vector<Case> cases = {
        {&Tdiadlg::Button1, &Tdiadlg::Shape1, offsetof(DiagramSettings, ColDia), QColor(10, 20, 30)},
        {&Tdiadlg::Button2, &Tdiadlg::Shape2, offsetof(DiagramSettings, ColGrid), QColor(40, 50, 60)},
        {&Tdiadlg::Button3, &Tdiadlg::Shape3, offsetof(DiagramSettings, ColLine1), QColor(70, 80, 90)},
        {&Tdiadlg::Button4, &Tdiadlg::Shape4, offsetof(DiagramSettings, ColMargin), QColor(100, 110, 120)},
        {&Tdiadlg::Button5, &Tdiadlg::Shape5, offsetof(DiagramSettings, ColLine2), QColor(130, 140, 150)},
    };
    RightClick();
    // Opening the dialog asks for no colour, so this is normally invalid and the first case has no
    // earlier choice to compare with.
    QColor previous = starts.empty() ? QColor() : starts.back();
    for (const Case& c : cases) {
        const std::uint32_t before = ColourAt(diagram->Settings, c.field);
        // First round: the picker is cancelled, so no message may go out and both the record and
        // the shape must keep their colour.
        nextColour.reset();
        ((*dialog).*c.button)->click();
        EXPECT_EQ(Deliver(), 0) << "cancelled";
        EXPECT_EQ(ColourAt(diagram->Settings, c.field), before);
        EXPECT_EQ(ShapeColour((*dialog).*c.shape), ColorFromBgr(before));

        nextColour = c.colour;
        ((*dialog).*c.button)->click();
        // Exactly one message for one choice, and the window has the new colour only after it is
        // delivered.
        EXPECT_EQ(Deliver(), 1);
        EXPECT_EQ(ColourAt(diagram->Settings, c.field), BgrFromColor(c.colour));
        EXPECT_EQ(ShapeColour((*dialog).*c.shape), c.colour);
        // Each choice starts from the colour chosen last.
        if (previous.isValid()) {
            EXPECT_EQ(starts.back(), previous);
        }
        previous = c.colour;
    }
    // Every case opens the picker twice, once cancelled and once answered.
    ASSERT_EQ(starts.size(), 2 * cases.size());
    // Entries 0 and 1 belong to the first case, so entry 2 is the second button's cancelled round:
    // the last choice carries over from one button to another.
    EXPECT_EQ(starts[2], cases[0].colour);
}

TEST_F(OptionsDialog, BlackAndWhiteSet_OnAndOff_AndClosingWithItOnWritesTheScreenColours)
{
    RightClick();
    nextColour = QColor(10, 20, 30);
    dialog->Button1->click();
    Deliver();
    const std::array<std::uint32_t, 6> screen = WindowColours();
    // QColor(10, 20, 30) is stored as 30 x 65536 + 20 x 256 + 10 = 1971210. A colour that is not a
    // default shows that the user's own choice survives.
    ASSERT_EQ(screen[0], 1971210U);

    dialog->RBdruckfarben->click();
    EXPECT_EQ(Deliver(), 1);
    EXPECT_TRUE(diagram->Settings.PrintBW);
    EXPECT_EQ(WindowColours(), BlackAndWhite);
    // The window puts the screen colours aside when the set comes on; switching it off and saving
    // both rely on this copy.
    EXPECT_EQ(diagram->ScreenColours, screen);
    // The cursor turns black as well, checked by itself because WindowColours() leaves it out.
    EXPECT_EQ(Value(diagram->Settings.ColCur), 0U);

    dialog->RBdruckfarben->click();
    Deliver();
    EXPECT_FALSE(diagram->Settings.PrintBW);
    EXPECT_EQ(WindowColours(), screen);

    // On for the third time, so that the window is closed while it shows black and white.
    dialog->RBdruckfarben->click();
    Deliver();
    ASSERT_EQ(WindowColours(), BlackAndWhite);
    EXPECT_TRUE(diagram->close()) << "the program's own close goes through";
    const std::string file = SettingsFile();
    // The file holds the picked colour, not the white on show. In the same way curve 1 stays red
    // (255), curve 2 blue (16711680) and the margin light grey (12632256).
    EXPECT_EQ(GetPrivateProfileString("DIAGPRIV", "COLDIA", "", 200, file), "1971210");
    EXPECT_EQ(GetPrivateProfileString("DIAGPRIV", "COLLINE1", "", 200, file), "255");
    EXPECT_EQ(GetPrivateProfileString("DIAGPRIV", "COLLINE2", "", 200, file), "16711680");
    EXPECT_EQ(GetPrivateProfileString("DIAGPRIV", "COLMARGIN", "", 200, file), "12632256");

    // The next window starts in those colours.
    std::remove(file.c_str());
    // The set was still on after the close, so this click turns it off and the next one on again.
    // With the file removed above, the colours the next window finds must have been written after
    // this point.
    dialog->RBdruckfarben->click();
    Deliver();
    dialog->RBdruckfarben->click();
    Deliver();
    ASSERT_EQ(WindowColours(), BlackAndWhite);
    // This time the window is destroyed without close(), and the screen colours must be saved all
    // the same.
    dialog.reset();
    diagram.reset();
    TDiagramm next;
    EXPECT_EQ(Value(next.Settings.ColDia), 1971210U);
    EXPECT_EQ(Value(next.Settings.ColLine2), 16711680U);
    // Only the colours carry over; the set itself is off in a new window.
    EXPECT_FALSE(next.Settings.PrintBW);
}

// While the set is on, the window's record (black and white) reaches the
// dialog by a scroll or a right click and comes back with the next message:
// that must not become the screen colours.
TEST_F(OptionsDialog, BlackAndWhiteSet_KeepsTheScreenColours_WhenItsRecordComesBackFromTheDialog)
{
    RightClick();
    nextColour = QColor(10, 20, 30);
    dialog->Button1->click();
    Deliver();
    const std::array<std::uint32_t, 6> screen = WindowColours();
    // Makes sure the picked colour has arrived, or the comparisons with the saved colours would
    // prove little.
    ASSERT_EQ(screen[0], 1971210U);
    dialog->RBdruckfarben->click();
    Deliver();
    ASSERT_EQ(WindowColours(), BlackAndWhite);

    // One scroll step, then off: the colours of before.
    diagram->ScrollBarLF->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(Deliver(), 1) << "the scroll's range came back as a settings message";
    // The message carried the black and white record back, so nothing changes on show. Whether the
    // saved colours survived can be seen only when the set goes off.
    EXPECT_EQ(WindowColours(), BlackAndWhite);
    dialog->RBdruckfarben->click();
    Deliver();
    EXPECT_FALSE(diagram->Settings.PrintBW);
    EXPECT_EQ(WindowColours(), screen);

    // On again, reopened by a right click, a colour picked, closed: the file
    // gets the screen colours, not the set with the picked colour.
    dialog->RBdruckfarben->click();
    Deliver();
    // Fills the dialog from the window's current record, which is black and white at this moment.
    RightClick();
    nextColour = QColor(70, 80, 90);
    // Button3 sets curve 1, so the record that comes back is the set with one colour changed.
    dialog->Button3->click();
    EXPECT_EQ(Deliver(), 1);
    EXPECT_EQ(Value(diagram->Settings.ColLine1), BgrFromColor(QColor(70, 80, 90))) << "shown while the set is on";
    EXPECT_TRUE(diagram->close());
    const std::string file = SettingsFile();
    EXPECT_EQ(GetPrivateProfileString("DIAGPRIV", "COLDIA", "", 200, file), "1971210");
    EXPECT_EQ(GetPrivateProfileString("DIAGPRIV", "COLGRID", "", 200, file), "65535");
    // The picked colour was shown but is not saved: the file has the red that curve 1 had before
    // the set came on.
    EXPECT_EQ(GetPrivateProfileString("DIAGPRIV", "COLLINE1", "", 200, file), "255");
    EXPECT_EQ(GetPrivateProfileString("DIAGPRIV", "COLLINE2", "", 200, file), "16711680");
    EXPECT_EQ(GetPrivateProfileString("DIAGPRIV", "COLMARGIN", "", 200, file), "12632256");
    EXPECT_EQ(GetPrivateProfileString("DIAGPRIV", "COLTEXT", "", 200, file), "0");
}

TEST_F(OptionsDialog, Default_GivesCurve1BlueAndCurve2Red_AndKeepsCursorAndText)
{
    // Small made-up values, set before the right click so that the dialog's record takes them
    // over. Cursor and text must come back as 7 and 5, while 1, 2 and 3 must be replaced.
    diagram->Settings.ColCur = 7;
    diagram->Settings.ColText = 5;
    diagram->Settings.ColDia = 1;
    diagram->Settings.ColGrid = 2;
    diagram->Settings.ColMargin = 3;
    RightClick();
    QColor line1, line2;
    // Listens for the signal that passes the curve colours on, to check that it carries the new
    // pair in the right order.
    QObject::connect(diagram.get(), &TDiagramm::curveColoursChanged, [&](const QColor& a, const QColor& b) {
        line1 = a;
        line2 = b;
    });

    dialog->coldefault->click();
    EXPECT_EQ(Deliver(), 1);
    const DiagramSettings& s = diagram->Settings;
    // Blue sits in the highest byte, so 16711680 is 255 x 65536, pure blue. This swaps the red and
    // blue the curves have in a new window.
    EXPECT_EQ(Value(s.ColLine1), 16711680U);
    EXPECT_EQ(Value(s.ColLine2), 255U);
    // Full blue and full green without red, which is cyan; the grid's 65535 below is full green
    // and red, yellow.
    EXPECT_EQ(Value(s.ColDia), 16776960U);
    EXPECT_EQ(Value(s.ColGrid), 65535U);
    EXPECT_EQ(Value(s.ColMargin), 12632256U);
    EXPECT_EQ(Value(s.ColCur), 7U);
    EXPECT_EQ(Value(s.ColText), 5U);
    EXPECT_EQ(line1, QColor(0, 0, 255));
    EXPECT_EQ(line2, QColor(255, 0, 0));
    EXPECT_EQ(ShapeColour(dialog->Shape3), QColor(0, 0, 255));
    EXPECT_EQ(ShapeColour(dialog->Shape5), QColor(255, 0, 0));
    EXPECT_EQ(ShapeColour(dialog->Shape1), ColorFromBgr(16776960));
}

TEST_F(OptionsDialog, MeasuringModes_ReachTheirReadouts)
{
    // The range now starts at 1000 Hz, so the plot's left edge is the 1 kHz where the drag begins.
    SetUpRanges(*diagram, 0.0F, -100.0F, 20000, 1000);
    RightClick();
    const int left = diagram->Layout.PlotRect.left;
    // The axis is logarithmic, so the column for 2 kHz is asked from the window. Rounding to a
    // whole pixel moves the frequency a little off 2000 Hz, which is why the expected text is read
    // back from that pixel.
    const int octave = static_cast<int>(std::lround(diagram->FrequencyToX(2000.0F)));
    struct Case {
        int item;
        ReadoutMode mode;
        QString freqText;
        QString levelText;
    };
    // Press at 1 kHz, drag one octave up (to the pixel's frequency) and 18
    // pixels (6 dB) higher.
    const QString octaveHz =
        QString::number(std::lround(diagram->XToFrequency(static_cast<std::int16_t>(octave)))) + QStringLiteral("Hz");
    // Guards the derived text: without this, a wrong conversion in both directions could agree
    // with itself.
    ASSERT_TRUE(octaveHz.startsWith(QStringLiteral("20"))) << octaveHz.toStdString();
    // Level is already chosen after the right click, so it comes last and each click really
    // changes the mode. An empty text means that the case does not check that readout. 6 dB is a
    // factor of 10^(6/20), about 1.995, hence 2.0fach, and over one octave it gives 6.0dB/Okt.
    const std::vector<Case> cases = {
        {1, ReadoutMode::Frequency, octaveHz, QString()},
        {2, ReadoutMode::Slope, QStringLiteral("6.0dB/Okt"), QStringLiteral("6.0dB / 2.0fach")},
        {0, ReadoutMode::Level, QString(), QStringLiteral("6.0dB / 2.0fach")},
    };
    for (const Case& c : cases) {
        dialog->MessVon->ClickItem(c.item);
        EXPECT_EQ(Deliver(), 1);
        EXPECT_EQ(diagram->Settings.MeasureLevel, c.item == 0);
        EXPECT_EQ(diagram->Settings.MeasureFrequency, c.item == 1);
        EXPECT_EQ(diagram->Settings.MeasureSlope, c.item == 2);

        SendMouse(diagram.get(), QEvent::MouseButtonPress, QPoint(left, 200), Qt::LeftButton, Qt::LeftButton);
        SendMouse(diagram.get(), QEvent::MouseMove, QPoint(octave, 182), Qt::NoButton, Qt::LeftButton);
        // Read while the button is still held, before the release ends the drag.
        EXPECT_EQ(diagram->Readout.ReadoutMode, static_cast<int>(c.mode)) << c.item;
        if (!c.freqText.isEmpty()) {
            EXPECT_EQ(diagram->Readout.FreqText, c.freqText) << c.item;
        }
        if (!c.levelText.isEmpty()) {
            EXPECT_EQ(diagram->Readout.LevelText, c.levelText) << c.item;
        }
        SendMouse(diagram.get(), QEvent::MouseButtonRelease, QPoint(octave, 182), Qt::LeftButton, Qt::NoButton);
    }
}

TEST_F(OptionsDialog, LogDiagramm_SwitchesTheWindowsAxis)
{
    RightClick();
    dialog->LogDia->click();
    EXPECT_EQ(Deliver(), 1);
    EXPECT_FALSE(diagram->Settings.XLog);
    // On the linear axis the scale is pixels per hertz over the whole range: 20000 - 20 = 19980
    // Hz.
    EXPECT_FLOAT_EQ(diagram->Layout.LinXScale, diagram->Layout.PlotRect.Width() / 19980.0F);
    dialog->LogDia->click();
    Deliver();
    EXPECT_TRUE(diagram->Settings.XLog);
}

// Text that is no whole number is ignored without a message. A number sends one even when it is
// refused, and the range then stays as it was.
TEST_F(OptionsDialog, RangeEdits_SetAnEndOnlyInsideItsLimits)
{
    RightClick();
    // min and max are the range expected after the edit; messages is how many settings messages it
    // sends.
    struct Case {
        bool high;
        const char* text;
        std::int32_t min, max;
        int messages;
    };
    // From 20 .. 20000, one after the other.
    const std::vector<Case> cases = {
        {false, "100", 100, 20000, 1},    {false, "0", 100, 20000, 1},
        {false, "-5", 100, 20000, 1},     {false, "20000", 100, 20000, 1},
        {false, "abc", 100, 20000, 0},    {false, "", 100, 20000, 0},
        {true, "24000", 100, 24000, 1},   {true, "24001", 100, 24000, 1},
        {true, "100", 100, 24000, 1},     {true, "10000", 100, 10000, 1},
        {true, "10 000", 100, 10000, 0},  {false, "9999", 9999, 10000, 1},
    };
    // The order of the cases matters, since each starts from the range the one before left. 20000
    // is refused as the low end because it equals the high end, and 100 as the high end for the
    // same reason. 24000 is the highest end accepted, and 9999 just fits below 10000.
    for (const Case& c : cases) {
        (c.high ? dialog->Edit2 : dialog->Edit1)->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(Deliver(), c.messages) << c.text;
        EXPECT_EQ(Value(dialog->DialogSettings.SetFreqMin), c.min) << c.text;
        EXPECT_EQ(Value(dialog->DialogSettings.SetFreqMax), c.max) << c.text;
        // Without a message the window was told nothing, so only the dialog's record is checked.
        if (c.messages > 0) {
            EXPECT_EQ(diagram->Curves.FreqMin, c.min) << c.text;
            EXPECT_EQ(diagram->Curves.FreqMax, c.max) << c.text;
        }
    }
}

TEST_F(OptionsDialog, ScrollBars_HandTheirRangeToTheDialog)
{
    RightClick();
    diagram->ScrollBarLF->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    diagram->ScrollBarHF->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // Read before any delivery: the scroll bars put their range into the dialog at once. One step
    // adds 10 Hz at the low end and takes 100 Hz off the high end.
    EXPECT_EQ(Value(dialog->DialogSettings.SetFreqMin), 30);
    EXPECT_EQ(Value(dialog->DialogSettings.SetFreqMax), 19900);
    EXPECT_EQ(dialog->Edit1->text(), QStringLiteral("30"));
    EXPECT_EQ(dialog->Edit2->text(), QStringLiteral("19900"));
    Deliver();
    // After the message has made its way back, the window must still have the scrolled range.
    EXPECT_EQ(diagram->Curves.FreqMin, 30);
    EXPECT_EQ(diagram->Curves.FreqMax, 19900);
}

TEST_F(OptionsDialog, DestroyedDialog_LeavesTheWindowWithoutOne)
{
    // The click posts a message, and the dialog is gone before it is delivered.
    dialog->RBdruckfarben->click();
    dialog.reset();
    Deliver();
    EXPECT_FALSE(diagram->Settings.PrintBW) << "no record to take over";
    // With no dialog to fill, a right click must pass without effect.
    RightClick();
    EXPECT_EQ(diagram->Readout.ReadoutMode, 0);
}

TEST_F(OptionsDialog, DestroyedWindow_LeavesTheDialogWorking_AndItsEndSafe)
{
    diagram.reset();
    // The handler still updates the dialog's own record although there is no window to tell.
    dialog->RBdruckfarben->click();
    QApplication::sendPostedEvents();
    EXPECT_TRUE(dialog->DialogSettings.PrintBW);
    // Its end no longer reaches the window it was bound to.
    dialog.reset();
}

// The analyser's transfer view takes its curve 2 from here: the choice is
// told by a signal, and what the analyser has is shown without one.
TEST_F(OptionsDialog, TransferCurve2_TellsTheChoice_AndShowsWhatItIsGivenSilently)
{
    QCheckBox* box = dialog->TransferCurve2;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Kohärenz"));
    EXPECT_EQ(box->toolTip(), QStringLiteral("Kurve 2 der Übertragung: Kohärenz statt Phase"));
    std::vector<int> told;
    QObject::connect(dialog.get(), &Tdiadlg::TransferCurve2Chosen, [&](int item) { told.push_back(item); });
    // 1 stands for the ticked box. The 5 below is no valid choice and shows as not ticked.
    dialog->ShowTransferCurve2(1);
    EXPECT_TRUE(box->isChecked());
    dialog->ShowTransferCurve2(5);
    EXPECT_FALSE(box->isChecked());
    // Setting the box from the program must not be reported as the user's choice, or the analyser
    // would be told its own state.
    EXPECT_TRUE(told.empty());
    // From the unticked box the first click chooses 1 and the second goes back to 0.
    box->click();
    box->click();
    EXPECT_EQ(told, (std::vector<int>{1, 0}));
}
