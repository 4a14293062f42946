/*
 * Runs the calibration dialog and its live input meter, and hands the confirmed values back to the
 * caller. Eichen1Click frees the wave input, fills the edits, shows the dialog modally and writes
 * the targets only after OK. The meter is a loop through the message queue: a posted
 * CalibrationRearmMessage starts one capture, and its block is shown and posts the next message
 * while calibrationActive holds. measurementStarted records that at least one block was measured,
 * without which OK does not close the dialog.
 */
#include "calibration/Eichdlg.h"

#include "platform/ui/HelpViewer.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// A number the single field it goes to holds: 1e39 would become infinity.
std::optional<float> EditValue(const QLineEdit* edit)
{
    bool ok = false;
    const double value = edit->text().trimmed().toDouble(&ok);
    // "inf" and "nan" parse without error, hence the test for finite; the range has to be checked
    // before the cast, which is undefined for a double outside float's range.
    if (!ok || !std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(value);
}

void ShowCaptureFailure(std::int32_t code)
{
    ShowMessage(QStringLiteral("Problem beim Start Samplen (") + QString::fromStdString(WaveErrorText(code)) +
                    QStringLiteral(")"),
                MessageIcon::Error, MessageButtons::OkHelp, TEichDlg::SoundErrorHelpContext);
}

// widest: the longest text the edit is meant for.
QLineEdit* NumberEdit(QWidget* parent, const char* name, const QString& widest)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(widest) + 10);
    return edit;
}

// At the width of its caption: the meter's row holds five controls.
QPushButton* SmallButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    // QDialog makes its push buttons auto-default, so one holding the focus would take the Return
    // key from OK.
    button->setAutoDefault(false);
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 16);
    return button;
}

void Warn(const char* text)
{
    ShowMessage(QString::fromUtf8(text), MessageIcon::Warning, MessageButtons::Ok);
}

// A step may be left empty; calling an empty std::function would throw std::bad_function_call.
void Run(const std::function<void()>& step)
{
    if (step)
        step();
}

} // namespace

TEichDlg::TEichDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EichDlg"));
    setWindowTitle(QStringLiteral("Kalibrierung"));
    SetHelpContext(this, HelpContext);
    BuildControls();
    setFixedSize(ClientWidth, ClientHeight);
    CentreWhenShown(*this);
}

TEichDlg::~TEichDlg() = default;

// Every widget gets a Qt parent, directly or through its layout, so the dialog frees them and the
// member pointers must not be deleted.
void TEichDlg::BuildControls()
{
    GroupBox1 = new QGroupBox(QStringLiteral("Osziloskop"), this);
    Label1 = new QLabel(QStringLiteral("Sinussignal >100mV langsam erhöhen bis gerade OVER erscheint, "
                                       "dann gemessene Spannung eintragen"),
                        GroupBox1);
    Label1->setWordWrap(true);
    Edit1 = NumberEdit(GroupBox1, "Edit1", QStringLiteral("00000.0"));
    Edit1->setText(QStringLiteral("100.0"));
    // The voltage can be typed only after "Ende"; Button1Click and FormHide lock the edit again.
    Edit1->setEnabled(false);
    Label2 = new QLabel(QStringLiteral("mV eff"), GroupBox1);
    auto* bevel = new QFrame(GroupBox1);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label3 = new QLabel(QStringLiteral("under"), bevel);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setStyleSheet(QStringLiteral("color: red;"));
    auto* bevelLayout = new QHBoxLayout(bevel);
    bevelLayout->setContentsMargins(1, 1, 1, 1);
    bevelLayout->addWidget(Label3);
    // Leaves room for a five-digit count of clipped samples, so the row's width does not depend on
    // the meter's text.
    bevel->setMinimumWidth(Label3->fontMetrics().horizontalAdvance(QStringLiteral("over 00000")) + 10);
    Button1 = SmallButton(GroupBox1, "Button1", "Beginn");
    Button2 = SmallButton(GroupBox1, "Button2", "Ende");

    // The fixed client area holds both groups only with tight spacing.
    auto* meterRow = new QHBoxLayout;
    meterRow->setSpacing(4);
    meterRow->addWidget(Edit1);
    meterRow->addWidget(Label2);
    meterRow->addWidget(bevel, 1);
    meterRow->addWidget(Button1);
    meterRow->addWidget(Button2);
    auto* scopeLayout = new QVBoxLayout(GroupBox1);
    scopeLayout->setContentsMargins(6, 2, 6, 4);
    scopeLayout->setSpacing(2);
    scopeLayout->addWidget(Label1);
    scopeLayout->addLayout(meterRow);

    GroupBox2 = new QGroupBox(QStringLiteral("Spektrum Analyser"), this);
    Edit2 = NumberEdit(GroupBox2, "Edit2", QStringLiteral("-00.00000"));
    Edit3 = NumberEdit(GroupBox2, "Edit3", QStringLiteral("-00.00000"));
    auto* analyserLayout = new QGridLayout(GroupBox2);
    analyserLayout->setContentsMargins(6, 2, 6, 4);
    analyserLayout->setVerticalSpacing(2);
    analyserLayout->addWidget(new QLabel(QStringLiteral("Faktor "), GroupBox2), 0, 0);
    analyserLayout->addWidget(Edit2, 0, 1);
    analyserLayout->addWidget(new QLabel(QStringLiteral("Offset"), GroupBox2), 1, 0);
    analyserLayout->addWidget(Edit3, 1, 1);
    auto* explanation = new QVBoxLayout;
    explanation->setSpacing(0);
    for (const char* line : {"Einstellung für korrekte", "Pegellinearität und Position im", "Diagramm in der Y-Achse"})
        explanation->addWidget(new QLabel(QString::fromUtf8(line), GroupBox2));
    analyserLayout->addLayout(explanation, 0, 2, 2, 1);
    analyserLayout->setColumnStretch(2, 1);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    HelpBtn = new QPushButton(QStringLiteral("&Hilfe"), this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setAutoDefault(false);

    QHBoxLayout* buttons = DialogButtonRow(OKBtn, CancelBtn, HelpBtn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TEichDlg::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TEichDlg::Button2Click);
    connect(OKBtn, &QPushButton::clicked, this, &TEichDlg::OKBtnClick);
    // Cancelling bypasses OKBtnClick: the edits are neither checked nor read.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
}

// Prepares the dialog for one run: with both flags cleared, an earlier run's measurement does not
// count for this one's OK. The values are later read back from these texts, so the rounding shown
// is what gets stored: 100.04 mV appears as "100.0" and returns as 100.0.
void TEichDlg::FillCalibrationDialog(float voltCalibration, float pegFactor, float pegOffset)
{
    calibrationActive = false;
    measurementStarted = false;
    Edit1->setText(QString::asprintf("%5.1f", static_cast<double>(voltCalibration)));
    Edit2->setText(QString::asprintf("%.5f", static_cast<double>(pegFactor)));
    Edit3->setText(QString::asprintf("%.5f", static_cast<double>(pegOffset)));
    OKBtn->setFocus();
}

// All or nothing: the three outputs stay untouched unless every edit parses and the voltage is
// valid. Factor and offset may be zero or negative, the voltage may not.
bool TEichDlg::ReadCalibrationDialog(float& volt, float& factor, float& offset) const
{
    const std::optional<float> voltValue = EditValue(Edit1);
    const std::optional<float> factorValue = EditValue(Edit2);
    const std::optional<float> offsetValue = EditValue(Edit3);
    if (!voltValue || !factorValue || !offsetValue || !ValidVoltCalibration(*voltValue))
        return false;
    volt = *voltValue;
    factor = *factorValue;
    offset = *offsetValue;
    return true;
}

void TEichDlg::Button1Click()
{
    // A second click while the meter runs would post a second message and so start a second loop
    // beside the first.
    if (calibrationActive)
        return;
    calibrationActive = true;
    Edit1->setEnabled(false);
    PostMessage(this, CalibrationRearmMessage, 0, 0);
}

void TEichDlg::Button2Click()
{
    // The capture under way is still measured once.
    calibrationActive = false;
    Edit1->setEnabled(true);
    Edit1->setFocus();
}

// Ends the loop when the dialog goes away: a rearm message still in the queue finds
// calibrationActive false and starts no capture.
void TEichDlg::FormHide()
{
    Edit1->setEnabled(false);
    calibrationActive = false;
}

void TEichDlg::OKBtnClick()
{
    float volt = 0.0F;
    float factor = 0.0F;
    float offset = 0.0F;
    // Validity is worked out before the decision so that both warnings can appear, one after the
    // other; the dialog then stays open with its texts kept.
    const bool valid = ReadCalibrationDialog(volt, factor, offset);
    if (measurementStarted && valid) {
        accept();
        return;
    }
    if (!valid)
        Warn("Eichwert falsch");
    if (!measurementStarted)
        Warn("Kein Eichvorgang gestartet");
}

void TEichDlg::CalibrationRearm()
{
    // "Ende" or hiding the dialog may have come between the posting of the message and its
    // arrival.
    if (!calibrationActive)
        return;
    // A failed start stops the meter as a lost block does, with the same
    // box: a meter that only stood still would read as silence at the input.
    const std::int32_t code = StartCapture(MeterFrames, MeterRateHz, 0, [dialog = QPointer<TEichDlg>(this)] {
        // The QPointer turns null once the dialog is destroyed, so a block arriving later does not
        // touch a dead object.
        if (dialog) {
            dialog->CalibrationBlock();
            return;
        }
        // The device is closed even when nobody reads the block.
        std::int32_t samples = 0;
        std::int32_t overloads = 0;
        std::int32_t tag = 0;
        GetSampleBlock(samples, overloads, tag);
    });
    if (code != 0)
        ShowCaptureFailure(code);
}

// Takes the finished block, shows its level and keeps the loop going. The next capture is
// requested by message and not started here, so this callback returns before the device is used
// again.
void TEichDlg::CalibrationBlock()
{
    std::int32_t sampleCount = 0;
    std::int32_t overloads = 0;
    std::int32_t userTag = 0;
    const SamplePair* pairs = GetSampleBlock(sampleCount, overloads, userTag);
    // Returning without a new message ends the loop, and the lost block does not count as a
    // measurement. A box appears only if the device reports an error.
    if (pairs == nullptr) {
        if (const std::int32_t code = BlockDeviceError(); code != 0)
            ShowCaptureFailure(code);
        return;
    }
    Label3->setText(MeterText(MeterLevel(pairs, sampleCount), overloads));
    if (calibrationActive)
        PostMessage(this, CalibrationRearmMessage, 0, 0);
    // Set even when "Ende" was pressed before this block came: one measured block is enough for
    // OK.
    measurementStarted = true;
}

// Receives the rearm messages that Button1Click and CalibrationBlock post; other events go on to
// the base class.
void TEichDlg::customEvent(QEvent* event)
{
    if (const MessageEvent* message = AsMessage(event);
        message != nullptr && message->message == CalibrationRearmMessage) {
        CalibrationRearm();
        return;
    }
    QDialog::customEvent(event);
}

void TEichDlg::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // A spontaneous hide comes from the window system, for instance on minimising, and leaves the
    // meter running; only a hide by the program itself stops it.
    if (!event->spontaneous())
        FormHide();
}

// Returns true only when new values were written to the targets. Cancelling leaves them as they
// were and saves nothing.
bool Eichen1Click(TEichDlg& dialog, QWidget* mainWindow, const CalibrationTargets& targets,
                  const CalibrationSteps& steps)
{
    // Without an input format there is nothing to measure; leaving here, before the stops, keeps
    // whatever is running undisturbed.
    if (InputFormats() == 0)
        return false;
    // The meter must be the only user of the wave input.
    Run(steps.stopSweep);
    Run(steps.stopAnalyser);
    Run(steps.stopOscilloscope);
    dialog.FillCalibrationDialog(targets.VoltCalibration, targets.PegFactor, targets.PegOffset);
    // ExecFromMainWindow lowers a stay-on-top main window meanwhile.
    bool confirmed = false;
    float volt = 0.0F;
    float factor = 0.0F;
    float offset = 0.0F;
    // The edits keep their texts after the dialog closes, so they are read again here; the locals
    // take the values first and the targets change only if all three are good.
    if (ExecFromMainWindow(dialog, mainWindow) == QDialog::Accepted &&
        dialog.ReadCalibrationDialog(volt, factor, offset)) {
        targets.VoltCalibration = volt;
        // One measured voltage serves both directions: 775.0 in the edit sets input and output
        // calibration to 775.
        targets.OutputCalibration = volt;
        targets.PegFactor = factor;
        targets.PegOffset = offset;
        // Saving comes after all four assignments, so that the step finds the new values in place.
        Run(steps.saveSettings);
        confirmed = true;
    }
    // Runs after Cancel as well as after OK; the sweep and the analyser stopped above are not
    // restarted here.
    Run(steps.startOscilloscope);
    return confirmed;
}
