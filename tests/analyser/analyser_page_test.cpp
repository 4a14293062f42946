// The analyser page's controls and its set-up, tear-down and control
// handlers, on the loopback card (with a tap that can refuse rates).
#include "AnalyserFixture.h"

#include "dsp/Spectrum.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/RadioGroup.h"
#include "sound/InputLevel.h"
#include "sound/Mixer.h"
#include "sound/SoundState.h"
#include "sound/Tiopara.h"
#include "sweep/SweepPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace {

// Drives the page through its widgets and public handlers, then checks what reaches the settings,
// the diagram, the window table and the card's mixer. A test usually puts values into the
// settings, calls Activate to carry them into the controls, clicks or scrolls, and reads the
// results back; AnalyserPageLeave closes the cycle by returning the diagram's zoom to the
// settings. Items are addressed by position, so the caption lists checked first also fix what an
// index means in the later tests. Two tests build a generator page beside the analyser to show
// that both follow the same input level and source.
QStringList Items(const RadioGroup* group)
{
    QStringList items;
    for (int i = 0; i < group->Count(); ++i)
        items.append(group->Button(i)->text());
    return items;
}

class AnalyserPageTest : public AnalyserTest {
protected:
    void SetUp() override
    {
        AnalyserTest::SetUp();
        // The card refuses 8000 Hz from the start in each test of this class, so a test here that
        // asks for that rate exercises the refusal path.
        Start([](TapCard& card) { card.refusedRates = {8000}; });
    }
};

TEST_F(AnalyserPageTest, Controls_CarryTheirCaptionsItemsAndHints)
{
    EXPECT_EQ(page->SampleFFTFreqGroup->title(), QStringLiteral("Sample Frequenz"));
    // The order is what counts for ClickItem and ItemIndex: 0 is 8000 Hz, 4 is 44100 and 5 is
    // 48000. The leading space of the first caption is part of the expected text.
    EXPECT_EQ(Items(page->SampleFFTFreqGroup),
              (QStringList{" 8.000 kHz", "11.025 kHz", "22.050 kHz", "32.000 kHz", "44.100 kHz",
                           "48.000 kHz"}));
    EXPECT_EQ(page->FFTwinGroup->title(), QStringLiteral("FFT-Window"));
    EXPECT_EQ(Items(page->FFTwinGroup),
              (QStringList{"None", "Hamming", "van Hann", "Blackman", "Bla/Harris", "Flat-Top",
                           "Rife-Vinc1", "Rife-Vinc2", "Rife-Vinc3"}));
    EXPECT_EQ(page->FFTpointsgroup->title(), QStringLiteral("FFT Punkte"));
    // Each item doubles the one before, so item i stands for 512 shifted left by i: item 3 gives
    // 512 * 8 = 4096 points.
    EXPECT_EQ(Items(page->FFTpointsgroup),
              (QStringList{"512", "1024", "2048", "4096", "8192", "16384", "32768", "65536"}));
    EXPECT_EQ(page->RunningGroup->title(), QStringLiteral("Betrieb"));
    EXPECT_EQ(Items(page->RunningGroup), (QStringList{"einzeln", "fortlaufend"}));
    EXPECT_EQ(page->StartButton->text(), QStringLiteral("START"));
    EXPECT_EQ(page->StopButton->text(), QStringLiteral("STOP"));
    EXPECT_EQ(page->GroupBox1->title(), QStringLiteral("Messen"));
    EXPECT_EQ(page->Label2->text(), QStringLiteral("."));
    EXPECT_EQ(page->Label3->text(), QStringLiteral("100%"));
    EXPECT_EQ(page->iprec->text(), QStringLiteral("iprec"));
    EXPECT_EQ(page->MeasureLeft->text(), QStringLiteral("links"));
    EXPECT_EQ(page->MeasureRight->text(), QStringLiteral("rechts"));
    EXPECT_EQ(page->ScrollBar3->orientation(), Qt::Horizontal);
    EXPECT_EQ(page->ScrollBar3->minimum(), 0);
    EXPECT_EQ(page->ScrollBar3->maximum(), 100);

    const std::pair<QWidget*, const char*> hints[] = {
        {page->SampleFFTFreqGroup, "Frequenz kartenspezifisch"},
        {page->FFTwinGroup, "Bewertungsfenster"},
        {page->FFTpointsgroup, "Analysepunkte"},
        {page->StartButton, "Startet Samplevorgang"},
        {page->StopButton, "Unterbricht Samplevorgang"},
        {page->Label2, "evtl. Übersteuerung"},
        {page->ScrollBar3, "Eingangspegel"},
        {page->iprec, "Datenbreite Samplen"},
        {page->MeasureLeft, "links ein/aus"},
        {page->MeasureRight, "rechts ein/aus"},
    };
    // The hints are narrow literals, one with an umlaut, hence the explicit UTF-8 conversion. The
    // object name in the message tells which widget failed, since the loop shares one line.
    for (const auto& [widget, hint] : hints)
        EXPECT_EQ(widget->toolTip(), QString::fromUtf8(hint)) << widget->objectName().toStdString();
    EXPECT_TRUE(page->RunningGroup->toolTip().isEmpty());
}

TEST_F(AnalyserPageTest, Controls_CarryTheirNamesColoursAndHelpContexts)
{
    EXPECT_EQ(page->FFTwinGroup->objectName(), QStringLiteral("FFTwinGroup"));
    EXPECT_EQ(page->MeasureLeft->objectName(), QStringLiteral("MeasureLeft"));
    EXPECT_EQ(page->StartButton->palette().color(QPalette::ButtonText), QColor(0, 128, 0));
    EXPECT_EQ(page->StopButton->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
    EXPECT_EQ(page->Label2->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(page->MeasureLeft->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_EQ(page->MeasureRight->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    // The list type is spelled out because the controls are pointers to different classes; a bare
    // braced list would have no common type to deduce.
    for (QWidget* control : std::initializer_list<QWidget*>{
             page->SampleFFTFreqGroup, page->FFTwinGroup, page->FFTpointsgroup,
             page->RunningGroup, page->StartButton, page->StopButton, page->GroupBox1,
             page->MeasureLeft})
        EXPECT_EQ(HelpContextOf(control), 6) << control->objectName().toStdString();
    // The page has a context of its own, so a control that answers 6 did not simply fall back to
    // the page's 50.
    EXPECT_EQ(HelpContextOf(page.get()), 50);
    EXPECT_EQ(HelpContextOf(page->MeasureRight), 6); // through its group "Messen"
}

TEST_F(AnalyserPageTest, CheckBoxes_FollowTheDiagramCurveColours)
{
    page->SetCheckBoxColours(QColor(1, 2, 3), QColor(4, 5, 6));
    EXPECT_EQ(page->MeasureLeft->palette().color(QPalette::WindowText), QColor(1, 2, 3));
    EXPECT_EQ(page->MeasureRight->palette().color(QPalette::WindowText), QColor(4, 5, 6));
}

TEST_F(AnalyserPageTest, Activate_SetsContinuousModeChannelsAndGroupsFromSettings)
{
    // The settings and the right check box start out opposite to what is expected below, so run
    // mode 1 and both channels on can only come from the activation.
    settings.RunMode = 0;
    settings.LeftOn = false;
    settings.WindowType = 5;
    page->MeasureRight->setChecked(false);
    Activate(22050, 2048);

    EXPECT_EQ(settings.RunMode, 1);
    EXPECT_EQ(page->RunningGroup->ItemIndex(), 1);
    EXPECT_EQ(page->FFTwinGroup->ItemIndex(), 5);
    EXPECT_EQ(page->FFTpointsgroup->ItemIndex(), 2);
    EXPECT_EQ(page->SampleFFTFreqGroup->ItemIndex(), 2);
    EXPECT_TRUE(settings.LeftOn);
    EXPECT_TRUE(settings.RightOn);
    EXPECT_TRUE(page->MeasureLeft->isChecked());
    EXPECT_TRUE(page->MeasureRight->isChecked());
    EXPECT_EQ(page->iprec->text(), QStringLiteral("16 Bit"));
    EXPECT_FALSE(settings.AnalyserRunning);
    EXPECT_TRUE(settings.AnalyserPageSetUp);
    EXPECT_TRUE(diagram->isVisible());
    // The window table is the one chosen, at the size chosen: Flat-Top's
    // centre is its level correction 2.60016 times the coefficient sum.
    EXPECT_NEAR(WindowTable()[1024],
                (0.1881 + 0.36923 + 0.28702 + 0.13077 + 0.02488) * 2.60016, 1e-4);
}

TEST_F(AnalyserPageTest, Activate_BringsSettingsFileValuesIntoTheTables)
{
    // The window group has nine items, 0 to 8, so 12 fits none and falls back to 2, van Hann.
    settings.WindowType = 12;
    // Neither number is in its table: 12345 Hz becomes 44100 (item 4) and 3000 points become 1024
    // (item 1). The settings themselves are corrected, not just the selection.
    Activate(12345, 3000);
    EXPECT_EQ(settings.WindowType, 2);
    EXPECT_EQ(page->FFTwinGroup->ItemIndex(), 2);
    EXPECT_EQ(settings.FFTPoints, 1024);
    EXPECT_EQ(page->FFTpointsgroup->ItemIndex(), 1);
    EXPECT_EQ(settings.SampleRate, 44100);
    EXPECT_EQ(page->SampleFFTFreqGroup->ItemIndex(), 4);
}

TEST_F(AnalyserPageTest, Activate_KeepsSelection_WhenStoredRateIsRefused)
{
    // A first activation at an accepted rate leaves item 4 selected, which gives the refused rate
    // below a selection to keep.
    Activate(44100, 1024);
    ASSERT_EQ(page->SampleFFTFreqGroup->ItemIndex(), 4);
    page->AnalyserPageLeave();
    Activate(8000, 1024);
    // The setting and the group differ on purpose of the check: 8000 stays stored while 44.100 kHz
    // remains selected.
    EXPECT_EQ(settings.SampleRate, 8000);
    EXPECT_EQ(page->SampleFFTFreqGroup->ItemIndex(), 4);
}

TEST_F(AnalyserPageTest, Activate_RepairsEmptyRanges)
{
    // Two kinds of empty range: the frequency limits are equal, the level limits reversed (3 above
    // -3). Both are replaced as a pair, not one end at a time.
    settings.SpecXMin = 5000;
    settings.SpecXMax = 5000;
    settings.SpecYMin = 3.0f;
    settings.SpecYMax = -3.0f;
    Activate();
    EXPECT_EQ(settings.SpecXMin, 10);
    EXPECT_EQ(settings.SpecXMax, 22000);
    EXPECT_EQ(settings.SpecYMin, -110.0f);
    EXPECT_EQ(settings.SpecYMax, 0.0f);
    // The diagram must get the repaired limits too, so the repair has to come before the range is
    // handed over.
    EXPECT_EQ(DiagramXRange(), std::make_pair(10, 22000));
}

TEST_F(AnalyserPageTest, Leave_ReadsZoomBack_ResetsAndHidesDiagram)
{
    Activate();
    // The zoom is written straight into the diagram, so the settings can learn of it only when the
    // page is left.
    diagram->Curves.FreqMin = 100;
    diagram->Curves.FreqMax = 5000;
    diagram->SetYRange1(-60.0f, 10.0f);
    // Leaving has to end a run in progress as well. The limits expected below also show that
    // starting keeps an existing zoom.
    page->StartButtonClick();
    page->AnalyserPageLeave();

    EXPECT_EQ(settings.SpecXMin, 100);
    EXPECT_EQ(settings.SpecXMax, 5000);
    EXPECT_EQ(settings.SpecYMin, -60.0f);
    EXPECT_EQ(settings.SpecYMax, 10.0f);
    EXPECT_FALSE(settings.AnalyserRunning);
    EXPECT_FALSE(settings.AnalyserPageSetUp);
    EXPECT_FALSE(diagram->isVisible());
    // The settings hold 10 while the diagram now holds 99, so the zoom must be read before the
    // reset; in the other order the reset values would be stored.
    EXPECT_EQ(diagram->Curves.YMax1, 99.0f);
    EXPECT_EQ(diagram->Curves.FreqMin, 99);
    // The run was stopped with its capture still outstanding; what it left in the queue is handled
    // here, before the page is activated again.
    Drain();

    // The zoom is what the next activation shows.
    Activate();
    EXPECT_EQ(DiagramXRange(), std::make_pair(100, 5000));
}

TEST_F(AnalyserPageTest, Leave_WithoutSetUp_LeavesSettingsAlone)
{
    // A marker value: with no activation before it, leaving must not read the diagram's range
    // back, which would overwrite 123.
    settings.SpecXMin = 123;
    page->AnalyserPageLeave();
    EXPECT_EQ(settings.SpecXMin, 123);
    EXPECT_FALSE(diagram->isVisible());
}

TEST_F(AnalyserPageTest, SetRunning_LocksSizeAndRate_AndTellsTheMenus)
{
    std::vector<bool> told;
    // Context object of the connection. Declared after the vector, it is destroyed first, so the
    // lambda cannot be called once the vector it refers to is gone.
    const QObject scope;
    QObject::connect(page.get(), &AnalyserPage::RunningChanged, &scope,
                     [&told](bool on) { told.push_back(on); });
    page->SetRunning(true);
    EXPECT_TRUE(settings.AnalyserRunning);
    ExpectControlsForRunning(true);
    page->SetRunning(false);
    ExpectControlsForRunning(false);
    // Comparing the whole list also rules out repeated signals: one for each call, in order.
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST_F(AnalyserPageTest, RateGroup_RefusedRate_KeepsRateAndReselectsIt)
{
    Activate(44100, 1024);
    // The click selects item 0 first; after the refusal the handler has to move the selection back
    // to the rate still in use.
    page->SampleFFTFreqGroup->ClickItem(0); // " 8.000 kHz"
    EXPECT_EQ(settings.SampleRate, 44100);
    EXPECT_EQ(page->SampleFFTFreqGroup->ItemIndex(), 4);

    page->SampleFFTFreqGroup->ClickItem(5);
    EXPECT_EQ(settings.SampleRate, 48000);
    EXPECT_EQ(page->SampleFFTFreqGroup->ItemIndex(), 5);
}

TEST_F(AnalyserPageTest, SizeGroup_SetsPoints_ClearsCurves_RebuildsWindow)
{
    Activate(44100, 1024);
    // A point planted at index 5 makes the clearing visible: its frequency and its curve 1 level
    // must both be zero after the size change.
    const float point[2] = {-20.0f, -30.0f};
    diagram->SetPoint(point, 1000.0f, 2, 5);
    page->FFTpointsgroup->ClickItem(3);
    EXPECT_EQ(settings.FFTPoints, 4096);
    EXPECT_EQ(diagram->Curves.XValues[5], 0.0f);
    EXPECT_EQ(diagram->Curves.Curve1[5], 0.0f);
    // van Hann over 4096 points: 1 in the middle, 0.5 a quarter in.
    EXPECT_FLOAT_EQ(WindowTable()[2048], 1.0f);
    EXPECT_NEAR(WindowTable()[1024], 0.5f, 1e-6);
}

TEST_F(AnalyserPageTest, WindowGroup_SetsTypeAndRebuildsTable_AlsoWhileRunning)
{
    Activate(44100, 1024);
    // Size and rate are locked during a run, the window is not, so the click must still take
    // effect and rebuild the table.
    page->SetRunning(true);
    page->FFTwinGroup->ClickItem(1);
    EXPECT_EQ(settings.WindowType, 1);
    // Centre and edge of the 1024-point Hamming window, whose edge is 0.08 of its centre: 0.08 *
    // 0.91201 = 0.07296.
    EXPECT_NEAR(WindowTable()[512], 0.91201f, 1e-5);
    EXPECT_NEAR(WindowTable()[0], 0.07296f, 1e-5);
    page->SetRunning(false);
}

TEST_F(AnalyserPageTest, RunGroupAndCheckBoxes_MirrorIntoSettings)
{
    Activate();
    // Activation leaves the mode at 1, so "einzeln" is clicked first; clicking "fortlaufend" first
    // would change nothing.
    page->RunningGroup->ClickItem(0);
    EXPECT_EQ(settings.RunMode, 0);
    page->RunningGroup->ClickItem(1);
    EXPECT_EQ(settings.RunMode, 1);
    page->MeasureLeft->click();
    EXPECT_FALSE(settings.LeftOn);
    EXPECT_TRUE(settings.RightOn);
    page->MeasureRight->click();
    EXPECT_FALSE(settings.RightOn);
    page->MeasureLeft->click();
    EXPECT_TRUE(settings.LeftOn);
}

TEST_F(AnalyserPageTest, LevelScrollBar_SetsInputLevel_OnBothPages)
{
    SweepParams sweepParams;
    const double digitalLevel = -10.0;
    SweepPage generatorPage(sweepParams, *diagram, digitalLevel);
    Activate();
    // The bar runs against the percentage: position p shows 100 - p percent. Only at 50 are the
    // two equal, so the position 100 below is what tells the directions apart.
    page->ScrollBar3->setValue(50);
    EXPECT_EQ(InLevelPercent(), 50);
    EXPECT_EQ(page->Label3->text(), QStringLiteral("50%"));
    EXPECT_EQ(generatorPage.ScrollBar1->value(), 50);
    EXPECT_EQ(generatorPage.Label1->text(), QStringLiteral("50%"));
    Volume line = 0;
    Wave().auxGetVolume(LoopbackCard::AuxLine, line);
    EXPECT_EQ(line & 0xFFFFu, 32785u); // 65535 - 655 * 50, both channels
    EXPECT_EQ(line >> 16, 32785u);

    // Calls the handler directly with the far end of the bar. 65535 - 655 * 100 = 35, so 0% leaves
    // a small remainder on the line, not zero.
    page->ScrollBar3Scroll(100);
    Wave().auxGetVolume(LoopbackCard::AuxLine, line);
    EXPECT_EQ(line & 0xFFFFu, 35u);
    EXPECT_EQ(page->Label3->text(), QStringLiteral("0%"));
}

TEST_F(AnalyserPageTest, Activate_ShowsStoredInputLevel)
{
    SetInLevelPercent(30);
    Activate();
    // The inverse of the scroll handler: a stored 30% puts the bar at 100 - 30 = 70.
    EXPECT_EQ(page->ScrollBar3->value(), 70);
    EXPECT_EQ(page->Label3->text(), QStringLiteral("30%"));
}

TEST_F(AnalyserPageTest, ParameterDialog24Bits_ShowsAs32BitInIprec)
{
    Activate();
    ASSERT_EQ(page->iprec->text(), QStringLiteral("16 Bit"));
    Tiopara dialog;
    // The dialog takes over the present entries before the choice is made, so that applying it
    // writes back the 24-bit choice over a filled-in dialog.
    dialog.FillFromEntries();
    dialog.RadioGroup1->SetItemIndex(2); // "24 Bits"
    dialog.ApplyToEntries();
    // The label is refreshed by this call after the entries have changed. 24 bits chosen in the
    // dialog read as 32 here.
    page->ShowInputBits();
    EXPECT_EQ(page->iprec->text(), QStringLiteral("32 Bit"));
}

TEST_F(AnalyserPageTest, SelectInput_NamesSourceInGroupCaptions)
{
    SweepParams sweepParams;
    const double digitalLevel = -10.0;
    SweepPage generatorPage(sweepParams, *diagram, digitalLevel);
    SelectInput(AuxMic);
    EXPECT_EQ(page->GroupBox1->title(), QStringLiteral("analog Pegel Mic"));
    EXPECT_EQ(generatorPage.Pegelbox->title(), QStringLiteral("Mic Pegel"));
    EXPECT_EQ(InputSource(), AuxMic);
    // 0 names no source: the caption changes to the fallback text, but the selected input stays
    // the microphone.
    SelectInput(0);
    EXPECT_EQ(page->GroupBox1->title(), QStringLiteral("analog Pegel unkown IO"));
    EXPECT_EQ(InputSource(), AuxMic);
}

TEST_F(AnalyserPageTest, SelectInput_ThroughMenuPercent_Gives32768At50Percent)
{
    // The level is set before the source is chosen, because selecting writes the stored percentage
    // to the line. This path gives 32768 at 50%, the scroll bar 65535 - 655 * 50 = 32785, so the
    // two expected values are not interchangeable.
    SetInLevelPercent(50);
    SelectInput(AuxLine);
    Volume line = 0;
    Wave().auxGetVolume(LoopbackCard::AuxLine, line);
    EXPECT_EQ(line & 0xFFFFu, 32768u);
    // Starts at 1 so that the 0 expected below must come from the card: choosing the line input
    // silences the CD input.
    Volume cd = 1;
    Wave().auxGetVolume(LoopbackCard::AuxCd, cd);
    EXPECT_EQ(cd, 0u);
}

} // namespace
