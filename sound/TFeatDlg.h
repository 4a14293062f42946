#pragma once
// The dialog "Feature Liste": the device report of the sound layer in a list
// box, saved on request as "featlist.txt" in the current directory. Created
// once at start-up, shown modally from the menu "&Featureliste". GUI thread.
#include <QDialog>
#include <QStringList>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

class TFeatDlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 11;
    static constexpr const char* SaveFileName = "featlist.txt";

    explicit TFeatDlg(QWidget* parent = nullptr);

    // Replaces the list box's lines (UTF-8 texts).
    void SetLines(const std::vector<std::string>& lines);
    QStringList Lines() const;

    // "Save": the list box's lines to "featlist.txt" in the current
    // directory, each ended by CR LF, replacing an older file. A failure
    // leaves no trace and no message.
    void Button1Click();

    QListWidget* SrcList = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QPushButton* Button1 = nullptr;

private:
    void FormCreate();
};

// Menu "&Featureliste": the list box gets a copy of the device report as it
// is now, and the dialog is shown modally; a stay-on-top main window is
// lowered while it shows.
void ShowFeaturelist1Click(TFeatDlg& dialog, QWidget* mainWindow);
