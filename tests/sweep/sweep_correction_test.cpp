/*
 * Feeds fixed V1/V2 pairs through CorrectSweepValues and checks what is subtracted in each mode.
 * The fixture writes two small correction files, and Make loads both and switches each side on or
 * off. One test walks a table of modes, the other compares raw bytes with both sides off.
 */
#include "sweep/SweepCorrection.h"
#include "tests/correction/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Input file: 2 dB and 10 degrees flat; output file: 5 dB flat.
class SweepCorrectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Both ends carry the same figures, so 1000 Hz in between reads 2 dB and 10 degrees. The
        // temporary stream closes at the end of the statement, so the file is complete before Make
        // loads it.
        std::ofstream(dir / "in.txt") << "100 2 10\n10000 2 10\n";
        std::ofstream(dir / "out.txt") << "100 5\n10000 5\n";
    }
    Corrections Make(bool input, bool output, CorrectionChannels channels)
    {
        Corrections c;
        // Both files are loaded even for a side that stays off, so the off cases test the switch
        // and not an absent file.
        c.Load(CorrectionSide::Input, (dir / "in.txt").string());
        c.Load(CorrectionSide::Output, (dir / "out.txt").string());
        c.SetActive(CorrectionSide::Input, input);
        c.SetActive(CorrectionSide::Output, output);
        c.SetInputChannels(channels);
        return c;
    }

    TempDir temp;
    // Must stay below temp: members are initialised in declaration order, and this one reads
    // temp.path.
    const std::filesystem::path dir = temp.path;
};

struct ModeCase {
    const char* name;
    bool input;
    bool output;
    CorrectionChannels channels;
    bool leftReference;
    bool phaseOn;
    float v1;
    float v2;
    bool corrected;
};

class SweepCorrectionModes : public SweepCorrectionTest, public testing::WithParamInterface<ModeCase> {};

// Measured: V1 -20, V2 -30 at 1 kHz.
TEST_P(SweepCorrectionModes, SubtractsWhatTheModeTakes)
{
    const ModeCase& c = GetParam();
    const Corrections corrections = Make(c.input, c.output, c.channels);
    const SweepValues v = CorrectSweepValues({-20.0F, -30.0F}, corrections, c.leftReference, c.phaseOn, 1000.0F);
    EXPECT_FLOAT_EQ(v.V1, c.v1);
    EXPECT_FLOAT_EQ(v.V2, c.v2);
    EXPECT_EQ(SweepCorrected(corrections, c.leftReference), c.corrected);
}

using C = CorrectionChannels;
// With both files in stereo, V1 gives -20 - 2 - 5 = -27 and V2 gives -30 - 2 = -32, as the output
// file touches only V1. In reference mode an equal input correction on both channels cancels, so
// the sweep counts as uncorrected.
INSTANTIATE_TEST_SUITE_P(
    Modes, SweepCorrectionModes,
    testing::Values(
        ModeCase{"reference_input_right", true, false, C::Right, true, false, -22, -30, true},
        ModeCase{"reference_input_right_phase", true, false, C::Right, true, true, -22, -40, true},
        ModeCase{"reference_input_both_cancels", true, false, C::Both, true, true, -20, -30, false},
        ModeCase{"reference_output_not_applied", false, true, C::Right, true, true, -20, -30, false},
        ModeCase{"stereo_input_right", true, false, C::Right, false, false, -22, -30, true},
        ModeCase{"stereo_input_both", true, false, C::Both, false, false, -22, -32, true},
        ModeCase{"stereo_output_right_only", false, true, C::Right, false, false, -25, -30, true},
        ModeCase{"stereo_both_files", true, true, C::Both, false, false, -27, -32, true},
        ModeCase{"all_off", false, false, C::Both, false, false, -20, -30, false}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// Off, the values come back bit for bit, whatever they are.
TEST_F(SweepCorrectionTest, Off_GivesTheMeasuredBitsUnchanged)
{
    const Corrections off = Make(false, false, CorrectionChannels::Both);
    for (const SweepValues measured : {SweepValues{-0.0F, 0.0F}, SweepValues{-12.345678F, 179.99F},
                                       SweepValues{1e-30F, -1e30F}}) {
        for (const bool reference : {true, false}) {
            const SweepValues v = CorrectSweepValues(measured, off, reference, true, 1234.5F);
            // Compares bytes because == would accept 0.0 in place of -0.0.
            EXPECT_EQ(std::memcmp(&v, &measured, sizeof v), 0);
        }
    }
}

} // namespace
