// The dialog "Audio-In/Out Parameter" on the selected entries of a scripted
// card: what it shows, what OK stores (24 bits as 32), what Cancel leaves.
#include "SoundFixture.h"

#include "platform/Profile.h"
#include "platform/ui/RadioGroup.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"
#include "sound/Tiopara.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The dialog is built before SetUp has started the sound layer, so its controls show the selected
// entries only after FillFromEntries or ParasDialog.
class TioparaTest : public FaultSoundTest {
protected:
    void SetUp() override { StartWith(); }

    // Runs action as soon as the modal dialog's event loop is running.
    static void WhenShown(Tiopara& dialog, std::function<void(Tiopara&)> action)
    {
        // The zero timer fires only once an event loop runs, so this must be called before the
        // modal call that blocks. ASSERT_TRUE returns from the lambda alone, not from the test.
        QTimer::singleShot(0, &dialog, [&dialog, action] {
            ASSERT_TRUE(dialog.isVisible());
            action(dialog);
        });
    }

    std::string StoredInBits()
    {
        // The string is read back from the settings file, so the current settings have to be
        // written there first.
        SaveSoundSettings();
        return GetPrivateProfileString("SDSOUND", "Fault_Card_Indb", "missing", 30,
                                       settings.File());
    }

    Tiopara dialog;
};

TEST_F(TioparaTest, Fill_ShowsSelectedEntries)
{
    SetInFormat(0, "", 0, 0, 32, true);
    dialog.FillFromEntries();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Audio-In/Out Parameter"));
    EXPECT_EQ(dialog.InDriver->text(), QStringLiteral("Fault Card In"));
    EXPECT_EQ(dialog.OutDriver->text(), QStringLiteral("Fault Card Out"));
    EXPECT_EQ(dialog.RadioGroup1->ItemIndex(), 3);
    EXPECT_EQ(dialog.RadioGroup2->ItemIndex(), 1); // without a settings file outputs start at 16 bits
    EXPECT_TRUE(dialog.chchin->isChecked());
    EXPECT_FALSE(dialog.chchout->isChecked());
    EXPECT_EQ(dialog.RadioGroup1->title(), QStringLiteral("Bits per Sample"));
    EXPECT_EQ(dialog.chchin->text(), QStringLiteral("vertausche Kanäle"));
    EXPECT_FALSE(dialog.HelpButton->isVisibleTo(&dialog));
}

TEST_F(TioparaTest, Fill_LeavesGroupAlone_WhenBitsAreNoChoice)
{
    // Item 2 is set beforehand so that a group left alone can be told from one reset to another
    // item; 12 bits is no multiple of 8 and matches no item.
    dialog.RadioGroup1->SetItemIndex(2);
    SetInFormat(0, "", 0, 0, 12, false);
    dialog.FillFromEntries();
    EXPECT_EQ(dialog.RadioGroup1->ItemIndex(), 2);
}

TEST_F(TioparaTest, Apply_StoresEightTimesItem_With24AsThirtyTwo)
{
    struct Case {
        int item;
        std::uint16_t bits;
        std::uint16_t blockAlign;
    };
    // Bits are 8 * (item + 1), so item 1 gives 16; item 2 would give 24 and is stored as 32. The
    // block align covers two channels: 2 * 32 / 8 = 8.
    for (const Case c : {Case{0, 8, 2}, Case{1, 16, 4}, Case{2, 32, 8}, Case{3, 32, 8}}) {
        dialog.FillFromEntries();
        dialog.RadioGroup1->SetItemIndex(c.item);
        dialog.RadioGroup2->SetItemIndex(c.item);
        dialog.ApplyToEntries();
        EXPECT_EQ(GetDeviceBits().inBits, c.bits) << "item " << c.item;
        EXPECT_EQ(GetDeviceBits().outBits, c.bits) << "item " << c.item;
        EXPECT_EQ(InDeviceEntry(0).WaveFormat.nBlockAlign, c.blockAlign) << "item " << c.item;
    }
}

TEST_F(TioparaTest, ParasDialog_Ok_Stores24BitsAs32WithSwap_InSettingsFile)
{
    WhenShown(dialog, [](Tiopara& shown) {
        shown.RadioGroup1->ClickItem(2);
        shown.chchin->setChecked(true);
        shown.OKButton->click();
    });
    EXPECT_TRUE(ParasDialog(dialog));
    EXPECT_EQ(GetDeviceBits().inBits, 32);
    EXPECT_TRUE(InDeviceEntry(0).SwapChannels);
    // The swap adds 1000 to the stored bits: 1000 + 32. Without it the number stands alone, as the
    // "16" after Cancel shows.
    EXPECT_EQ(StoredInBits(), "1032");
}

TEST_F(TioparaTest, ParasDialog_Cancel_ChangesNothing)
{
    WhenShown(dialog, [](Tiopara& shown) {
        shown.RadioGroup1->ClickItem(0);
        shown.chchin->setChecked(true);
        shown.CancelButton->click();
    });
    EXPECT_FALSE(ParasDialog(dialog));
    EXPECT_EQ(GetDeviceBits().inBits, 16);
    EXPECT_FALSE(InDeviceEntry(0).SwapChannels);
    EXPECT_EQ(StoredInBits(), "16");
}

TEST_F(TioparaTest, MenuItem_DoesNothing_WhileToneRuns)
{
    ToneSettings tone;
    tone.ToneFrequency = 1000;
    ASSERT_EQ(StartTone(1000, -1, 44100, tone), 0);
    ASSERT_TRUE(ToneRunning());
    bool shown = false;
    // WhenShown would fail here because it expects a visible dialog. The reject ends the modal
    // loop should the dialog open after all, so the test can't hang.
    QTimer::singleShot(0, &dialog, [&] {
        shown = dialog.isVisible();
        dialog.reject();
    });
    EXPECT_FALSE(AudioInOutParas1Click(dialog, nullptr));
    // Runs the timer if it is still pending; left over, it would reject the dialog opened below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
    StopTone();

    // The same call now succeeds, so the refusal above came from the running tone.
    WhenShown(dialog, [](Tiopara& open) { open.OKButton->click(); });
    EXPECT_TRUE(AudioInOutParas1Click(dialog, nullptr));
}

} // namespace
