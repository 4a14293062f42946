/*
 * Edits a sweep's settings in a private copy, work, which reaches the caller's record only through
 * StoreSweepDialog. LoadSweepDialog fills work and the controls; the spin buttons and most choices
 * change work, and UpdateSweepControls writes it back to the controls. OK and Cancel merely end
 * the dialog, so the caller has to store after an accept. The fixed height is worked out anew
 * whenever one of the two optional boxes appears or goes.
 */
#include "sweep/Twobbeldlg.h"

#include "platform/ui/HelpViewer.h"
#include "sweep/LogSweepBox.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/SpinButton.h"
#include "sweep/SweepSteps.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// widest: the longest text the edit is meant for.
QLineEdit* NumberEdit(QWidget* parent, const char* name, const QString& widest = QStringLiteral("000000"))
{
    // The width follows the font through the sample text, with 10 pixels on top for what surrounds
    // the digits.
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(widest) + 10);
    return edit;
}

// At its own width beside its edit: neither stretched over the row nor
// squeezed out of a narrow group box.
SpinButton* Spin(QWidget* parent, const char* name)
{
    auto* spin = new SpinButton(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setFixedWidth(spin->sizeHint().width());
    return spin;
}

// The row has no parent yet; the layout it is added to takes it over.
QHBoxLayout* EditWithSpin(QLineEdit* edit, SpinButton* spin)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(edit);
    row->addWidget(spin);
    // Room left in the cell goes after the pair, never between the two.
    row->addStretch(1);
    return row;
}

// A real number as the dialog reads it; nothing when the text is not one.
std::optional<float> DialogReal(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return static_cast<float>(value);
}

QString RoundedText(float value)
{
    // Halves go to the even neighbour: -90.5 is shown as -90.
    return QString::number(static_cast<long long>(std::nearbyint(value)));
}

} // namespace

// Reads a whole number and keeps its low 16 bits as a signed value: 40000 becomes -25536 and 65546
// becomes 10. The limits in StoreSweepDialog therefore work on the value after this cut. Text such
// as "1.5" or an empty edit gives nothing, and the caller keeps what it had.
std::optional<std::int16_t> DialogInteger(const QString& text)
{
    bool ok = false;
    const long long value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

Twobbeldlg::Twobbeldlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("wobbeldlg"));
    setWindowTitle(QStringLiteral("Wobbel-Einstellung"));
    SetHelpContext(this, HelpContext);
    BuildControls();
    setFixedSize(ClientWidth, ClientHeight);
    CentreWhenShown(*this);
}

// Creates the controls, then the layouts, then the connections. Each control has a parent that
// deletes it. Qt's Tab key follows the order of creation unless told otherwise, so moving a
// control's creation also moves its place in that order.
void Twobbeldlg::BuildControls()
{
    auto* rangeLabel = new QLabel(QStringLiteral("Frequenz von                 bis "), this);
    Efrom = NumberEdit(this, "Efrom");
    Eto = NumberEdit(this, "Eto");
    SpinButton1 = Spin(this, "SpinButton1");
    SpinButton2 = Spin(this, "SpinButton2");
    auto* stepsLabel = new QLabel(QStringLiteral("Anzahl Steps"), this);
    Esteps = NumberEdit(this, "Esteps");
    SpinButton3 = Spin(this, "SpinButton3");

    Frequenzerzeugung = new QGroupBox(QStringLiteral("Frequenzerzeugung"), this);
    // Both radio buttons have the group box as their parent, which is what makes them exclude each
    // other and leaves those of other groups alone.
    linearbut = new QRadioButton(QStringLiteral("linear"), Frequenzerzeugung);
    linearbut->setObjectName(QStringLiteral("linearbut"));
    logbutton = new QRadioButton(QStringLiteral("logarithmisch"), Frequenzerzeugung);
    logbutton->setObjectName(QStringLiteral("logbutton"));
    auto* methodLayout = new QVBoxLayout(Frequenzerzeugung);
    methodLayout->addWidget(linearbut);
    methodLayout->addWidget(logbutton);

    DefaultBut = new QPushButton(QStringLiteral("default"), this);
    DefaultBut->setObjectName(QStringLiteral("DefaultBut"));

    PhaseBox = new QGroupBox(QStringLiteral("Phase"), this);
    PhaseBut = new QCheckBox(QStringLiteral("Messung"), PhaseBox);
    PhaseBut->setObjectName(QStringLiteral("PhaseBut"));
    auto* phaseLabel = new QLabel(QStringLiteral("min     Phase     max"), PhaseBox);
    // Sized for one digit more than -180, the lowest limit.
    EPmin = NumberEdit(PhaseBox, "EPmin", QStringLiteral("-1800"));
    EPmax = NumberEdit(PhaseBox, "EPmax", QStringLiteral("-1800"));
    SpinBpmin = Spin(PhaseBox, "SpinBpmin");
    SpinBpmax = Spin(PhaseBox, "SpinBpmax");
    auto* phaseLayout = new QGridLayout(PhaseBox);
    // Three rows in the height of the two radio buttons beside them.
    phaseLayout->setContentsMargins(6, 2, 6, 4);
    phaseLayout->setVerticalSpacing(2);
    phaseLayout->addWidget(PhaseBut, 0, 0, 1, 2);
    phaseLayout->addWidget(phaseLabel, 1, 0, 1, 2);
    phaseLayout->addLayout(EditWithSpin(EPmin, SpinBpmin), 2, 0);
    phaseLayout->addLayout(EditWithSpin(EPmax, SpinBpmax), 2, 1);

    ThdBut = new QCheckBox(QStringLiteral("Klirrfaktor"), this);
    ThdBut->setObjectName(QStringLiteral("ThdBut"));
    ThdBut->setToolTip(QStringLiteral("THD und THD+N des rechten Eingangs je Schritt"));

    MessungRb = new RadioGroup(QStringLiteral("Messung"),
                               {QStringLiteral("Mono, links Ref."), QStringLiteral("Stereo, kein Ref.")},
                               1, this);
    MessungRb->setObjectName(QStringLiteral("MessungRb"));
    VerfahrenRb = new RadioGroup(QStringLiteral("Verfahren"), {QStringLiteral("Stufen"), QStringLiteral("Gleitsinus")},
                                 1, this);
    VerfahrenRb->setObjectName(QStringLiteral("VerfahrenRb"));
    GleitsinusBox = new LogSweepBox(this);
    // ShowMethod shows it once the sliding method is chosen.
    GleitsinusBox->hide();

    KorrekturBox = new QGroupBox(QStringLiteral("Korrektur Datei"), this);
    KorrekturBox->setObjectName(QStringLiteral("KorrekturBox"));
    KorrIn = new QLabel(QStringLiteral("Eingang:"), KorrekturBox);
    KorrOut = new QLabel(QStringLiteral("Ausgang:"), KorrekturBox);
    KorrNote = new QLabel(KorrekturBox);
    KorrNote->setWordWrap(true);
    for (QLabel* label : {KorrIn, KorrOut, KorrNote}) {
        // A file name may hold characters that QLabel would otherwise take for markup.
        label->setTextFormat(Qt::PlainText);
        // A long name must not widen the dialog: the file names are elided
        // to the box, the note wraps in it.
        label->setMinimumWidth(1);
    }
    auto* korrLayout = new QVBoxLayout(KorrekturBox);
    korrLayout->setContentsMargins(4, 2, 4, 2);
    korrLayout->setSpacing(1);
    korrLayout->addWidget(KorrIn);
    korrLayout->addWidget(KorrOut);
    korrLayout->addWidget(KorrNote);
    KorrekturBox->hide();

    const DialogButtons dialogButtons = MakeDialogButtons(this);
    OKBtn = dialogButtons.ok;
    CancelBtn = dialogButtons.cancel;
    HelpBtn = dialogButtons.help;

    auto* range = new QGridLayout;
    range->addWidget(rangeLabel, 0, 0, 1, 2);
    range->addLayout(EditWithSpin(Efrom, SpinButton1), 1, 0);
    range->addLayout(EditWithSpin(Eto, SpinButton2), 1, 1);
    range->addWidget(stepsLabel, 2, 0);
    range->addLayout(EditWithSpin(Esteps, SpinButton3), 3, 0);
    range->addWidget(DefaultBut, 3, 1);
    // In the room right of the range, which the steps left free.
    range->addWidget(VerfahrenRb, 0, 2, 4, 1, Qt::AlignRight | Qt::AlignTop);

    auto* groups = new QGridLayout;
    groups->addWidget(Frequenzerzeugung, 0, 0);
    groups->addWidget(PhaseBox, 0, 1);
    groups->addWidget(MessungRb, 1, 0);
    groups->addWidget(ThdBut, 1, 1, Qt::AlignTop);

    QHBoxLayout* buttons = DialogButtonRow(OKBtn, CancelBtn, HelpBtn);

    // The fixed client area holds every control at the platform's font only
    // with tight spacing.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    range->setVerticalSpacing(2);
    range->setColumnStretch(2, 1);
    groups->setVerticalSpacing(4);
    layout->addLayout(range);
    layout->addLayout(groups);
    // Under everything above, which keeps its place: the dialog grows by
    // the box while it shows (FitCorrectionBox).
    layout->addWidget(GleitsinusBox);
    layout->addWidget(KorrekturBox);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(SpinButton1, &SpinButton::upClicked, this, &Twobbeldlg::SpinButton1UpClick);
    connect(SpinButton1, &SpinButton::downClicked, this, &Twobbeldlg::SpinButton1DownClick);
    connect(SpinButton2, &SpinButton::upClicked, this, &Twobbeldlg::SpinButton2UpClick);
    connect(SpinButton2, &SpinButton::downClicked, this, &Twobbeldlg::SpinButton2DownClick);
    connect(SpinButton3, &SpinButton::upClicked, this, &Twobbeldlg::SpinButton3UpClick);
    connect(SpinButton3, &SpinButton::downClicked, this, &Twobbeldlg::SpinButton3DownClick);
    connect(SpinBpmin, &SpinButton::upClicked, this, &Twobbeldlg::SpinBpminUpClick);
    connect(SpinBpmin, &SpinButton::downClicked, this, &Twobbeldlg::SpinBpminDownClick);
    connect(SpinBpmax, &SpinButton::upClicked, this, &Twobbeldlg::SpinBpmaxUpClick);
    connect(SpinBpmax, &SpinButton::downClicked, this, &Twobbeldlg::SpinBpmaxDownClick);
    // The buttons and check boxes are connected by clicked, which setChecked does not send, so
    // UpdateSweepControls can set them without running these handlers.
    connect(DefaultBut, &QPushButton::clicked, this, &Twobbeldlg::DefaultButClick);
    connect(linearbut, &QRadioButton::clicked, this, &Twobbeldlg::linearbutClick);
    connect(logbutton, &QRadioButton::clicked, this, &Twobbeldlg::logbuttonClick);
    connect(MessungRb, &RadioGroup::Click, this, &Twobbeldlg::MessungRbClick);
    connect(PhaseBut, &QCheckBox::clicked, this, &Twobbeldlg::PhaseButClick);
    connect(VerfahrenRb, &RadioGroup::Click, this, &Twobbeldlg::VerfahrenRbClick);
    // Neither button touches the settings: work is still there after an accept for
    // StoreSweepDialog, and after a reject the caller's record is as it was.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
}

// Starts an edit from params. The correction box is hidden here, so ShowCorrectionFiles has to be
// called after this, not before.
void Twobbeldlg::LoadSweepDialog(const SweepParams& params)
{
    work = params;
    // Only here and at "default": a spin button must not undo a choice in
    // the box that OK has not read yet.
    GleitsinusBox->Load(work.Log);
    UpdateSweepControls();
    KorrekturBox->hide();
    // UpdateSweepControls has already fitted the height, but with the correction box perhaps still
    // showing from the last time; it must be fitted again now that the box is hidden.
    FitCorrectionBox();
    OKBtn->setFocus();
}

void Twobbeldlg::ShowCorrectionFiles(const QString& inFile, const QString& outFile, const QString& note)
{
    // Worked out from the margins instead of asked of the labels, whose widths are not settled
    // while the box is hidden.
    const int textWidth = CorrectionTextWidth();
    const auto shown = [textWidth](QLabel* label, const QString& caption, const QString& file) {
        const QString text = caption + QLatin1Char(' ') + (file.isEmpty() ? QStringLiteral("aus") : file);
        // Cut in the middle, so the start of the name and its ending both stay readable; the
        // tooltip has the full name.
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, textWidth));
        label->setToolTip(file);
    };
    shown(KorrIn, QStringLiteral("Eingang:"), inFile);
    shown(KorrOut, QStringLiteral("Ausgang:"), outFile);
    KorrNote->setText(note);
    KorrNote->setVisible(!note.isEmpty());
    // One file or a note is enough to show the box; a missing file then reads "aus" beside it.
    KorrekturBox->setVisible(!inFile.isEmpty() || !outFile.isEmpty() || !note.isEmpty());
    FitCorrectionBox();
}

// The width left for text inside the correction box: the client width less the dialog's margins (8
// on either side), the box layout's (4 on either side) and the group box's own frame.
int Twobbeldlg::CorrectionTextWidth() const
{
    const QMargins outer = layout()->contentsMargins();
    const QMargins inner = KorrekturBox->layout()->contentsMargins();
    const QMargins frame = KorrekturBox->contentsMargins();
    return ClientWidth - outer.left() - outer.right() - inner.left() - inner.right() - frame.left() - frame.right();
}

void Twobbeldlg::FitCorrectionBox()
{
    // Always counted from the base height, never from the current one, so repeated calls do not
    // add up. A visible box 60 high adds 64, its height and one spacing of 4.
    int height = ClientHeight;
    const QMargins outer = layout()->contentsMargins();
    const int boxWidth = ClientWidth - outer.left() - outer.right();
    for (QWidget* box : {static_cast<QWidget*>(GleitsinusBox), static_cast<QWidget*>(KorrekturBox)}) {
        // isHidden, not isVisible: while the dialog itself is not on the screen, isVisible is
        // false for its boxes too, and the height would come out too small.
        if (box->isHidden())
            continue;
        // Gives -1 for a box whose height does not depend on its width; the size hint is used
        // then.
        const int wrapped = box->heightForWidth(boxWidth);
        height += layout()->spacing() + (wrapped > 0 ? wrapped : box->sizeHint().height());
    }
    setFixedSize(ClientWidth, height);
}

void Twobbeldlg::SetRateHz(double rateHz)
{
    GleitsinusBox->SetRateHz(rateHz);
}

// Fits the controls to work.Log.On, which the caller must have set before. Controls that only the
// stepped method uses are disabled but keep their contents, so StoreSweepDialog still reads them
// and a change back finds them as they were.
void Twobbeldlg::ShowMethod()
{
    const bool steps = !work.Log.On;
    for (QWidget* control : {static_cast<QWidget*>(Esteps), static_cast<QWidget*>(SpinButton3),
                             static_cast<QWidget*>(Frequenzerzeugung), static_cast<QWidget*>(PhaseBut),
                             static_cast<QWidget*>(ThdBut), static_cast<QWidget*>(MessungRb)})
        control->setEnabled(steps);
    GleitsinusBox->setVisible(!steps);
    FitCorrectionBox();
}

void Twobbeldlg::VerfahrenRbClick()
{
    // Index 1 is the second entry, "Gleitsinus".
    work.Log.On = VerfahrenRb->ItemIndex() == 1;
    ShowMethod();
}

void Twobbeldlg::UpdateSweepControls()
{
    MessungRb->SetItemIndex(work.LeftReference ? 0 : 1);
    linearbut->setChecked(work.Linear);
    logbutton->setChecked(!work.Linear);
    PhaseBut->setChecked(work.PhaseOn);
    ThdBut->setChecked(work.ThdOn);
    Efrom->setText(QString::number(work.FromFreq));
    Eto->setText(QString::number(work.ToFreq));
    Esteps->setText(QString::number(work.Steps));
    EPmin->setText(RoundedText(work.PhaseMin));
    EPmax->setText(RoundedText(work.PhaseMax));
    VerfahrenRb->SetItemIndex(work.Log.On ? 1 : 0);
    // Last, and with work.Log.On as its source: it also sets the dialog's height.
    ShowMethod();
}

// Reads the controls into work, brings the numbers into range and hands the whole record over. An
// edit whose text is no number leaves the value work already had. The choice of reference is not
// read here, because MessungRbClick has kept it in work all along.
void Twobbeldlg::StoreSweepDialog(SweepParams& params)
{
    work.Linear = linearbut->isChecked();
    work.PhaseOn = PhaseBut->isChecked();
    work.ThdOn = ThdBut->isChecked();
    work.Log.On = VerfahrenRb->ItemIndex() == 1;
    GleitsinusBox->Store(work.Log);

    if (const auto value = DialogReal(EPmin->text()))
        work.PhaseMin = *value;
    if (const auto value = DialogReal(EPmax->text()))
        work.PhaseMax = *value;
    // The lower limit is checked against -180 and the upper one against 180, before they are
    // compared with each other.
    if (work.PhaseMin < -180.0F)
        work.PhaseMin = -180.0F;
    if (work.PhaseMax > 180.0F)
        work.PhaseMax = 180.0F;
    // The upper limit wins: 50 to 20 becomes 19 to 20. Both at 0, which the spin buttons can
    // reach, becomes -1 to 0.
    if (work.PhaseMin >= work.PhaseMax)
        work.PhaseMin = work.PhaseMax - 1.0F;
    if (work.PhaseMax <= work.PhaseMin)
        work.PhaseMax = work.PhaseMin + 1.0F;

    if (const auto value = DialogInteger(Efrom->text()))
        work.FromFreq = *value;
    if (const auto value = DialogInteger(Eto->text()))
        work.ToFreq = *value;
    // Also catches numbers that DialogInteger turned negative: 40000 as the start ends up as 10
    // Hz.
    if (work.FromFreq < 10)
        work.FromFreq = 10;
    if (work.ToFreq > 22000)
        work.ToFreq = 22000;
    // Here the start wins and the end moves: 500 to 300 Hz becomes 500 to 600. It needs the start
    // already raised to 10, so it follows the two limits.
    if (work.FromFreq >= work.ToFreq)
        work.ToFreq = work.FromFreq + 100;

    // A typed 1 becomes 2 in the clamp below, and so does 40000, which is negative by then.
    if (const auto value = DialogInteger(Esteps->text()))
        work.Steps = *value;
    // Steps + 1 points must fit the diagram.
    work.Steps = std::clamp(work.Steps, 2, MaxSweepSteps());

    MessungRb->SetItemIndex(work.LeftReference ? 0 : 1);
    // Members that no control shows, such as BlockFrames, go back too, as LoadSweepDialog took
    // them in or DefaultButClick set them.
    params = work;
}

// Raises the start by 10 Hz until it has reached the end frequency. Like the other spin handlers
// it changes work and then refreshes the controls from there.
void Twobbeldlg::SpinButton1UpClick()
{
    if (work.FromFreq < work.ToFreq)
        work.FromFreq += 10;
    UpdateSweepControls();
}

void Twobbeldlg::SpinButton1DownClick()
{
    // 10 Hz is also the lowest start StoreSweepDialog lets through.
    if (work.FromFreq > 10)
        work.FromFreq -= 10;
    UpdateSweepControls();
}

void Twobbeldlg::SpinButton2UpClick()
{
    if (work.ToFreq < 24000)
        work.ToFreq += 100;
    UpdateSweepControls();
}

void Twobbeldlg::SpinButton2DownClick()
{
    // The step is part of the test, so the end stays above the start: with a start of 100 Hz, 250
    // goes to 150 and then stays.
    if (work.FromFreq + 100 < work.ToFreq)
        work.ToFreq -= 100;
    UpdateSweepControls();
}

void Twobbeldlg::SpinButton3UpClick()
{
    // The limit of the button only; a larger count can be typed, up to MaxSweepSteps.
    if (work.Steps < 400)
        work.Steps += 1;
    UpdateSweepControls();
}

void Twobbeldlg::SpinButton3DownClick()
{
    // Two intervals are the least StoreSweepDialog accepts as well.
    if (work.Steps > 2)
        work.Steps -= 1;
    UpdateSweepControls();
}

void Twobbeldlg::SpinBpminUpClick()
{
    // The button takes the lower limit no further up once it is at 0, as SpinBpmaxDownClick does
    // with the upper limit from the other side.
    if (work.PhaseMin < 0.0F)
        work.PhaseMin += 1.0F;
    UpdateSweepControls();
}

void Twobbeldlg::SpinBpminDownClick()
{
    if (work.PhaseMin > -180.0F)
        work.PhaseMin -= 1.0F;
    UpdateSweepControls();
}

void Twobbeldlg::SpinBpmaxUpClick()
{
    // Whole degrees, as the edit shows them, up to 180.
    if (work.PhaseMax < 180.0F)
        work.PhaseMax += 1.0F;
    UpdateSweepControls();
}

void Twobbeldlg::SpinBpmaxDownClick()
{
    if (work.PhaseMax > 0.0F)
        work.PhaseMax -= 1.0F;
    UpdateSweepControls();
}

// Puts the default values into work and the controls; the caller's record changes only when they
// are stored, so Cancel still undoes this.
void Twobbeldlg::DefaultButClick()
{
    work.FromFreq = 10;
    work.ToFreq = 20000;
    work.Steps = 50;
    // No control shows the block length; it is reset with the rest.
    work.BlockFrames = 8000;
    work.PhaseOn = false;
    work.ThdOn = false;
    work.PhaseMin = -90.0F;
    work.PhaseMax = 90.0F;
    work.LeftReference = true;
    // The method stays, as the kind of steps does.
    work.Log = LogSweepParams{.On = work.Log.On};
    GleitsinusBox->Load(work.Log);
    UpdateSweepControls();
}

void Twobbeldlg::linearbutClick()
{
    // The button already has its new state when clicked arrives. Both handlers read the same
    // button, since the two exclude each other.
    work.Linear = linearbut->isChecked();
}

void Twobbeldlg::logbuttonClick()
{
    work.Linear = linearbut->isChecked();
}

void Twobbeldlg::MessungRbClick()
{
    // An index other than 0 or 1 changes nothing.
    const int item = MessungRb->ItemIndex();
    if (item == 0) {
        work.LeftReference = true;
    } else if (item == 1) {
        work.LeftReference = false;
        // Phase is measured only with the left channel as the reference, so choosing stereo
        // switches it off in work and in the box. Going back to the reference does not switch it
        // on again.
        work.PhaseOn = false;
        PhaseBut->setChecked(false);
    }
}

void Twobbeldlg::PhaseButClick()
{
    // Without the reference the tick is taken back at once. setChecked sends no clicked, so this
    // does not call itself.
    if (!work.LeftReference)
        PhaseBut->setChecked(false);
}
