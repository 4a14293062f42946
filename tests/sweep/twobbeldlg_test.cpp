// The sweep settings dialog "Wobbel-Einstellung": what OK reads back from
// the controls, the spin buttons' limits, "default", the measuring mode and
// the phase check box, and where the dialog shows.
#include "platform/ui/RadioGroup.h"
#include "platform/ui/SpinButton.h"
#include "sweep/SweepParams.h"
#include "sweep/SweepSteps.h"
#include "sweep/Twobbeldlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Drives the dialog through its controls without ever running it modally. LoadSweepDialog takes a
// record in, the controls and spin buttons are then operated directly, and the result is read from
// WorkingCopy() or written out by StoreSweepDialog. Each test gets a new record and a new dialog.
// A QApplication must exist before the fixture is built, since the dialog is a widget.
class TwobbeldlgTest : public testing::Test {
protected:
    // Loads params, lets edit change the controls, then stores with OK's
    // reading into the returned record.
    SweepParams Store(const std::function<void(Twobbeldlg&)>& edit)
    {
        // Loading again on every call drops what an earlier call left in the controls, so one
        // dialog can serve a whole table of cases.
        dialog.LoadSweepDialog(params);
        edit(dialog);
        // The result begins as a copy, so params itself stays untouched and the next call starts
        // from the same values. A field the dialog does not write shows up with its old value.
        SweepParams stored = params;
        dialog.StoreSweepDialog(stored);
        return stored;
    }

    // The tests rely on the record's own defaults: 20 Hz to 20000 Hz, 50 steps, phase -90 to 90.
    // Changing them breaks the row with unreadable text and the check of the unconfirmed start
    // frequency.
    SweepParams params;
    Twobbeldlg dialog;
};

// OK corrects values out of range instead of refusing them. Every row starts from the default
// record and passes through Store, so rows do not influence each other.
TEST_F(TwobbeldlgTest, Ok_ReadsTheEditsAndHoldsThemToTheirLimits)
{
    // The inputs stay text so that rows can hold what a number could not: blanks, letters, an
    // empty field or a decimal comma.
    struct Case {
        const char* from;
        const char* to;
        const char* steps;
        const char* phaseMin;
        const char* phaseMax;
        std::int32_t fromHz;
        std::int32_t toHz;
        std::int32_t expectedSteps;
        float expectedMin;
        float expectedMax;
    };
    // The start is held to at least 10 Hz, and a typed end of 30000 comes back as 22000. An end
    // equal to the start moves 100 Hz above it, even past that limit: 22000 and 22000 give 22100.
    // Steps begin at 2. The phase is held to -180 ... 180, and a minimum above the maximum drops
    // to one degree below it: 50 and 10 give 9 and 10. 40000 steps read as -25536 and so end at 2.
    const Case cases[] = {
        {"22000", "22000", "50", "-90", "90", 22000, 22100, 50, -90.0F, 90.0F},
        {"5", "30000", "1", "-90", "90", 10, 22000, 2, -90.0F, 90.0F},
        {"100", "1000", "1000", "-200", "200", 100, 1000, 1000, -180.0F, 180.0F},
        {"100", "1000", "60", "50", "10", 100, 1000, 60, 9.0F, 10.0F},
        // Only the low 16 bits count: 40000 reads as -25536.
        {"40000", "1000", "40000", "-90", "90", 10, 1000, 2, -90.0F, 90.0F},
        // Steps + 1 points must fit the diagram.
        {"20", "20000", "8180", "-90", "90", 20, 20000, 8180, -90.0F, 90.0F},
        {"20", "20000", "8181", "-90", "90", 20, 20000, MaxSweepSteps(), -90.0F, 90.0F},
        {"20", "20000", "32767", "-90", "90", 20, 20000, MaxSweepSteps(), -90.0F, 90.0F},
        // Text that does not parse leaves its field as it was.
        {"abc", "", "x1", "1,5", "", 20, 20000, 50, -90.0F, 90.0F},
        {" 300 ", "4000", "12", "-45.4", "30.6", 300, 4000, 12, -45.4F, 30.6F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.to + " " + c.steps + " " + c.phaseMin + " " + c.phaseMax);
        const SweepParams stored = Store([&c](Twobbeldlg& d) {
            d.Efrom->setText(QString::fromLatin1(c.from));
            d.Eto->setText(QString::fromLatin1(c.to));
            d.Esteps->setText(QString::fromLatin1(c.steps));
            d.EPmin->setText(QString::fromLatin1(c.phaseMin));
            d.EPmax->setText(QString::fromLatin1(c.phaseMax));
        });
        EXPECT_EQ(stored.FromFreq, c.fromHz);
        EXPECT_EQ(stored.ToFreq, c.toHz);
        EXPECT_EQ(stored.Steps, c.expectedSteps);
        EXPECT_FLOAT_EQ(stored.PhaseMin, c.expectedMin);
        EXPECT_FLOAT_EQ(stored.PhaseMax, c.expectedMax);
    }
}

// A click acts on the dialog's working copy, not on the record that was loaded, so the
// expectations look at WorkingCopy(). Each button is tried at a limit as well as within its range.
TEST_F(TwobbeldlgTest, SpinButtons_StepWithinTheirLimits_AndRewriteEveryEdit)
{
    // start changes only the fields its case is about. The rest keep the record's defaults, so
    // "start down" runs with the end still at 20000.
    struct Case {
        const char* name;
        std::function<void(SweepParams&)> start;
        std::function<void(Twobbeldlg&)> click;
        std::function<bool(const SweepParams&)> expected;
    };
    // The start moves by 10 Hz and may reach the end but not pass it: 990 goes to 1000, 1000
    // stays. The end moves by 100 Hz and must stay above the start: with a start of 100, 201 goes
    // to 101, while 200 would land on 100 and is refused. Upwards the end is compared before the
    // step, so 23950 still goes to 24050 but 24000 stays. Steps move by 1 within 2 ... 400, phases
    // by one degree. These limits differ from those OK applies to typed text.
    const Case cases[] = {
        {"start down", [](SweepParams& p) { p.FromFreq = 30; },
         [](Twobbeldlg& d) { emit d.SpinButton1->downClicked(); }, [](const SweepParams& p) { return p.FromFreq == 20; }},
        {"start down at 10", [](SweepParams& p) { p.FromFreq = 10; },
         [](Twobbeldlg& d) { emit d.SpinButton1->downClicked(); }, [](const SweepParams& p) { return p.FromFreq == 10; }},
        {"start up below the end", [](SweepParams& p) { p.FromFreq = 990; p.ToFreq = 1000; },
         [](Twobbeldlg& d) { emit d.SpinButton1->upClicked(); }, [](const SweepParams& p) { return p.FromFreq == 1000; }},
        {"start up at the end", [](SweepParams& p) { p.FromFreq = 1000; p.ToFreq = 1000; },
         [](Twobbeldlg& d) { emit d.SpinButton1->upClicked(); }, [](const SweepParams& p) { return p.FromFreq == 1000; }},
        {"end down", [](SweepParams& p) { p.FromFreq = 100; p.ToFreq = 201; },
         [](Twobbeldlg& d) { emit d.SpinButton2->downClicked(); }, [](const SweepParams& p) { return p.ToFreq == 101; }},
        {"end down 100 above the start", [](SweepParams& p) { p.FromFreq = 100; p.ToFreq = 200; },
         [](Twobbeldlg& d) { emit d.SpinButton2->downClicked(); }, [](const SweepParams& p) { return p.ToFreq == 200; }},
        {"end up below 24000", [](SweepParams& p) { p.ToFreq = 23950; },
         [](Twobbeldlg& d) { emit d.SpinButton2->upClicked(); }, [](const SweepParams& p) { return p.ToFreq == 24050; }},
        {"end up at 24000", [](SweepParams& p) { p.ToFreq = 24000; },
         [](Twobbeldlg& d) { emit d.SpinButton2->upClicked(); }, [](const SweepParams& p) { return p.ToFreq == 24000; }},
        {"steps down at 2", [](SweepParams& p) { p.Steps = 2; },
         [](Twobbeldlg& d) { emit d.SpinButton3->downClicked(); }, [](const SweepParams& p) { return p.Steps == 2; }},
        {"steps up", [](SweepParams& p) { p.Steps = 399; },
         [](Twobbeldlg& d) { emit d.SpinButton3->upClicked(); }, [](const SweepParams& p) { return p.Steps == 400; }},
        {"steps up at 400", [](SweepParams& p) { p.Steps = 400; },
         [](Twobbeldlg& d) { emit d.SpinButton3->upClicked(); }, [](const SweepParams& p) { return p.Steps == 400; }},
        {"phase min down at -180", [](SweepParams& p) { p.PhaseMin = -180.0F; },
         [](Twobbeldlg& d) { emit d.SpinBpmin->downClicked(); }, [](const SweepParams& p) { return p.PhaseMin == -180.0F; }},
        {"phase min up at 0", [](SweepParams& p) { p.PhaseMin = 0.0F; },
         [](Twobbeldlg& d) { emit d.SpinBpmin->upClicked(); }, [](const SweepParams& p) { return p.PhaseMin == 0.0F; }},
        {"phase min up", [](SweepParams& p) { p.PhaseMin = -1.0F; },
         [](Twobbeldlg& d) { emit d.SpinBpmin->upClicked(); }, [](const SweepParams& p) { return p.PhaseMin == 0.0F; }},
        {"phase max down at 0", [](SweepParams& p) { p.PhaseMax = 0.0F; },
         [](Twobbeldlg& d) { emit d.SpinBpmax->downClicked(); }, [](const SweepParams& p) { return p.PhaseMax == 0.0F; }},
        {"phase max up at 180", [](SweepParams& p) { p.PhaseMax = 180.0F; },
         [](Twobbeldlg& d) { emit d.SpinBpmax->upClicked(); }, [](const SweepParams& p) { return p.PhaseMax == 180.0F; }},
        {"phase max up", [](SweepParams& p) { p.PhaseMax = 179.0F; },
         [](Twobbeldlg& d) { emit d.SpinBpmax->upClicked(); }, [](const SweepParams& p) { return p.PhaseMax == 180.0F; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record per case, so that no field set by the previous case remains.
        SweepParams start;
        c.start(start);
        dialog.LoadSweepDialog(start);
        c.click(dialog);
        const SweepParams& work = dialog.WorkingCopy();
        EXPECT_TRUE(c.expected(work));
        // All three edits are compared after every click, whichever button it was, because a click
        // writes the whole working copy back to them.
        EXPECT_EQ(dialog.Efrom->text(), QString::number(work.FromFreq));
        EXPECT_EQ(dialog.Eto->text(), QString::number(work.ToFreq));
        EXPECT_EQ(dialog.Esteps->text(), QString::number(work.Steps));
    }

    // A start frequency typed but not confirmed gives way to the stored one.
    dialog.LoadSweepDialog(params);
    // setText puts text in the edit without emitting editingFinished, as if the user had typed and
    // not yet left the field. The click on the steps button then brings back 20 from the working
    // copy, while the steps go from 50 to 51.
    dialog.Efrom->setText(QStringLiteral("777"));
    emit dialog.SpinButton3->upClicked();
    EXPECT_EQ(dialog.Efrom->text(), QStringLiteral("20"));
    EXPECT_EQ(dialog.Esteps->text(), QStringLiteral("51"));
}

// The button is followed by OK's reading, so the test covers both the reset and its way into the
// stored record. Both values of Linear are tried, since with one alone a reset to that value would
// go unnoticed.
TEST_F(TwobbeldlgTest, Default_ResetsTheSettings_ButKeepsLinearOrLog)
{
    for (const bool linear : {false, true}) {
        // The numbers and PhaseOn are set to something other than what "default" gives, so a field
        // the button skipped would fail its check below.
        params.Linear = linear;
        params.FromFreq = 500;
        params.ToFreq = 900;
        params.Steps = 7;
        params.PhaseOn = true;
        params.PhaseMin = -10.0F;
        params.PhaseMax = 20.0F;
        params.BlockFrames = 1234;
        const SweepParams stored = Store([](Twobbeldlg& d) { d.DefaultBut->click(); });
        EXPECT_EQ(stored.Linear, linear);
        // "Default" starts at 10 Hz, which is not the 20 Hz of a newly made record.
        EXPECT_EQ(stored.FromFreq, 10);
        EXPECT_EQ(stored.ToFreq, 20000);
        EXPECT_EQ(stored.Steps, 50);
        EXPECT_EQ(stored.BlockFrames, 8000);
        EXPECT_FALSE(stored.PhaseOn);
        EXPECT_FLOAT_EQ(stored.PhaseMin, -90.0F);
        EXPECT_FLOAT_EQ(stored.PhaseMax, 90.0F);
        EXPECT_TRUE(stored.LeftReference);
    }
}

// Item 0 of the measuring mode is the reference measurement, item 1 stereo. Phase is only possible
// with the reference, so the check box has to follow the mode.
TEST_F(TwobbeldlgTest, StereoMode_ClearsThePhase_WhichReturnsOnlyWithTheReference)
{
    params.LeftReference = true;
    params.PhaseOn = true;
    dialog.LoadSweepDialog(params);
    EXPECT_TRUE(dialog.PhaseBut->isChecked());
    EXPECT_EQ(dialog.MessungRb->ItemIndex(), 0);

    // Choosing stereo clears the phase in the working copy at once, without waiting for OK.
    dialog.MessungRb->ClickItem(1);
    EXPECT_FALSE(dialog.PhaseBut->isChecked());
    EXPECT_FALSE(dialog.WorkingCopy().PhaseOn);
    // In stereo mode a click on the check box does not stick: it is unchecked again straight away.
    dialog.PhaseBut->click();
    EXPECT_FALSE(dialog.PhaseBut->isChecked());

    // Going back to the reference does not tick the phase by itself. If it did, the click that
    // follows would clear the box and the next check would fail.
    dialog.MessungRb->ClickItem(0);
    dialog.PhaseBut->click();
    EXPECT_TRUE(dialog.PhaseBut->isChecked());
    // The click alone stores nothing; OK does.
    EXPECT_FALSE(dialog.WorkingCopy().PhaseOn);
    SweepParams stored = params;
    dialog.StoreSweepDialog(stored);
    EXPECT_TRUE(stored.PhaseOn);
    EXPECT_TRUE(stored.LeftReference);

    // stored still holds true for both fields from the first round, so the second OK has to write
    // false into each of them.
    dialog.LoadSweepDialog(params);
    dialog.MessungRb->ClickItem(1);
    dialog.StoreSweepDialog(stored);
    EXPECT_FALSE(stored.LeftReference);
    EXPECT_FALSE(stored.PhaseOn);
}

// Typing, a spin click and a radio button all change the dialog before it is cancelled. The record
// handed to LoadSweepDialog must not follow any of them.
TEST_F(TwobbeldlgTest, Cancel_LeavesTheRecordAsItWas)
{
    params.FromFreq = 123;
    const SweepParams before = params;
    dialog.LoadSweepDialog(params);
    dialog.Efrom->setText(QStringLiteral("456"));
    emit dialog.SpinButton3->upClicked();
    dialog.linearbut->click();
    dialog.CancelBtn->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(params.FromFreq, before.FromFreq);
    EXPECT_EQ(params.Steps, before.Steps);
    EXPECT_EQ(params.Linear, before.Linear);
}

// Store reloads from params each time, so a single click always flips the value set just before:
// on becomes off, off becomes on. ThdOn is set again before "default" so that the clearing can be
// seen.
TEST_F(TwobbeldlgTest, Klirrfaktor_IsLoadedAndStored_AndDefaultClearsIt)
{
    params.ThdOn = true;
    dialog.LoadSweepDialog(params);
    EXPECT_EQ(dialog.ThdBut->text(), QStringLiteral("Klirrfaktor"));
    EXPECT_TRUE(dialog.ThdBut->isChecked());
    EXPECT_FALSE(Store([](Twobbeldlg& d) { d.ThdBut->click(); }).ThdOn);
    params.ThdOn = false;
    EXPECT_TRUE(Store([](Twobbeldlg& d) { d.ThdBut->click(); }).ThdOn);
    params.ThdOn = true;
    EXPECT_FALSE(Store([](Twobbeldlg& d) { d.DefaultBut->click(); }).ThdOn);
}

TEST_F(TwobbeldlgTest, Dialog_HasItsCaptionAndSize_AndEveryControlFitsItsClientArea)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Wobbel-Einstellung"));
    EXPECT_EQ(dialog.size(), QSize(Twobbeldlg::ClientWidth, Twobbeldlg::ClientHeight));
    dialog.LoadSweepDialog(params);
    dialog.show();
    // Sizes and positions are final only once the dialog has been shown and its pending layout
    // events have run. Measuring earlier would compare provisional geometry.
    QApplication::processEvents();
    EXPECT_FALSE(dialog.KorrekturBox->isVisible());
    EXPECT_TRUE(dialog.OKBtn->isDefault());
    // A control's own geometry is relative to its parent, which may be a group box. Mapping to the
    // dialog makes controls from different parents comparable.
    const auto inDialog = [this](const QWidget* control) {
        return QRect(control->mapTo(&dialog, QPoint(0, 0)), control->size());
    };
    // None squeezed below its height or out of the fixed client area ...
    for (const QWidget* control :
         {static_cast<QWidget*>(dialog.Efrom), static_cast<QWidget*>(dialog.Esteps),
          static_cast<QWidget*>(dialog.EPmin), static_cast<QWidget*>(dialog.EPmax),
          static_cast<QWidget*>(dialog.SpinBpmin), static_cast<QWidget*>(dialog.SpinBpmax),
          static_cast<QWidget*>(dialog.PhaseBut), static_cast<QWidget*>(dialog.linearbut),
          static_cast<QWidget*>(dialog.OKBtn), static_cast<QWidget*>(dialog.HelpBtn),
          static_cast<QWidget*>(dialog.ThdBut)}) {
        const std::string name = control->objectName().toStdString();
        EXPECT_TRUE(dialog.rect().contains(inDialog(control))) << name;
        EXPECT_GE(control->height(), control->minimumSizeHint().height()) << name;
    }
    // ... and each spin button at its own width just right of its edit.
    const std::pair<const QWidget*, const SpinButton*> pairs[] = {
        {dialog.Efrom, dialog.SpinButton1}, {dialog.Eto, dialog.SpinButton2},
        {dialog.Esteps, dialog.SpinButton3}, {dialog.EPmin, dialog.SpinBpmin},
        {dialog.EPmax, dialog.SpinBpmax}};
    for (const auto& [edit, spin] : pairs) {
        const std::string name = spin->objectName().toStdString();
        EXPECT_EQ(spin->width(), spin->sizeHint().width()) << name;
        // QRect::right() is left + width - 1, so + 1 means touching without a gap: an edit at 10
        // with a width of 50 ends at 59 and its button starts at 60.
        EXPECT_EQ(inDialog(spin).left(), inDialog(edit).right() + 1) << name;
    }
    // A parent clips its children, so a button could lie inside the dialog and still be cut off by
    // the "Phase" group. It is therefore checked against the group as well.
    EXPECT_TRUE(dialog.PhaseBox->rect().contains(QRect(dialog.SpinBpmax->mapTo(dialog.PhaseBox, QPoint(0, 0)),
                                                       dialog.SpinBpmax->size())));
    dialog.hide();
}

// "Korrektur Datei" goes under the other controls, which keep their places
// and sizes, and the dialog grows by the box: nothing is cut or overlaps,
// not the radio buttons, not the "Phase" group's edits, not a three-line
// note; hidden again, the dialog is as small as before.
TEST_F(TwobbeldlgTest, CorrectionBox_GrowsTheDialog_AndCutsNothingAbove)
{
    dialog.LoadSweepDialog(params);
    dialog.show();
    QApplication::processEvents();
    const auto inDialog = [this](const QWidget* control) {
        return QRect(control->mapTo(&dialog, QPoint(0, 0)), control->size());
    };
    const std::vector<QWidget*> above = {
        dialog.Efrom, dialog.Eto, dialog.Esteps, dialog.SpinButton1, dialog.SpinButton2, dialog.SpinButton3,
        dialog.Frequenzerzeugung, dialog.linearbut, dialog.logbutton, dialog.DefaultBut, dialog.PhaseBox,
        dialog.PhaseBut, dialog.EPmin, dialog.EPmax, dialog.SpinBpmin, dialog.SpinBpmax, dialog.MessungRb,
        dialog.ThdBut};
    // Recorded before the box appears, in the same order as above, so that index i refers to the
    // same control in both lists.
    std::vector<QRect> placed;
    for (const QWidget* control : above)
        placed.push_back(inDialog(control));
    const QSize plain = dialog.size();
    ASSERT_EQ(plain, QSize(Twobbeldlg::ClientWidth, Twobbeldlg::ClientHeight));

    // The first name is too long for the box and forces eliding, and the note has three lines, the
    // height the box must make room for.
    dialog.ShowCorrectionFiles(QStringLiteral("eingang_mit_einem_sehr_langen_namen_der_karte.txt"),
                               QStringLiteral("ausgang.txt"),
                               QStringLiteral("Eingangskorrektur aus: alt.txt nicht lesbar\n"
                                              "Ausgangskorrektur aus: alt2.txt nicht lesbar\n"
                                              "Beide Dateien fehlen im Ordner"));
    QApplication::processEvents();
    ASSERT_TRUE(dialog.KorrekturBox->isVisible());
    EXPECT_EQ(dialog.width(), Twobbeldlg::ClientWidth);
    // A lower bound rather than an exact height: the note alone takes three lines, and the two
    // file names come on top of it.
    EXPECT_GT(dialog.height(), Twobbeldlg::ClientHeight + dialog.KorrNote->fontMetrics().height() * 4)
        << "grown by the box";
    for (std::size_t i = 0; i < above.size(); ++i) {
        const std::string name = above[i]->objectName().toStdString();
        EXPECT_EQ(inDialog(above[i]), placed[i]) << name << " moved or changed its size";
        EXPECT_GE(above[i]->height(), above[i]->minimumSizeHint().height()) << name;
    }
    // The box under them, above the buttons, inside the dialog.
    const QRect box = inDialog(dialog.KorrekturBox);
    EXPECT_TRUE(dialog.rect().contains(box));
    for (const QWidget* control : above) {
        EXPECT_FALSE(box.intersects(inDialog(control))) << control->objectName().toStdString();
    }
    for (const QWidget* button : {dialog.OKBtn, dialog.CancelBtn, dialog.HelpBtn}) {
        EXPECT_FALSE(box.intersects(inDialog(button)));
        EXPECT_TRUE(dialog.rect().contains(inDialog(button)));
    }
    // Each line of the box whole: the note's three lines, the names elided.
    for (const QLabel* label : {dialog.KorrIn, dialog.KorrOut, dialog.KorrNote}) {
        const QRect line = QRect(label->mapTo(dialog.KorrekturBox, QPoint(0, 0)), label->size());
        EXPECT_TRUE(dialog.KorrekturBox->contentsRect().contains(line)) << label->text().toStdString();
        // The height a wrapping label needs depends on the width it was given, which sizeHint()
        // does not take into account. heightForWidth() does.
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_GE(label->height(), needed) << label->text().toStdString();
        // Only the text up to the first line break is measured, because horizontalAdvance() would
        // add the lines of the note together as if they were one.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text().section(u'\n', 0, 0)), label->width())
            << label->text().toStdString();
    }
    EXPECT_GE(dialog.KorrNote->height(), 3 * dialog.KorrNote->fontMetrics().lineSpacing());
    // The label shows a shortened name, so the tool tip has to carry the full one.
    EXPECT_EQ(dialog.KorrIn->toolTip(), QStringLiteral("eingang_mit_einem_sehr_langen_namen_der_karte.txt"));

    // Loading hides the box again, so ShowCorrectionFiles must come after LoadSweepDialog for the
    // box to be seen.
    dialog.LoadSweepDialog(params);
    QApplication::processEvents();
    EXPECT_EQ(dialog.size(), plain) << "the box hidden again";
    dialog.hide();
}

// Over its main window the dialog would lie under the docked generator
// window, which stays on top while the generator page is shown.
TEST(TwobbeldlgPlacementTest, Dialog_ShowsCentredOnTheScreen_NotOverItsParent)
{
    QWidget mainWindow;
    // Small and near the corner of the screen, so that a dialog centred over it would normally lie
    // well away from the screen's centre.
    mainWindow.setGeometry(10, 10, 407, 281);
    mainWindow.show();
    Twobbeldlg dialog(&mainWindow);
    dialog.show();
    QApplication::processEvents();
    // The available area leaves out task bars and panels, so its centre can differ from that of
    // the full screen.
    const QRect screen = mainWindow.screen()->availableGeometry();
    const QPoint offset = dialog.frameGeometry().center() - screen.center();
    // The window frame is not known before the first show.
    EXPECT_LE(offset.manhattanLength(), 20) << offset.x() << ", " << offset.y();
    // By the second show the frame's size is known, so the tolerance falls from 20 to 2 pixels.
    // That leaves one pixel of rounding per axis, as QRect::center() works in whole pixels.
    dialog.hide();
    dialog.show();
    QApplication::processEvents();
    EXPECT_LE((dialog.frameGeometry().center() - screen.center()).manhattanLength(), 2) << "second show";
}

} // namespace
