/*
 * Runs the program through RunProgram on the test's own QApplication and checks two ways out of
 * it: a normal close and a sound system that can't start. To force the second, operator new and
 * delete are replaced for the whole executable, and a test names the one byte count that must fail
 * in RefusedSize. Each test puts up a FakeCard before the run, then judges by the exit code, the
 * recorded messages, the remaining windows and the settings file.
 */
#include "app/MainForm.h"
#include "app/ProgramStart.h"

#include "FakeCard.h"
#include "ProgramSession.h"
#include "TopLevel.h"
#include "diagram/Diagramm.h"
#include "platform/ui/MessageBox.h"
#include "platform/Profile.h"
#include "sound/Capture.h"
#include "sound/SoundState.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// This test program refuses one allocation size on request, so the sound
// system's buffers can be made to fail.
namespace {
// Zero refuses nothing. It is atomic because operator new can be entered from more than one
// thread.
std::atomic<std::size_t> RefusedSize{0};

// The match is by exact size alone, so another request for the same number of bytes fails too. A
// request for zero bytes takes one from malloc, because malloc(0) may return null and operator new
// must not.
void* Allocate(std::size_t size)
{
    if (size != 0 && size == RefusedSize.load())
        throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

class ProgramRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Valid());
    }
    void TearDown() override
    {
        // Runs also after a failed ASSERT, so a refusal can't leak into the next test.
        RefusedSize = 0;
    }

    static TMainForm* MainWindow() { return TopLevel<TMainForm>(); }

    ProgramSession session;
    std::vector<MessageRequest>& messages = session.messages;
};

TEST_F(ProgramRunTest, CloseOfMainWindow_EndsLoopWithExitCode0AndWritesSettings)
{
    FakeCard card({"Card In"}, {"Card Out"});
    bool diagramShown = false;
    // RunProgram blocks until the program ends, so the steps are queued first. The zero timer
    // fires once the event loop runs.
    QTimer::singleShot(0, [&] {
        TMainForm* form = MainWindow();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible());
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<TDiagramm*>(widget) != nullptr)
                diagramShown = widget->isVisible();
        form->FileExit();
    });
    EXPECT_EQ(RunProgram(*qApp), 0);
    EXPECT_TRUE(diagramShown); // the analyser page was set up on show
    EXPECT_EQ(GetPrivateProfileString("VOLUME", "PEGFAK", "", 100, SettingsFile()), "8.7220");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(MainWindow(), nullptr);
}

TEST_F(ProgramRunTest, SoundSystemStartFailure_ShowsErrorAndGivesExitCode1)
{
    FakeCard card({"Card In"}, {"Card Out"});
    RefusedSize = SoundBufferBytes;
    const int code = RunProgram(*qApp);
    // Lifted before the checks, which allocate memory themselves.
    RefusedSize = 0;
    EXPECT_EQ(code, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              QStringLiteral("Problem beim Öffnen des Sounddevice ! Programm stopped (") +
                  QString::fromStdString(WaveErrorText(SoundErrorNoMemory)) + QStringLiteral(")"));
    EXPECT_EQ(messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(messages[0].buttons, MessageButtons::OkHelp);
    EXPECT_EQ(messages[0].helpContext, 17);
    // Nothing was shown and nothing written.
    EXPECT_EQ(MainWindow(), nullptr);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(SettingsFile())));
}

} // namespace
