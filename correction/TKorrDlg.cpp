/*
 * Shows a correction curve as an editable table and saves it under the rules a correction file
 * must pass. LoadKorrDialog fills the widgets and keeps the curve and its path; it must run before
 * each showing, because OK builds on both. TableCurve writes the cells out as file text, has the
 * file parser check it and puts the resulting points into a copy of the kept curve. OKBtnClick
 * reports the first problem or writes the file, and accepts the dialog only once the file is
 * written.
 */
#include "correction/TKorrDlg.h"

#include "platform/ui/HelpViewer.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/RadioGroup.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The phase column is only ever hidden, not removed, so its cells keep their values while the
// check box is off.
constexpr int PhaseColumn = 2;

// For display only: rounding to fixed decimals would lose digits if the text were read back, so
// the cells use ExactNumber instead.
QString Number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// What the table shows is saved as typed: the shortest text that reads back
// as the same value, so OK without an edit keeps every point.
QString ExactNumber(double value)
{
    // QString::number writes a decimal point whatever the system's locale, so the text can go to
    // the file parser unchanged.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A cell that never got an item gives a null pointer from the table and counts as empty text.
QString Cell(const QTableWidget& table, int row, int column)
{
    const QTableWidgetItem* item = table.item(row, column);
    return item == nullptr ? QString() : item->text().trimmed();
}

// Return in a cell ends its edit (the editor commits it) or starts one, as
// in any table; it never reaches the dialog, where it would press OK.
class PointsTable final : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Key_Enter is the key of the numeric keypad, Key_Return the main one; both have to be
        // caught.
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
            QTableWidget::keyPressEvent(event);
            return;
        }
        // While a cell is being edited no second edit may be started, and without a current cell
        // there is nothing to edit.
        if (state() != EditingState && currentIndex().isValid())
            edit(currentIndex());
        // Accepted even when no edit was started, since an ignored key event goes on to the parent
        // widget.
        event->accept();
    }
};

} // namespace

TKorrDlg::TKorrDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TKorrDlg"));
    SetHelpContext(this, HelpContext);
    FileLabel = new QLabel(this);
    // Paths and serial numbers come from outside; as plain text, characters such as '<' are shown
    // and not taken for markup.
    FileLabel->setTextFormat(Qt::PlainText);
    SensLabel = new QLabel(this);
    SensLabel->setTextFormat(Qt::PlainText);

    Punkte = new PointsTable(0, 3, this);
    Punkte->setObjectName(QStringLiteral("Punkte"));
    Punkte->setHorizontalHeaderLabels(
        {QStringLiteral("Frequenz [Hz]"), QStringLiteral("Pegel [dB]"), QStringLiteral("Phase [°]")});
    Punkte->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Punkte->setMinimumSize(300, 240);

    PhaseBut = new QCheckBox(QStringLiteral("Phase"), this);
    PhaseBut->setObjectName(QStringLiteral("PhaseBut"));
    AddBtn = new QPushButton(QStringLiteral("Zeile einfügen"), this);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    RemoveBtn = new QPushButton(QStringLiteral("Zeile löschen"), this);
    RemoveBtn->setObjectName(QStringLiteral("RemoveBtn"));
    KanalRb = new RadioGroup(QStringLiteral("Korrektur für"),
                             {QStringLiteral("rechten Eingang"), QStringLiteral("beide Eingänge")}, 2, this);
    KanalRb->setObjectName(QStringLiteral("KanalRb"));

    const DialogButtons dialogButtons = MakeDialogButtons(this);
    OKBtn = dialogButtons.ok;
    CancelBtn = dialogButtons.cancel;
    HelpBtn = dialogButtons.help;

    auto* rows = new QHBoxLayout;
    rows->addWidget(PhaseBut);
    rows->addStretch(1);
    rows->addWidget(AddBtn);
    rows->addWidget(RemoveBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FileLabel);
    layout->addWidget(SensLabel);
    layout->addWidget(Punkte, 1);
    layout->addLayout(rows);
    layout->addWidget(KanalRb);
    layout->addLayout(DialogButtonRow(OKBtn, CancelBtn, HelpBtn));

    // The window title is read when the function is called, so the file dialog carries the caption
    // of the latest LoadKorrDialog.
    ChooseFile = [this] {
        return ChooseFileName(this, true, windowTitle(), QString(),
                              QStringLiteral("Korrekturdateien (*.frd *.txt *.cal);;Alle Dateien (*)"));
    };

    // toggled also fires when the box is set in code, so loading a curve can run ShowPhaseColumn
    // by this route too.
    connect(PhaseBut, &QCheckBox::toggled, this, &TKorrDlg::ShowPhaseColumn);
    connect(AddBtn, &QPushButton::clicked, this, &TKorrDlg::AddRowClick);
    connect(RemoveBtn, &QPushButton::clicked, this, &TKorrDlg::RemoveRowClick);
    connect(OKBtn, &QPushButton::clicked, this, &TKorrDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
}

// Replaces everything left from an earlier showing, as the dialog is reused. An empty path stands
// for a new file, whose name OKBtnClick asks for.
void TKorrDlg::LoadKorrDialog(const QString& caption, const std::string& filePath,
                              const CorrectionCurve& curve, CorrectionSide side, CorrectionChannels channels)
{
    setWindowTitle(caption);
    path = filePath;
    loaded = curve;
    FileLabel->setText(QStringLiteral("Datei: ") +
                       (path.empty() ? QStringLiteral("(neu)") : QString::fromStdString(path)));
    QString sensitivity;
    // Sensitivity and serial number are shown for information; the table does not hold them, and
    // TableCurve carries them over from the kept curve.
    if (curve.sensitivityDb)
        sensitivity = QStringLiteral("Empfindlichkeit: ") + Number(*curve.sensitivityDb, 2) +
                      QStringLiteral(" dB (nicht angewandt)");
    if (!curve.serialNumber.empty())
        sensitivity += (sensitivity.isEmpty() ? QString() : QStringLiteral(", ")) +
                       QStringLiteral("Seriennummer: ") + QString::fromStdString(curve.serialNumber);
    SensLabel->setText(sensitivity);
    SensLabel->setVisible(!sensitivity.isEmpty());

    // Surplus rows of the previous curve go here; in the rows that stay, setItem deletes the old
    // item and takes ownership of the new one.
    Punkte->setRowCount(static_cast<int>(curve.points.size()));
    for (int row = 0; row < Punkte->rowCount(); ++row) {
        const CorrectionPoint& p = curve.points[static_cast<std::size_t>(row)];
        Punkte->setItem(row, 0, new QTableWidgetItem(ExactNumber(p.frequencyHz)));
        Punkte->setItem(row, 1, new QTableWidgetItem(ExactNumber(p.levelDb)));
        Punkte->setItem(row, PhaseColumn, new QTableWidgetItem(ExactNumber(p.phaseDeg)));
    }
    // setChecked emits toggled only on a change. If the box already has the right state, for
    // example unticked in a new dialog with a curve without phase, only the direct call below
    // hides the column.
    PhaseBut->setChecked(curve.hasPhase);
    ShowPhaseColumn();
    KanalRb->setVisible(side == CorrectionSide::Input);
    KanalRb->SetItemIndex(channels == CorrectionChannels::Both ? 1 : 0);
    OKBtn->setFocus();
}

void TKorrDlg::ShowPhaseColumn()
{
    Punkte->setColumnHidden(PhaseColumn, !PhaseBut->isChecked());
}

void TKorrDlg::AddRowClick()
{
    // Below the current row, or at the end.
    const int row = Punkte->currentRow() < 0 ? Punkte->rowCount() : Punkte->currentRow() + 1;
    // With row index 2 current the new row gets index 3 and pushes the later ones down; with no
    // current cell currentRow is -1 and the row is appended.
    Punkte->insertRow(row);
    for (int column = 0; column < Punkte->columnCount(); ++column)
        Punkte->setItem(row, column, new QTableWidgetItem(column == 0 ? QString() : QStringLiteral("0")));
    // Making the new row current lets repeated clicks add rows one below the other: 3, then 4,
    // then 5.
    Punkte->setCurrentCell(row, 0);
}

void TKorrDlg::RemoveRowClick()
{
    if (const int row = Punkte->currentRow(); row >= 0)
        Punkte->removeRow(row);
}

CorrectionChannels TKorrDlg::Channels() const
{
    // Hidden for the output side, the group still has an index, so the answer means something only
    // for the input correction.
    return KanalRb->ItemIndex() == 1 ? CorrectionChannels::Both : CorrectionChannels::Right;
}

// Builds lines such as 1000, tab, -0.5, tab, 12 and lets ParseCorrectionText judge them, so table
// and file cannot follow different rules. With the phase box off the phases are left out of the
// text and so out of the result.
CorrectionReadResult TKorrDlg::TableCurve() const
{
    // One line per row, so the file's rules name the row as the line.
    const bool phase = PhaseBut->isChecked();
    // Each row must add exactly one line, even a bad one, or the line number in an error would no
    // longer be the row's number.
    std::string text;
    for (int row = 0; row < Punkte->rowCount(); ++row) {
        QString line = Cell(*Punkte, row, 0) + QLatin1Char('\t') + Cell(*Punkte, row, 1);
        if (phase)
            line += QLatin1Char('\t') + Cell(*Punkte, row, PhaseColumn);
        // An empty or commented cell must not pass as a blank or comment line.
        if (line.trimmed().isEmpty() || QStringLiteral("*#;\"").contains(line.trimmed().front()))
            line = QStringLiteral("x");
        text += line.toStdString() + '\n';
    }
    CorrectionReadResult result = ParseCorrectionText(text);
    if (auto* table = std::get_if<CorrectionCurve>(&result)) {
        // The file's comments and header stay as loaded.
        CorrectionCurve curve = loaded;
        // Only points and phase flag come from the table. They are moved out before result is
        // assigned, because the assignment destroys the curve that table points into.
        curve.points = std::move(table->points);
        curve.hasPhase = table->hasPhase;
        result = std::move(curve);
    }
    return result;
}

void TKorrDlg::OKBtnClick()
{
    const CorrectionReadResult result = TableCurve();
    // Nothing has been written or changed so far, so returning leaves the user with the table as
    // typed.
    if (const auto* error = std::get_if<CorrectionError>(&result)) {
        const QString where = CorrectionErrorHasLine(*error)
                                  ? QStringLiteral("Zeile ") + QString::number(error->line) + QStringLiteral(": ")
                                  : QString();
        ShowMessage(where + QString::fromStdString(CorrectionProblemText(error->problem)),
                    MessageIcon::Warning, MessageButtons::Ok);
        return;
    }
    if (path.empty()) {
        const QString chosen = ChooseFile ? ChooseFile() : QString();
        if (chosen.isEmpty())
            return;
        // The name is kept in the dialog even if the write below fails, so the next OK tries the
        // same file without asking again.
        path = chosen.toStdString();
    }
    if (!WriteCorrectionFile(path, std::get<CorrectionCurve>(result))) {
        ShowMessage(QStringLiteral("Korrekturdatei ") + QString::fromStdString(path) +
                        QStringLiteral(" kann nicht geschrieben werden"),
                    MessageIcon::Warning, MessageButtons::Ok);
        return;
    }
    // Last, so that a caller seeing Accepted finds the file written and FilePath naming it.
    accept();
}
