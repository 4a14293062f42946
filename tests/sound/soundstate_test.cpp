// The device table and the small operations on it.
#include "SoundFixture.h"

#include "sound/FeatureList.h"
#include "sound/SoundState.h"

#include <gmock/gmock.h>

namespace {

// The tests start the sound system on a fake card, call one table operation and read the entry or
// index back. By default the card has one input and one output, while the table has three slots
// each way, so a slot can be inside the table and still have no device.
class SoundStateTest : public FaultSoundTest {};

TEST_F(SoundStateTest, SetInFormat_StoresBits24As32WithBlockAlign8)
{
    StartWith();
    // Slot 1 has no device but still takes a format. 24 bits become 32, so a frame is 2 * 4 = 8
    // bytes and a second 48000 * 8 = 384000.
    SetInFormat(1, "Card In", 48000, 2, 24, true);
    const DeviceEntry& entry = InDeviceEntry(1);
    EXPECT_EQ(entry.ProductName, "Card In");
    EXPECT_EQ(entry.WaveFormat.wFormatTag, 1);
    EXPECT_EQ(entry.WaveFormat.wBitsPerSample, 32);
    EXPECT_EQ(entry.WaveFormat.nBlockAlign, 8);
    EXPECT_EQ(entry.WaveFormat.nAvgBytesPerSec, 384000u);
    EXPECT_TRUE(entry.SwapChannels);
}

TEST_F(SoundStateTest, SetInFormat_KeepsBitsAndSwap_WhenBitsZero)
{
    StartWith();
    SetInFormat(0, "", 44100, 2, 8, true);
    // Zero bits make the call ignore the exchange flag too, so true survives the false passed
    // here. The frame stays at two 8-bit channels, 2 bytes, and 22050 * 2 = 44100 bytes a second.
    SetInFormat(0, "", 22050, 0, 0, false);
    const DeviceEntry& entry = InDeviceEntry(0);
    EXPECT_EQ(entry.ProductName, "Fault Card In") << "an empty name keeps the old one";
    EXPECT_EQ(entry.WaveFormat.wBitsPerSample, 8);
    EXPECT_TRUE(entry.SwapChannels);
    EXPECT_EQ(entry.WaveFormat.nSamplesPerSec, 22050u);
    EXPECT_EQ(entry.WaveFormat.nBlockAlign, 2);
    EXPECT_EQ(entry.WaveFormat.nAvgBytesPerSec, 44100u);
}

TEST_F(SoundStateTest, SetFormat_IgnoresSlotOutsideTable)
{
    StartWith();
    // A copy, not a reference, so that a stray write to the last slot would show in the
    // comparison.
    const DeviceEntry before = OutDeviceEntry(2);
    SetOutFormat(3, "Elsewhere Out", 8000, 2, 16, false);
    SetOutFormat(9999, "Elsewhere Out", 8000, 2, 16, false);
    EXPECT_EQ(OutDeviceEntry(2).ProductName, before.ProductName);
    EXPECT_EQ(OutDeviceEntry(2).WaveFormat.nSamplesPerSec, before.WaveFormat.nSamplesPerSec);
    EXPECT_EQ(OutDeviceEntry(9999).ProductName, "");
    // Reading past the table gives a blank entry with 0 bits, unlike an unused slot inside it,
    // which holds the defaults.
    EXPECT_EQ(InDeviceEntry(3).WaveFormat.wBitsPerSample, 0);
}

TEST_F(SoundStateTest, InFormatSupported_AsksDevice_OnlyForListedRates)
{
    StartWith();
    EXPECT_FALSE(InFormatSupported(96000, 16));
    // An unlisted rate is turned down before the device is asked.
    EXPECT_EQ(backend->CallCount("waveInQuery"), 0);

    EXPECT_TRUE(InFormatSupported(44100, 16));
    EXPECT_EQ(backend->CallCount("waveInQuery"), 1);
    EXPECT_EQ(backend->lastInFormat.nBlockAlign, 4);
    EXPECT_EQ(backend->lastInFormat.nAvgBytesPerSec, 176400u);

    // A listed rate is not enough: the device's own refusal decides.
    backend->faults[FaultBackend::Step::InQuery] = WAVERR_BADFORMAT;
    EXPECT_FALSE(InFormatSupported(8000, 8));
}

TEST_F(SoundStateTest, SelectDevice_FallsBackToSlot0_WhenSlotMissing)
{
    StartWith();
    SelectInDevice(2);
    EXPECT_EQ(InDeviceIndex(), 0);
    SelectOutDevice(1);
    EXPECT_EQ(OutDeviceIndex(), 0);
}

TEST_F(SoundStateTest, SelectDevice_StaysInsideTable_WithMoreDevices)
{
    StartWith([](FaultBackend& b) {
        b.inNames = {"A In", "B In", "C In", "D In", "E In"};
        b.outNames = {"A Out", "B Out", "C Out", "D Out"};
    });
    SelectInDevice(2);
    EXPECT_EQ(InDeviceIndex(), 2);
    // A fifth input exists, but index 4 lies past the table, so the choice goes to slot 0 rather
    // than the last slot.
    SelectInDevice(4);
    EXPECT_EQ(InDeviceIndex(), 0) << "the table has three slots";
    SelectOutDevice(3);
    EXPECT_EQ(OutDeviceIndex(), 0);
}

TEST_F(SoundStateTest, DeviceName_IsEmpty_OutsideCountOrForOtherKinds)
{
    StartWith();
    EXPECT_EQ(DeviceName('I', 0), "Fault Card In");
    EXPECT_EQ(DeviceName('O', 0), "Fault Card Out");
    // Slot 1 is inside the table; the number of devices sets the limit here.
    EXPECT_EQ(DeviceName('I', 1), "");
    EXPECT_EQ(DeviceName('X', 0), "");
    EXPECT_EQ(DeviceName('i', 0), "");
}

TEST_F(SoundStateTest, DeviceBitsAndRates_ChangeOnlyWhenPositive)
{
    StartWith();
    SetDeviceBits(8, 32);
    // Zero leaves each direction's value as it was.
    SetDeviceBits(0, 0);
    EXPECT_EQ(GetDeviceBits().inBits, 8);
    EXPECT_EQ(GetDeviceBits().outBits, 32);
    SetDeviceRates(11025, 0);
    EXPECT_EQ(GetDeviceRates().inRateHz, 11025u);
    EXPECT_EQ(GetDeviceRates().outRateHz, 44100u);
    // 8-bit frames would take 2 bytes; the 4 still belongs to the 16 bits set at the start.
    EXPECT_EQ(InDeviceEntry(0).WaveFormat.nBlockAlign, 4) << "derived fields follow at the next start";
}

} // namespace
