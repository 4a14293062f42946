/*
 * Adds the reference and marker items to a menu and carries them out on the diagram's overlay. A
 * click on a file item runs a replaceable chooser, and a path that comes back goes to LoadFile or
 * SaveFile, which can also be called directly. Both remember the file's folder, and the default
 * choosers start there the next time. Parsing and writing are left to ReadReferenceFile and
 * WriteReferenceFile; their failures end in a message box here.
 */
#include "app/ReferenceMenu.h"

#include "app/MenuItem.h"
#include "diagram/DiagramOverlay.h"
#include "diagram/ReferenceTraces.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {
const QString FileFilter = QStringLiteral("Kurven (*.frd *.csv *.txt);;Alle Dateien (*)");
}

QString ReferenceErrorText(const QString& file, const ReferenceFileError& error)
{
    QString text = QStringLiteral("Kurvendatei ") + file + QStringLiteral(", ");
    if (error.line > 0)
        text += QStringLiteral("Zeile ") + QString::number(error.line) + QStringLiteral(": ");
    return text + QString::fromStdString(error.problem);
}

// The window is the QObject parent and deletes this object; overlay is held by reference and must
// outlive the menu's clicks.
ReferenceMenu::ReferenceMenu(QMenu& editMenu, DiagramOverlay& overlay, QWidget& window)
    : QObject(&window), overlay(overlay), window(window)
{
    editMenu.addSeparator();
    KurvenMerken1 = AddMenuItem(editMenu, "Kurven merken", "Die gezeigten Kurven als Vergleichskurve behalten",
                                this, &ReferenceMenu::KurvenMerken1Click);
    KurvenVergessen1 = AddMenuItem(editMenu, "Kurven vergessen", "Alle Vergleichskurven entfernen", this,
                                   &ReferenceMenu::KurvenVergessen1Click);
    KurvenLaden1 = AddMenuItem(editMenu, "Kurven laden...", "Eine Vergleichskurve aus einer frd- oder csv-Datei",
                               this, &ReferenceMenu::KurvenLaden1Click);
    KurvenSpeichern1 = AddMenuItem(editMenu, "Kurven speichern...",
                                   "Die neueste Vergleichskurve (sonst die gezeigten Kurven) als frd oder csv", this,
                                   &ReferenceMenu::KurvenSpeichern1Click);
    MarkerLoeschen1 = AddMenuItem(editMenu, "Marker löschen", "Beide Marker entfernen (Esc im Diagramm)", this,
                                  &ReferenceMenu::MarkerLoeschen1Click);

    // this->window is the member: the bare name would mean the constructor's parameter, which the
    // lambda does not capture. lastFolder is read at each call, not now.
    ChooseLoadFile = [this] {
        return ChooseFileName(&this->window, false, QStringLiteral("Kurven laden"), lastFolder, FileFilter);
    };
    ChooseSaveFile = [this] {
        return ChooseFileName(&this->window, true, QStringLiteral("Kurven speichern"),
                              QDir(lastFolder).filePath(QStringLiteral("kurve.frd")), FileFilter);
    };
}

void ReferenceMenu::KurvenMerken1Click()
{
    if (overlay.KeepShownCurves() < 0)
        ShowMessage(QStringLiteral("Keine Kurve zum Merken"), MessageIcon::Information, MessageButtons::Ok);
}

void ReferenceMenu::KurvenVergessen1Click()
{
    overlay.ForgetReferences();
}

void ReferenceMenu::KurvenLaden1Click()
{
    // An unset chooser counts as cancelled; calling an empty std::function would throw.
    const QString path = ChooseLoadFile ? ChooseLoadFile() : QString();
    if (!path.isEmpty())
        LoadFile(path);
}

void ReferenceMenu::KurvenSpeichern1Click()
{
    const QString path = ChooseSaveFile ? ChooseSaveFile() : QString();
    if (!path.isEmpty())
        SaveFile(path);
}

void ReferenceMenu::MarkerLoeschen1Click()
{
    overlay.ClearMarkers();
}

bool ReferenceMenu::LoadFile(const QString& path)
{
    // Set before reading, so a file that fails still moves the next dialog to its folder:
    // /data/a.frd gives /data.
    lastFolder = QFileInfo(path).path();
    ReferenceReadResult read = ReadReferenceFile(path.toStdString());
    if (const auto* error = std::get_if<ReferenceFileError>(&read)) {
        ShowMessage(ReferenceErrorText(QDir::toNativeSeparators(path), *error), MessageIcon::Warning,
                    MessageButtons::Ok);
        return false;
    }
    // A negative result from the overlay gives false, without a message from here.
    return overlay.KeepReference(std::move(std::get<ReferenceTrace>(read))) >= 0;
}

bool ReferenceMenu::SaveFile(const QString& path)
{
    lastFolder = QFileInfo(path).path();
    // The newest reference; with none kept, the curves shown.
    const ReferenceTrace* newest = overlay.NewestReference();
    const ReferenceTrace trace = newest != nullptr ? *newest : overlay.ShownCurves();
    // Checked before writing, so a file already at path keeps its content when there is nothing to
    // save.
    if (trace.curves.empty()) {
        ShowMessage(QStringLiteral("Keine Kurve zum Speichern"), MessageIcon::Information, MessageButtons::Ok);
        return false;
    }
    const std::vector<std::string> comments = {
        "Kalvox V 1.2d " + QDateTime::currentDateTime().toString(Qt::ISODate).toStdString(),
        "Titel: " + trace.name,
    };
    if (!WriteReferenceFile(path.toStdString(), trace, comments)) {
        ShowMessage(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden")
                        .arg(QDir::toNativeSeparators(path)),
                    MessageIcon::Error);
        return false;
    }
    return true;
}
