#pragma once
// The dialog behind "Edit Eingangskorrekturdatei" and "Edit
// Ausgangskorrekturdatei": a correction file's points in a table, rows
// edited, added and removed, saved back to the file under the rules every
// correction file keeps. For the input correction it also chooses the
// inputs it applies to. Created once, reused; GUI thread.
#include "correction/Corrections.h"

#include <QDialog>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class RadioGroup;

class TKorrDlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 18;

    explicit TKorrDlg(QWidget* parent = nullptr);

    // Shows the points of curve (none for a file that could not be read)
    // of the file path; the channel group only for the input side.
    void LoadKorrDialog(const QString& caption, const std::string& path, const CorrectionCurve& curve,
                        CorrectionSide side, CorrectionChannels channels);

    // OK: the table is checked as a file is; a problem is shown naming the
    // row, and the dialog stays open. A file name is asked for when there
    // is none. Then the file is written (a failure is shown, the dialog
    // stays open) and the dialog closes accepted.
    void OKBtnClick();
    // The table's points as a file's text checked by the file's rules:
    // the curve, or the row (1-based) and the problem.
    CorrectionReadResult TableCurve() const;

    void AddRowClick();
    void RemoveRowClick();

    std::string FilePath() const { return path; }
    CorrectionChannels Channels() const;

    // Asks for the file to write when the dialog has none; replaceable
    // for tests. Empty: not saved.
    std::function<QString()> ChooseFile;

    QLabel* FileLabel = nullptr;
    QLabel* SensLabel = nullptr;
    QTableWidget* Punkte = nullptr;
    QCheckBox* PhaseBut = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* RemoveBtn = nullptr;
    RadioGroup* KanalRb = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

private:
    void ShowPhaseColumn();

    std::string path;
    CorrectionCurve loaded;
};
