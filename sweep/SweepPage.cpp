/*
 * Runs the frequency sweep page: its controls, the stepped sweep and the hand-over to the log
 * sweep. START prepares the diagram and posts a step message; SweepStep plans and starts one tone,
 * and SweepBlock takes the recorded block, corrects it, draws the point and posts the next step
 * until Running is false. Calibration and the test of the corrections use the same chain, with
 * purpose choosing how a point is treated and EndPurpose restoring the modes they changed. The
 * settings and the run's state live together in params, where Running says that more steps follow
 * and StepBusy that one is still under way. Errors, the normal end and leaving the page all go
 * through STOPbutClick.
 */
#include "sweep/SweepPage.h"

#include "diagram/Diagramm.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/InputLevel.h"
#include "sound/Mixer.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sweep/LevelRules.h"
#include "sweep/LogSweepPage.h"
#include "sweep/SweepCorrection.h"
#include "sweep/SweepRun.h"
#include "sweep/SweepSteps.h"
#include "sweep/TImpulsantwort.h"
#include "sweep/Twobbeldlg.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QColor Red(0xFF, 0x00, 0x00);
const QColor Maroon(0x80, 0x00, 0x00);

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    // Works on a copy of the widget's palette, so the roles not named here keep their colours.
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

QScrollBar* LevelScrollBar(QWidget* parent, const char* name, const QString& hint)
{
    auto* bar = new QScrollBar(Qt::Vertical, parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(0, 100);
    bar->setSingleStep(1);
    bar->setPageStep(10);
    bar->setToolTip(hint);
    bar->setMinimumHeight(110);
    return bar;
}

QString PercentText(int percent)
{
    return QString::number(percent) + QLatin1Char('%');
}

} // namespace

SweepPage::SweepPage(SweepParams& params, TDiagramm& diagram, const double& digitalLevelDb,
                     QWidget* parent)
    : QWidget(parent), params(params), diagram(diagram), digitalLevelDb(digitalLevelDb)
{
    setObjectName(QStringLiteral("Frequenzgenerator"));
    SetHelpContext(this, PageHelpContext);
    dialog = new Twobbeldlg(this);
    logSweep = std::make_unique<LogSweepPage>(params, diagram, digitalLevelDb);
    connect(logSweep.get(), &LogSweepPage::Progress, this, [this](double frequencyHz) {
        FreqText->setText(QString::number(std::lround(frequencyHz)) + QLatin1Char(' '));
    });
    connect(logSweep.get(), &LogSweepPage::Ended, this, [this] {
        // this->params, since the bare name would mean the constructor's parameter, which the
        // lambda does not capture. Clearing Running lets START work again after a log sweep that
        // ended by itself.
        this->params.Running = false;
        FreqText->setText(QStringLiteral("0"));
    });

    GeneratorBox = new QGroupBox(QStringLiteral(" Generator "), this);
    GeneratorBox->setObjectName(QStringLiteral("GeneratorBox"));
    BuildSweepControls();

    Pegelbox = new QGroupBox(QStringLiteral("Pegel"), this);
    Pegelbox->setObjectName(QStringLiteral("Pegelbox"));
    ScrollBar1 = LevelScrollBar(Pegelbox, "ScrollBar1", QStringLiteral("Eingangspegel"));
    ScrollBar2 = LevelScrollBar(Pegelbox, "ScrollBar2", QStringLiteral("Ausgangspegel"));
    Label1 = new QLabel(QStringLiteral("100%"), Pegelbox);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label8 = new QLabel(QStringLiteral("100%"), Pegelbox);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label10 = new QLabel(QStringLiteral("In  ana.  Out "), Pegelbox);
    Label10->setObjectName(QStringLiteral("Label10"));

    auto* bars = new QGridLayout;
    bars->addWidget(Label1, 0, 0, Qt::AlignHCenter);
    bars->addWidget(Label8, 0, 1, Qt::AlignHCenter);
    bars->addWidget(ScrollBar1, 1, 0, Qt::AlignHCenter);
    bars->addWidget(ScrollBar2, 1, 1, Qt::AlignHCenter);
    pegelColumn = new QVBoxLayout(Pegelbox);
    pegelColumn->setContentsMargins(4, 2, 4, 4);
    pegelColumn->addLayout(bars, 1);
    pegelColumn->addWidget(Label10, 0, Qt::AlignHCenter);

    auto* sweepColumn = new QVBoxLayout;
    sweepColumn->addWidget(Wobbelbox);
    sweepColumn->addWidget(STOPbut);
    sweepColumn->addWidget(FreqPanel);
    sweepColumn->addStretch(1);

    groupRow = new QHBoxLayout(this);
    groupRow->setContentsMargins(4, 4, 4, 4);
    groupRow->addWidget(GeneratorBox, 1);
    groupRow->addLayout(sweepColumn);
    groupRow->addWidget(Pegelbox);

    connect(ScrollBar1, &QScrollBar::valueChanged, this, &SweepPage::ScrollBar1Scroll);
    connect(ScrollBar2, &QScrollBar::valueChanged, this, &SweepPage::ScrollBar2Scroll);
    connect(&InputLevelNotifier(), &InputLevelSignals::InputLevelShown, this,
            &SweepPage::InputLevelShown);
    connect(&InputLevelNotifier(), &InputLevelSignals::InputSourceSelected, this,
            [this](std::uint16_t, const QString& name) {
                Pegelbox->setTitle(name + QStringLiteral(" Pegel"));
            });
}

// Defaulted here, where LogSweepPage is a complete type, as unique_ptr needs to delete it.
SweepPage::~SweepPage() = default;

void SweepPage::BuildSweepControls()
{
    Wobbelbox = new QGroupBox(QStringLiteral("Wobbeln"), this);
    Wobbelbox->setObjectName(QStringLiteral("Wobbelbox"));
    wobbelnBut = new QPushButton(QStringLiteral("START"), Wobbelbox);
    wobbelnBut->setObjectName(QStringLiteral("wobbelnBut"));
    wobbelnBut->setToolTip(QStringLiteral("Auf geht's"));
    WobDialogBut = new QPushButton(QStringLiteral("Setup"), Wobbelbox);
    WobDialogBut->setObjectName(QStringLiteral("WobDialogBut"));
    WobDialogBut->setToolTip(QStringLiteral("Einstellungen"));
    Label7 = new QLabel(QStringLiteral(".             "), Wobbelbox);
    Label7->setObjectName(QStringLiteral("Label7"));
    SetColour(Label7, QPalette::WindowText, Red);
    auto* sweepLayout = new QVBoxLayout(Wobbelbox);
    sweepLayout->setContentsMargins(4, 2, 4, 2);
    sweepLayout->addWidget(wobbelnBut);
    sweepLayout->addWidget(WobDialogBut);
    sweepLayout->addWidget(Label7);

    STOPbut = new QPushButton(QStringLiteral("STOP"), this);
    STOPbut->setObjectName(QStringLiteral("STOPbut"));
    STOPbut->setToolTip(QStringLiteral("Wobbeln unterbrechen"));

    FreqPanel = new QWidget(this);
    FreqPanel->setObjectName(QStringLiteral("FreqPanel"));
    // A plain child widget does not paint its palette's Window colour unless told to fill its
    // background.
    FreqPanel->setAutoFillBackground(true);
    SetColour(FreqPanel, QPalette::Window, Maroon);
    FreqText = new QLabel(QStringLiteral("0"), FreqPanel);
    FreqText->setObjectName(QStringLiteral("FreqText"));
    FreqText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FreqText->setToolTip(QStringLiteral("akt. Frequenz"));
    // Room for six digits and the trailing blank, so the panel does not change its width as the
    // frequency grows during a sweep.
    FreqText->setMinimumWidth(FreqText->fontMetrics().horizontalAdvance(QStringLiteral("000000 ")));
    SetColour(FreqText, QPalette::WindowText, Red);
    FreqUnit = new QLabel(QStringLiteral("Hz"), FreqPanel);
    FreqUnit->setObjectName(QStringLiteral("FreqUnit"));
    SetColour(FreqUnit, QPalette::WindowText, Red);
    auto* freqLayout = new QHBoxLayout(FreqPanel);
    freqLayout->setContentsMargins(3, 1, 3, 1);
    freqLayout->addWidget(FreqText, 1);
    freqLayout->addWidget(FreqUnit);

    connect(wobbelnBut, &QPushButton::clicked, this, &SweepPage::wobbelnButClick);
    connect(WobDialogBut, &QPushButton::clicked, this, &SweepPage::WobDialogButClick);
    connect(STOPbut, &QPushButton::clicked, this, &SweepPage::STOPbutClick);
}

void SweepPage::SetMessageWindow(QObject* window)
{
    messageWindow = window;
}

void SweepPage::SetToneSettings(ToneSettings& settings)
{
    // Only the address is kept: settings must outlive the page's use of it. Until this is called,
    // no stepped sweep starts.
    tone = &settings;
}

void SweepPage::SetCorrections(const Corrections& corrections)
{
    // Held by address as well, so a change to the corrections takes effect from the next point on.
    this->corrections = &corrections;
}

bool SweepPage::PurposeSweepBlocked() const
{
    // StepBusy is asked besides Running because a step can still be under way when Running has
    // already been cleared.
    return ToneRunning() || params.Running || params.StepBusy || InputFormats() == 0 || tone == nullptr;
}

bool SweepPage::StartPurposeSweep(SweepPurpose next)
{
    // Measure is refused because it is the resting state: EndPurpose returns at once for it and
    // would not restore the modes saved below.
    if (next == SweepPurpose::Measure || !params.SweepPageActive || PurposeSweepBlocked())
        return false;
    // Saved before they are overwritten; EndPurpose puts them back. Both modes are off during the
    // sweep, so V1 is the right input's own level and not a ratio to the left.
    savedLeftReference = params.LeftReference;
    savedPhaseOn = params.PhaseOn;
    params.LeftReference = false;
    params.PhaseOn = false;
    // Must be set before wobbelnButClick, which would start a log sweep for Measure when that
    // method is chosen.
    purpose = next;
    response.clear();
    diagram.SetCurveVisibility(true, false);
    diagram.SetCurveAxes(true, false);
    wobbelnButClick();
    // wobbelnButClick returns nothing, so Running tells whether it got as far as starting. If not,
    // the saved modes go back at once.
    if (!params.Running) {
        EndPurpose(false);
        return false;
    }
    return true;
}

void SweepPage::EndPurpose(bool complete)
{
    // Several paths end a sweep and may call this one after another. The first call sets purpose
    // back to Measure and the later ones return here, so the modes are restored once and the curve
    // is handed out once.
    if (purpose == SweepPurpose::Measure)
        return;
    const SweepPurpose ended = purpose;
    purpose = SweepPurpose::Measure;
    params.LeftReference = savedLeftReference;
    params.PhaseOn = savedPhaseOn;
    // A curve goes out only from a calibration that ran to its last step and has two points or
    // more; a stopped one is dropped.
    if (complete && ended == SweepPurpose::CalibrateCard && response.size() >= 2) {
        CorrectionCurve curve;
        curve.points = std::move(response);
        // After the block handler: the receiver may ask the user.
        QTimer::singleShot(0, this, [this, curve = std::move(curve)] { emit CardCalibrated(curve); });
    }
    // Also needed after the move above, which leaves the vector in an unspecified state; the next
    // sweep starts with no points.
    response.clear();
}

SweepValues SweepPage::PointValues(const SweepValues& measured, float frequencyHz)
{
    SweepValues values = measured;
    switch (purpose) {
    case SweepPurpose::Measure:
        // Set again at each point, so the diagram's mark follows corrections that are switched
        // during the sweep.
        diagram.SetCorrected(corrections != nullptr && SweepCorrected(*corrections, params.LeftReference));
        if (corrections != nullptr)
            values = CorrectSweepValues(measured, *corrections, params.LeftReference, params.PhaseOn,
                                        frequencyHz);
        return values;
    case SweepPurpose::CalibrateCard:
        // No correction is applied here: these points are themselves to become the correction
        // curve.
        diagram.SetCorrected(false);
        // Levels become gains: a right level of -13 dB with the tone played at -12 dB gives -1 dB,
        // which is what goes into the curve.
        values = RelativeToTone(measured, digitalLevelDb);
        // Rounded log steps can repeat a frequency; a file's must rise.
        if (response.empty() || frequencyHz > response.back().frequencyHz)
            response.push_back({frequencyHz, values.V1, 0.0});
        return values;
    case SweepPurpose::TestCorrections:
        // The correction comes first and the tone's level is taken off after it, so a chain that
        // the corrections make flat reads 0 dB throughout. Stereo mode is passed as fixed,
        // matching the modes StartPurposeSweep sets.
        if (corrections != nullptr) {
            diagram.SetCorrected(SweepCorrected(*corrections, false));
            values = CorrectSweepValues(measured, *corrections, false, false, frequencyHz);
        }
        return RelativeToTone(values, digitalLevelDb);
    }
    return values;
}

void SweepPage::SetupSweepDiagram()
{
    // Settings-file values: Steps + 1 points must fit the diagram, and the
    // step frequencies divide by Steps. One interval is a sweep of its two
    // ends.
    params.Steps = std::clamp(params.Steps, 1, MaxSweepSteps());
    // One point more than intervals: 100 steps need 101 points, and Steps clamped up from 0 to 1
    // still gives two.
    diagram.SetupDiagram(params.Comment, static_cast<std::int16_t>(params.Steps + 1), params.LevelMax,
                         params.LevelMin, params.ToFreq, params.FromFreq, 2.0F);
    diagram.Origin = {CurveInstrument::Sweep};
}

void SweepPage::SweepPageActivate()
{
    diagram.ResetDiagram();
    params.Running = false;
    params.StepBusy = false;
    params.StepIndex = 0;
    params.Frequency = params.FromFreq;
    params.BlockFrames = 8000;
    wobbelnBut->setText(QStringLiteral("START"));

    diagram.show();

    SetInputLevel(InLevelPercent());
    ShowOutputLevel();
    // ShowOutputLevel moves the bar with its signals blocked, so the volume is set here, and after
    // it, from the bar's new position.
    SetOutVolume(ScrollLevelVolume(ScrollBar2->value()), OutWaveDevice);

    // Written as a negation so that equal limits and a NaN from the settings are caught too, not
    // only swapped ones. The diagram gets its range from these values further down, so they are
    // repaired first.
    if (!(params.LevelMax > params.LevelMin)) {
        params.LevelMax = 5.0F;
        params.LevelMin = -40.0F;
    }
    diagram.SetCurveVisibility(true, params.PhaseOn);
    diagram.SetCurveAxes(true, params.PhaseOn);
    SetupSweepDiagram();
    diagram.SetYRange1(params.LevelMin, params.LevelMax);
    diagram.SetYRange2(params.PhaseMin, params.PhaseMax);

    // What SelectInput returns is kept and given back to it in SweepPageLeave, so the input chosen
    // before the page opened comes back.
    params.SavedInput = static_cast<std::int16_t>(SelectInput(AuxLine));

    emit GeneratorDocked(GeneratorBox->mapToGlobal(GeneratorBox->contentsRect().topLeft()));
    params.SweepPageActive = true;
    // A log sweep kept from before shows again, with its window.
    if (params.Log.On && logSweep->Redraw())
        logSweep->ImpulseWindow().show();
}

void SweepPage::NameCurves()
{
    // Curve 2 holds THD (its own scale in dB) and the dotted curve THD+N:
    // the legend and the exports say so. Phase and levels keep the names
    // the diagram gives them.
    if (ThdCurvesShown(params))
        diagram.SetLegend({{QStringLiteral("Pegel"), {}},
                           {QStringLiteral("THD"), "thd_db"},
                           {QStringLiteral("THD+N"), "thdn_db"},
                           Curve2Unit::Decibels});
    else
        diagram.SetLegend({});
}

void SweepPage::SweepPageLeave()
{
    STOPbutClick();
    logSweep->Leave();
    diagram.SetCurveVisibility(true, false);
    diagram.SetCurveAxes(true, false);
    // Only an active page owns the diagram's range. It is read back into params before the reset,
    // so the range last shown is there when the page opens again.
    if (params.SweepPageActive) {
        diagram.GetYRange1(params.LevelMin, params.LevelMax);
        diagram.ResetDiagram();
    }
    params.SweepPageActive = false;
    diagram.hide();
    SelectInput(static_cast<std::uint16_t>(params.SavedInput));
    emit GeneratorReleased();
}

void SweepPage::wobbelnButClick()
{
    diagram.ClearCurves();
    params.Comment = diagram.GetTitle().left(255);
    // After STOP, Running can be false while the last block is still due. A new sweep started then
    // would share params with it, so StepBusy holds it back.
    if (ToneRunning() || params.Running || params.StepBusy)
        return;
    // Sweeps for calibration or testing are stepped even when the log sweep is chosen, since their
    // points are gathered in PointValues. Running takes on whether the log sweep could start.
    if (params.Log.On && purpose == SweepPurpose::Measure) {
        params.Running = logSweep->Start();
        return;
    }
    if (InputFormats() == 0 || tone == nullptr)
        return;
    params.Running = true;
    params.StepIndex = 0;
    params.Comment = diagram.GetTitle().left(255);
    SetupSweepDiagram();
    // The second axis follows what curve 2 will hold: distortion in dB, the phase in reference
    // mode, or the left level, which shares the range of the first axis.
    if (ThdCurvesShown(params))
        diagram.SetYRange2(ThdAxisMinDb, ThdAxisMaxDb);
    else if (params.LeftReference)
        diagram.SetYRange2(params.PhaseMin, params.PhaseMax);
    else
        diagram.SetYRange2(params.LevelMin, params.LevelMax);
    NameCurves();
    PostSweepStep();
}

void SweepPage::STOPbutClick()
{
    logSweep->Stop();
    // Gives up a calibration's points so far. A finished sweep must therefore call
    // EndPurpose(true) before it comes here.
    EndPurpose(false);
    StopSweepRun(params);
    FreqText->setText(QStringLiteral("0"));
}

void SweepPage::WobDialogButClick()
{
    // The settings belong to the running sweep, whose steps read params one after another, so they
    // are not changed under it.
    if (params.Running)
        return;
    // The dialog is given the output rate before the settings are loaded into it.
    dialog->SetRateHz(GetDeviceRates().outRateHz);
    dialog->LoadSweepDialog(params);
    if (corrections != nullptr) {
        const auto name = [this](CorrectionSide side, const std::string& file) {
            // A side whose correction does not apply shows no file, even if one is set; otherwise
            // the name appears without its folder.
            return corrections->Applies(side) ? QFileInfo(QString::fromStdString(file)).fileName() : QString();
        };
        dialog->ShowCorrectionFiles(name(CorrectionSide::Input, corrections->Settings.InFile),
                                    name(CorrectionSide::Output, corrections->Settings.OutFile),
                                    QString::fromStdString(corrections->StartupNote));
    }
    // params is written only on acceptance; a cancelled dialog leaves the settings as they were.
    if (ExecFromMainWindow(*dialog, window()) == QDialog::Accepted) {
        dialog->StoreSweepDialog(params);
        const bool curve2 = params.PhaseOn || ThdCurvesShown(params);
        diagram.SetCurveVisibility(true, curve2);
        diagram.SetCurveAxes(true, curve2);
        if (ThdCurvesShown(params))
            diagram.SetYRange2(ThdAxisMinDb, ThdAxisMaxDb);
        else
            diagram.SetYRange2(params.PhaseMin, params.PhaseMax);
        NameCurves();
        // Only gate, smoothing or curve 2 changed: drawn from the kept result.
        if (params.Log.On)
            logSweep->GateChanged();
        else
            logSweep->ImpulseWindow().hide();
    }
    wobbelnBut->setText(QStringLiteral("Start "));
    diagram.update();
}

void SweepPage::SweepStep()
{
    if (tone == nullptr)
        return;
    const SweepStepPlan plan = PlanSweepStep(params);
    FreqText->setText(QString::number(plan.frequencyHz) + QLatin1Char(' '));
    // No tone is started for such a step: at 48000 Hz the limit is 24000 Hz. Ending the purpose
    // gives back the modes a calibration or test had changed.
    if (plan.aboveHalfRate) {
        ShowMessage(QStringLiteral("Ausgabefreq. > Samplefrequenz/2 ! Wobbeln stoppt "),
                    MessageIcon::Information, MessageButtons::Ok);
        EndPurpose(false);
        return;
    }
    // The block's callback may come after the page has been destroyed, so it holds a QPointer and
    // does nothing once that is null.
    StartSweepStep(params, plan, *tone, digitalLevelDb,
                   [page = QPointer<SweepPage>(this)] {
                       if (page)
                           page->SweepBlock();
                   },
                   [this](const std::string& deviceText) { dowoberr(deviceText); });
}

void SweepPage::SweepBlock()
{
    const SweepBlockResult block = TakeSweepBlock(params);
    Label7->setText(block.overloads > 0 ? QStringLiteral("Over ") + QString::number(block.overloads)
                                        : QString());
    if (!block.delivered) {
        // Not the tone's failure: the capture device failed while it recorded.
        if (const std::int32_t code = BlockDeviceError(); code != 0)
            StopWithErrorBox(QString::fromStdString(LostBlockText(code)));
        // Without a block there is no point to draw and no next step is posted. With no device
        // error to report, this happens without a message.
        return;
    }
    if (block.latencyTooLarge) {
        // A point read from the tone's onset would read low without a word.
        STOPbutClick();
        ShowMessage(QString::fromStdString(LatencyText(block.latencyMs)), MessageIcon::Error, MessageButtons::Ok);
        return;
    }

    // Called once for each block, as it also adds the calibration's point. Curve visibility is
    // settled afterwards from the same purpose.
    const SweepValues corrected = PointValues(block.values, block.frequencyHz);
    if (purpose != SweepPurpose::Measure) {
        // The measuring channel alone: the left input's line would hide
        // whether the right one is flat.
        diagram.SetCurveVisibility(true, false);
        diagram.SetCurveAxes(true, false);
    } else if (params.PhaseOn) {
        diagram.SetCurveVisibility(true, true);
        diagram.SetCurveAxes(true, true);
    } else if (params.LeftReference) {
        diagram.SetCurveVisibility(true, false);
        diagram.SetCurveAxes(true, false);
    } else {
        diagram.SetCurveVisibility(true, true);
        diagram.SetCurveAxes(true, false);
    }
    // THD on curve 2 and THD+N dotted beside it, on the second axis in dB;
    // phase and the stereo mode's left level keep curve 2 when on.
    const bool thdCurves = ThdCurvesShown(params);
    // Comes after the choice above because it overrides it: both curves and both axes are needed
    // for distortion.
    if (thdCurves) {
        diagram.SetCurveVisibility(true, true);
        diagram.SetCurveAxes(true, true);
    }
    NameCurves();
    const auto thdPoint = [](bool found, double dB) {
        // A value not found or not finite is drawn at the foot of the axis, so the curve has a
        // point at every step and no NaN reaches the diagram.
        return found && std::isfinite(dB) ? static_cast<float>(dB) : ThdAxisMinDb;
    };
    const float values[2] = {corrected.V1, thdCurves ? thdPoint(block.thdFound, block.thdDb) : corrected.V2};
    const auto index = static_cast<std::size_t>(block.index);
    // The dotted curve is written directly, not through SetPoint, so its index is checked against
    // the size here.
    if (thdCurves && index < diagram.PeakCurves[1].size()) {
        diagram.PeakCurves[1][index] = thdPoint(block.thdFound, block.thdnDb);
        diagram.ShowPeaks = {false, true};
    }
    if (diagram.SetPoint(values, block.frequencyHz, 2, static_cast<std::int16_t>(block.index)) == 0)
        diagram.repaint();

    if (params.Running) {
        PostSweepStep();
    } else {
        // Points count from 0 to Steps. With 100 steps, block 100 completes the sweep; one stopped
        // at block 57 arrives here too and counts as incomplete. This must precede STOPbutClick,
        // whose own EndPurpose(false) would throw the finished curve away.
        EndPurpose(block.index >= params.Steps);
        STOPbutClick();
    }
    // The next step was only posted, so it runs after this handler has returned and finds StepBusy
    // false.
    params.StepBusy = false;
}

void SweepPage::dowoberr(const std::string& deviceText)
{
    StopWithErrorBox(QStringLiteral("Fehler bei Frequenzausgabe (") + QString::fromStdString(deviceText) +
                     QStringLiteral(")"));
}

void SweepPage::StopWithErrorBox(const QString& text)
{
    // Stops first, so no further step is started behind the open box.
    STOPbutClick();
    ShowMessage(text, MessageIcon::Error, MessageButtons::OkHelp, SoundErrorHelpContext);
}

void SweepPage::PostSweepStep()
{
    // Posted and not called, so each step starts from the event loop and clicks on STOP are
    // handled between steps. Without a message window the page receives the message itself, in
    // customEvent.
    QObject* target = messageWindow ? messageWindow.data() : static_cast<QObject*>(this);
    PostMessage(target, SweepStepMessage, 0, 0);
}

void SweepPage::customEvent(QEvent* event)
{
    if (const MessageEvent* message = AsMessage(event);
        message != nullptr && message->message == SweepStepMessage) {
        SweepStep();
        return;
    }
    QWidget::customEvent(event);
}

void SweepPage::ScrollBar1Scroll(int position)
{
    // Label1 is not set here; InputLevelShown sets it together with the bar when the level is
    // reported.
    InputLevelScrolled(position);
}

void SweepPage::ScrollBar2Scroll(int position)
{
    // The bar counts from the top, so its position is turned into a percentage before it is stored
    // and shown.
    const int percent = LevelPercentOfPosition(position);
    SetOutLevelPercent(static_cast<std::uint16_t>(percent));
    SetAuxVolume(WaveAuxVolume(position), AuxWave);
    Label8->setText(PercentText(percent));
}

void SweepPage::ShowOutputLevel()
{
    // Without the blocker, setValue would call ScrollBar2Scroll, which would set the level again
    // from the position just derived from it.
    const QSignalBlocker blocker(ScrollBar2);
    // Position 0 is the top and full level: 70 percent puts the bar at 30.
    ScrollBar2->setValue(100 - OutLevelPercent());
    Label8->setText(PercentText(LevelPercentOfPosition(ScrollBar2->value())));
}

void SweepPage::InputLevelShown(int position)
{
    // Keeps a reported level from coming back through ScrollBar1Scroll as if the user had moved
    // the bar.
    const QSignalBlocker blocker(ScrollBar1);
    ScrollBar1->setValue(position);
    Label1->setText(PercentText(LevelPercentOfPosition(ScrollBar1->value())));
}
