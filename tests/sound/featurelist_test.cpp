// The device report: its exact lines for a known set of devices, the
// capability failures, and the counts and format masks it leaves behind.
#include "SoundFixture.h"

#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/Mixer.h"
#include "sound/SoundState.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

class FeatureListTest : public FaultSoundTest {};

TEST_F(FeatureListTest, Report_ListsEveryDevice_WithRightAlignedHex)
{
    // Two inputs, one output, one MIDI device and two aux devices give each count line its own
    // source, and the second input shows that the block of three lines repeats per device.
    StartWith([](FaultBackend& b) {
        b.inNames = {"Card A In", "Card B In"};
        b.outNames = {"Card A Out"};
        b.aux = {{"Line", 2}, {"Master", 8}};
        b.midiCount = 1;
        b.inFormats = 0xFFF;
    }, false);
    // Numbers are padded on the left so that they end in one column: "Formats" has eight blanks
    // before FFF, and "Channels", one letter longer, has nine before the single digit. Aux lines
    // carry the device index, the name and the technology code. The spelling "Channnels" is part
    // of the expected text.
    EXPECT_THAT(FeatureList(),
                ElementsAre("--- Programm Version Win16  1.2d ---", "WaveInNumDevs  : 2",
                            "WaveOutNumDevs : 1", "MidiNumDevs    : 1", "AuxNumDevs     : 2", " ",
                            "WaveIn\xC2\xB4s ----------",
                            "Card A In", "Wave-In Formats        FFF", "Wave-In Channels         2",
                            "Card B In", "Wave-In Formats        FFF", "Wave-In Channels         2",
                            " ", "WaveOut\xC2\xB4s ---------",
                            "Card A Out", "Wave-Out Formats        FFF", "Wave-Out Support          C",
                            "Wave-Out Channnels        2",
                            " ", "WaveAux\xC2\xB4s ---------",
                            "0   Line Tec. 2", "1   Master Tec. 8"));
    EXPECT_EQ(WaveInCount(), 2);
    EXPECT_EQ(WaveOutCount(), 1);
    EXPECT_EQ(MidiOutCount(), 1);
    EXPECT_EQ(AuxCount(), 2);
    EXPECT_EQ(InputFormats(), 0xFFFu);
}

// The seven lines are the title, four counts, a blank and the input heading. The output and aux
// sections are left out as well, not just the input devices.
TEST_F(FeatureListTest, Report_EndsAfterInputHeading_WhenNoInputDevice)
{
    StartWith([](FaultBackend& b) { b.inNames.clear(); }, false);
    EXPECT_EQ(FeatureList().back(), "WaveIn\xC2\xB4s ----------");
    EXPECT_EQ(FeatureList().size(), 7u);
    EXPECT_EQ(InputFormats(), 0u);
}

// Unlike a lack of inputs, a lack of aux devices cuts nothing else off, since their section is the
// last.
TEST_F(FeatureListTest, Report_EndsWithAuxHeading_WhenNoAuxDevice)
{
    StartWith([](FaultBackend& b) { b.aux.clear(); }, false);
    EXPECT_EQ(FeatureList().back(), "WaveAux\xC2\xB4s ---------");
}

struct CapsFailure {
    MMRESULT code;
    const char* text;
};

// Joins the fixture, which gives StartWith, with the parameter interface, which gives GetParam, so
// that one test body serves each code.
class FeatureListCapsTest : public FeatureListTest, public testing::WithParamInterface<CapsFailure> {};

TEST_P(FeatureListCapsTest, Report_NamesReason_WhenCapabilitiesFail)
{
    const CapsFailure failure = GetParam();
    StartWith([&](FaultBackend& b) {
        // The same code is set for the input, the output and the aux device, so one run covers the
        // three prefixes.
        b.inCapsResults = {failure.code};
        b.outCapsResults = {failure.code};
        b.aux = {{"Line", 2, 0, failure.code}};
    }, false);
    const std::string reason = failure.text;
    // A failing device still counts in the header lines, but a single reason line stands in place
    // of its name, formats and channels.
    EXPECT_THAT(FeatureList(),
                ElementsAre("--- Programm Version Win16  1.2d ---", "WaveInNumDevs  : 1",
                            "WaveOutNumDevs : 1", "MidiNumDevs    : 0", "AuxNumDevs     : 1", " ",
                            "WaveIn\xC2\xB4s ----------", "(in:) " + reason,
                            " ", "WaveOut\xC2\xB4s ---------", "(out:) " + reason,
                            " ", "WaveAux\xC2\xB4s ---------", "(Aux:) " + reason));
    EXPECT_EQ(InputFormats(), 0u);
    EXPECT_EQ(InFormatsTable(0), 0u);
    EXPECT_EQ(DeviceName('I', 0), "") << "a slot whose capabilities fail has no name";
    EXPECT_EQ(DeviceName('O', 0), "");
}

// Codes 2, 6 and 7 have texts of their own, while 1 and 32 share the fallback. The umlauts are
// written as UTF-8 bytes; a hex escape swallows all hex digits after it, so a letter from a to f
// directly behind one would need a split literal.
INSTANTIATE_TEST_SUITE_P(Codes, FeatureListCapsTest,
                         testing::Values(CapsFailure{2, "Ung\xC3\xBCltige Ger\xC3\xA4te IDDriver"},
                                         CapsFailure{6, "Kein Treiber"},
                                         CapsFailure{7, "Kein Speicher"},
                                         CapsFailure{1, "unkown Error"},
                                         CapsFailure{32, "unkown Error"}));

TEST_F(FeatureListTest, Report_KeepsLastReadableFormats_AndThreeSlotsOnly)
{
    StartWith([](FaultBackend& b) {
        b.inNames = {"A In", "B In", "C In", "D In", "E In"};
        // Devices 1 and 4 fail. Slot 1 stays 0, and the failure of device 4, which comes last,
        // must not clear the mask that device 3 left, even though device 3 has no slot of its own.
        b.inCapsResults = {0, 6, 0, 0, 6};
    }, false);
    EXPECT_EQ(InFormatsTable(0), 0xFFFu);
    EXPECT_EQ(InFormatsTable(1), 0u);
    EXPECT_EQ(InFormatsTable(2), 0xFFFu);
    EXPECT_EQ(InFormatsTable(3), 0u) << "no room beyond the table";
    EXPECT_EQ(InputFormats(), 0xFFFu) << "device 3 was the last one read";
}

TEST_F(FeatureListTest, Report_CollectsCaptureErrors_AfterDeviceLines)
{
    StartWith();
    // A copy taken before the fault is set, so it holds the device lines alone and doesn't grow
    // with the report.
    const auto deviceLines = FeatureList();
    backend->faults[FaultBackend::Step::InOpen] = MMSYSERR_NODRIVER;
    StartCapture(256, 44100, 0, {});
    auto expected = deviceLines;
    // MMSYSERR_NODRIVER is 6. One failed open adds two lines, first the call with its code and
    // then the text for that code.
    expected.push_back("waveinOpen Error 6");
    expected.push_back(FaultInText(6));
    EXPECT_THAT(FeatureList(), ElementsAreArray(expected));
}

} // namespace
