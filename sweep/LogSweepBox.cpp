/*
 * Builds the group box's controls and carries the log sweep's parameters to and from them. The
 * lists hold no values of their own: Load turns a value into a row and Store turns the row back,
 * so the rows must stand in the order of the tables and of the LogSweepCurve2 enumerators. Only
 * the length list changes after construction: SetRateHz refills it through ShowLengths, which
 * keeps the chosen row. Store replaces only what it can read; a list without a choice or a span
 * that is refused leaves the old value in place.
 */
#include "sweep/LogSweepBox.h"

#include "platform/ui/HelpViewer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <array>
#include <cmath>
#include <optional>

namespace {

QComboBox* Choices(QWidget* parent, const char* name, const QStringList& items, const QString& hint)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    box->setToolTip(hint);
    return box;
}

QLineEdit* SpanEdit(QWidget* parent, const char* name, const QString& hint)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000.0")) + 10);
    edit->setToolTip(hint);
    return edit;
}

// Linear search for the row of a value. One that is not in the table gives row 0, so a Load
// followed by a Store replaces it with the table's first entry.
template <std::size_t N>
int IndexOf(const std::array<int, N>& choices, int value)
{
    for (std::size_t i = 0; i < N; ++i)
        if (choices[i] == value)
            return static_cast<int>(i);
    return 0;
}

// A span from its edit, nothing when it is none the gate takes.
std::optional<double> Span(const QLineEdit* edit)
{
    bool ok = false;
    const double value = edit->text().trimmed().toDouble(&ok);
    if (!ok || !ValidGateSpanMs(value))
        return std::nullopt;
    return value;
}

} // namespace

QString LogSweepLengthText(std::int64_t frames, double rateHz)
{
    // Written as a negation so that a NaN rate also ends here and not in the division.
    if (!(rateHz > 0))
        return QString::number(frames);
    const double seconds = static_cast<double>(frames) / rateHz;
    // 65536 frames at 48000 Hz are 1.365 s and read "1.37 s"; 1048576 frames are 21.845 s and read
    // "21.8 s".
    return QString::number(seconds, 'f', seconds < 10.0 ? 2 : 1) + QStringLiteral(" s");
}

QString GateSpanText(double ms)
{
    // Six significant digits without trailing zeros: 5.0 gives "5", 2.5 gives "2.5".
    return QString::number(ms, 'g', 6);
}

LogSweepBox::LogSweepBox(QWidget* parent) : QGroupBox(QStringLiteral("Gleitsinus"), parent)
{
    setObjectName(QStringLiteral("GleitsinusBox"));
    SetHelpContext(this, HelpContext);
    LengthBox = Choices(this, "LengthBox", {}, QStringLiteral("Dauer eines Sweeps"));
    // Needs LengthBox, made empty just above; with no row chosen yet, this first fill picks the
    // default length.
    ShowLengths();
    QStringList repeats;
    // Built from the table itself, so row i is entry i, as Load and Store assume.
    for (const int n : LogSweepRepeatChoices)
        repeats << QString::number(n);
    RepeatsBox = Choices(this, "RepeatsBox", repeats, QStringLiteral("Sweeps, gemittelt"));
    ReferenceBut = new QCheckBox(QStringLiteral("Referenz links"), this);
    ReferenceBut->setObjectName(QStringLiteral("ReferenceBut"));
    ReferenceBut->setToolTip(QStringLiteral("Rechter Eingang gegen den linken gemessen"));
    GateBut = new QCheckBox(QStringLiteral("Fenster"), this);
    GateBut->setObjectName(QStringLiteral("GateBut"));
    GateBut->setToolTip(QStringLiteral("Impulsantwort nur im Zeitfenster"));
    EGateBefore = SpanEdit(this, "EGateBefore", QStringLiteral("ms vor dem Zeitnullpunkt"));
    EGateAfter = SpanEdit(this, "EGateAfter", QStringLiteral("ms nach dem Zeitnullpunkt"));
    // These texts are written out by hand and must follow LogSweepSmoothingChoices entry by entry:
    // only the row number passes between the list and the table. An item added or moved here needs
    // the same change there.
    SmoothBox = Choices(this, "SmoothBox",
                        {QStringLiteral("aus"), QStringLiteral("1/1 Okt."), QStringLiteral("1/3 Okt."),
                         QStringLiteral("1/6 Okt."), QStringLiteral("1/12 Okt."), QStringLiteral("1/24 Okt."),
                         QStringLiteral("1/48 Okt.")},
                        QStringLiteral("Glättung von Pegel und Phase"));
    // The row is cast straight to LogSweepCurve2 in Store, so the items must stand in the order of
    // its enumerators.
    Curve2Box = Choices(this, "Curve2Box",
                        {QStringLiteral("Phase"), QStringLiteral("Gruppenlaufzeit"), QStringLiteral("Klirrfaktor")},
                        QStringLiteral("Kurve 2 im Diagramm"));
    Curve2Box->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    // Made without a parent; the grid takes ownership when addLayout is called below.
    auto* gateRow = new QHBoxLayout;
    gateRow->setSpacing(3);
    gateRow->addWidget(GateBut);
    gateRow->addWidget(new QLabel(QStringLiteral("vor"), this));
    gateRow->addWidget(EGateBefore);
    gateRow->addWidget(new QLabel(QStringLiteral("nach"), this));
    gateRow->addWidget(EGateAfter);
    gateRow->addWidget(new QLabel(QStringLiteral("ms"), this));
    gateRow->addStretch(1);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setVerticalSpacing(2);
    grid->setHorizontalSpacing(4);
    grid->addWidget(new QLabel(QStringLiteral("Länge"), this), 0, 0);
    grid->addWidget(LengthBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Anzahl"), this), 0, 2);
    grid->addWidget(RepeatsBox, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Glättung"), this), 1, 0);
    grid->addWidget(SmoothBox, 1, 1);
    grid->addWidget(ReferenceBut, 1, 2, 1, 2);
    // Spans all four columns, so that the two edits and their labels do not set the width of the
    // columns above.
    grid->addLayout(gateRow, 2, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Kurve 2"), this), 3, 0);
    // Its longest item ("Gruppenlaufzeit") needs more than the column.
    grid->addWidget(Curve2Box, 3, 1, 1, 3, Qt::AlignLeft);
    // Column 1 takes the spare width when the box grows; the others keep to their contents.
    grid->setColumnStretch(1, 1);
}

void LogSweepBox::SetRateHz(double rate)
{
    rateHz = rate;
    ShowLengths();
}

void LogSweepBox::ShowLengths()
{
    // Read before clear(), which sets the current row to -1.
    const int current = LengthBox->currentIndex();
    LengthBox->clear();
    for (int exponent = LogSweepShortestExponent; exponent <= LogSweepLongestExponent; ++exponent)
        LengthBox->addItem(LogSweepLengthText(std::int64_t{1} << exponent, rateHz));
    // Set after the fill, because a list box that was empty selects its first item by itself.
    // Without an earlier choice the row is 16 - 14 = 2, which is 2^16 frames; otherwise the same
    // row means the same number of frames, only its text in seconds changes with the rate.
    LengthBox->setCurrentIndex(current < 0 ? 16 - LogSweepShortestExponent : current);
}

void LogSweepBox::Load(const LogSweepParams& params)
{
    // Computed, not looked up: exponent 16 gives row 2. An exponent outside the range has no row,
    // the list then shows no choice, and Store leaves the parameter alone.
    LengthBox->setCurrentIndex(params.LengthExponent - LogSweepShortestExponent);
    RepeatsBox->setCurrentIndex(IndexOf(LogSweepRepeatChoices, params.Repeats));
    ReferenceBut->setChecked(params.Reference);
    GateBut->setChecked(params.GateOn);
    EGateBefore->setText(GateSpanText(params.GateBeforeMs));
    EGateAfter->setText(GateSpanText(params.GateAfterMs));
    SmoothBox->setCurrentIndex(IndexOf(LogSweepSmoothingChoices, params.Smoothing));
    Curve2Box->setCurrentIndex(static_cast<int>(params.Curve2));
}

void LogSweepBox::Store(LogSweepParams& params) const
{
    // The boxes hold exactly their tables' items; an index outside one
    // (none chosen) keeps the value.
    const int length = LengthBox->currentIndex();
    // The inverse of Load: row 2 gives exponent 14 + 2 = 16. The upper bound is the last row
    // ShowLengths makes.
    if (length >= 0 && length <= LogSweepLongestExponent - LogSweepShortestExponent)
        params.LengthExponent = LogSweepShortestExponent + length;
    const int repeats = RepeatsBox->currentIndex();
    if (repeats >= 0 && repeats < static_cast<int>(LogSweepRepeatChoices.size()))
        params.Repeats = LogSweepRepeatChoices[static_cast<std::size_t>(repeats)];
    params.Reference = ReferenceBut->isChecked();
    params.GateOn = GateBut->isChecked();
    // Each span is judged by itself: with "abc" before and "20" after, GateBeforeMs stays as it
    // was and GateAfterMs becomes 20, if the gate takes 20. The edit's text is not corrected here.
    if (const auto before = Span(EGateBefore))
        params.GateBeforeMs = *before;
    if (const auto after = Span(EGateAfter))
        params.GateAfterMs = *after;
    const int smoothing = SmoothBox->currentIndex();
    if (smoothing >= 0 && smoothing < static_cast<int>(LogSweepSmoothingChoices.size()))
        params.Smoothing = LogSweepSmoothingChoices[static_cast<std::size_t>(smoothing)];
    const int curve2 = Curve2Box->currentIndex();
    // Thd serves as the last enumerator; one added behind it needs this bound moved, or its row
    // would be ignored.
    if (curve2 >= 0 && curve2 <= static_cast<int>(LogSweepCurve2::Thd))
        params.Curve2 = static_cast<LogSweepCurve2>(curve2);
}
