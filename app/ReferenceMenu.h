#pragma once
// The items of "&Bearbeiten" for reference traces and markers: "Kurven
// merken", "Kurven vergessen", "Kurven laden...", "Kurven speichern..." and
// "Marker löschen", on the diagram's overlay. GUI thread.
#include "diagram/ReferenceFile.h"

#include <QObject>
#include <QString>

#include <functional>

class DiagramOverlay;
class QAction;
class QMenu;
class QWidget;

// The box text of a reference file that did not read: "Kurvendatei NAME,
// Zeile N: PROBLEM" (without the line where the problem is the file's).
QString ReferenceErrorText(const QString& file, const ReferenceFileError& error);

class ReferenceMenu final : public QObject {
    Q_OBJECT
public:
    ReferenceMenu(QMenu& editMenu, DiagramOverlay& overlay, QWidget& window);

    // The file dialogs; tests replace them. Empty: cancelled.
    std::function<QString()> ChooseLoadFile;
    std::function<QString()> ChooseSaveFile;

    void KurvenMerken1Click();
    void KurvenVergessen1Click();
    void KurvenLaden1Click();
    void KurvenSpeichern1Click();
    void MarkerLoeschen1Click();
    // What the two file items do with a chosen file: true when it was read
    // and kept, or written.
    bool LoadFile(const QString& path);
    bool SaveFile(const QString& path);

    QAction* KurvenMerken1 = nullptr;
    QAction* KurvenVergessen1 = nullptr;
    QAction* KurvenLaden1 = nullptr;
    QAction* KurvenSpeichern1 = nullptr;
    QAction* MarkerLoeschen1 = nullptr;

private:
    DiagramOverlay& overlay;
    QWidget& window;
    QString lastFolder;
};
