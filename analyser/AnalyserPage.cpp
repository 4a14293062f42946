/*
 * Runs the analyser page: takes the user's choices into the shared settings, starts recordings,
 * turns each block into diagram points and has them drawn. Sizes up to LargestCapturedBlock are
 * recorded one capture at a time, where AnalyserBlockHandler posts a message and AnalyserNextBlock
 * starts the next capture before drawing; larger sizes come from a span that keeps recording. Both
 * paths meet in HandleBlock, which feeds either the spectrum run or the transfer run, depending on
 * the view. settings.AnalyserRunning governs the whole cycle: it must be set before a block
 * arrives for its points to be shown, and clearing it ends the run. Changes that make earlier
 * blocks incomparable go through RestartAveraging.
 */
#include "analyser/AnalyserPage.h"

#include "analyser/SpectrumDistortionText.h"
#include "analyser/SpectrumLevels.h"
#include "analyser/TransferPoints.h"
#include "diagram/Diagramm.h"
#include "dsp/Spectrum.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/RadioGroup.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/InputLevel.h"
#include "sound/Mixer.h"
#include "sound/Span.h"
#include "sound/SoundState.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The diagram title as the page keeps it: a short string of 255 characters.
QString TitleComment(const TDiagramm& diagram)
{
    return diagram.GetTitle().left(255);
}

// The page whose capture the sound layer's handler belongs to; empty once
// that page is gone, so a block arriving after it calls nothing.
QPointer<AnalyserPage>& CapturingPage()
{
    // Null until the first capture is started. Being a QPointer, it clears itself when the page is
    // destroyed, and the capture handler tests it for each block.
    static QPointer<AnalyserPage> page;
    return page;
}

// The lead text must bring the opening bracket, as in "Problem bei Open Samplen (", since only the
// closing one is added here.
QString SoundErrorText(const char* lead, std::int32_t code)
{
    return QString::fromUtf8(lead) + QString::fromStdString(WaveErrorText(code)) +
           QStringLiteral(")");
}

} // namespace

AnalyserPage::AnalyserPage(AnalyserSettings& settings, TDiagramm& diagram, QWidget* parent)
    : QWidget(parent), settings(settings), diagram(diagram)
{
    setObjectName(QStringLiteral("Spectrumanalyser"));
    // The controls must exist before they can be connected. Connecting afterwards also means that
    // the initial selections made while building reach no handler.
    BuildControls(this);
    ConnectControls();
    SetHelpContext(this, PageHelpContext);

    connect(&InputLevelNotifier(), &InputLevelSignals::InputLevelShown, this,
            &AnalyserPage::InputLevelShown);
    // The lambda drops the source number, which the page has no use for. Naming this as context
    // ends the connection when the page is destroyed.
    connect(&InputLevelNotifier(), &InputLevelSignals::InputSourceSelected, this,
            [this](std::uint16_t, const QString& name) { InputSourceSelected(name); });
}

// The buttons and check boxes report clicked, which setChecked does not emit, so
// AnalyserPageActivate can set the boxes without running their handlers. The scroll bar reports
// valueChanged, which a change by program emits too; InputLevelShown blocks it for that reason.
void AnalyserPage::ConnectControls()
{
    connect(SampleFFTFreqGroup, &RadioGroup::Click, this, &AnalyserPage::SampleFFTFreqGroupClick);
    connect(FFTwinGroup, &RadioGroup::Click, this, &AnalyserPage::FFTwinGroupClick);
    connect(FFTpointsgroup, &RadioGroup::Click, this, &AnalyserPage::FFTpointsgroupClick);
    connect(RunningGroup, &RadioGroup::Click, this, &AnalyserPage::RunningGroupClick);
    connect(StartButton, &QPushButton::clicked, this, &AnalyserPage::StartButtonClick);
    connect(StopButton, &QPushButton::clicked, this, &AnalyserPage::StopButtonClick);
    connect(MeasureLeft, &QCheckBox::clicked, this, &AnalyserPage::MeasureLeftClick);
    connect(MeasureRight, &QCheckBox::clicked, this, &AnalyserPage::MeasureRightClick);
    connect(ScrollBar3, &QScrollBar::valueChanged, this, &AnalyserPage::ScrollBar3Scroll);
    connect(AverageGroup, &RadioGroup::Click, this, &AnalyserPage::AverageGroupClick);
    connect(PeakHold, &QCheckBox::clicked, this, &AnalyserPage::PeakHoldClick);
    connect(ThdShow, &QCheckBox::clicked, this, &AnalyserPage::ThdShowClick);
    connect(ViewGroup, &RadioGroup::Click, this, &AnalyserPage::ViewGroupClick);
}

void AnalyserPage::SetMessageWindow(QObject* window)
{
    messageWindow = window;
}

// Keeps the pointer, not the value, so a calibration changed in place is used from the next
// readout on. Null is allowed and leaves the volts out.
void AnalyserPage::SetVoltCalibration(const float* millivoltsAtFullScale)
{
    voltCalibration = millivoltsAtFullScale;
}

void AnalyserPage::AnalyserPageActivate()
{
    settings.AnalyserRunning = false;

    // Continuous mode is set at every activation, whatever the settings held; both channels are
    // likewise switched on below.
    settings.RunMode = 1;
    RunningGroup->SetItemIndex(1);

    // Settings-file values must not index outside the tables.
    KeepAnalyserSettingsInRange(settings);
    FFTwinGroup->SetItemIndex(settings.WindowType);
    FFTpointsgroup->SetItemIndex(FFTPointsItem(settings.FFTPoints));

    SelectSupportedRate(true);
    ShowInputBits();
    SetInputLevel(InLevelPercent());
    BuildWindow(settings.WindowType, settings.FFTPoints);

    MeasureLeft->setChecked(true);
    MeasureRight->setChecked(true);
    settings.RightOn = true;
    settings.LeftOn = true;

    // The settings hold an averaging mode, the group an item position, hence the conversion;
    // AverageGroupClick converts the other way.
    AverageGroup->SetItemIndex(AverageItemOfMode(settings.Average));
    PeakHold->setChecked(settings.PeakHold);
    ThdShow->setChecked(settings.ThdShow);
    ViewGroup->SetItemIndex(settings.View);
    emit TransferCurve2Shown(settings.TransferCurve2);
    RestartAveraging();
    diagram.ShowDistortionBand(settings.ThdShow);

    // A block of N points gives N / 2 bins, so 4096 points need room for 2048 in the diagram.
    diagram.SetupDiagram(settings.SpecComment, settings.FFTPoints / 2,
                         settings.SpecYMax, settings.SpecYMin, settings.SpecXMax,
                         settings.SpecXMin, settings.SpecYStep);
    diagram.SetYRange1(settings.SpecYMin, settings.SpecYMax);
    ShowView();
    diagram.show();

    // Set last: from here on AnalyserPageLeave may read the axis ranges back from the diagram.
    settings.AnalyserPageSetUp = true;
}

void AnalyserPage::AnalyserPageLeave()
{
    // The ranges are fetched before ResetDiagram, so that the user's zoom returns at the next
    // activation. A page that was not set up skips this, otherwise the ranges of whatever the
    // diagram held would overwrite the saved ones.
    if (settings.AnalyserPageSetUp) {
        diagram.GetXRange(settings.SpecXMin, settings.SpecXMax);
        diagram.GetYRange1(settings.SpecYMin, settings.SpecYMax);
        diagram.ResetDiagram();
    }
    ShowSpectrumDisplay(diagram);
    settings.AnalyserPageSetUp = false;
    SetRunning(false);
    diagram.ShowDistortionBand(false);
    diagram.hide();
}

// Can be reached from within the span's own block handler, for instance at the end of a single
// run. It stops the span but not a single capture under way; that one's block still arrives, and
// AnalyserBlockHandler then starts no other.
void AnalyserPage::SetRunning(bool running)
{
    settings.AnalyserRunning = running;
    if (!running)
        span.Stop();
    FFTpointsgroup->setEnabled(!running);
    SampleFFTFreqGroup->setEnabled(!running);
    emit RunningChanged(running);
}

// Selects the button of the rate in the settings if the device takes that rate at its input bit
// width. A listed rate the device refuses leaves both selection and setting as they are; the
// fallback to 44100 applies only to a rate that is not in the table, and only when the caller asks
// for it.
void AnalyserPage::SelectSupportedRate(bool fallBackTo44100)
{
    const std::uint16_t bits = GetDeviceBits().inBits;
    const int item = SampleRateItem(settings.SampleRate);
    if (item >= 0) {
        if (InFormatSupported(static_cast<std::uint32_t>(settings.SampleRate), bits))
            SampleFFTFreqGroup->SetItemIndex(item);
    } else if (fallBackTo44100 && InFormatSupported(44100, bits)) {
        SampleFFTFreqGroup->SetItemIndex(SampleRateItem(44100));
        settings.SampleRate = 44100;
    }
}

void AnalyserPage::ShowInputBits()
{
    iprec->setText(QString::number(GetDeviceBits().inBits) + QStringLiteral(" Bit"));
}

void AnalyserPage::SetCheckBoxColours(const QColor& left, const QColor& right)
{
    SetTextColour(MeasureLeft, QPalette::WindowText, left);
    SetTextColour(MeasureRight, QPalette::WindowText, right);
}

std::int32_t AnalyserPage::StartAnalyserCapture()
{
    // The handler finds the page through CapturingPage, so it captures
    // nothing and every block's copy of it stays off the heap.
    QPointer<AnalyserPage>& capturing = CapturingPage();
    const QPointer<AnalyserPage> previous = capturing;
    capturing = this;
    // The size alone decides which way the blocks come. StartButtonClick makes the same comparison
    // to choose the error text, so the two must agree.
    if (settings.FFTPoints > LargestCapturedBlock)
        return StartAnalyserSpan();
    const std::int32_t result = StartCapture(settings.FFTPoints, settings.SampleRate, 0, [] {
        if (AnalyserPage* page = CapturingPage())
            page->AnalyserBlockHandler();
    });
    // Refused while the devices go down: the handler the layer keeps is
    // still the earlier one.
    if (result == SoundErrorShuttingDown)
        capturing = previous;
    return result;
}

// Both handlers hold this; the span they are given to is a member of the page. Unlike a single
// capture, nothing is posted between blocks: each is processed and its repaint requested directly,
// as the recording needs no restart.
std::int32_t AnalyserPage::StartAnalyserSpan()
{
    return span.Start(
        settings.FFTPoints, settings.SampleRate,
        [this](std::span<const SamplePair> block, std::int32_t overloads) {
            // A span records on while the block is drawn.
            if (!settings.AnalyserRunning)
                return;
            if (!HandleBlock(block, overloads)) {
                // The run ends before the message box opens, and the points set before the fault
                // are still drawn.
                SetRunning(false);
                DrawBlock();
                ShowMessage(QStringLiteral("SetDiagrammfehler"), MessageIcon::Warning, MessageButtons::Ok);
                return;
            }
            DrawBlock();
            settings.SpecComment = TitleComment(diagram);
            // In single mode the first block ends the run, which also stops the span.
            if (settings.RunMode == 0)
                SetRunning(false);
        },
        [this](const std::string& text) {
            SetRunning(false);
            ShowMessage(QStringLiteral("Problem bei Samplen (") + QString::fromStdString(text) + QStringLiteral(")"),
                        MessageIcon::Error, MessageButtons::OkHelp, SoundErrorHelpContext);
        });
}

void AnalyserPage::StartButtonClick()
{
    settings.SpecComment = TitleComment(diagram);
    // Without an input format there is nothing to record with, and a second START during a run
    // must not start another capture.
    if (InputFormats() == 0 || settings.AnalyserRunning)
        return;
    // Set before the capture starts, because blocks are shown only while the flag is true. Each
    // failure further down has to clear it again, or the size and rate groups would stay locked.
    SetRunning(true);
    RestartAveraging();

    const FrequencyRange range = RunFrequencyRange(settings.SampleRate, settings.FFTPoints);
    std::int32_t upperHz = range.upperHz;
    std::int32_t lowerHz = range.lowerHz;
    if (diagram.SetupDiagram(diagram.GetTitle(), settings.FFTPoints / 2,
                             settings.SpecYMax, settings.SpecYMin, upperHz, lowerHz,
                             settings.SpecYStep) != 0) {
        SetRunning(false);
        ShowMessage(QStringLiteral("Diagrammfehler"), MessageIcon::Warning, MessageButtons::Ok);
        return;
    }
    ShowView();

    if (const std::int32_t code = StartAnalyserCapture(); code != 0) {
        SetRunning(false);
        // Span and capture have error codes of their own, each needing its own text function.
        const QString text = settings.FFTPoints > LargestCapturedBlock
                                 ? QStringLiteral("Problem beim Start Samplen (") +
                                       QString::fromStdString(SpanErrorText(code)) + QStringLiteral(")")
                                 : SoundErrorText("Problem beim Start Samplen (", code);
        ShowMessage(text, MessageIcon::Error, MessageButtons::OkHelp, SoundErrorHelpContext);
    }
}

void AnalyserPage::StopButtonClick()
{
    settings.SpecComment = TitleComment(diagram);
    SetRunning(false);
}

// Takes the finished block from the sound layer, shows it and decides how the run goes on. A null
// block is skipped, but the checks after it still run, so a device error ends the run and is
// reported.
void AnalyserPage::AnalyserBlockHandler()
{
    std::int32_t sampleCount = 0;
    std::int32_t overloads = 0;
    std::int32_t userTag = 0;
    const SamplePair* pairs = GetSampleBlock(sampleCount, overloads, userTag);
    // The count covers single samples, two to a stereo pair: 8192 samples make 4096 pairs. The
    // lower limit of 0 keeps a negative count from turning into a huge unsigned size.
    if (pairs != nullptr &&
        !HandleBlock({pairs, static_cast<std::size_t>(std::max(sampleCount / 2, 0))}, overloads)) {
        SetRunning(false);
        DrawBlock();
        ShowMessage(QStringLiteral("SetDiagrammfehler"), MessageIcon::Warning, MessageButtons::Ok);
    }

    // After a diagram fault SetRunning(false) has already made this condition false. The other
    // branch then calls DrawBlock again, which does nothing because the block's flag is cleared.
    if (settings.RunMode == 1 && SoundError() == 0 && settings.AnalyserRunning) {
        // The block is drawn once the next capture records (AnalyserNextBlock).
        QObject* target = messageWindow ? messageWindow.data() : static_cast<QObject*>(this);
        PostMessage(target, AnalyserNextBlockMessage, 0, 0);
    } else {
        DrawBlock();
    }
    if (settings.RunMode == 0 || SoundError() != 0)
        SetRunning(false);
    // The block was lost to a device that failed while it recorded, not to
    // an open: the box says so, and the device's text what became of it.
    if (const std::int32_t code = BlockDeviceError(); code != 0)
        ShowMessage(QString::fromStdString(LostBlockText(code)), MessageIcon::Error,
                    MessageButtons::OkHelp, SoundErrorHelpContext);
}

// False means only that the diagram refused a point. A block that yields no result, or one that
// arrives after STOP, returns true, so callers report no error for it.
bool AnalyserPage::HandleBlock(std::span<const SamplePair> pairs, std::int32_t overloads)
{
    Label2->setText(overloads == 0 ? QStringLiteral(".") : QStringLiteral("Over ") + QString::number(overloads));
    if (settings.View == 1) {
        if (!transfer.AddBlock(pairs, settings))
            return true;
        ShowAverageCount();
        if (!settings.AnalyserRunning)
            return true;
        // Set before the points, so that after a fault the caller's DrawBlock still shows those
        // already in place.
        blockToDraw = true;
        return SetTransferPoints(diagram, transfer, settings);
    }
    // Must be read before AddBlock, which can bring the averaging to the new size. With 2048 bins
    // held and 8192 points set, 2048 differs from 4096, and the peaks and readouts of the old size
    // are cleared below.
    const bool restart = run.Averaging().Bins() != settings.FFTPoints / 2;
    if (!run.AddBlock(pairs, settings))
        return true;
    if (restart)
        ShowRestart();
    ShowAverageCount();
    if (settings.ThdShow)
        ShowDistortion();
    diagram.SetCurveDisplay(settings.LeftOn, settings.RightOn, true, false);
    diagram.SetCorrected(run.Correction().RightApplies());
    // A late block still enters the averages and readouts after STOP, but the curves on screen
    // stay as they were.
    return !settings.AnalyserRunning || SetBlockPoints();
}

// Copies both channels' levels into the diagram bin by bin and stops at the first one refused.
// Peak values go into the same bin index as the levels, so the curves match along the frequency
// axis.
bool AnalyserPage::SetBlockPoints()
{
    const std::int32_t points = settings.FFTPoints;
    const bool peakHold = run.Averaging().PeakHold();
    bool fault = false;
    for (int i = 0; i < run.Bins(); ++i) {
        const auto bin = static_cast<std::size_t>(i);
        const float levels[2] = {run.Levels(0)[bin], run.Levels(1)[bin]};
        if (diagram.SetPoint(levels, BinFrequency(i, settings.SampleRate, points), 2, i) != 0) {
            fault = true;
            break;
        }
        if (peakHold)
            for (int c = 0; c < SpectrumRun::Channels; ++c)
                diagram.PeakCurves[static_cast<std::size_t>(c)][bin] = run.PeakLevels(c)[bin];
    }
    // A channel that was not measured shows no peak curve, even with peak hold on.
    diagram.ShowPeaks = {peakHold && run.Measured(0), peakHold && run.Measured(1)};
    // The points are this block's bins: a marker reads its peak between them.
    diagram.Origin = {CurveInstrument::Analyser, settings.WindowType, points, settings.PegFactor};
    // Set even after a fault, as the callers draw what was placed before it.
    blockToDraw = true;
    return !fault;
}

// The flag allows one repaint per block, so the paths that end a run may call this without
// checking whether the block was drawn already.
void AnalyserPage::DrawBlock()
{
    if (!blockToDraw)
        return;
    blockToDraw = false;
    diagram.UpdateCurves();
}

void AnalyserPage::AnalyserNextBlock()
{
    // A message posted before STOP (or before a reset or close stopped the
    // run) starts nothing, but its block is still drawn.
    if (!settings.AnalyserRunning) {
        DrawBlock();
        return;
    }
    // Only single captures post the message that leads here, so the code is one for
    // SoundErrorText. The block before is drawn even if this start fails.
    const std::int32_t code = StartAnalyserCapture();
    // The device records while the event loop draws the block before.
    DrawBlock();
    if (code != 0) {
        SetRunning(false);
        ShowMessage(SoundErrorText("Problem bei Open Samplen (", code), MessageIcon::Error,
                    MessageButtons::OkHelp, SoundErrorHelpContext);
    }
    settings.SpecComment = TitleComment(diagram);
}

void AnalyserPage::customEvent(QEvent* event)
{
    // Handles the one message the page posts to itself; other events go on to QWidget.
    if (const MessageEvent* message = AsMessage(event);
        message != nullptr && message->message == AnalyserNextBlockMessage) {
        AnalyserNextBlock();
        return;
    }
    QWidget::customEvent(event);
}

void AnalyserPage::SampleFFTFreqGroupClick()
{
    const std::uint16_t bits = GetDeviceBits().inBits;
    const int item = SampleFFTFreqGroup->ItemIndex();
    if (item >= 0 && item < static_cast<int>(AnalyserRates.size())) {
        const std::int32_t rate = AnalyserRates[static_cast<std::size_t>(item)];
        if (InFormatSupported(static_cast<std::uint32_t>(rate), bits))
            settings.SampleRate = rate;
        else
            SampleFFTFreqGroup->SetItemIndex(-1);
    }
    // No fallback here: a click must not replace the stored rate with 44100 behind the user's
    // back.
    SelectSupportedRate(false);
    RestartAveraging();
}

void AnalyserPage::FFTpointsgroupClick()
{
    settings.FFTPoints = ItemFFTPoints(FFTpointsgroup->ItemIndex());
    // The old curves have a different number of bins. The window is then built for the new length
    // before the averages begin again.
    diagram.ClearCurves();
    BuildWindow(settings.WindowType, settings.FFTPoints);
    RestartAveraging();
}

void AnalyserPage::FFTwinGroupClick()
{
    const int item = FFTwinGroup->ItemIndex();
    // With no item selected the index is negative and the previous type stays. This group is not
    // locked during a run, so a new window can take effect between blocks.
    if (item >= 0 && item < WindowTypeCount)
        settings.WindowType = item;
    BuildWindow(settings.WindowType, settings.FFTPoints);
    RestartAveraging();
}

void AnalyserPage::RunningGroupClick()
{
    // Also usable during a run: changing to single lets the next block end it.
    const int item = RunningGroup->ItemIndex();
    if (item == 0 || item == 1)
        settings.RunMode = item;
}

void AnalyserPage::MeasureLeftClick()
{
    settings.LeftOn = MeasureLeft->isChecked();
    RestartAveraging();
}

void AnalyserPage::MeasureRightClick()
{
    settings.RightOn = MeasureRight->isChecked();
    RestartAveraging();
}

// Only passes the position on. The label and the averages follow in InputLevelShown, when the
// sound layer reports the level.
void AnalyserPage::ScrollBar3Scroll(int position)
{
    InputLevelScrolled(position);
}

void AnalyserPage::InputLevelShown(int position)
{
    // Without the blocker setValue would emit valueChanged and send the level straight back to the
    // sound layer through ScrollBar3Scroll.
    const QSignalBlocker blocker(ScrollBar3);
    ScrollBar3->setValue(position);
    // Read back from the bar, which limits the value to 0 ... 100: a position of 120 is shown as
    // that of 100.
    Label3->setText(QString::number(LevelPercentOfPosition(ScrollBar3->value())) + QLatin1Char('%'));
    RestartAveraging();
}

void AnalyserPage::InputSourceSelected(const QString& name)
{
    GroupBox1->setTitle(QStringLiteral("analog Pegel ") + name);
}

void AnalyserPage::AverageGroupClick()
{
    const int item = AverageGroup->ItemIndex();
    if (item >= 0 && item < AverageModeCount)
        settings.Average = AverageModeOfItem(item);
    RestartAveraging();
}

void AnalyserPage::PeakHoldClick()
{
    settings.PeakHold = PeakHold->isChecked();
    RestartAveraging();
}

// The averages go on, since the readout does not alter them. The band is emptied at once and
// filled by the next block.
void AnalyserPage::ThdShowClick()
{
    settings.ThdShow = ThdShow->isChecked();
    run.PrepareDistortion(settings);
    ClearDistortionBand();
    diagram.ShowDistortionBand(settings.ThdShow);
}

void AnalyserPage::ClearDistortionBand()
{
    // Worked out at each clearing, because a calibration may be set after the page is built and
    // lines with volts need more room.
    diagram.Band.WidestLine = WidestDistortionLine(voltCalibration != nullptr);
    for (std::size_t c = 0; c < diagram.Band.Lines.size(); ++c) {
        diagram.Band.Lines[c].resize(0);
        diagram.Band.HarmonicCount[c] = 0;
    }
}

void AnalyserPage::ShowDistortion()
{
    for (std::size_t c = 0; c < diagram.Band.Lines.size(); ++c) {
        // Emptied first, so a channel without a reading does not keep the line of the block
        // before.
        diagram.Band.Lines[c].resize(0);
        diagram.Band.HarmonicCount[c] = 0;
        const std::optional<DistortionReading>& r = run.Distortion(static_cast<int>(c));
        if (!r)
            continue;
        diagram.Band.Lines[c] = DistortionLineText(static_cast<int>(c), *r, voltCalibration);
        // Without a fundamental the text line stays, but there are no harmonics to mark.
        if (!r->Found)
            continue;
        // Limits the marks to the space in HarmonicHz; further harmonics get none.
        const int ticks = std::min(r->HarmonicCount, DistortionBand::MaxTicks);
        for (int h = 0; h < ticks; ++h)
            diagram.Band.HarmonicHz[c][static_cast<std::size_t>(h)] =
                static_cast<float>(r->Harmonics[static_cast<std::size_t>(h)].FrequencyHz);
        diagram.Band.HarmonicCount[c] = ticks;
    }
}

void AnalyserPage::RestartAveraging()
{
    run.Restart(settings);
    // The transfer's estimator (an FFTW plan) only while it is shown.
    if (settings.View == 1)
        transfer.Restart(settings);
    // Comes after both restarts, so the title shows the new counts.
    ShowRestart();
}

void AnalyserPage::ViewGroupClick()
{
    const int item = ViewGroup->ItemIndex();
    // Stored first, since ShowView and RestartAveraging both go by it. The curves are cleared
    // because spectra and transfer share them with different meanings.
    if (item == 0 || item == 1)
        settings.View = item;
    diagram.ClearCurves();
    ShowView();
    RestartAveraging();
    diagram.update();
}

void AnalyserPage::TransferCurve2Click(int item)
{
    if (item != 0 && item != 1)
        return;
    // Kept even while the spectra are shown; ShowView applies it when the view changes.
    settings.TransferCurve2 = item;
    if (settings.View != 1)
        return;
    ShowView();
    // The averages already hold what either curve needs, so the change shows without waiting for a
    // block or restarting. Before the first block there is nothing to plot.
    if (transfer.BlocksIn() > 0)
        SetTransferPoints(diagram, transfer, settings);
    diagram.update();
}

void AnalyserPage::ShowView()
{
    if (settings.View == 1)
        ShowTransferDisplay(diagram, settings.TransferCurve2);
    else
        ShowSpectrumDisplay(diagram);
}

void AnalyserPage::ShowRestart()
{
    // Asks for a repaint only if peak curves were on screen.
    if (diagram.ShowPeaks[0] || diagram.ShowPeaks[1]) {
        diagram.ShowPeaks = {};
        diagram.update();
    }
    ClearDistortionBand();
    ShowAverageCount();
}

void AnalyserPage::ShowAverageCount()
{
    // The running means count their blocks up to their depth ("Mittelung
    // 7/16"); the title is set only when that changes.
    // In the transfer view every item averages, "aus" all blocks since the
    // restart ("Mittelung 7").
    const SpectrumAveraging& averaging = run.Averaging();
    const bool transferView = settings.View == 1;
    const int depth = transferView ? TransferDepth(settings.Average) : averaging.Depth();
    const long long blocks = transferView ? transfer.BlocksIn() : averaging.BlocksIn();
    // Once the depth is reached the figure stands still: 20 blocks at a depth of 16 show 16/16.
    // With no depth the blocks are counted without limit.
    const long long shown = depth > 0 ? std::min<long long>(blocks, depth) : blocks;
    const long long count = transferView ? (shown << 8) + depth + 1 : depth > 0 ? shown : -1 - averaging.Mode();
    if (count == shownAverageCount)
        return;
    shownAverageCount = count;
    QString title = QStringLiteral("Mittelung");
    if (depth > 0)
        title += QStringLiteral(" %1/%2").arg(shown).arg(depth);
    else if (transferView)
        title += QStringLiteral(" %1").arg(shown);
    AverageGroup->setTitle(title);
}
