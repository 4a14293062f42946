/*
 * Runs the generator window: its controls edit one ToneSettings, Settings, and hand it to the
 * sound layer. The edit handlers change their value and call ApplyTone(false), which takes the
 * levels off the bars, restarts a tone that is running and refreshes the frequency and loop-fit
 * texts; GstartClick passes true to start one. Dither and equal noise are kept by the sound layer,
 * not in Settings, so loading and saving handle them separately. The constructor loads the stored
 * settings and ShowSettings puts them into the controls; closing and destroying the window write
 * them back.
 */
#include "generator/Wavegen.h"

#include "dsp/noise/NoiseSynthesis.h"
#include "generator/GeneratorDocking.h"
#include "generator/GeneratorSettings.h"
#include "generator/WaveOutOpt.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/SpinButton.h"
#include "sound/Capture.h"
#include "sound/NoisePlayback.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <limits>
#include <optional>

namespace {

// Lowest position of a level bar. Positions count downwards from full level in dB, so position 20
// is stored as level -20, and this one is shown as OFF instead of a number.
constexpr int LevelOff = 100;

// A tone's level is its peak, noise's its RMS, NoiseHeadroomDb lower: the
// text says what plays.
QString LevelText(int position, bool noise)
{
    if (position == LevelOff)
        return QStringLiteral("OFF");
    // The cast drops any fraction of the headroom, so the text stays in whole decibels. A tone at
    // position 12 reads "-12dB"; noise at the same position reads lower by the headroom.
    const int db = noise ? -position - static_cast<int>(NoiseHeadroomDb) : -position;
    return QString::number(db) + QStringLiteral("dB");
}

// A square thumb, as classic scroll bars have: the style's own minimum
// thumb length would fill most of the short level bars' groove.
class SquareThumbStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // The extent is the bar's thickness; used as the least thumb length it makes the shortest
        // thumb square. Other metrics pass through unchanged.
        if (metric == PM_ScrollBarSliderMin)
            return QProxyStyle::pixelMetric(PM_ScrollBarExtent, option, widget);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QScrollBar* LevelBar(QWidget* parent, const char* name)
{
    auto* bar = new QScrollBar(Qt::Vertical, parent);
    bar->setObjectName(QString::fromLatin1(name));
    // A vertical scroll bar has its minimum at the top, so full level is up and dragging down
    // makes the tone quieter, 1 dB a step and 10 dB a page.
    bar->setRange(0, LevelOff);
    bar->setSingleStep(1);
    bar->setPageStep(10);
    bar->setMinimumHeight(46);
    return bar;
}

QLineEdit* PhaseEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(QStringLiteral("0"), parent);
    edit->setObjectName(QString::fromLatin1(name));
    // Six characters hold the longest 16-bit number, "-32768".
    edit->setMaxLength(6);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-0000")) + 8);
    return edit;
}

QPushButton* Button(const char* caption, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    // As small as the caption allows: the window docks into a small box.
    const QFontMetrics metrics = button->fontMetrics();
    button->setFixedSize(metrics.horizontalAdvance(button->text()) + 14, metrics.height() + 6);
    return button;
}

void SetBackground(QWidget* widget, const QColor& background, const QColor& text)
{
    QPalette palette = widget->palette();
    // Different widgets paint their background from different roles, a line edit from Base and a
    // label from Window, so setting all three lets one function serve them all.
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, background);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    widget->setPalette(palette);
    // Without this a plain label or frame would not fill its area and the new background would not
    // show.
    widget->setAutoFillBackground(true);
}

} // namespace

// Creates the controls, lays them out, connects them and loads the settings last. That order
// matters: SetPanelColour and LoadGenSettings write to the controls, so these must exist by then.
TWavegen::TWavegen(QWidget* parent) : QWidget(parent)
{
    // A tool window with a single border and no border icons.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Generator"));
    setObjectName(QStringLiteral("Wavegen"));
    SetHelpContext(this, HelpContext);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    GfreqText = new QLineEdit(Panel1);
    GfreqText->setObjectName(QStringLiteral("GfreqText"));
    GfreqText->setFrame(false);
    GfreqText->setAlignment(Qt::AlignRight);
    // Eleven characters hold any 32-bit number, "-2147483648" included, so a frequency from the
    // settings file is never cut off.
    GfreqText->setMaxLength(11);
    QFont big = GfreqText->font();
    big.setPointSize(12);
    big.setBold(true);
    GfreqText->setFont(big);
    GfreqText->setFixedWidth(GfreqText->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 8);
    Label2 = new QLabel(QStringLiteral("Hz"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(big);
    auto* panelRow = new QHBoxLayout(Panel1);
    panelRow->setContentsMargins(3, 0, 3, 0);
    panelRow->setSpacing(2);
    panelRow->addWidget(GfreqText);
    panelRow->addWidget(Label2);

    GrobSpin = new SpinButton(this);
    GrobSpin->setObjectName(QStringLiteral("GrobSpin"));
    GrobSpin->setToolTip(QStringLiteral("±100 Hz"));
    FeinSpin = new SpinButton(this);
    FeinSpin->setObjectName(QStringLiteral("FeinSpin"));
    FeinSpin->setToolTip(QStringLiteral("±1 Hz"));

    Gstart = Button("Start", "Gstart", this);
    Gstop = Button("Stop", "Gstop", this);
    WOoptBut = Button("Opt.", "WOoptBut", this);
    wghelp = Button("&Hilfe", "wghelp", this);

    ScrollBar4 = LevelBar(this, "ScrollBar4");
    ScrollBar1 = LevelBar(this, "ScrollBar1");
    // Made after the bars, so it outlives them among the children.
    auto* thumbStyle = new SquareThumbStyle;
    // setStyle does not take ownership, so the window has to own the style that both bars share.
    thumbStyle->setParent(this);
    ScrollBar4->setStyle(thumbStyle);
    ScrollBar1->setStyle(thumbStyle);
    Label4 = new QLabel(QStringLiteral("0dB"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label6 = new QLabel(QStringLiteral("0dB"), this);
    Label6->setObjectName(QStringLiteral("Label6"));
    for (QLabel* label : {Label4, Label6}) {
        label->setAlignment(Qt::AlignCenter);
        // A point smaller: noise's "-112dB" fits where the tones' "-99dB" did.
        QFont small = label->font();
        small.setPointSizeF(small.pointSizeF() - 1.0);
        label->setFont(small);
        // Fixed at the widest text, so the columns do not shift while a level changes.
        label->setFixedWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("-112dB")));
    }

    // Two columns: the tones over each other, beside them the noises, so the
    // window stays as narrow as the box it docks into.
    RadioGroup1 = new RadioGroup(QStringLiteral("Form"),
                                 {QStringLiteral("Sin"), QStringLiteral("Sqr"), QStringLiteral("Rauschen weiß"),
                                  QStringLiteral("Rauschen rosa")},
                                 2, this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->layout()->setContentsMargins(2, 0, 2, 0);
    RadioGroup1->SetItemIndex(0);
    GleichCheck = new QCheckBox(QStringLiteral("gleich"), this);
    GleichCheck->setObjectName(QStringLiteral("GleichCheck"));
    GleichCheck->setToolTip(QStringLiteral("Dasselbe Rauschen auf beiden Kanälen"));
    phL = PhaseEdit(this, "phL");
    phR = PhaseEdit(this, "phR");
    PrecOut = new QLabel(QStringLiteral("0"), this);
    PrecOut->setObjectName(QStringLiteral("PrecOut"));

    // Compact: docked, the window lies inside the page's " Generator " group
    // box, beside the sweep's buttons.
    auto* frequencyRow = new QHBoxLayout;
    frequencyRow->setSpacing(2);
    frequencyRow->addWidget(Panel1, 1);
    frequencyRow->addWidget(GrobSpin);
    frequencyRow->addWidget(FeinSpin);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(2);
    for (QPushButton* button : {Gstart, Gstop, WOoptBut})
        buttonRow->addWidget(button);

    // The form across the window; below it the level bars beside the
    // phases, the loop fit, help and "gleich".
    auto* lower = new QGridLayout;
    lower->setHorizontalSpacing(2);
    lower->setVerticalSpacing(1);
    lower->addWidget(new QLabel(QStringLiteral("L"), this), 0, 0, Qt::AlignHCenter);
    lower->addWidget(new QLabel(QStringLiteral("R"), this), 0, 1, Qt::AlignHCenter);
    // Each bar spans two rows, beside the phase edits and the row with the loop fit and help.
    lower->addWidget(ScrollBar4, 1, 0, 2, 1, Qt::AlignHCenter);
    lower->addWidget(ScrollBar1, 1, 1, 2, 1, Qt::AlignHCenter);
    lower->addWidget(Label4, 3, 0);
    lower->addWidget(Label6, 3, 1);
    PhaseLabel = new QLabel(QStringLiteral("Phase°"), this);
    lower->addWidget(PhaseLabel, 0, 2, 1, 2, Qt::AlignBottom);
    lower->addWidget(phL, 1, 2);
    lower->addWidget(phR, 1, 3);
    lower->addWidget(PrecOut, 2, 2);
    lower->addWidget(wghelp, 2, 3);
    lower->addWidget(GleichCheck, 3, 2, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(frequencyRow);
    layout->addLayout(buttonRow);
    layout->addWidget(RadioGroup1);
    layout->addLayout(lower, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SetPanelColour(false);

    connect(GrobSpin, &SpinButton::upClicked, this, &TWavegen::GrobSpinUpClick);
    connect(GrobSpin, &SpinButton::downClicked, this, &TWavegen::GrobSpinDownClick);
    connect(FeinSpin, &SpinButton::upClicked, this, &TWavegen::FeinSpinUpClick);
    connect(FeinSpin, &SpinButton::downClicked, this, &TWavegen::FeinSpinDownClick);
    connect(Gstart, &QPushButton::clicked, this, &TWavegen::GstartClick);
    connect(Gstop, &QPushButton::clicked, this, &TWavegen::GstopClick);
    connect(WOoptBut, &QPushButton::clicked, this, &TWavegen::WOoptButClick);
    connect(wghelp, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    // What the user types; the window's own updates of the texts are no
    // changes of a setting.
    connect(GfreqText, &QLineEdit::textEdited, this, &TWavegen::GfreqTextChange);
    connect(phL, &QLineEdit::textEdited, this, &TWavegen::phLChange);
    connect(phR, &QLineEdit::textEdited, this, &TWavegen::phRChange);
    // Unlike textEdited, valueChanged also fires when the program sets the value, which is why
    // ShowSettings blocks the bars' signals.
    connect(ScrollBar4, &QScrollBar::valueChanged, this, &TWavegen::ScrollBar4Scroll);
    connect(ScrollBar1, &QScrollBar::valueChanged, this, &TWavegen::ScrollBar1Scroll);
    connect(RadioGroup1, &RadioGroup::Click, this, &TWavegen::RadioGroup1Click);
    // clicked, not toggled: ShowForm sets the check mark itself and must not start the handler.
    connect(GleichCheck, &QCheckBox::clicked, this, &TWavegen::GleichCheckClick);

    Settings = ToneSettings{};
    Settings.ToneFrequency = DefaultGeneratorFrequencyHz;
    LoadGenSettings(SettingsFile());
}

TWavegen::~TWavegen()
{
    // Also covers a window destroyed without a close event; after a normal close it writes the
    // settings once more.
    SaveGenSettings(SettingsFile());
}

// --- Operations --------------------------------------------------------------

std::uint16_t TWavegen::ApplyTone(bool restart)
{
    // Returned when nothing was started, which happens only without restart and with no tone
    // running. The handlers that pass false ignore the result.
    std::uint16_t result = 1;
    // The bars are the source of the levels here: whatever Settings held is overwritten, so a
    // level set elsewhere lasts only if its bar shows it too.
    Settings.LevelLeft = static_cast<std::int16_t>(-ScrollBar4->value());
    Settings.LevelRight = static_cast<std::int16_t>(-ScrollBar1->value());
    if (ToneRunning() || restart)
        result = RestartGeneratorTone(Settings);
    const QSignalBlocker blocker(GfreqText);
    GfreqText->setText(QString::number(Settings.ToneFrequency));
    // Asked after the restart, so that the label belongs to the tone just set up and not to the
    // one before.
    PrecOut->setText(QString::number(LoopError()));
    return result;
}

void TWavegen::SetFrequency(int hz)
{
    // Takes the number unchecked and leaves a running tone alone; the next restart uses it.
    // TonePlayable decides then whether it can be played.
    Settings.ToneFrequency = hz;
    const QSignalBlocker blocker(GfreqText);
    GfreqText->setText(QString::number(hz));
}

void TWavegen::MoveGenerator(int x, int y, bool force)
{
    // For a top-level window both frameGeometry and move count from the outer frame, so the
    // position fits without correcting for the title bar.
    if (const auto position = GeneratorDockPosition(frameGeometry(), QPoint(x, y), force))
        move(*position);
}

void TWavegen::SetStayOnTop(bool on)
{
    // Setting the flag hides the window even when nothing changes in effect, so a repeated call
    // ends here and spares the flicker.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    // Has to be read before the flag changes, since afterwards the window counts as hidden in any
    // case.
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing a window flag hides the window.
    if (wasVisible)
        show();
}

void TWavegen::LoadGenSettings(const std::string& fileName)
{
    const GeneratorSettings stored = ReadGeneratorSettings(fileName);
    SetFrequency(stored.FrequencyHz);
    Settings.PhaseLeft = stored.PhaseLeft;
    Settings.PhaseRight = stored.PhaseRight;
    Settings.Mode = stored.Mode;
    SetToneDither(stored.Dither);
    SetNoiseSame(stored.Same);
    // Levels are not in the file, so each load goes back to full level, 0 dB on both channels.
    Settings.LevelLeft = 0;
    Settings.LevelRight = 0;
    // Comes last because it shows what was set above, including the sound layer's NoiseSame.
    ShowSettings();
}

void TWavegen::SaveGenSettings(const std::string& fileName)
{
    // The braces fill GeneratorSettings by position, so the values must follow its field order.
    // Both phases and the mode are 16-bit numbers; swapped, they would still compile.
    WriteGeneratorSettings(fileName, {Settings.ToneFrequency, Settings.PhaseLeft, Settings.PhaseRight,
                                      Settings.Mode, ToneDither(), NoiseSame()});
}

bool TWavegen::PanelRed() const
{
    return Red;
}

// --- Handlers ------------------------------------------------------------------

void TWavegen::GstartClick()
{
    // Noise needs no frequency.
    if (ToneRunning() || (Settings.ToneFrequency == 0 && !PlaysNoise(Settings)))
        return;
    // With true the restart runs in any case, so the result is its code: 0 for playing,
    // GeneratorFrequencyRefused for a frequency it does not take, else the error of the start.
    const std::uint16_t result = ApplyTone(true);
    if (result != 0) {
        ShowMessage(QStringLiteral("Fehler bei Frequenzausgabe (") +
                        QString::fromStdString(ToneErrorText(result)) + QStringLiteral(" )"),
                    MessageIcon::Error, MessageButtons::Ok);
        // Leaves before the panel turns red, so a failed start keeps the colour it had.
        return;
    }
    SetPanelColour(true);
}

void TWavegen::GstopClick()
{
    StopTone();
    SetPanelColour(false);
}

void TWavegen::GrobSpinUpClick() { StepFrequency(100); }
void TWavegen::GrobSpinDownClick() { StepFrequency(-100); }
void TWavegen::FeinSpinUpClick() { StepFrequency(1); }
void TWavegen::FeinSpinDownClick() { StepFrequency(-1); }

void TWavegen::StepFrequency(std::int32_t step)
{
    // A step past the limit is dropped, not clamped: from 23950 Hz the coarse step up stays at
    // 23950, while the fine step still gives 23951. ApplyTone runs either way and puts the
    // frequency in force back over a half-typed text.
    if (const auto next = SteppedFrequency(Settings.ToneFrequency, step))
        Settings.ToneFrequency = *next;
    ApplyTone(false);
}

void TWavegen::GfreqTextChange()
{
    const auto hz = WholeNumber<std::int32_t>(GfreqText->text());
    // While typing, the text passes through empty and too small numbers; these change neither the
    // tone nor the text, so the user can go on. An accepted text is rewritten as the plain number.
    if (!hz || *hz < MinFrequencyHz || *hz > MaxFrequencyHz)
        return;
    Settings.ToneFrequency = *hz;
    ApplyTone(false);
}

void TWavegen::ScrollBar4Scroll(int position)
{
    Settings.LevelLeft = static_cast<std::int16_t>(-position);
    // The label needs the current mode, as the same position reads differently for noise.
    Label4->setText(LevelText(position, PlaysNoise(Settings)));
    ApplyTone(false);
}

void TWavegen::ScrollBar1Scroll(int position)
{
    Settings.LevelRight = static_cast<std::int16_t>(-position);
    Label6->setText(LevelText(position, PlaysNoise(Settings)));
    ApplyTone(false);
}

void TWavegen::phLChange()
{
    // An edit outside 16 bits, such as 40000, or a lone "-" is ignored and the old phase stays,
    // whereas the settings file's value would wrap.
    if (const auto phase = WholeNumber<std::int16_t>(phL->text())) {
        Settings.PhaseLeft = *phase;
        ApplyTone(false);
    }
}

void TWavegen::phRChange()
{
    if (const auto phase = WholeNumber<std::int16_t>(phR->text())) {
        Settings.PhaseRight = *phase;
        ApplyTone(false);
    }
}

void TWavegen::RadioGroup1Click()
{
    // The item's index is the mode number, so the captions in the constructor must keep the order
    // sine, square, white, pink.
    Settings.Mode = static_cast<std::int16_t>(RadioGroup1->ItemIndex());
    // Needs the new mode already in Settings, because it decides from there whether noise or a
    // tone is shown.
    ShowForm();
    ApplyTone(false);
}

void TWavegen::GleichCheckClick()
{
    // Set before ApplyTone, so that a running noise restarts with the new choice.
    SetNoiseSame(GleichCheck->isChecked());
    ApplyTone(false);
}

void TWavegen::WOoptButClick()
{
    // The output format is not changed under a running tone; the user has to stop it first.
    if (ToneRunning() || Options == nullptr)
        return;
    // Filled before the dialog opens, since it selects its items from these fields when shown.
    // This also discards picks left from a cancelled run.
    Options->ChosenRate = GetDeviceRates().outRateHz;
    Options->ChosenBits = GetDeviceBits().outBits;
    Options->ChosenDither = ToneDither();
    // The dialog writes only to its own fields, so leaving here keeps the device's format and the
    // dither as they were.
    if (ExecFromMainWindow(*Options, this) != QDialog::Accepted)
        return;
    SetDeviceRates(0, Options->ChosenRate);
    SetDeviceBits(0, Options->ChosenBits);
    SetToneDither(Options->ChosenDither);
}

// --- Inside ----------------------------------------------------------------------

void TWavegen::SetPanelColour(bool red)
{
    // Remembered for PanelRed, so that callers need not read the colour back from a palette.
    Red = red;
    const QColor background = red ? QColor(Qt::red) : QColor(Qt::black);
    for (QWidget* widget : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(GfreqText),
                            static_cast<QWidget*>(Label2)})
        SetBackground(widget, background, Qt::white);
}

void TWavegen::ShowSettings()
{
    // Without the blockers setting the left bar would run ScrollBar4Scroll and ApplyTone, which
    // reads both bars: a right bar still at 30 would put -30 over the loaded right level before
    // the next line could show it.
    const QSignalBlocker blockLeft(ScrollBar4);
    const QSignalBlocker blockRight(ScrollBar1);
    ScrollBar4->setValue(-Settings.LevelLeft);
    ScrollBar1->setValue(-Settings.LevelRight);
    // setText raises no textEdited, so the phase handlers stay quiet without a blocker.
    phL->setText(QString::number(Settings.PhaseLeft));
    phR->setText(QString::number(Settings.PhaseRight));
    // An index outside the items clears the selection; the tone is a sine.
    RadioGroup1->SetItemIndex(Settings.Mode);
    // Must follow the bars: their labels are computed here from the bar positions, as the blocked
    // signals did not update them.
    ShowForm();
    const QSignalBlocker blockText(GfreqText);
    GfreqText->setText(QString::number(Settings.ToneFrequency));
}

void TWavegen::ShowForm()
{
    // Noise has no phase; "gleich" means something for noise only.
    const bool noise = PlaysNoise(Settings);
    // Disabled, not cleared: the phases stay in Settings and count again when a tone is chosen.
    for (QWidget* widget : {static_cast<QWidget*>(PhaseLabel), static_cast<QWidget*>(phL),
                            static_cast<QWidget*>(phR)})
        widget->setEnabled(!noise);
    GleichCheck->setEnabled(noise);
    GleichCheck->setChecked(NoiseSame());
    // Rewritten on a change of form too, because the bars stay put while the number for their
    // position changes between peak and RMS.
    Label4->setText(LevelText(ScrollBar4->value(), noise));
    Label6->setText(LevelText(ScrollBar1->value(), noise));
    const QString levelHint = noise ? QStringLiteral("Effektivwert des Rauschens, bezogen auf Vollaussteuerung")
                                    : QStringLiteral("Spitzenwert, bezogen auf Vollaussteuerung");
    Label4->setToolTip(levelHint);
    Label6->setToolTip(levelHint);
}

void TWavegen::closeEvent(QCloseEvent* event)
{
    // The page "Frequenzgenerator" shows and hides the window; a close asked
    // for by the window manager would lose it (a tone playing on) until the
    // next page change, so it is refused. The program's own close goes
    // through.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    // Saved while the window is still whole; only a close by the program gets this far.
    SaveGenSettings(SettingsFile());
    QWidget::closeEvent(event);
}
