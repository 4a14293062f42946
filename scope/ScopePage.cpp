/*
 * Runs the oscilloscope page as a loop of messages: ScopeNextBlock applies a changed time base and
 * starts a capture, the capture's handler calls ScopeBlock, and that passes the traces to the
 * display and posts the next message while ScopeRunning is set. The controls share no direct path
 * with the loop; they change settings and view, which the next block reads.
 * OscilloscopePageActivate has to come first, since it clamps the settings, sizes the display and
 * allows StartOrun to work. Stopping only clears the flag, so a capture under way still finishes.
 */
#include "scope/ScopePage.h"

#include "platform/ui/HelpViewer.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SpinButton.h"
#include "scope/Oszidia.h"
#include "scope/ScopeTables.h"
#include "sound/FeatureList.h"
#include "sound/SoundState.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace {

const QColor Red(0xFF, 0x00, 0x00);
const QColor Maroon(0x80, 0x00, 0x00);
const QColor Navy(0x00, 0x00, 0x80);

void SetTextColour(QWidget* widget, const QColor& colour)
{
    // Works on a copy of the widget's palette so its other colours stay. Both text roles are set
    // because widget kinds differ in the one they draw their caption with.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

QScrollBar* PositionBar(QWidget* parent, const char* name, int range, const QString& hint)
{
    auto* bar = new QScrollBar(Qt::Vertical, parent);
    bar->setObjectName(QString::fromLatin1(name));
    // Symmetric about zero, so 80 gives -80 ... 80. Qt puts the minimum of a vertical bar at its
    // top: dragging upwards gives negative positions, and the scroll handlers pass these on
    // unchanged.
    bar->setRange(-range, range);
    bar->setSingleStep(1);
    bar->setPageStep(10);
    bar->setToolTip(hint);
    bar->setMinimumHeight(120);
    return bar;
}

// The form's panels: a sunken frame with the text in its middle.
QLabel* Panel(QWidget* parent, const char* name)
{
    auto* panel = new QLabel(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    panel->setTextFormat(Qt::PlainText);
    // The width is fixed from a sample text, so the layout does not shift when a spin button
    // changes the text. It is measured with the font in force now, so the page font must be set
    // before.
    panel->setFixedWidth(panel->fontMetrics().horizontalAdvance(QStringLiteral(" 500mV ")) + 8);
    return panel;
}

SpinButton* Spin(QWidget* parent, const char* name, const QString& hint)
{
    auto* spin = new SpinButton(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setToolTip(hint);
    return spin;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption, const QString& hint)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(hint);
    return box;
}

QString VoltsText(std::int16_t index)
{
    return QString::fromUtf8(VoltsPerDiv(index).text);
}

// One step (+1 or -1) of a channel's volts per division while the table
// has room for it, and its label.
void StepVolts(std::int16_t& index, int step, QLabel& label)
{
    // The table index counts from 1 to VoltsPerDivCount. At index 1 a step of -1 fails the test
    // index > 1 and the index stays 1; the label is rewritten either way.
    if (step > 0 ? index < VoltsPerDivCount : index > 1)
        index = static_cast<std::int16_t>(index + step);
    label.setText(VoltsText(index));
}

QString TimeBaseText(std::int16_t index)
{
    return QString::fromUtf8(TimeBaseSeconds(index).text);
}

} // namespace

// Only builds the controls. The settings are not clamped or shown and nothing is captured before
// OscilloscopePageActivate.
ScopePage::ScopePage(ScopeSettings& settings, const float& voltCalibration, TOszidia& display,
                     QWidget* parent)
    : QWidget(parent), settings(settings), voltCalibration(voltCalibration), display(display)
{
    setObjectName(QStringLiteral("Oszilloskop"));
    SetHelpContext(this, PageHelpContext);
    BuildControls();
}

ScopePage::~ScopePage() = default;

void ScopePage::BuildControls()
{
    // Set before any child exists: the children inherit this font, and Panel measures its fixed
    // width with it.
    QFont pageFont = font();
    pageFont.setPointSize(8);
    setFont(pageFont);

    GroupBox1 = new QGroupBox(QStringLiteral("Channel 1"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    SetTextColour(GroupBox1, Maroon);
    SCRyposCh1 = PositionBar(GroupBox1, "SCRyposCh1", 80, QStringLiteral("Pos Ch.1 "));
    // The numbering crosses over: SpinButton2 serves channel 1 and SpinButton1 channel 2.
    // CheckBox3 grounds channel 2, while CheckBox2 picks the trigger edge.
    SpinButton2 = Spin(GroupBox1, "SpinButton2", QStringLiteral("Y-Achse Kanal 1"));
    VperDiv1 = Panel(GroupBox1, "VperDiv1");
    CheckBox1 = Check(GroupBox1, "CheckBox1", QStringLiteral("Gnd"),
                      QStringLiteral("Schaltet Ch. 1auf Masse"));

    GroupBox2 = new QGroupBox(QStringLiteral("Channel 2"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    SetTextColour(GroupBox2, Navy);
    SCRyposch2 = PositionBar(GroupBox2, "SCRyposch2", 80, QStringLiteral("Pos. Ch.2"));
    SpinButton1 = Spin(GroupBox2, "SpinButton1", QStringLiteral("Y-Achse Ch.2"));
    VperDiv2 = Panel(GroupBox2, "VperDiv2");
    CheckBox3 = Check(GroupBox2, "CheckBox3", QStringLiteral("Gnd"),
                      QStringLiteral("Schaltet Ch.2 auf Masse"));

    // Both channel boxes get the same grid. The bar spans rows 0 to 3, and the empty row 3 takes
    // the spare height, which keeps the other controls at the top.
    for (auto [group, bar, spin, panel, ground] :
         {std::tuple{GroupBox1, SCRyposCh1, SpinButton2, VperDiv1, CheckBox1},
          std::tuple{GroupBox2, SCRyposch2, SpinButton1, VperDiv2, CheckBox3}}) {
        auto* grid = new QGridLayout(group);
        grid->setContentsMargins(4, 2, 4, 4);
        grid->addWidget(bar, 0, 0, 4, 1);
        grid->addWidget(spin, 0, 1, Qt::AlignHCenter);
        grid->addWidget(panel, 1, 1);
        grid->addWidget(ground, 2, 1);
        grid->setRowStretch(3, 1);
    }

    GroupBox3 = new QGroupBox(QStringLiteral("Timebase"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    Panel3 = Panel(GroupBox3, "Panel3");
    SpinButton3 = Spin(GroupBox3, "SpinButton3", QStringLiteral("Zeitablenkung"));
    Label5 = new QLabel(GroupBox3);
    Label5->setObjectName(QStringLiteral("Label5"));
    SetTextColour(Label5, Red);
    SCRtrig = PositionBar(GroupBox3, "SCRtrig", 200, QStringLiteral("Trigger Level"));
    // Replaces the page step of 10 from PositionBar, as this bar's range of -200 ... 200 is much
    // longer.
    SCRtrig->setPageStep(20);
    CheckBox2 = Check(GroupBox3, "CheckBox2", QStringLiteral("+ / -"),
                      QStringLiteral("Trigg. pos/neg Flanke"));
    RadioButton1 = new QRadioButton(QStringLiteral("Ch1"), GroupBox3);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setToolTip(QStringLiteral("Trig. Ch.1"));
    SetTextColour(RadioButton1, Maroon);
    RadioButton2 = new QRadioButton(QStringLiteral("Ch2"), GroupBox3);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setToolTip(QStringLiteral("Trig Ch.2 "));
    SetTextColour(RadioButton2, Navy);

    auto* timeGrid = new QGridLayout(GroupBox3);
    timeGrid->setContentsMargins(4, 2, 4, 4);
    timeGrid->addWidget(Panel3, 0, 0);
    timeGrid->addWidget(SpinButton3, 0, 1, Qt::AlignLeft);
    timeGrid->setColumnStretch(1, 1);
    timeGrid->addWidget(Label5, 1, 0, 1, 2);
    timeGrid->addWidget(CheckBox2, 2, 0, 1, 2);
    timeGrid->addWidget(RadioButton1, 3, 0, 1, 2);
    timeGrid->addWidget(RadioButton2, 4, 0, 1, 2);
    timeGrid->setRowStretch(5, 1);
    timeGrid->addWidget(SCRtrig, 0, 2, 6, 1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    layout->addWidget(GroupBox3, 1);

    connect(SpinButton2, &SpinButton::upClicked, this, &ScopePage::SpinButton2UpClick);
    connect(SpinButton2, &SpinButton::downClicked, this, &ScopePage::SpinButton2DownClick);
    connect(SpinButton1, &SpinButton::upClicked, this, &ScopePage::SpinButton1UpClick);
    connect(SpinButton1, &SpinButton::downClicked, this, &ScopePage::SpinButton1DownClick);
    connect(SpinButton3, &SpinButton::upClicked, this, &ScopePage::SpinButton3UpClick);
    connect(SpinButton3, &SpinButton::downClicked, this, &ScopePage::SpinButton3DownClick);
    // The bars report valueChanged, so setValue() from code also reaches their handlers. The check
    // boxes and radio buttons below use clicked, which setChecked() does not emit, so ShowSettings
    // can fill them without writing back to the settings.
    connect(SCRtrig, &QScrollBar::valueChanged, this, &ScopePage::SCRtrigScroll);
    connect(SCRyposCh1, &QScrollBar::valueChanged, this, &ScopePage::SCRyposCh1Scroll);
    connect(SCRyposch2, &QScrollBar::valueChanged, this, &ScopePage::SCRyposch2Scroll);
    connect(CheckBox1, &QCheckBox::clicked, this, &ScopePage::CheckBox1Click);
    connect(CheckBox3, &QCheckBox::clicked, this, &ScopePage::CheckBox3Click);
    connect(CheckBox2, &QCheckBox::clicked, this, &ScopePage::CheckBox2Click);
    connect(RadioButton1, &QRadioButton::clicked, this, &ScopePage::RadioButton1Click);
    connect(RadioButton2, &QRadioButton::clicked, this, &ScopePage::RadioButton2Click);
}

void ScopePage::SetMessageWindow(QObject* window)
{
    messageWindow = window;
}

// --- Set-up and tear-down ------------------------------------------------------

void ScopePage::OscilloscopePageActivate()
{
    view.voltScale = VoltScaleFor(voltCalibration);
    // Must come before the settings are used as table indices by SetScopeCapture, ShowSettings and
    // SetupDisplay.
    ClampScopeSettings(settings);
    // Sets the frames that SetupDisplay halves further down. LastTimeBase is not touched, so the
    // first ScopeNextBlock may still see a change and set the display up once more.
    SetScopeCapture(run, settings.TimeBase);
    view.samplePeriodS = run.SamplePeriod;
    run.ScopeRunning = true;
    shown = true;
    emit DeviceMenusEnabled(false);
    // Shown and docked beside the main window (the page's own window when
    // it stands alone).
    display.ShowDocked(*window());

    SCRyposCh1->setValue(StartPositionCh1);
    SCRyposch2->setValue(StartPositionCh2);
    // Set directly as well, because setValue() emits nothing when the bar already stands at the
    // start position and the scroll handler would then not run. The trigger bar keeps its position
    // across activations.
    view.yOffset1 = ZeroLineFor(StartPositionCh1);
    view.yOffset2 = ZeroLineFor(StartPositionCh2);

    ShowSettings();
    SetupDisplay();
    if (InputFormats() != 0)
        PostNextBlock();
}

void ScopePage::OscilloscopePageLeave()
{
    emit DeviceMenusEnabled(true);
    display.Hide();
    // A capture still under way ends in ScopeBlock, which then posts no further message. With
    // shown false, StartOrun does nothing until the next activation.
    run.ScopeRunning = false;
    shown = false;
}

void ScopePage::StopOrun()
{
    // Does not cancel a running capture: its block is still taken and drawn, and the loop ends
    // there.
    run.ScopeRunning = false;
}

void ScopePage::StartOrun()
{
    if (!shown)
        return;
    run.ScopeRunning = true;
    PostNextBlock();
}

void ScopePage::SetupDisplay()
{
    // Locals, because SetupScope takes the range by reference and may write its own range back.
    float yMax = 8.0F;
    float yMin = 0.0F;
    // Half the frames become points: 1024 frames give 512 points, indices 0 ... 511. The time axis
    // covers ten divisions, so 0.001 s per division gives 0 ... 0.01 s.
    display.SetupScope(static_cast<std::int16_t>(run.ScopeFrames / 2), yMax, yMin,
                       10.0F * TimeBaseSeconds(settings.TimeBase).secondsPerDiv, 0.0F);
}

void ScopePage::ShowSettings()
{
    Panel3->setText(TimeBaseText(settings.TimeBase));
    VperDiv1->setText(VoltsText(settings.VoltsDiv1));
    VperDiv2->setText(VoltsText(settings.VoltsDiv2));
    CheckBox1->setChecked(settings.Ground1);
    CheckBox3->setChecked(settings.Ground2);
    CheckBox2->setChecked(settings.TriggerRising);
    // Both buttons have the same parent and so exclude each other. Qt does not let the checked one
    // be cleared directly; with TriggerOnCh1 false it is checking RadioButton2 that clears
    // RadioButton1.
    RadioButton1->setChecked(settings.TriggerOnCh1);
    RadioButton2->setChecked(!settings.TriggerOnCh1);
}

// --- The run ---------------------------------------------------------------------

void ScopePage::PostNextBlock()
{
    // With a message window set, the message goes there and that window has to call ScopeNextBlock
    // to keep the loop going; otherwise customEvent of this page does it. Posting instead of
    // calling lets the event loop handle input between blocks.
    QObject* target = messageWindow ? messageWindow.data() : static_cast<QObject*>(this);
    PostMessage(target, ScopeNextBlockMessage, 0, 0);
}

void ScopePage::ScopeNextBlock()
{
    // Must run before the capture starts, which takes its rate and frames from run. It also runs
    // when the test below stops the loop, so the panel still shows the chosen time base.
    ApplyTimeBase();
    // Without a usable input no instrument captures.
    if (!run.ScopeRunning || InputFormats() == 0)
        return;
    // The page may be destroyed before the block arrives; the QPointer is then null and the
    // handler does nothing.
    const std::int32_t code = StartScopeCapture(run, [page = QPointer<ScopePage>(this)] {
        if (page)
            page->ScopeBlock();
    });
    if (code != 0)
        StopOnDeviceError(code);
}

void ScopePage::StopOnDeviceError(std::int32_t code)
{
    // Cleared before the message box, so a ScopeNextBlock handled while it is open starts no
    // capture. StartOrun or a click on the time base spin button resumes the run.
    run.ScopeRunning = false;
    ShowMessage(QStringLiteral("Problem beim Start Samplen ") + QString::fromStdString(WaveErrorText(code)),
                MessageIcon::Error, MessageButtons::OkHelp, SoundErrorHelpContext);
}

void ScopePage::ApplyTimeBase()
{
    // The qualifier picks the free function, which this member would otherwise hide. It returns
    // true only for a change, so the display's arrays are not set up anew for each block.
    if (::ApplyTimeBase(run, settings.TimeBase)) {
        Panel3->setText(TimeBaseText(settings.TimeBase));
        SetupDisplay();
    }
    view.samplePeriodS = run.SamplePeriod;
}

void ScopePage::ScopeBlock()
{
    // Taken before any test, even if the result is then dropped, because the device closes by
    // handing over its block.
    const ScopeBlockResult block = TakeScopeBlock(settings, view, points);
    // A block the devices' shut-down hands on belongs to a run that is over,
    // and is read after the mixer's volumes were put back: not a picture of
    // the input.
    if (SoundError() == SoundErrorShuttingDown) {
        run.ScopeRunning = false;
        return;
    }
    // An undelivered block has an overload count of 0, so it clears the label too.
    Label5->setText(block.overloads > 0 ? QStringLiteral("Over ") + QString::number(block.overloads)
                                        : QString());
    if (block.delivered) {
        ShowTraces(points);
    } else if (const std::int32_t code = BlockDeviceError(); code != 0) {
        StopOnDeviceError(code);
        return;
    }
    // Tested only now, so a stop or a page change during the capture takes effect here.
    if (run.ScopeRunning)
        PostNextBlock();
}

void ScopePage::ShowTraces(const std::vector<ScopePoint>& traces)
{
    // A fault ends only this block's picture.
    try {
        // The arrays were set up for this capture's frames; a block cut short
        // has fewer points, never more.
        const std::size_t count =
            std::min(traces.size(), static_cast<std::size_t>(std::max<int>(display.LastIndex + 1, 0)));
        // These go along only for the display's voltage readout; the points already are in
        // divisions.
        const float voltsDiv1 = VoltsPerDiv(settings.VoltsDiv1).volts;
        const float voltsDiv2 = VoltsPerDiv(settings.VoltsDiv2).volts;
        // With LastIndex 511 and 300 traces, count is 300; without arrays LastIndex is -1 and
        // count is 0.
        for (std::size_t i = 0; i < count; ++i) {
            const ScopePoint& point = traces[i];
            // A nonzero result means the index lies outside the arrays, and so would all later
            // ones.
            if (display.SetScopePoint(point.trace1, point.trace2, point.timeS,
                                      static_cast<std::int16_t>(i), voltsDiv1, voltsDiv2,
                                      settings.TriggerOnCh1) != 0)
                break;
        }
        // SetScopePoint does not repaint, so a single update covers the whole block.
        display.update();
    } catch (const std::exception&) {
    }
}

void ScopePage::customEvent(QEvent* event)
{
    // Reached when no message window is set, as PostNextBlock then targets the page itself. Other
    // events go on to the base class.
    if (const MessageEvent* message = AsMessage(event);
        message != nullptr && message->message == ScopeNextBlockMessage) {
        ScopeNextBlock();
        return;
    }
    QWidget::customEvent(event);
}

// --- Control handlers -------------------------------------------------------------

void ScopePage::SpinButton2UpClick()
{
    // The new range takes effect with the next block; the capture needs no restart, unlike a time
    // base change.
    StepVolts(settings.VoltsDiv1, 1, *VperDiv1);
}

void ScopePage::SpinButton2DownClick()
{
    StepVolts(settings.VoltsDiv1, -1, *VperDiv1);
}

void ScopePage::SpinButton1UpClick()
{
    StepVolts(settings.VoltsDiv2, 1, *VperDiv2);
}

void ScopePage::SpinButton1DownClick()
{
    StepVolts(settings.VoltsDiv2, -1, *VperDiv2);
}

void ScopePage::SpinButton3UpClick()
{
    // Changes only the setting. ApplyTimeBase notices the difference from LastTimeBase before the
    // next capture and then updates the panel text and the display.
    if (settings.TimeBase < TimeBaseSpinMax)
        ++settings.TimeBase;
    // A stopped run is started again, even if the index is already at its limit; without the
    // message the new time base would not be applied or shown.
    if (!run.ScopeRunning) {
        run.ScopeRunning = true;
        PostNextBlock();
    }
}

void ScopePage::SpinButton3DownClick()
{
    // Index 1 is the lowest time base; a click there leaves it at 1 but still restarts a stopped
    // run.
    if (settings.TimeBase > 1)
        --settings.TimeBase;
    if (!run.ScopeRunning) {
        run.ScopeRunning = true;
        PostNextBlock();
    }
}

void ScopePage::SCRtrigScroll(int position)
{
    // Only the view changes, so the level applies from the next block on.
    view.triggerLevel = TriggerLevelFor(position);
}

void ScopePage::SCRyposCh1Scroll(int position)
{
    // Also runs when activation moves the bar by setValue(), with the same result as its direct
    // assignment.
    view.yOffset1 = ZeroLineFor(position);
}

void ScopePage::SCRyposch2Scroll(int position)
{
    view.yOffset2 = ZeroLineFor(position);
}

void ScopePage::CheckBox1Click()
{
    // clicked comes after the box has toggled, so isChecked() is already the new state.
    settings.Ground1 = CheckBox1->isChecked();
}

void ScopePage::CheckBox3Click()
{
    settings.Ground2 = CheckBox3->isChecked();
}

void ScopePage::CheckBox2Click()
{
    settings.TriggerRising = CheckBox2->isChecked();
}

void ScopePage::RadioButton1Click()
{
    settings.TriggerOnCh1 = RadioButton1->isChecked();
    RadioButton1->setChecked(true);
    RadioButton2->setChecked(false);
}

void ScopePage::RadioButton2Click()
{
    // Inverted because this button stands for channel 2: checked gives TriggerOnCh1 = false. The
    // setChecked() calls emit no clicked, so neither handler runs again.
    settings.TriggerOnCh1 = !RadioButton2->isChecked();
    RadioButton1->setChecked(false);
    RadioButton2->setChecked(true);
}
