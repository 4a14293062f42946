#pragma once
// The menu "Korrektur": loading, switching and editing the input and the
// output correction file, "Teste Korrekturdateien" and "Karte
// einmessen..." (a stereo sweep of the output wired to the input, saved as
// a correction file). The main window builds it between "&Bearbeiten" and
// "&Einstellungen", hands it the corrections it owns, starts the two sweeps
// on the sweep page for it and brings the calibration's end to
// CardCalibrated. GUI thread.
#include "correction/Corrections.h"

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class TKorrDlg;

class CorrectionMenu final : public QObject {
    Q_OBJECT
public:
    // The menu is inserted into bar before before (null: at the end);
    // corrections and window outlive it.
    CorrectionMenu(QMenuBar& bar, QAction* before, Corrections& corrections, QWidget& window);
    ~CorrectionMenu() override;

    // Show the sweep page and start the correction test or the card's
    // calibration there; false when the page refuses (unset: the items do
    // nothing).
    std::function<bool()> StartCorrectionTest;
    std::function<bool()> StartCardCalibration;
    // Whether the sweep page, left where it is, would refuse: asked before
    // the user is asked to wire anything.
    std::function<bool()> SweepBlocked;
    // The file to load (open) or to save a calibration to; replaceable for
    // tests. Empty: cancelled.
    std::function<QString(CorrectionSide side)> ChooseLoadFile;
    std::function<QString()> ChooseCalibrationFile;

    // Reads the files named in the settings, as at start-up: a file that
    // cannot be read leaves its correction off and is reported once on
    // stderr and in the sweep dialog's group, never in a box.
    void LoadStartupFiles();
    // Check marks and enabled states from the corrections.
    void UpdateItems();

    void LadeEingangskorrekturdatei1Click();
    void LadeAusgangskorrekturdatei1Click();
    void Eingangskorrekturaktiv1Click();
    void Ausgangskorrekturaktiv1Click();
    void EditEingangskorrekturdatei1Click();
    void EditAusgangskorrekturdatei1Click();
    void Testekorrekturdatei1Click();
    void KarteEinmessen1Click();
    // The end of the calibration sweep: saves response, offers to load it.
    void CardCalibrated(const CorrectionCurve& response);

    // Loads path as side; a bad file is shown in a box naming the file, the
    // line and the problem, and the correction in force stays. True when
    // loaded.
    bool LoadFile(CorrectionSide side, const QString& path);

    TKorrDlg& EditDialog();

    QMenu* Korrektur1 = nullptr;
    QAction* LadeEingangskorrekturdatei1 = nullptr;
    QAction* Eingangskorrekturaktiv1 = nullptr;
    QAction* EditEingangskorrekturdatei1 = nullptr;
    QAction* LadeAusgangskorrekturdatei1 = nullptr;
    QAction* Ausgangskorrekturaktiv1 = nullptr;
    QAction* EditAusgangskorrekturdatei1 = nullptr;
    QAction* Testekorrekturdatei1 = nullptr;
    QAction* KarteEinmessen1 = nullptr;

signals:
    // What applies changed: the diagram's mark follows at the next block.
    void CorrectionsChanged();

private:
    void Load(CorrectionSide side);
    void Edit(CorrectionSide side);

    Corrections& corrections;
    QWidget& window;
    TKorrDlg* dialog = nullptr;
};

// "Korrekturdatei FILE, Zeile N: PROBLEM" (no line for a file that cannot
// be read or has too few points).
QString CorrectionErrorText(const QString& file, const CorrectionError& error);
