/*
 * Builds the correction menu and carries out its items on a Corrections object owned elsewhere.
 * Loading from the menu, after an edit and after a calibration all passes through LoadFile, which
 * reports a bad file, refreshes the items and emits CorrectionsChanged. The items' check marks are
 * rewritten by UpdateItems from the corrections, not kept as a state of their own. File choosers
 * and sweep starters are replaceable functions, tested for being set before they are called.
 */
#include "app/CorrectionMenu.h"

#include "correction/TKorrDlg.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"
#include "sound/SoundState.h"

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <iostream>

namespace {

const char* SideCaption(CorrectionSide side)
{
    return side == CorrectionSide::Input ? "Eingangskorrektur" : "Ausgangskorrektur";
}

const std::string& FileOf(const Corrections& corrections, CorrectionSide side)
{
    return side == CorrectionSide::Input ? corrections.Settings.InFile : corrections.Settings.OutFile;
}

} // namespace

// For example "Korrekturdatei mic.frd, Zeile 7: " followed by the problem's text; the line part is
// dropped when the error belongs to no line.
QString CorrectionErrorText(const QString& file, const CorrectionError& error)
{
    QString text = QStringLiteral("Korrekturdatei ") + file + QStringLiteral(", ");
    if (CorrectionErrorHasLine(error))
        text += QStringLiteral("Zeile ") + QString::number(error.line) + QStringLiteral(": ");
    return text + QString::fromStdString(CorrectionProblemText(error.problem));
}

// The window is the QObject parent and deletes this object, while the menu itself belongs to the
// bar. UpdateItems at the end sets the first enabled states, so corrections must be usable
// already.
CorrectionMenu::CorrectionMenu(QMenuBar& bar, QAction* before, Corrections& corrections, QWidget& window)
    : QObject(&window), corrections(corrections), window(window)
{
    Korrektur1 = new QMenu(QStringLiteral("Korrektur"), &bar);
    Korrektur1->setObjectName(QStringLiteral("Korrektur1"));
    bar.insertMenu(before, Korrektur1);
    Korrektur1->setToolTipsVisible(true);
    const auto item = [this](const char* caption) { return Korrektur1->addAction(QString::fromUtf8(caption)); };

    LadeEingangskorrekturdatei1 = item("Lade &Eingangskorrekturdatei");
    Eingangskorrekturaktiv1 = item("Eingangskorrektur aktiv");
    EditEingangskorrekturdatei1 = item("Edit Eingangskorrekturdatei");
    Korrektur1->addSeparator(); // N5
    LadeAusgangskorrekturdatei1 = item("Lade &Ausgangskorrekturdatei");
    Ausgangskorrekturaktiv1 = item("Ausgangskorrektur aktiv");
    EditAusgangskorrekturdatei1 = item("Edit Ausgangskorrekturdatei");
    Korrektur1->addSeparator(); // N1
    Testekorrekturdatei1 = item("Teste Korrekturdateien");
    KarteEinmessen1 = item("Karte einmessen...");
    KarteEinmessen1->setStatusTip(QStringLiteral("Antwort von Ausgang zu Eingang als Korrekturdatei speichern"));
    KarteEinmessen1->setToolTip(KarteEinmessen1->statusTip());
    Eingangskorrekturaktiv1->setCheckable(true);
    Ausgangskorrekturaktiv1->setCheckable(true);

    // The choosers run long after the constructor has returned, so they reach window and
    // corrections through this, not through the parameters of the same names.
    ChooseLoadFile = [this](CorrectionSide side) {
        return ChooseFileName(
            &this->window, false, QStringLiteral("Lade ") + QString::fromUtf8(SideCaption(side)) + QStringLiteral("datei"),
            QFileInfo(QString::fromStdString(FileOf(this->corrections, side))).path(),
            QStringLiteral("Korrekturdateien (*.frd *.txt *.cal);;Alle Dateien (*)"));
    };
    ChooseCalibrationFile = [this] {
        return ChooseFileName(&this->window, true, QStringLiteral("Karte einmessen"), QStringLiteral("karte.frd"),
                              QStringLiteral("Korrekturdateien (*.frd);;Alle Dateien (*)"));
    };

    // triggered fires on a user's action but not on setChecked, so UpdateItems can set the check
    // marks without running these handlers again.
    connect(LadeEingangskorrekturdatei1, &QAction::triggered, this, &CorrectionMenu::LadeEingangskorrekturdatei1Click);
    connect(LadeAusgangskorrekturdatei1, &QAction::triggered, this, &CorrectionMenu::LadeAusgangskorrekturdatei1Click);
    connect(Eingangskorrekturaktiv1, &QAction::triggered, this, &CorrectionMenu::Eingangskorrekturaktiv1Click);
    connect(Ausgangskorrekturaktiv1, &QAction::triggered, this, &CorrectionMenu::Ausgangskorrekturaktiv1Click);
    connect(EditEingangskorrekturdatei1, &QAction::triggered, this, &CorrectionMenu::EditEingangskorrekturdatei1Click);
    connect(EditAusgangskorrekturdatei1, &QAction::triggered, this, &CorrectionMenu::EditAusgangskorrekturdatei1Click);
    connect(Testekorrekturdatei1, &QAction::triggered, this, &CorrectionMenu::Testekorrekturdatei1Click);
    connect(KarteEinmessen1, &QAction::triggered, this, &CorrectionMenu::KarteEinmessen1Click);
    UpdateItems();
}

CorrectionMenu::~CorrectionMenu() = default;

void CorrectionMenu::LoadStartupFiles()
{
    // Each side is reported by itself: stderr gets the full path and the precise problem, the note
    // just the file name. With both files bad the note has two lines, one per side.
    const Corrections::StartupProblems problems = corrections.LoadFromSettings();
    QString note;
    const auto report = [&note](const std::string& file, const std::optional<CorrectionError>& problem,
                                const char* side) {
        if (!problem)
            return;
        const QString text = CorrectionErrorText(QString::fromStdString(file), *problem);
        std::cerr << "kalvox: " << side << " aus: " << text.toStdString() << '\n';
        note += (note.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromUtf8(side) +
                QStringLiteral(" aus: ") + QFileInfo(QString::fromStdString(file)).fileName() +
                QStringLiteral(" nicht lesbar");
    };
    report(corrections.Settings.InFile, problems.input, "Eingangskorrektur");
    report(corrections.Settings.OutFile, problems.output, "Ausgangskorrektur");
    // Assigned even when empty, so a clean load clears the note of an earlier one.
    corrections.StartupNote = note.toStdString();
    UpdateItems();
}

void CorrectionMenu::UpdateItems()
{
    const bool input = corrections.Loaded(CorrectionSide::Input);
    const bool output = corrections.Loaded(CorrectionSide::Output);
    // A loaded correction that is switched off stays enabled but unchecked, so it can be switched
    // on again; without a file the item is grey. The test item needs at least one correction that
    // applies.
    Eingangskorrekturaktiv1->setEnabled(input);
    Eingangskorrekturaktiv1->setChecked(corrections.Applies(CorrectionSide::Input));
    Ausgangskorrekturaktiv1->setEnabled(output);
    Ausgangskorrekturaktiv1->setChecked(corrections.Applies(CorrectionSide::Output));
    Testekorrekturdatei1->setEnabled(corrections.AnyApplies());
}

bool CorrectionMenu::LoadFile(CorrectionSide side, const QString& path)
{
    const CorrectionReadResult result = corrections.Load(side, path.toStdString());
    // On failure neither the items are refreshed nor the signal emitted, since the correction in
    // force has not changed.
    if (const auto* error = std::get_if<CorrectionError>(&result)) {
        ShowMessage(CorrectionErrorText(path, *error), MessageIcon::Warning, MessageButtons::Ok);
        return false;
    }
    UpdateItems();
    emit CorrectionsChanged();
    return true;
}

void CorrectionMenu::Load(CorrectionSide side)
{
    const QString path = ChooseLoadFile ? ChooseLoadFile(side) : QString();
    if (!path.isEmpty())
        LoadFile(side, path);
}

void CorrectionMenu::LadeEingangskorrekturdatei1Click()
{
    Load(CorrectionSide::Input);
}

void CorrectionMenu::LadeAusgangskorrekturdatei1Click()
{
    Load(CorrectionSide::Output);
}

void CorrectionMenu::Eingangskorrekturaktiv1Click()
{
    // Qt has toggled the checkable item before triggered arrives, so isChecked is already the
    // state the user wants. UpdateItems then shows what the corrections made of it.
    corrections.SetActive(CorrectionSide::Input, Eingangskorrekturaktiv1->isChecked());
    UpdateItems();
    emit CorrectionsChanged();
}

void CorrectionMenu::Ausgangskorrekturaktiv1Click()
{
    corrections.SetActive(CorrectionSide::Output, Ausgangskorrekturaktiv1->isChecked());
    UpdateItems();
    emit CorrectionsChanged();
}

TKorrDlg& CorrectionMenu::EditDialog()
{
    // Created at the first edit and kept for later ones; LoadKorrDialog fills it anew each time.
    // The window owns it as its parent.
    if (dialog == nullptr)
        dialog = new TKorrDlg(&window);
    return *dialog;
}

// Edits the side's file in the dialog, then loads whatever path the dialog ends with through
// LoadFile. Cancelling returns before anything in the corrections is changed.
void CorrectionMenu::Edit(CorrectionSide side)
{
    // A copy, because FileOf returns a reference into the settings.
    const std::string file = FileOf(corrections, side);
    // A file that failed at start-up is read anew: it may be fixed here.
    CorrectionCurve curve;
    if (corrections.Loaded(side))
        curve = corrections.Curve(side);
    else if (!file.empty())
        if (auto read = ReadCorrectionFile(file); std::holds_alternative<CorrectionCurve>(read))
            curve = std::get<CorrectionCurve>(read);
    // If the file could not be read, or none is named, the editor starts with the
    // default-constructed curve.
    TKorrDlg& editor = EditDialog();
    editor.LoadKorrDialog(QStringLiteral("Edit ") + QString::fromUtf8(SideCaption(side)) + QStringLiteral("datei"),
                          file, curve, side, corrections.Settings.InChannels);
    if (ExecFromMainWindow(editor, &window) != QDialog::Accepted)
        return;
    // The channel choice belongs to the input side alone and is taken on even if the load below
    // fails.
    if (side == CorrectionSide::Input)
        corrections.SetInputChannels(editor.Channels());
    // Both states must be read before LoadFile, which replaces the curve and may switch it on.
    // Example: a loaded correction that was off is edited and accepted; wasLoaded is true and
    // wasActive false, so it is off again afterwards. A side with nothing loaded before keeps the
    // state the load gives it.
    const bool wasLoaded = corrections.Loaded(side);
    const bool wasActive = corrections.Applies(side);
    if (LoadFile(side, QString::fromStdString(editor.FilePath())) && wasLoaded) {
        // Saving an edit is not switching the correction on.
        corrections.SetActive(side, wasActive);
        UpdateItems();
    }
    // Emitted in addition to LoadFile's own signal, which came before the active state was
    // restored; after a failed load it still announces changed input channels.
    emit CorrectionsChanged();
}

void CorrectionMenu::EditEingangskorrekturdatei1Click()
{
    Edit(CorrectionSide::Input);
}

void CorrectionMenu::EditAusgangskorrekturdatei1Click()
{
    Edit(CorrectionSide::Output);
}

void CorrectionMenu::Testekorrekturdatei1Click()
{
    // An unset function makes the item do nothing, without a message; the box appears when the
    // sweep page refuses.
    if (StartCorrectionTest && !StartCorrectionTest())
        ShowMessage(QStringLiteral("Test nicht möglich: Wobbeln oder Generator laufen"),
                    MessageIcon::Information, MessageButtons::Ok);
}

void CorrectionMenu::KarteEinmessen1Click()
{
    const auto refuse = [] {
        ShowMessage(QStringLiteral("Einmessen nicht möglich: Wobbeln oder Generator laufen"),
                    MessageIcon::Information, MessageButtons::Ok);
    };
    // Refused before the user is asked to wire anything, and before the
    // page change stops what runs elsewhere.
    if (SweepBlocked && SweepBlocked()) {
        refuse();
        return;
    }
    if (ShowMessage(QStringLiteral("Ausgang mit Eingang verbinden (rechter Kanal)"),
                    MessageIcon::Information, MessageButtons::OkCancel) != MessageResult::Ok)
        return;
    // The start can still refuse after the early check, as that check is skipped when SweepBlocked
    // is unset; the same message is shown then.
    if (StartCardCalibration && !StartCardCalibration())
        refuse();
}

// Checks the response first, then asks for a path, writes the file and offers to load it.
// Cancelling the path drops the response, as no copy is kept here.
void CorrectionMenu::CardCalibrated(const CorrectionCurve& response)
{
    // A response no file can hold is not saved (a settings file's tone
    // level of +400 dB clips and reads about -400 dB against it).
    if (const std::optional<CorrectionError> problem = CheckCorrectionCurve(response)) {
        // There is no file yet, so the error's line number is shown as the number of a point in
        // the curve.
        QString text = QStringLiteral("Einmessen ergibt keine Korrekturdatei");
        if (CorrectionErrorHasLine(*problem))
            text += QStringLiteral(", Punkt ") + QString::number(problem->line);
        ShowMessage(text + QStringLiteral(": ") + QString::fromStdString(CorrectionProblemText(problem->problem)),
                    MessageIcon::Warning, MessageButtons::Ok);
        return;
    }
    const QString path = ChooseCalibrationFile ? ChooseCalibrationFile() : QString();
    if (path.isEmpty())
        return;
    // Devices and rate are those set at the time of saving, not values handed over with the
    // response.
    const DeviceRates rates = GetDeviceRates();
    const std::vector<std::string> comments = {
        "Kalvox Karte eingemessen " + QDateTime::currentDateTime().toString(Qt::ISODate).toStdString(),
        "Eingang: " + DeviceName('I', InDeviceIndex()) + ", Ausgang: " + DeviceName('O', OutDeviceIndex()),
        "Abtastrate: " + std::to_string(rates.outRateHz) + " Hz",
        "rechter Eingang relativ zum ausgegebenen Pegel, Frequenz/Hz Pegel/dB",
    };
    if (!WriteCorrectionFile(path.toStdString(), response, comments)) {
        ShowMessage(QStringLiteral("Korrekturdatei ") + path + QStringLiteral(" kann nicht geschrieben werden"),
                    MessageIcon::Warning, MessageButtons::Ok);
        return;
    }
    // Loading reads the new file back from disk like any other, with the same error box. Answering
    // no leaves the written file in place.
    if (ShowMessage(QStringLiteral("Als Ausgangskorrektur laden?"), MessageIcon::Confirmation,
                    MessageButtons::YesNo) == MessageResult::Yes)
        LoadFile(CorrectionSide::Output, path);
}
