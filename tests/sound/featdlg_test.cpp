// The dialog "Feature Liste": its first line, the copy of the device report
// it shows, and "Save" into featlist.txt of the current directory.
#include "SoundFixture.h"

#include "platform/ui/HelpViewer.h"
#include "platform/ui/MessageBox.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/TFeatDlg.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the test inside its own current directory.
class InTemporaryDirectory {
public:
    // The destructor body runs before the members are destroyed, so the process has already left
    // the temporary directory when dir removes it. Some platforms refuse to delete a directory
    // that is still current.
    InTemporaryDirectory() : previous(QDir::currentPath()) { QDir::setCurrent(dir.path()); }
    ~InTemporaryDirectory() { QDir::setCurrent(previous); }
    QString Path(const QString& name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
    QString previous;
};

// Returns "<missing>" when the file can't be opened, so an absent file is told apart from an empty
// one. The file is opened without text mode, so the CR LF pairs reach the comparison untranslated.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

class FeatDlgTest : public FaultSoundTest {
protected:
    // Declared before dialog, so the dialog is destroyed first, while the temporary directory is
    // still current.
    InTemporaryDirectory cwd;
    TFeatDlg dialog;
};

TEST_F(FeatDlgTest, Created_WithOneDashLine)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Feature Liste"));
    EXPECT_EQ(dialog.Lines(), QStringList{QStringLiteral("--------------------------")});
    EXPECT_EQ(dialog.Button1->text(), QStringLiteral("Save"));
    EXPECT_EQ(HelpContextOf(dialog.HelpButton), 11);
    EXPECT_EQ(dialog.SrcList->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The first test reads what the font asks for, the second what the system really matched.
    // Either is enough, so a machine without a fixed-pitch font can still pass.
    EXPECT_TRUE(dialog.SrcList->font().fixedPitch() ||
                QFontInfo(dialog.SrcList->font()).fixedPitch());
}

TEST_F(FeatDlgTest, MenuItem_ShowsReportAsItIsNow_Modally)
{
    StartWith();
    backend->faults[FaultBackend::Step::InOpen] = MMSYSERR_ALLOCATED;
    ASSERT_EQ(StartCapture(1024, 44100, 0, [] {}), static_cast<std::int32_t>(MMSYSERR_ALLOCATED));
    QStringList shown;
    bool modal = false;
    // Must be queued before the menu call, which returns only once the dialog is closed. The timer
    // fires inside the dialog's own event loop, records its state and clicks OK; without it the
    // test would hang.
    QTimer::singleShot(0, &dialog, [&] {
        modal = dialog.isModal() && dialog.isVisible();
        shown = dialog.Lines();
        dialog.OKButton->click();
    });
    ShowFeaturelist1Click(dialog, nullptr);
    EXPECT_TRUE(modal);
    QStringList expected;
    for (const std::string& line : FeatureList())
        expected.append(QString::fromStdString(line));
    EXPECT_EQ(shown, expected);
    ASSERT_GE(expected.size(), 2);
    EXPECT_TRUE(expected.contains(QStringLiteral("WaveIn´s ----------")));
    // The error line is last but one because the text for the code follows it.
    EXPECT_EQ(expected[expected.size() - 2], QStringLiteral("waveinOpen Error 4"));
}

TEST_F(FeatDlgTest, Save_WritesEveryLineWithCrLf_AndOverwritesOnSecondSave)
{
    dialog.SetLines({"--- Programm Version Win16  1.2d ---", "WaveIn´s ----------", " "});
    dialog.Button1Click();
    EXPECT_EQ(ReadAll(cwd.Path("featlist.txt")),
              QByteArray("--- Programm Version Win16  1.2d ---\r\n"
                         "WaveIn\xC2\xB4s ----------\r\n"
                         " \r\n"));

    // Shorter than the first save, so bytes left from the old content would show. This save goes
    // through a real click and so also checks the button's connection.
    dialog.SetLines({"Fault Card In"});
    dialog.Button1->click();
    EXPECT_EQ(ReadAll(cwd.Path("featlist.txt")), QByteArray("Fault Card In\r\n"));
}

TEST_F(FeatDlgTest, Save_FailsSilently_WhenDirectoryIsGone)
{
    QTemporaryDir doomed;
    QDir::setCurrent(doomed.path());
    doomed.remove();
    int boxes = 0;
    // Counts a message box and answers it at once. The handler refers to the local boxes, so the
    // previous one must be back in place before the test returns.
    const MessageHandler previous = SetMessageHandler([&](const MessageRequest&) {
        ++boxes;
        return MessageResult::Ok;
    });
    dialog.SetLines({"a line"});
    dialog.Button1Click();
    SetMessageHandler(previous);
    EXPECT_EQ(boxes, 0);
    EXPECT_FALSE(QFile::exists(doomed.path() + QStringLiteral("/featlist.txt")));
}

} // namespace
