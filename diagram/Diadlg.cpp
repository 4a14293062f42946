/*
 * Edits a record of diagram settings in a window that stays open beside the main one.
 * DialogSettings holds the current state: SetSettings copies a record in and brings the controls
 * into line, and the controls' handlers write the user's changes back into it. Changes to the
 * record end in PostSettings, whose message carries no data, so the receiver fetches the record
 * with GetSettings. The coherence box stands apart: it reports by its own signal and touches no
 * record.
 */
#include "diagram/Diadlg.h"

#include "diagram/DiagPriv.h"
#include "platform/Messages.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/RadioGroup.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The least client size; the constructor takes the layout's size hint instead where that is
// larger, so longer texts or wider fonts are not cut off.
constexpr int ClientWidth = 317;
constexpr int ClientHeight = 243;

// The frame belongs to parent, which deletes it.
QFrame* Bevel(QWidget* parent)
{
    auto* bevel = new QFrame(parent);
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}

// The colour lives in the Window role of the frame's own palette, where ShapeColour reads it back.
// The value has blue in its high byte and red in its low one.
void SetShapeColour(QFrame* shape, std::uint32_t bgr)
{
    QPalette palette = shape->palette();
    palette.setColor(QPalette::Window, ColorFromBgr(bgr));
    shape->setPalette(palette);
}

} // namespace

QColor ShapeColour(const QFrame* shape)
{
    return shape->palette().color(QPalette::Window);
}

Tdiadlg::Tdiadlg(QObject* settingsTarget, QWidget* parent) : QDialog(parent), SettingsTarget(settingsTarget)
{
    setWindowTitle(QStringLiteral("Diagramm Options"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    QFont dialogFont(QStringLiteral("DejaVu Sans"));
    dialogFont.setStyleHint(QFont::SansSerif);
    dialogFont.setPointSize(8);
    dialogFont.setBold(true);
    setFont(dialogFont);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(4);

    // Colour rows, top to bottom: plot area, grid, margin, curve 1, curve 2.
    QFrame* colourBevel = Bevel(this);
    auto* colours = new QGridLayout(colourBevel);
    colours->setContentsMargins(8, 4, 8, 4);
    colours->setVerticalSpacing(2);
    // Takes the member pointers by reference and fills them in, so one call makes a whole row. The
    // numbers in the names do not follow the rows: the margin's widgets end in 4 but stand in row
    // 2, above those of curve 1.
    const auto row = [&](int r, const QString& caption, QLabel*& label, QFrame*& shape,
                         QPushButton*& button) {
        label = new QLabel(caption, colourBevel);
        shape = new QFrame(colourBevel);
        shape->setFrameShape(QFrame::Box);
        // Without this a child widget does not paint its Window colour, and the swatch would stay
        // blank.
        shape->setAutoFillBackground(true);
        shape->setFixedSize(40, 16);
        button = new QPushButton(QStringLiteral("ändern"), colourBevel);
        button->setFixedHeight(21);
        colours->addWidget(label, r, 0);
        colours->addWidget(shape, r, 1);
        colours->addWidget(button, r, 2);
    };
    row(0, QStringLiteral("Diagrammfarbe"), Label1, Shape1, Button1);
    row(1, QStringLiteral("Gitterfarbe"), Label2, Shape2, Button2);
    row(2, QStringLiteral("Randfarbe"), Label4, Shape4, Button4);
    row(3, QStringLiteral("Kurve 1"), Label3, Shape3, Button3);
    row(4, QStringLiteral("Kurve 2"), Label5, Shape5, Button5);
    outer->addWidget(colourBevel);

    QFrame* lowerBevel = Bevel(this);
    auto* lower = new QGridLayout(lowerBevel);
    lower->setContentsMargins(8, 4, 8, 4);
    lower->setVerticalSpacing(2);
    RBdruckfarben = new QCheckBox(QStringLiteral("S/W Druckfarben"), lowerBevel);
    coldefault = new QPushButton(QStringLiteral("default"), lowerBevel);
    coldefault->setFixedHeight(21);
    LogDia = new QCheckBox(QStringLiteral("log. Diagramm"), lowerBevel);
    // The order of the captions is fixed by the code: MessVonClick and SetSettings take index 0 as
    // level, 1 as frequency and 2 as slope.
    MessVon = new RadioGroup(QStringLiteral("Messen von"),
                             {QStringLiteral("Pegel"), QStringLiteral("Frequenz"), QStringLiteral("Flanken")},
                             1, lowerBevel);
    TransferCurve2 = new QCheckBox(QStringLiteral("Kohärenz"), lowerBevel);
    TransferCurve2->setObjectName(QStringLiteral("TransferCurve2"));
    TransferCurve2->setToolTip(QStringLiteral("Kurve 2 der Übertragung: Kohärenz statt Phase"));
    // Bound to clicked, which a setChecked in code does not emit. ShowTransferCurve2 can therefore
    // set the box without the choice being sent out again.
    connect(TransferCurve2, &QCheckBox::clicked, this,
            [this](bool checked) { emit TransferCurve2Chosen(checked ? 1 : 0); });
    Label6 = new QLabel(QStringLiteral("min"), lowerBevel);
    Edit1 = new QLineEdit(lowerBevel);
    Label7 = new QLabel(QStringLiteral("max."), lowerBevel);
    Edit2 = new QLineEdit(lowerBevel);
    lower->addWidget(RBdruckfarben, 0, 0);
    lower->addWidget(coldefault, 1, 0);
    lower->addWidget(LogDia, 2, 0);
    CloseBut = new QPushButton(QStringLiteral("close"), lowerBevel);
    CloseBut->setFixedHeight(21);
    // Beside "close", so the dialog keeps its size.
    auto* closeRow = new QHBoxLayout;
    closeRow->setSpacing(4);
    closeRow->addWidget(CloseBut);
    closeRow->addWidget(TransferCurve2);
    lower->addLayout(closeRow, 3, 0);
    lower->addWidget(MessVon, 0, 1, 4, 1);
    lower->addWidget(Label6, 4, 0);
    lower->addWidget(Edit1, 4, 1);
    lower->addWidget(Label7, 5, 0);
    lower->addWidget(Edit2, 5, 1);
    outer->addWidget(lowerBevel);

    ColorDialog1 = new QColorDialog(this);
    // Empty when the user cancels, so ChangeColour can tell that from a chosen colour. The member
    // can be replaced, which lets a colour be supplied without opening a dialog.
    ChooseColour = [this](const QColor& start) -> std::optional<QColor> {
        ColorDialog1->setCurrentColor(start);
        if (ExecFromMainWindow(*ColorDialog1, nullptr) != QDialog::Accepted)
            return std::nullopt;
        return ColorDialog1->selectedColor();
    };

    connect(Button1, &QPushButton::clicked, this, &Tdiadlg::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tdiadlg::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &Tdiadlg::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &Tdiadlg::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &Tdiadlg::Button5Click);
    connect(coldefault, &QPushButton::clicked, this, &Tdiadlg::coldefaultClick);
    connect(CloseBut, &QPushButton::clicked, this, &Tdiadlg::CloseButClick);
    // Like the form's click events these fire for changes made in code too,
    // so SetSettings reports what it changed.
    connect(RBdruckfarben, &QCheckBox::toggled, this, &Tdiadlg::RBdruckfarbenClick);
    connect(LogDia, &QCheckBox::toggled, this, &Tdiadlg::LogDiaClick);
    connect(MessVon, &RadioGroup::Click, this, &Tdiadlg::MessVonClick);
    connect(Edit1, &QLineEdit::textChanged, this, &Tdiadlg::Edit1Change);
    connect(Edit2, &QLineEdit::textChanged, this, &Tdiadlg::Edit2Change);

    // Has to run after the widgets exist and before the size is fixed: it hides the range edits,
    // and hidden widgets take no room in the size hint.
    FormCreate();

    // A dialog border: the client keeps its size.
    setFixedSize(std::max(ClientWidth, sizeHint().width()), std::max(ClientHeight, sizeHint().height()));
    CentreWhenShown(*this);
}

Tdiadlg::~Tdiadlg() = default;

// Brings the controls to the state of the record as constructed. The handlers are already
// connected at this point, hence the blockers; they release the signals when the method returns.
void Tdiadlg::FormCreate()
{
    // The range edits stay hidden; they carry the range all the same.
    Label6->hide();
    Label7->hide();
    Edit1->hide();
    Edit2->hide();

    // The controls start as the record does, without a message.
    const QSignalBlocker blockPrint(RBdruckfarben);
    const QSignalBlocker blockLog(LogDia);
    const QSignalBlocker blockEdit1(Edit1);
    const QSignalBlocker blockEdit2(Edit2);
    ShowColours();
    RBdruckfarben->setChecked(DialogSettings.PrintBW);
    LogDia->setChecked(DialogSettings.XLog);
    // Slope wins over frequency and frequency over level if several flags are set; -1 leaves no
    // button chosen.
    MessVon->SetItemIndex(DialogSettings.MeasureSlope       ? 2
                          : DialogSettings.MeasureFrequency ? 1
                          : DialogSettings.MeasureLevel     ? 0
                                                            : -1);
    Edit1->setText(QString::number(DialogSettings.SetFreqMin));
    Edit2->setText(QString::number(DialogSettings.SetFreqMax));
}

// The record is replaced first, so handlers set off by the controls below already see the new
// values; Edit1Change, for instance, compares the new minimum with the new maximum. One call can
// post several messages, one for each control that changes.
void Tdiadlg::SetSettings(const DiagramSettings& settings)
{
    DialogSettings = settings;
    ShowColours();
    const int before = MessVon->ItemIndex();
    // With none of the three flags set the present button stays. Otherwise the last match counts:
    // level and slope both set give 2.
    int index = before;
    if (DialogSettings.MeasureLevel)
        index = 0;
    if (DialogSettings.MeasureFrequency)
        index = 1;
    if (DialogSettings.MeasureSlope)
        index = 2;
    MessVon->SetItemIndex(index);
    // Going through the handler also rewrites the flags, so after a change from 0 to 2 only
    // MeasureSlope is left set, even if the record came with two.
    if (MessVon->ItemIndex() != before)
        MessVonClick();
    RBdruckfarben->setChecked(DialogSettings.PrintBW);
    LogDia->setChecked(DialogSettings.XLog);
    Edit1->setText(QString::number(DialogSettings.SetFreqMin));
    Edit2->setText(QString::number(DialogSettings.SetFreqMax));
}

// Hands out a copy, so later changes in the dialog do not reach the caller's record until it asks
// again.
void Tdiadlg::GetSettings(DiagramSettings& settings) const
{
    settings = DialogSettings;
}

// Returns at once, as the dialog is not modal; raise brings a window that is already open but
// covered to the front.
void Tdiadlg::ShowOptions()
{
    show();
    raise();
}

void Tdiadlg::ShowColours()
{
    SetShapeColour(Shape1, DialogSettings.ColDia);
    SetShapeColour(Shape2, DialogSettings.ColGrid);
    SetShapeColour(Shape3, DialogSettings.ColLine1);
    SetShapeColour(Shape4, DialogSettings.ColMargin);
    SetShapeColour(Shape5, DialogSettings.ColLine2);
}

// Shared by the five colour buttons; field is the byte offset of the colour within
// DiagramSettings, and shape must be the swatch of that same colour.
void Tdiadlg::ChangeColour(QFrame* shape, std::size_t field)
{
    // Starts from the colour last chosen with any of the buttons, not from the one the field holds
    // now. An empty ChooseColour counts as a cancel.
    const std::optional<QColor> chosen = ChooseColour ? ChooseColour(LastColour) : std::nullopt;
    if (!chosen || !chosen->isValid())
        return;
    LastColour = *chosen;
    SetColourAt(DialogSettings, field, BgrFromColor(*chosen));
    // Read back from the record, so the swatch shows what was stored.
    SetShapeColour(shape, ColourAt(DialogSettings, field));
    PostSettings();
}

void Tdiadlg::Button1Click()
{
    ChangeColour(Shape1, offsetof(DiagramSettings, ColDia));
}

void Tdiadlg::Button2Click()
{
    ChangeColour(Shape2, offsetof(DiagramSettings, ColGrid));
}

void Tdiadlg::Button3Click()
{
    ChangeColour(Shape3, offsetof(DiagramSettings, ColLine1));
}

void Tdiadlg::Button4Click()
{
    ChangeColour(Shape4, offsetof(DiagramSettings, ColMargin));
}

void Tdiadlg::Button5Click()
{
    ChangeColour(Shape5, offsetof(DiagramSettings, ColLine2));
}

void Tdiadlg::RBdruckfarbenClick()
{
    DialogSettings.PrintBW = RBdruckfarben->isChecked();
    PostSettings();
}

void Tdiadlg::coldefaultClick()
{
    // Curve 1 blue and curve 2 red: the other way round from a fresh start.
    DialogSettings.ColDia = 16776960;
    DialogSettings.ColGrid = 65535;
    DialogSettings.ColLine1 = 16711680;
    DialogSettings.ColMargin = 12632256;
    DialogSettings.ColLine2 = 255;
    ShowColours();
    PostSettings();
}

void Tdiadlg::LogDiaClick()
{
    DialogSettings.XLog = LogDia->isChecked();
    PostSettings();
}

// Rewrites all three flags from the one index, so at most one is set; with no button chosen (-1)
// all three are false.
void Tdiadlg::MessVonClick()
{
    const int index = MessVon->ItemIndex();
    DialogSettings.MeasureLevel = index == 0;
    DialogSettings.MeasureFrequency = index == 1;
    DialogSettings.MeasureSlope = index == 2;
    PostSettings();
}

// Runs at every change of the text, not only at the end of typing. Text that is no number is
// passed over without a message; a number outside 1 ... 24000, or not below the maximum, leaves
// the stored minimum alone but is still followed by a message.
void Tdiadlg::Edit1Change()
{
    const std::optional<std::int32_t> v = ParseDecimal32(Edit1->text().toStdString());
    if (!v)
        return;
    if (*v > 0 && *v <= 24000 && *v < DialogSettings.SetFreqMax)
        DialogSettings.SetFreqMin = *v;
    PostSettings();
}

// The counterpart for the upper end. With a minimum of 20, typing 20000 passes through 2 and 20,
// which are not above it and are not stored, and then stores 200, 2000 and 20000 in turn.
void Tdiadlg::Edit2Change()
{
    const std::optional<std::int32_t> v = ParseDecimal32(Edit2->text().toStdString());
    if (!v)
        return;
    if (*v > 0 && *v <= 24000 && *v > DialogSettings.SetFreqMin)
        DialogSettings.SetFreqMax = *v;
    PostSettings();
}

// Item 1 is the coherence, the same number the box sends when ticked; any other item clears it.
void Tdiadlg::ShowTransferCurve2(int item)
{
    TransferCurve2->setChecked(item == 1);
}

// Only hides the window, so the record and the controls are kept for the next ShowOptions.
void Tdiadlg::CloseButClick()
{
    hide();
}

// Both parameters are zero: the message says only that something changed. DialogSettings must
// therefore be up to date before this is called.
void Tdiadlg::PostSettings()
{
    PostMessage(SettingsTarget.data(), DiagramSettingsMessage, 0, 0);
}
