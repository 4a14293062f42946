// The mixer through aux devices: the start state, the restore at the end,
// technology-code masks and the input source.
#include "SoundFixture.h"

#include "sound/FeatureList.h"
#include "sound/Mixer.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"

#include <gmock/gmock.h>

using testing::ElementsAre;

namespace {

// Runs the mixer functions against a FaultBackend that keeps a volume per aux device and a log of
// the volumes set on it. The tests change the backend's devices where needed, call the mixer, then
// read the volumes back through VolumeOf or the log; the log also shows intermediate values that a
// final volume would hide. A volume carries one 16-bit level per channel, and Both puts the same
// level in each half, so Both(500) is 0x01F401F4. The input source and its level outlive a call,
// so tests that change them set them back.
constexpr Volume Both(std::uint16_t v)
{
    return static_cast<Volume>(v) | (static_cast<Volume>(v) << 16);
}

// Devices are addressed by their index in the backend's list, so one that a test pushes lands at 5
// or higher.
class MixerTest : public FaultSoundTest {
protected:
    // Devices: 0 Line, 1 CD, 2 Mic, 3 Master, 4 Wave (the backend's default).
    void SetUp() override { StartWith({}, false); }
    Volume VolumeOf(std::size_t device) const { return backend->aux[device].volume; }
};

// Saving has to come before the start state is set; otherwise the saved values would be the start
// levels and the user's volumes would be lost.
TEST_F(MixerTest, Init_SavesVolumes_ThenSetsStartState)
{
    ASSERT_EQ(InitSoundSystem(), 0);
    EXPECT_EQ(SavedOutVolume(), 0x12341234u);
    // Five devices exist, so the sixth entry stays 0.
    EXPECT_THAT(std::vector<Volume>(SavedAuxVolumes().begin(), SavedAuxVolumes().begin() + 6),
                ElementsAre(0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u, 0x55555555u, 0u));
    EXPECT_EQ(VolumeOf(0), Both(65535)) << "line is the source";
    EXPECT_THAT(backend->auxVolumeLog[0], ElementsAre(Both(65535))) << "the source is never silenced first";
    EXPECT_EQ(VolumeOf(1), 0u);
    EXPECT_EQ(VolumeOf(2), 0u);
    EXPECT_EQ(VolumeOf(3), Both(16384)) << "master at a quarter";
    EXPECT_EQ(VolumeOf(4), 0x55555555u) << "wave is not touched";
    EXPECT_EQ(backend->outVolume, 0x12341234u) << "nor the wave-out device";
}

// The two volumes changed here are ones the start state leaves alone, so the restore has to cover
// more than what init itself set.
TEST_F(MixerTest, Done_RestoresVolumesFoundAtStart)
{
    ASSERT_EQ(InitSoundSystem(), 0);
    SetOutVolume(1000, OutWaveDevice);
    SetAuxVolume(7, AuxWave);
    DoneSoundSystem();
    EXPECT_EQ(backend->outVolume, 0x12341234u);
    for (std::size_t i = 0; i < backend->aux.size(); ++i)
        EXPECT_EQ(VolumeOf(i), std::vector<Volume>({0x11111111u, 0x22222222u, 0x33333333u,
                                                     0x44444444u, 0x55555555u})[i]);
    ASSERT_EQ(InitSoundSystem(), 0);
}

// The table of saved volumes ends at index 20. Device 20, found at 100 + 20 = 120, is the last one
// restored.
TEST(MixerManyDevicesTest, Volumes_BeyondTable_AreLeftAlone)
{
    PrivateSettingsDir settings;
    auto fault = std::make_unique<FaultBackend>();
    // Ownership moves into SetWaveServices below. The raw pointer is good only while this backend
    // is installed, so the checks come before the previous services are put back.
    FaultBackend* backend = fault.get();
    backend->aux.clear();
    for (int i = 0; i < 23; ++i)
        backend->aux.push_back({"Master " + std::to_string(i), 8, static_cast<Volume>(100 + i)});
    auto previous = SetWaveServices(std::move(fault));
    BuildFeatureList();
    SelectInDevice(0);
    SelectOutDevice(0);
    ASSERT_EQ(InitSoundSystem(), 0);
    EXPECT_EQ(SavedAuxVolumes()[20], 120u);
    DoneSoundSystem();
    EXPECT_EQ(backend->aux[20].volume, 120u);
    // Devices 21 and 22 get the master start state but no restore: the
    // table has no room for what they had.
    EXPECT_EQ(backend->aux[21].volume, Both(16384));
    EXPECT_EQ(backend->aux[22].volume, Both(16384));
    SetWaveServices(std::move(previous));
}

// A device is hit when its code shares a bit with the mask. Line (2), CD (1), Mic (4) and the
// combined code 6 match, while Master (8) and Wave (32) do not.
TEST_F(MixerTest, SetAuxVolume_AllInputsMask_HitsCodesWithBits1To4)
{
    backend->aux.push_back({"Combo", 6});
    backend->aux.push_back({"Broken", 2, 99, MMSYSERR_NODRIVER});
    BuildFeatureList();
    SetAuxVolume(500, AuxAllInputs);
    EXPECT_EQ(VolumeOf(0), Both(500));
    EXPECT_EQ(VolumeOf(1), Both(500));
    EXPECT_EQ(VolumeOf(2), Both(500));
    EXPECT_EQ(VolumeOf(3), 0x44444444u);
    EXPECT_EQ(VolumeOf(4), 0x55555555u);
    EXPECT_EQ(VolumeOf(5), Both(500));
    EXPECT_EQ(VolumeOf(6), 99u) << "a device whose capabilities fail is skipped";
}

// Code 6 is 4 + 2, so either mask reaches the device. The plain line device, code 2, shares no bit
// with the mic mask and keeps its volume the first time.
TEST_F(MixerTest, SetAuxVolume_Code6_CountsAsLineAndMic)
{
    backend->aux.push_back({"Combo", 6});
    BuildFeatureList();
    SetAuxVolume(1234, AuxMic);
    EXPECT_EQ(VolumeOf(5), Both(1234));
    EXPECT_EQ(VolumeOf(0), 0x11111111u);
    SetAuxVolume(4321, AuxLine);
    EXPECT_EQ(VolumeOf(5), Both(4321));
    EXPECT_EQ(VolumeOf(0), Both(4321));
}

TEST_F(MixerTest, SetOutVolume_FlagsChooseDeviceAndMasters)
{
    SetOutVolume(2000, OutWaveDevice);
    EXPECT_EQ(backend->outVolume, Both(2000));
    EXPECT_EQ(VolumeOf(3), 0x44444444u);
    SetOutVolume(3000, AuxMaster);
    EXPECT_EQ(VolumeOf(3), Both(3000));
    EXPECT_EQ(backend->outVolume, Both(2000));
    SetOutVolume(4000, OutWaveDevice | AuxMaster);
    EXPECT_EQ(VolumeOf(3), Both(4000));
    EXPECT_EQ(backend->outVolume, Both(4000));
}

// The return value is the source before the call, whether or not the new one is accepted. 3
// combines CD and Line and is stored; 0 and the master code leave the old source in place.
TEST_F(MixerTest, SetInputSource_StoresOnlyInputCodes)
{
    EXPECT_EQ(SetInputSource(3), AuxLine);
    EXPECT_EQ(InputSource(), 3) << "the whole value is stored";
    EXPECT_EQ(SetInputSource(0), 3);
    EXPECT_EQ(InputSource(), 3);
    EXPECT_EQ(SetInputSource(AuxMaster), 3);
    EXPECT_EQ(InputSource(), 3);
    // The next test also expects line as the source when it starts.
    SetInputSource(AuxLine);
}

TEST_F(MixerTest, ApplyInputSource_GivesSourceItsLevelThenSilencesTheOthers_NeverTheSource)
{
    SetInLevelPercent(50);
    EXPECT_EQ(ApplyInputSource(AuxCd), AuxLine);
    EXPECT_EQ(VolumeOf(1), Both(32768));
    EXPECT_EQ(VolumeOf(0), 0u);
    EXPECT_EQ(VolumeOf(2), 0u);
    // Source 0 keeps the source, which only ever gets its level; the
    // master and wave devices are no inputs.
    EXPECT_EQ(ApplyInputSource(0), AuxCd);
    // One entry for each of the two calls, and no 0 between them: the CD was never silenced on the
    // way.
    EXPECT_THAT(backend->auxVolumeLog[1], ElementsAre(Both(32768), Both(32768)));
    EXPECT_THAT(backend->auxVolumeLog[0], ElementsAre(0u, 0u));
    EXPECT_TRUE(backend->auxVolumeLog[3].empty());
    EXPECT_TRUE(backend->auxVolumeLog[4].empty());
    SetInLevelPercent(100);
    SetInputSource(AuxLine);
}

TEST_F(MixerTest, InputLevelVolume_TruncatesTheDrop)
{
    EXPECT_EQ(InputLevelVolume(100), 65535);
    // The drop is 32767.5, cut to 32767, which leaves 32768. Truncating the level itself would
    // give 32767.
    EXPECT_EQ(InputLevelVolume(50), 32768);
    EXPECT_EQ(InputLevelVolume(0), 0);
    EXPECT_EQ(InputLevelVolume(1), 656); // 65535 - Trunc(64879.65)
}

// HasAuxType needs just one shared bit, so 64 beside the wave code does no harm. AuxTypeName
// compares the whole value, so 3 has no name although 1 and 2 do.
TEST_F(MixerTest, HasAuxType_AndNames)
{
    EXPECT_TRUE(HasAuxType(AuxCd));
    EXPECT_TRUE(HasAuxType(AuxWave | 64));
    EXPECT_FALSE(HasAuxType(64));
    EXPECT_EQ(AuxTypeName(1), "CD");
    EXPECT_EQ(AuxTypeName(2), "Line");
    EXPECT_EQ(AuxTypeName(4), "Mic");
    EXPECT_EQ(AuxTypeName(8), "Master");
    EXPECT_EQ(AuxTypeName(32), "Wave");
    EXPECT_EQ(AuxTypeName(32768), "All");
    EXPECT_EQ(AuxTypeName(0), "unkown IO");
    EXPECT_EQ(AuxTypeName(3), "unkown IO");
}

TEST(MixerNoDevicesTest, EveryOperation_DoesNothing_WithoutAuxDevices)
{
    PrivateSettingsDir settings;
    auto fault = std::make_unique<FaultBackend>();
    FaultBackend* backend = fault.get();
    backend->aux.clear();
    auto previous = SetWaveServices(std::move(fault));
    BuildFeatureList();
    EXPECT_EQ(AuxCount(), 0);
    // With all sixteen bits set, only the lack of devices can make this false.
    EXPECT_FALSE(HasAuxType(0xFFFF));
    SetAuxVolume(1, AuxAllInputs);
    SetOutVolume(1, AuxMaster);
    EXPECT_TRUE(backend->auxVolumeLog.empty());
    SetWaveServices(std::move(previous));
}

} // namespace
