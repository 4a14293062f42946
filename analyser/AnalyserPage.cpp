#include "analyser/AnalyserPage.h"

#include "analyser/SpectrumLevels.h"
#include "diagram/Diagramm.h"
#include "dsp/Spectrum.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/RadioGroup.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/InputLevel.h"
#include "sound/Mixer.h"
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

#include <cmath>
#include <cstdio>

namespace {

const QColor Green(0x00, 0x80, 0x00);
const QColor Red(0xFF, 0x00, 0x00);
const QColor Navy(0x00, 0x00, 0x80);

void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

QStringList WindowItems()
{
    QStringList items;
    for (const char* caption : WindowCaptions)
        items.append(QString::fromLatin1(caption));
    return items;
}

// The diagram title as the page keeps it: a short string of 255 characters.
QString TitleComment(const TDiagramm& diagram)
{
    return diagram.GetTitle().left(255);
}

// The page whose capture the sound layer's handler belongs to; empty once
// that page is gone, so a block arriving after it calls nothing.
QPointer<AnalyserPage>& CapturingPage()
{
    static QPointer<AnalyserPage> page;
    return page;
}

// One channel's line of the distortion band.
QString DistortionBandText(const char* name, double fundamentalHz, double levelDbfs, const char* volts,
                           const char* thdText, double thdnPercent, double thdnDb, double snrDb)
{
    char text[200];
    std::snprintf(text, sizeof text, "%s: %.2f Hz  %.2f dBFS%s  THD %s  THD+N %.4g %% (%.1f dB)  SNR %.1f dB", name,
                  fundamentalHz, levelDbfs, volts, thdText, thdnPercent, thdnDb, snrDb);
    return QString::fromLatin1(text);
}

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
    BuildControls();
    SetHelpContext(this, PageHelpContext);

    connect(&InputLevelNotifier(), &InputLevelSignals::InputLevelShown, this,
            &AnalyserPage::InputLevelShown);
    connect(&InputLevelNotifier(), &InputLevelSignals::InputSourceSelected, this,
            [this](std::uint16_t, const QString& name) { InputSourceSelected(name); });
}

void AnalyserPage::BuildControls()
{
    QFont pageFont = font();
    pageFont.setPointSize(8);
    setFont(pageFont);

    SampleFFTFreqGroup = new RadioGroup(
        QStringLiteral("Sample Frequenz"),
        {QStringLiteral(" 8.000 kHz"), QStringLiteral("11.025 kHz"), QStringLiteral("22.050 kHz"),
         QStringLiteral("32.000 kHz"), QStringLiteral("44.100 kHz"), QStringLiteral("48.000 kHz")},
        1, this);
    SampleFFTFreqGroup->setObjectName(QStringLiteral("SampleFFTFreqGroup"));
    SampleFFTFreqGroup->setToolTip(QStringLiteral("Frequenz kartenspezifisch"));

    FFTwinGroup = new RadioGroup(QStringLiteral("FFT-Window"), WindowItems(), 2, this);
    FFTwinGroup->setObjectName(QStringLiteral("FFTwinGroup"));
    FFTwinGroup->setToolTip(QStringLiteral("Bewertungsfenster"));

    FFTpointsgroup = new RadioGroup(QStringLiteral("FFT Punkte"),
                                    {QStringLiteral("512"), QStringLiteral("1024"),
                                     QStringLiteral("2048"), QStringLiteral("4096")},
                                    1, this);
    FFTpointsgroup->setObjectName(QStringLiteral("FFTpointsgroup"));
    FFTpointsgroup->setToolTip(QStringLiteral("Analysepunkte"));

    RunningGroup = new RadioGroup(QStringLiteral("Betrieb"),
                                  {QStringLiteral("einzeln"), QStringLiteral("fortlaufend")}, 1,
                                  this);
    RunningGroup->setObjectName(QStringLiteral("RunningGroup"));

    StartButton = new QPushButton(QStringLiteral("START"), this);
    StartButton->setObjectName(QStringLiteral("StartButton"));
    StartButton->setToolTip(QStringLiteral("Startet Samplevorgang"));
    SetTextColour(StartButton, QPalette::ButtonText, Green);

    StopButton = new QPushButton(QStringLiteral("STOP"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setToolTip(QStringLiteral("Unterbricht Samplevorgang"));
    SetTextColour(StopButton, QPalette::ButtonText, Red);

    GroupBox1 = new QGroupBox(QStringLiteral("Messen"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));

    Label2 = new QLabel(QStringLiteral("."), GroupBox1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setToolTip(QStringLiteral("evtl. Übersteuerung"));
    SetTextColour(Label2, QPalette::WindowText, Red);

    ScrollBar3 = new QScrollBar(Qt::Horizontal, GroupBox1);
    ScrollBar3->setObjectName(QStringLiteral("ScrollBar3"));
    ScrollBar3->setRange(0, 100);
    ScrollBar3->setSingleStep(1);
    ScrollBar3->setPageStep(10);
    ScrollBar3->setToolTip(QStringLiteral("Eingangspegel"));
    ScrollBar3->setMinimumWidth(90);

    Label3 = new QLabel(QStringLiteral("100%"), GroupBox1);
    Label3->setObjectName(QStringLiteral("Label3"));

    iprec = new QLabel(QStringLiteral("iprec"), GroupBox1);
    iprec->setObjectName(QStringLiteral("iprec"));
    iprec->setToolTip(QStringLiteral("Datenbreite Samplen"));

    MeasureLeft = new QCheckBox(QStringLiteral("links"), GroupBox1);
    MeasureLeft->setObjectName(QStringLiteral("MeasureLeft"));
    MeasureLeft->setToolTip(QStringLiteral("links ein/aus"));
    MeasureLeft->setChecked(true);
    SetTextColour(MeasureLeft, QPalette::WindowText, Navy);

    MeasureRight = new QCheckBox(QStringLiteral("rechts"), GroupBox1);
    MeasureRight->setObjectName(QStringLiteral("MeasureRight"));
    MeasureRight->setToolTip(QStringLiteral("rechts ein/aus"));
    MeasureRight->setChecked(true);
    SetTextColour(MeasureRight, QPalette::WindowText, Red);

    AverageGroup = new RadioGroup(QStringLiteral("Mittelung"),
                                  {QStringLiteral("aus"), QStringLiteral("4"), QStringLiteral("16"),
                                   QStringLiteral("64"), QStringLiteral("exp.")},
                                  AverageModeCount, this);
    AverageGroup->setObjectName(QStringLiteral("AverageGroup"));
    AverageGroup->setToolTip(QStringLiteral("Mittelung der Leistung je Frequenz"));
    AverageGroup->SetItemIndex(AverageOff);

    PeakHold = new QCheckBox(QStringLiteral("Spitze halten"), this);
    PeakHold->setObjectName(QStringLiteral("PeakHold"));
    PeakHold->setToolTip(QStringLiteral("Höchstwert je Frequenz seit START"));

    ThdGroup = new QGroupBox(QStringLiteral("Klirrfaktor"), this);
    ThdGroup->setObjectName(QStringLiteral("ThdGroup"));
    ThdShow = new QCheckBox(QStringLiteral("anzeigen"), ThdGroup);
    ThdShow->setObjectName(QStringLiteral("ThdShow"));
    ThdShow->setToolTip(QStringLiteral("THD, THD+N und Störabstand im Diagramm"));
    auto* thdLayout = new QHBoxLayout(ThdGroup);
    thdLayout->setContentsMargins(4, 0, 4, 2);
    thdLayout->addWidget(ThdShow);

    for (QWidget* control : {static_cast<QWidget*>(SampleFFTFreqGroup),
                             static_cast<QWidget*>(FFTwinGroup), static_cast<QWidget*>(FFTpointsgroup),
                             static_cast<QWidget*>(RunningGroup), static_cast<QWidget*>(StartButton),
                             static_cast<QWidget*>(StopButton), static_cast<QWidget*>(GroupBox1),
                             static_cast<QWidget*>(MeasureLeft), static_cast<QWidget*>(AverageGroup),
                             static_cast<QWidget*>(PeakHold), static_cast<QWidget*>(ThdGroup)})
        SetHelpContext(control, ControlHelpContext);

    auto* measure = new QGridLayout(GroupBox1);
    measure->setContentsMargins(4, 0, 4, 2);
    measure->setVerticalSpacing(0);
    measure->addWidget(Label2, 0, 0);
    measure->addWidget(iprec, 0, 1, Qt::AlignRight);
    measure->addWidget(ScrollBar3, 1, 0);
    measure->addWidget(Label3, 1, 1, Qt::AlignRight);
    measure->addWidget(MeasureLeft, 2, 0);
    measure->addWidget(MeasureRight, 2, 1);

    // Three columns fill the notebook page of the fixed-size main window:
    // rate and mode; window and measuring; size and the buttons.
    auto* rateColumn = new QVBoxLayout;
    rateColumn->addWidget(SampleFFTFreqGroup);
    rateColumn->addWidget(RunningGroup);
    rateColumn->addStretch(1);
    auto* windowColumn = new QVBoxLayout;
    windowColumn->addWidget(FFTwinGroup);
    windowColumn->addWidget(GroupBox1);
    windowColumn->addStretch(1);
    auto* sizeColumn = new QVBoxLayout;
    sizeColumn->addWidget(FFTpointsgroup);
    sizeColumn->addWidget(StartButton);
    sizeColumn->addWidget(StopButton);
    sizeColumn->addWidget(ThdGroup);
    sizeColumn->addStretch(1);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(2);
    columns->addLayout(rateColumn);
    columns->addLayout(windowColumn, 1);
    columns->addLayout(sizeColumn);
    // Averaging and peak hold in a row of their own under the three columns,
    // which keep their places; the distortion readout's switch under STOP.
    auto* extras = new QHBoxLayout;
    extras->setSpacing(6);
    extras->addWidget(AverageGroup, 1);
    extras->addWidget(PeakHold);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(columns, 1);
    layout->addLayout(extras);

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
}

void AnalyserPage::SetMessageWindow(QObject* window)
{
    messageWindow = window;
}

void AnalyserPage::SetVoltCalibration(const float* millivoltsAtFullScale)
{
    voltCalibration = millivoltsAtFullScale;
}

void AnalyserPage::AnalyserPageActivate()
{
    settings.AnalyserRunning = false;

    settings.RunMode = 1;
    RunningGroup->SetItemIndex(1);

    // Settings-file values must not index outside the tables: an unknown
    // window falls back to the default one, an unknown size to 1024.
    if (settings.WindowType < 0 || settings.WindowType >= WindowTypeCount)
        settings.WindowType = 2;
    FFTwinGroup->SetItemIndex(settings.WindowType);
    const int pointsItem = FFTPointsItem(settings.FFTPoints);
    settings.FFTPoints = ItemFFTPoints(pointsItem);
    FFTpointsgroup->SetItemIndex(pointsItem);

    SelectSupportedRate(true);
    ShowInputBits();
    SetInputLevel(InLevelPercent());
    BuildWindow(settings.WindowType, settings.FFTPoints);

    if (!(settings.SpecYMax > settings.SpecYMin)) {
        settings.SpecYMax = 0.0f;
        settings.SpecYMin = -110.0f;
    }
    if (settings.SpecXMax <= settings.SpecXMin) {
        settings.SpecXMax = 22000;
        settings.SpecXMin = 10;
    }

    MeasureLeft->setChecked(true);
    MeasureRight->setChecked(true);
    settings.RightOn = true;
    settings.LeftOn = true;

    if (settings.Average < 0 || settings.Average >= AverageModeCount)
        settings.Average = AverageOff;
    AverageGroup->SetItemIndex(settings.Average);
    PeakHold->setChecked(settings.PeakHold);
    ThdShow->setChecked(settings.ThdShow);
    RestartAveraging();
    diagram.ShowDistortionBand(settings.ThdShow);

    diagram.SetupDiagram(settings.SpecComment, static_cast<std::int16_t>(settings.FFTPoints / 2),
                         settings.SpecYMax, settings.SpecYMin, settings.SpecXMax,
                         settings.SpecXMin, settings.SpecYStep);
    diagram.SetYRange1(settings.SpecYMin, settings.SpecYMax);
    diagram.show();

    settings.AnalyserPageSetUp = true;
}

void AnalyserPage::AnalyserPageLeave()
{
    if (settings.AnalyserPageSetUp) {
        diagram.GetXRange(settings.SpecXMin, settings.SpecXMax);
        diagram.GetYRange1(settings.SpecYMin, settings.SpecYMax);
        diagram.ResetDiagram();
    }
    settings.AnalyserPageSetUp = false;
    SetRunning(false);
    diagram.ShowDistortionBand(false);
    diagram.hide();
}

void AnalyserPage::SetRunning(bool running)
{
    settings.AnalyserRunning = running;
    FFTpointsgroup->setEnabled(!running);
    SampleFFTFreqGroup->setEnabled(!running);
    emit RunningChanged(running);
}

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

void AnalyserPage::StartButtonClick()
{
    settings.SpecComment = TitleComment(diagram);
    if (InputFormats() == 0 || settings.AnalyserRunning)
        return;
    SetRunning(true);
    RestartAveraging();

    const FrequencyRange range = RunFrequencyRange(settings.SampleRate, settings.FFTPoints);
    std::int32_t upperHz = range.upperHz;
    std::int32_t lowerHz = range.lowerHz;
    if (diagram.SetupDiagram(diagram.GetTitle(), static_cast<std::int16_t>(settings.FFTPoints / 2),
                             settings.SpecYMax, settings.SpecYMin, upperHz, lowerHz,
                             settings.SpecYStep) != 0) {
        SetRunning(false);
        ShowMessage(QStringLiteral("Diagrammfehler"), MessageIcon::Warning, MessageButtons::Ok);
        return;
    }

    if (const std::int32_t code = StartAnalyserCapture(); code != 0) {
        SetRunning(false);
        ShowMessage(SoundErrorText("Problem beim Start Samplen (", code), MessageIcon::Error,
                    MessageButtons::OkHelp, SoundErrorHelpContext);
    }
}

void AnalyserPage::StopButtonClick()
{
    settings.SpecComment = TitleComment(diagram);
    SetRunning(false);
}

void AnalyserPage::AnalyserBlockHandler()
{
    std::int32_t sampleCount = 0;
    std::int32_t overloads = 0;
    std::int32_t userTag = 0;
    const SamplePair* pairs = GetSampleBlock(sampleCount, overloads, userTag);
    if (pairs != nullptr) {
        Label2->setText(overloads == 0 ? QStringLiteral(".")
                                       : QStringLiteral("Over ") + QString::number(overloads));
        const std::int32_t points = settings.FFTPoints;
        const std::int32_t pairCount = sampleCount / 2;
        // A block cut short (a reset while the capture was outstanding) has
        // too few pairs for the transform: it shows no spectrum.
        if (pairCount >= points && points > 0) {
            const auto count = static_cast<std::size_t>(points);
            const bool leftOn = settings.LeftOn;
            const bool rightOn = settings.RightOn;
            if (leftOn) {
                leftChannel.resize(count);
                for (std::size_t i = 0; i < count; ++i)
                    leftChannel[i] = pairs[i].Left;
                ComputeSpectrum(leftChannel.data(), points);
            }
            if (rightOn) {
                rightChannel.resize(count);
                for (std::size_t i = 0; i < count; ++i)
                    rightChannel[i] = pairs[i].Right;
                ComputeSpectrum(rightChannel.data(), points);
            }
            if (averaging.Bins() != points / 2)
                RestartAveraging();
            averaging.AddBlock(leftOn ? leftChannel.data() : nullptr, rightOn ? rightChannel.data() : nullptr);
            ShowAverageCount();
            if (settings.ThdShow)
                ShowDistortion(pairs, leftOn, rightOn);
            diagram.SetCurveDisplay(leftOn, rightOn, true, false);

            bool diagramFault = false;
            if (corrections != nullptr)
                correction.Update(*corrections, settings.SampleRate, points);
            diagram.SetCorrected(correction.RightApplies());
            if (settings.AnalyserRunning) {
                const int bins = points / 2;
                for (int i = 0; i < bins; ++i) {
                    const float left = leftOn ? leftChannel[static_cast<std::size_t>(i)] : 0.0f;
                    const float right = rightOn ? rightChannel[static_cast<std::size_t>(i)] : 0.0f;
                    float levels[2] = {
                        MagnitudeToLevel(left, settings.PegFactor, settings.PegOffset),
                        MagnitudeToLevel(right, settings.PegFactor, settings.PegOffset)};
                    if (correction.LeftApplies())
                        levels[0] = correction.Corrected(levels[0], i);
                    if (correction.RightApplies())
                        levels[1] = correction.Corrected(levels[1], i);
                    if (diagram.SetPoint(levels, BinFrequency(i, settings.SampleRate, points), 2,
                                         static_cast<std::int16_t>(i)) != 0) {
                        diagramFault = true;
                        break;
                    }
                    if (averaging.PeakHold()) {
                        const auto bin = static_cast<std::size_t>(i);
                        for (int c = 0; c < SpectrumAveraging::Channels; ++c)
                            diagram.PeakCurves[static_cast<std::size_t>(c)][bin] = MagnitudeToLevel(
                                averaging.Peak(c)[bin], settings.PegFactor, settings.PegOffset);
                    }
                }
                diagram.ShowPeaks = {averaging.PeakHold() && leftOn, averaging.PeakHold() && rightOn};
                blockToDraw = true;
            }
            if (diagramFault) {
                SetRunning(false);
                DrawBlock();
                ShowMessage(QStringLiteral("SetDiagrammfehler"), MessageIcon::Warning,
                            MessageButtons::Ok);
            }
        }
    }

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
    SelectSupportedRate(false);
    RestartAveraging();
}

void AnalyserPage::FFTpointsgroupClick()
{
    settings.FFTPoints = ItemFFTPoints(FFTpointsgroup->ItemIndex());
    diagram.ClearCurves();
    BuildWindow(settings.WindowType, settings.FFTPoints);
    RestartAveraging();
}

void AnalyserPage::FFTwinGroupClick()
{
    const int item = FFTwinGroup->ItemIndex();
    if (item >= 0 && item < WindowTypeCount)
        settings.WindowType = item;
    BuildWindow(settings.WindowType, settings.FFTPoints);
    RestartAveraging();
}

void AnalyserPage::RunningGroupClick()
{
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

void AnalyserPage::ScrollBar3Scroll(int position)
{
    InputLevelScrolled(position);
}

void AnalyserPage::InputLevelShown(int position)
{
    const QSignalBlocker blocker(ScrollBar3);
    ScrollBar3->setValue(position);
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
        settings.Average = item;
    RestartAveraging();
}

void AnalyserPage::PeakHoldClick()
{
    settings.PeakHold = PeakHold->isChecked();
    RestartAveraging();
}

void AnalyserPage::ThdShowClick()
{
    settings.ThdShow = ThdShow->isChecked();
    PrepareDistortionReadout();
    diagram.ShowDistortionBand(settings.ThdShow);
}

void AnalyserPage::PrepareDistortionReadout()
{
    // As wide as a line gets: the longest name, numbers and volts.
    diagram.Band.WidestLine = DistortionBandText("rechts", 22050.0, -100.0,
                                                 voltCalibration != nullptr ? " (1.235e+04 mV)" : "",
                                                 "1.234e-05 % (-157.2 dB)", 1.234e-05, -157.2, -157.2);
    for (std::size_t c = 0; c < distortionMeters.size(); ++c) {
        diagram.Band.Lines[c].resize(0);
        diagram.Band.HarmonicCount[c] = 0;
        if (!settings.ThdShow)
            continue;
        std::optional<DistortionMeter>& meter = distortionMeters[c];
        if (!meter || meter->Points() != settings.FFTPoints)
            meter.emplace(settings.FFTPoints);
        else
            meter->Reset();
    }
}

void AnalyserPage::ShowDistortion(const SamplePair* pairs, bool leftOn, bool rightOn)
{
    static constexpr const char* Names[2] = {"links", "rechts"};
    for (std::size_t c = 0; c < distortionMeters.size(); ++c) {
        QString& line = diagram.Band.Lines[c];
        int& ticks = diagram.Band.HarmonicCount[c];
        std::optional<DistortionMeter>& meter = distortionMeters[c];
        line.resize(0);
        ticks = 0;
        if (!(c == 0 ? leftOn : rightOn) || !meter || meter->Points() != settings.FFTPoints)
            continue;
        // With "Mittelung" on, the readout averages every block since the
        // restart; without, it reads the block alone.
        if (averaging.Mode() == AverageOff)
            meter->Reset();
        meter->AddBlock(c == 0 ? &pairs->Left : &pairs->Right, 2);
        const DistortionReading r = meter->Read(settings.SampleRate);
        if (!r.Found) {
            line = QString::fromLatin1(Names[c]) + QStringLiteral(": kein Grundton");
        } else {
            const double thd = ThdRatio(r);
            const double thdn = ThdnRatio(r);
            char thdText[48];
            if (thd > 0)
                std::snprintf(thdText, sizeof thdText, "%.4g %% (%.1f dB)", RatioPercent(thd), RatioDb(thd));
            else
                std::snprintf(thdText, sizeof thdText, "unter dem Rauschen");
            char volts[32] = "";
            if (voltCalibration != nullptr && *voltCalibration > 0)
                std::snprintf(volts, sizeof volts, " (%#.4g mV)",
                              *voltCalibration * std::pow(10.0, FundamentalLevelDbfs(r) / 20.0));
            line = DistortionBandText(Names[c], r.FundamentalHz, FundamentalLevelDbfs(r), volts, thdText,
                                      RatioPercent(thdn), RatioDb(thdn), -RatioDb(NoiseRatio(r)));
            for (int h = 0; h < r.HarmonicCount && h < DistortionBand::MaxTicks; ++h)
                diagram.Band.HarmonicHz[c][static_cast<std::size_t>(h)] =
                    static_cast<float>(r.Harmonics[static_cast<std::size_t>(h)].FrequencyHz);
            ticks = std::min(r.HarmonicCount, DistortionBand::MaxTicks);
        }
    }
}

void AnalyserPage::RestartAveraging()
{
    const int bins = settings.FFTPoints / 2;
    // Memory only when the depth or size changes; otherwise a restart.
    if (averaging.Mode() != settings.Average || averaging.Bins() != bins || averaging.PeakHold() != settings.PeakHold)
        averaging.Configure(settings.Average, bins, settings.PeakHold);
    else
        averaging.Restart();
    if (diagram.ShowPeaks[0] || diagram.ShowPeaks[1]) {
        diagram.ShowPeaks = {};
        diagram.update();
    }
    PrepareDistortionReadout();
    ShowAverageCount();
}

void AnalyserPage::ShowAverageCount()
{
    // The running means count their blocks up to their depth ("Mittelung
    // 7/16"); the title is set only when that changes.
    const int depth = averaging.Depth();
    const int count = depth > 0 ? averaging.BlocksIn() : -1 - averaging.Mode();
    if (count == shownAverageCount)
        return;
    shownAverageCount = count;
    QString title = QStringLiteral("Mittelung");
    if (depth > 0)
        title += QStringLiteral(" %1/%2").arg(averaging.BlocksIn()).arg(depth);
    AverageGroup->setTitle(title);
}
