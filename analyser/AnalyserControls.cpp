/*
 * Builds the widgets of the analyser page and arranges them, but gives none of them behaviour: the
 * signals are connected by the page class that inherits AnalyserControls. BuildControls creates
 * each widget first, stores it in its public member, and only then assigns help contexts and
 * layouts, since both need the finished pointers. Several radio groups are tied to tables or
 * settings by item position alone, so the order of their captions is part of the contract with the
 * page's handlers. SetTextColour is shared with the page, which recolours the channel check boxes
 * later.
 */
#include "analyser/AnalyserControls.h"

#include "analyser/SpectrumAveraging.h"
#include "analyser/SpectrumLevels.h"
#include "dsp/Spectrum.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/RadioGroup.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Short names for the header's constants, bound as references so that no second copy of a colour
// exists.
const QColor& Green = AnalyserGreen;
const QColor& Red = AnalyserRed;
const QColor& Navy = AnalyserNavy;

// The item's position in this list is the window type itself: the page stores the chosen index in
// settings.WindowType and selects by it again. Reordering WindowCaptions would therefore change
// what a saved setting selects.
QStringList WindowItems()
{
    QStringList items;
    // Each byte of a caption becomes one character here, so the table must hold ASCII or Latin-1
    // text; UTF-8 umlauts would come out as two characters.
    for (const char* caption : WindowCaptions)
        items.append(QString::fromLatin1(caption));
    return items;
}

// Lets this file pass a QPalette role without a cast. The cast to int selects the public overload;
// without it the function would call itself without end.
void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    SetTextColour(widget, static_cast<int>(role), colour);
}

} // namespace

void SetTextColour(QWidget* widget, int role, const QColor& colour)
{
    // Works on a copy of the widget's current palette, so its other roles keep their colours.
    // Setting a role without naming a colour group covers the active, inactive and disabled states
    // alike, so the text keeps its colour when the widget is disabled.
    QPalette palette = widget->palette();
    palette.setColor(static_cast<QPalette::ColorRole>(role), colour);
    widget->setPalette(palette);
}

// Must run before anything uses the members, which are null until then. The widgets belong to
// their Qt parents, page or a group box on it, and are deleted with them; the members are plain
// pointers and own nothing.
void AnalyserControls::BuildControls(QWidget* page)
{
    // Set on the page so that the children inherit the size; a control with a font of its own
    // would not follow.
    QFont pageFont = page->font();
    pageFont.setPointSize(8);
    page->setFont(pageFont);

    // The captions must stay in the order of AnalyserRates, because the page uses the clicked item
    // as an index into that table. No item is chosen here; the page does that when it is
    // activated.
    SampleFFTFreqGroup = new RadioGroup(
        QStringLiteral("Sample Frequenz"),
        {QStringLiteral(" 8.000 kHz"), QStringLiteral("11.025 kHz"), QStringLiteral("22.050 kHz"),
         QStringLiteral("32.000 kHz"), QStringLiteral("44.100 kHz"), QStringLiteral("48.000 kHz")},
        1, page);
    SampleFFTFreqGroup->setObjectName(QStringLiteral("SampleFFTFreqGroup"));
    SampleFFTFreqGroup->setToolTip(QStringLiteral("Frequenz kartenspezifisch"));

    FFTwinGroup = new RadioGroup(QStringLiteral("FFT-Window"), WindowItems(), 2, page);
    FFTwinGroup->setObjectName(QStringLiteral("FFTwinGroup"));
    FFTwinGroup->setToolTip(QStringLiteral("Bewertungsfenster"));

    // The four sizes of one capture in the first column, the span's sizes
    // beside them.
    QStringList sizes;
    // Captions come from the size table itself, so text and value cannot drift apart: the entry
    // 512 is shown as "512".
    for (const std::int32_t points : AnalyserFFTSizes)
        sizes.append(QString::number(points));
    FFTpointsgroup = new RadioGroup(QStringLiteral("FFT Punkte"), sizes, 2, page);
    FFTpointsgroup->setObjectName(QStringLiteral("FFTpointsgroup"));
    FFTpointsgroup->setToolTip(QStringLiteral("Analysepunkte"));

    // The item index is stored as settings.RunMode: 0 stops after one block, 1 goes on until STOP.
    RunningGroup = new RadioGroup(QStringLiteral("Betrieb"),
                                  {QStringLiteral("einzeln"), QStringLiteral("fortlaufend")}, 1,
                                  page);
    RunningGroup->setObjectName(QStringLiteral("RunningGroup"));

    StartButton = new QPushButton(QStringLiteral("START"), page);
    StartButton->setObjectName(QStringLiteral("StartButton"));
    StartButton->setToolTip(QStringLiteral("Startet Samplevorgang"));
    SetTextColour(StartButton, QPalette::ButtonText, Green);

    StopButton = new QPushButton(QStringLiteral("STOP"), page);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setToolTip(QStringLiteral("Unterbricht Samplevorgang"));
    SetTextColour(StopButton, QPalette::ButtonText, Red);

    GroupBox1 = new QGroupBox(QStringLiteral("Messen"), page);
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

    // Matches the scroll bar's starting position: the scale runs backwards, position 0 standing
    // for 100 %.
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

    // Passing AverageModeCount as the number of columns puts the captions side by side in one row.
    // The page translates between item and averaging mode in both directions, so a caption added
    // or moved here needs the same change in that mapping.
    AverageGroup = new RadioGroup(QStringLiteral("Mittelung"),
                                  {QStringLiteral("aus"), QStringLiteral("4"), QStringLiteral("16"),
                                   QStringLiteral("64"), QStringLiteral("256"), QStringLiteral("1024"),
                                   QStringLiteral("exp.")},
                                  AverageModeCount, page);
    AverageGroup->setObjectName(QStringLiteral("AverageGroup"));
    AverageGroup->setToolTip(QStringLiteral("Mittelung der Leistung je Frequenz"));
    AverageGroup->SetItemIndex(AverageOff);

    PeakHold = new QCheckBox(QStringLiteral("Spitze halten"), page);
    PeakHold->setObjectName(QStringLiteral("PeakHold"));
    PeakHold->setToolTip(QStringLiteral("Höchstwert je Frequenz seit START"));

    // The item index is stored as settings.View, and the page compares it with 1 to choose the
    // transfer view, so these two captions must not change places.
    ViewGroup = new RadioGroup(QStringLiteral("Ansicht"),
                               {QStringLiteral("Spektren"), QStringLiteral("Übertragung")}, 1, page);
    ViewGroup->setObjectName(QStringLiteral("ViewGroup"));
    ViewGroup->setToolTip(QStringLiteral("beide Spektren, oder rechts gegen links (Referenz) mit Kohärenz"));
    ViewGroup->SetItemIndex(0);

    ThdGroup = new QGroupBox(QStringLiteral("Klirrfaktor"), page);
    ThdGroup->setObjectName(QStringLiteral("ThdGroup"));
    ThdShow = new QCheckBox(QStringLiteral("anzeigen"), ThdGroup);
    ThdShow->setObjectName(QStringLiteral("ThdShow"));
    ThdShow->setToolTip(QStringLiteral("THD, THD+N und Störabstand im Diagramm"));
    auto* thdLayout = new QHBoxLayout(ThdGroup);
    thdLayout->setContentsMargins(4, 0, 4, 2);
    thdLayout->addWidget(ThdShow);

    // The casts give the list a single element type; the pointers are of different classes, and a
    // braced list in a range-for cannot be deduced from mixed types.
    for (QWidget* control : {static_cast<QWidget*>(SampleFFTFreqGroup),
                             static_cast<QWidget*>(FFTwinGroup), static_cast<QWidget*>(FFTpointsgroup),
                             static_cast<QWidget*>(RunningGroup), static_cast<QWidget*>(StartButton),
                             static_cast<QWidget*>(StopButton), static_cast<QWidget*>(GroupBox1),
                             static_cast<QWidget*>(MeasureLeft), static_cast<QWidget*>(AverageGroup),
                             static_cast<QWidget*>(PeakHold), static_cast<QWidget*>(ThdGroup),
                             static_cast<QWidget*>(ViewGroup)})
        SetHelpContext(control, ControlHelpContext);

    // Installed on GroupBox1, not on the page: its widgets are children of the box and move with
    // it when the box is placed in a column below.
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
    // rate and mode; window, measuring and peak hold; size, the buttons, the
    // distortion readout's switch and the view.
    auto* rateColumn = new QVBoxLayout;
    rateColumn->addWidget(SampleFFTFreqGroup);
    rateColumn->addWidget(RunningGroup);
    // The stretch at the end of each column takes up the spare height, so the controls stay
    // together at the top instead of spreading out.
    rateColumn->addStretch(1);
    auto* windowColumn = new QVBoxLayout;
    windowColumn->addWidget(FFTwinGroup);
    windowColumn->addWidget(GroupBox1);
    windowColumn->addWidget(PeakHold);
    windowColumn->addStretch(1);
    auto* sizeColumn = new QVBoxLayout;
    sizeColumn->addWidget(FFTpointsgroup);
    sizeColumn->addWidget(StartButton);
    sizeColumn->addWidget(StopButton);
    sizeColumn->addWidget(ThdGroup);
    sizeColumn->addWidget(ViewGroup);
    sizeColumn->addStretch(1);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(2);
    columns->addLayout(rateColumn);
    // Only this column has a stretch factor, so extra width goes to the window choice and the
    // level controls while the outer two keep to what they need.
    columns->addLayout(windowColumn, 1);
    columns->addLayout(sizeColumn);
    // Averaging in a row of its own under the three columns, which keep
    // their places.
    auto* extras = new QHBoxLayout;
    extras->setSpacing(6);
    extras->addWidget(AverageGroup, 1);
    // Constructing the layout with page installs it there. The column layouts are made without a
    // parent and are owned by this tree once they are added to it.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(columns, 1);
    layout->addLayout(extras);

}
