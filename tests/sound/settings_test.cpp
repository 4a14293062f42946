// Section "SDSOUND" of the settings file: key stems from product names,
// defaults, the channel-exchange flag in "db", values that are no numbers.
#include "SoundFixture.h"

#include "platform/Profile.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"

#include <fstream>
#include <gmock/gmock.h>
#include <sstream>

namespace {

// Each test puts the settings file in a known state, starts the sound system on the fake backend
// and compares the device entries, or changes formats, closes or saves, and compares the file. The
// file must be written before StartWith, because the start is what loads it. The function handed
// to StartWith renames or removes the fake devices, which decides the keys that are looked up.
class SoundSettingsTest : public FaultSoundTest {
protected:
    void WriteSettings(const std::string& text)
    {
        // The temporary stream replaces any old file and closes at the end of the statement, so
        // the text is on disk before the next start reads it.
        std::ofstream(settings.File(), std::ios::binary) << text;
    }
    std::string Stored(const std::string& key)
    {
        // The default marks an absent key, so it can't be mistaken for a key stored with an empty
        // value.
        return GetPrivateProfileString("SDSOUND", key, "<missing>", 64, settings.File());
    }
    std::string FileText()
    {
        // Binary mode keeps line ends as stored, so tests can compare the exact bytes. A file that
        // can't be opened reads as empty text.
        std::ifstream in(settings.File(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST(SoundKeyStemTest, KeyStem_ReplacesBracketsAndBlanks)
{
    EXPECT_EQ(SoundKeyStem("Card [1] In"), "Card_(1)_In");
    // Each character is replaced on its own and runs are not merged: two blanks give two
    // underscores.
    EXPECT_EQ(SoundKeyStem("[a]]  b"), "(a))__b");
    EXPECT_EQ(SoundKeyStem(""), "");
}

TEST_F(SoundSettingsTest, Load_UsesKeysFromProductName)
{
    // The direction is part of the product name, so stem plus "db" or "sf" is the whole key. 1016
    // is 1000 for exchanged channels plus 16 bits.
    WriteSettings("[SDSOUND]\nCard_(1)_Indb=8\nCard_(1)_Insf=22050\n"
                  "Card_(1)_Outdb=1016\nCard_(1)_Outsf=11025\n");
    StartWith([](FaultBackend& b) {
        b.inNames = {"Card [1] In"};
        b.outNames = {"Card [1] Out"};
    });
    EXPECT_EQ(InDeviceEntry(0).ProductName, "Card [1] In");
    EXPECT_EQ(InDeviceEntry(0).WaveFormat.wBitsPerSample, 8);
    EXPECT_EQ(InDeviceEntry(0).WaveFormat.nSamplesPerSec, 22050u);
    EXPECT_EQ(InDeviceEntry(0).WaveFormat.nChannels, 2);
    EXPECT_FALSE(InDeviceEntry(0).SwapChannels);
    EXPECT_EQ(OutDeviceEntry(0).WaveFormat.wBitsPerSample, 16);
    EXPECT_TRUE(OutDeviceEntry(0).SwapChannels);
    EXPECT_EQ(OutDeviceEntry(0).WaveFormat.nSamplesPerSec, 11025u);
}

// A fresh machine starts at 16 bits both ways; a settings file that lacks
// the keys (one written by another version, or by hand) keeps 8 for outputs.
struct DefaultsCase {
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    const char* settings; // nullptr: no file at all
    // Only the output width varies between cases; inputs get 16 bits in each of them.
    std::uint16_t outBits;
};

// GoogleTest finds this by argument lookup and prints the case name on failure; otherwise it would
// dump the struct's raw bytes.
void PrintTo(const DefaultsCase& c, std::ostream* out)
{
    *out << c.name;
}

class SoundSettingsDefaultsTest : public SoundSettingsTest, public testing::WithParamInterface<DefaultsCase> {};

TEST_P(SoundSettingsDefaultsTest, Load_GivesDefaults_WithoutKeys)
{
    const DefaultsCase& c = GetParam();
    // Writing even an empty text would create the file and turn the NoFile case into EmptyFile,
    // which expects 8 bits.
    if (c.settings != nullptr)
        WriteSettings(c.settings);
    StartWith();
    EXPECT_EQ(InDeviceEntry(0).WaveFormat.wBitsPerSample, 16);
    EXPECT_EQ(OutDeviceEntry(0).WaveFormat.wBitsPerSample, c.outBits);
    EXPECT_EQ(InDeviceEntry(0).WaveFormat.nSamplesPerSec, 44100u);
    EXPECT_EQ(OutDeviceEntry(0).WaveFormat.nSamplesPerSec, 44100u);
    EXPECT_FALSE(InDeviceEntry(0).SwapChannels);
    EXPECT_FALSE(OutDeviceEntry(0).SwapChannels);
    // Slots without a device get the defaults too, and no name.
    EXPECT_EQ(InDeviceEntry(2).ProductName, "");
    EXPECT_EQ(InDeviceEntry(2).WaveFormat.wBitsPerSample, 16);
    EXPECT_EQ(OutDeviceEntry(2).WaveFormat.wBitsPerSample, c.outBits);
    // Two channels of 16 bits make 2 * 16 / 8 = 4 bytes a frame.
    EXPECT_EQ(InDeviceEntry(2).WaveFormat.nBlockAlign, 4);
}

// In the last case the stem is Card, not Fault_Card, so its 32 must not reach the output, which
// stays at 8.
INSTANTIATE_TEST_SUITE_P(Files, SoundSettingsDefaultsTest,
                         testing::Values(DefaultsCase{"NoFile", nullptr, 16},
                                         DefaultsCase{"EmptyFile", "", 8},
                                         DefaultsCase{"OtherSectionsOnly", "[MAIN]\nLEFT=10\n", 8},
                                         DefaultsCase{"OtherDevicesOnly", "[SDSOUND]\nCard_Outdb=32\n", 8}),
                         [](const testing::TestParamInfo<DefaultsCase>& info) { return std::string(info.param.name); });

TEST_F(SoundSettingsTest, FirstClose_Writes16BitsForTheOutput_WhenThereWasNoFile)
{
    StartWith();
    DoneSoundSystem();
    EXPECT_EQ(Stored("Fault_Card_Outdb"), "16");
    // This start finds a file, so the 16 has to come from the key saved at closing; without that
    // key the output would drop to 8.
    ASSERT_EQ(InitSoundSystem(), 0);
    EXPECT_EQ(OutDeviceEntry(0).WaveFormat.wBitsPerSample, 16);
}

struct DbCase {
    const char* text;
    std::uint16_t bits;
    bool swap;
};

class SoundSettingsDbTest : public SoundSettingsTest, public testing::WithParamInterface<DbCase> {};

// A key that is present but unusable gives 16 bits in both directions, even with an empty value.
// The 8 bits for outputs apply only where the key is absent.
TEST_P(SoundSettingsDbTest, Load_ReadsDbValue_ForBothDirections)
{
    const DbCase c = GetParam();
    WriteSettings(std::string("[SDSOUND]\nFault_Card_Indb=") + c.text + "\nFault_Card_Outdb=" + c.text +
                  "\n");
    StartWith();
    EXPECT_EQ(InDeviceEntry(0).WaveFormat.wBitsPerSample, c.bits);
    EXPECT_EQ(InDeviceEntry(0).SwapChannels, c.swap);
    EXPECT_EQ(OutDeviceEntry(0).WaveFormat.wBitsPerSample, c.bits);
    EXPECT_EQ(OutDeviceEntry(0).SwapChannels, c.swap);
}

// From 1000 up the value is the flag plus a width: 1032 is 32 bits exchanged, and 1024 is 24
// exchanged, widened to 32. 1000 leaves width 0, 1017 leaves 17 and 2024 leaves 1024, so all three
// fall back to 16 without the flag. 65552 is 65536 + 16 and would pass for 16 if cut to 16 bits
// before the check.
INSTANTIATE_TEST_SUITE_P(Values, SoundSettingsDbTest,
                         testing::Values(DbCase{"1032", 32, true}, DbCase{"1008", 8, true},
                                         DbCase{"32", 32, false},
                                         DbCase{"24", 32, false}, DbCase{"1024", 32, true},
                                         DbCase{"abc", 16, false}, DbCase{"16x", 16, false},
                                         DbCase{"", 16, false},
                                         // Numbers that are no width read as no number.
                                         DbCase{"-16", 16, false}, DbCase{"1000", 16, false},
                                         DbCase{"1017", 16, false}, DbCase{"2024", 16, false},
                                         DbCase{"65552", 16, false}, DbCase{"0", 16, false}));

TEST_F(SoundSettingsTest, Load_GivesDefaultRate_WhenSfIsNoNumber)
{
    // The bad input rate must not disturb the valid output rate beside it.
    WriteSettings("[SDSOUND]\nFault_Card_Insf=fast\nFault_Card_Outsf=48000\n");
    StartWith();
    EXPECT_EQ(InDeviceEntry(0).WaveFormat.nSamplesPerSec, 44100u);
    EXPECT_EQ(OutDeviceEntry(0).WaveFormat.nSamplesPerSec, 48000u);
}

TEST_F(SoundSettingsTest, Load_GivesDefaultRate_WhenSfIsNotAbove0)
{
    // The rate field is unsigned, so a test for zero alone would let -1 through as 4294967295.
    for (const char* text : {"-1", "0", "-44100"}) {
        WriteSettings(std::string("[SDSOUND]\nFault_Card_Insf=") + text + "\nFault_Card_Outsf=" + text + "\n");
        StartWith();
        EXPECT_EQ(InDeviceEntry(0).WaveFormat.nSamplesPerSec, 44100u) << text;
        EXPECT_EQ(OutDeviceEntry(0).WaveFormat.nSamplesPerSec, 44100u) << text;
        // Closing saves the section, but the next pass replaces the whole file before it starts
        // again.
        DoneSoundSystem();
    }
}

TEST_F(SoundSettingsTest, Save_WritesBitsSwapAndLastRate_InOrder)
{
    StartWith();
    // The empty name keeps the product name, so the keys stay under the Fault_Card stem. 8 bits
    // with exchange is stored as 1000 + 8 = 1008.
    SetInFormat(0, "", 32000, 2, 8, true);
    SetOutFormat(0, "", 48000, 2, 32, false);
    SaveSoundSettings();
    EXPECT_EQ(FileText(), "[SDSOUND]\nFault_Card_Indb=1008\nFault_Card_Insf=32000\n"
                          "Fault_Card_Outdb=32\nFault_Card_Outsf=48000\n");
}

TEST_F(SoundSettingsTest, Save_StoresBits24As32)
{
    // Loading already widens 24 to 32, so a plain load and save changes the stored value.
    WriteSettings("[SDSOUND]\nFault_Card_Indb=24\n");
    StartWith();
    SaveSoundSettings();
    EXPECT_EQ(Stored("Fault_Card_Indb"), "32");
}

TEST_F(SoundSettingsTest, Save_WritesNothing_ForSlotsWithoutDevice)
{
    StartWith([](FaultBackend& b) { b.outNames.clear(); });
    SaveSoundSettings();
    EXPECT_EQ(FileText(), "[SDSOUND]\nFault_Card_Indb=16\nFault_Card_Insf=44100\n");
    // An empty product name has an empty stem, so a slot saved by mistake would show up as a bare
    // "db" key.
    EXPECT_EQ(Stored("db"), "<missing>");
}

TEST_F(SoundSettingsTest, SameProductName_SharesKeys_LaterSlotWins)
{
    // Both slots have the stem Twin_In, so both load this one pair of keys.
    WriteSettings("[SDSOUND]\nTwin_Indb=1008\nTwin_Insf=8000\n");
    StartWith([](FaultBackend& b) { b.inNames = {"Twin In", "Twin In"}; });
    for (std::size_t slot : {0u, 1u}) {
        EXPECT_EQ(InDeviceEntry(slot).WaveFormat.wBitsPerSample, 8);
        EXPECT_TRUE(InDeviceEntry(slot).SwapChannels);
        EXPECT_EQ(InDeviceEntry(slot).WaveFormat.nSamplesPerSec, 8000u);
    }
    SetInFormat(0, "", 11025, 2, 16, false);
    SetInFormat(1, "", 22050, 2, 32, true);
    SaveSoundSettings();
    // Slot 1's 1000 + 32 and 22050 remain; slot 0's 16 and 11025 are lost under the same keys.
    EXPECT_EQ(Stored("Twin_Indb"), "1032");
    EXPECT_EQ(Stored("Twin_Insf"), "22050");
}

TEST_F(SoundSettingsTest, DoneSoundSystem_SavesTheSection)
{
    StartWith();
    SetInFormat(0, "", 8000, 2, 32, false);
    // No explicit save comes before this, so the values found below were written by the closing
    // itself.
    DoneSoundSystem();
    EXPECT_EQ(Stored("Fault_Card_Indb"), "32");
    EXPECT_EQ(Stored("Fault_Card_Insf"), "8000");
    ASSERT_EQ(InitSoundSystem(), 0);
}

TEST_F(SoundSettingsTest, StopSoundDevices_LeavesSettingsFileAlone)
{
    StartWith();
    StopSoundDevices();
    // No file existed before the start, so one found here would have been written by the start or
    // the stop.
    EXPECT_FALSE(std::ifstream(settings.File()).good());
    ASSERT_EQ(InitSoundSystem(), 0);
}

} // namespace
