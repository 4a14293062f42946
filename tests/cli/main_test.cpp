#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "RunProgram.h"
#include "sound_file_fixture.h"

namespace {

class CliProgramTest : public SoundFileTest {
protected:
    // Runs the built kalvox-cli with the arguments (shell-quoted here).
    ProgramResult Run(const std::string& arguments) { return RunProgram(dir, arguments); }
};

TEST_F(CliProgramTest, PrintsUsageAndFails_WithoutCommand)
{
    const ProgramResult r = Run("");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Usage: kalvox-cli COMMAND", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("  spectrum  "), std::string::npos) << r.err;
}

TEST_F(CliProgramTest, PrintsUsageToStdout_ForHelp)
{
    const ProgramResult r = Run("--help");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("Usage: kalvox-cli COMMAND", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST_F(CliProgramTest, RefusesUnknownCommand_WithOneLine)
{
    const ProgramResult r = Run("spectra x.wav");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kalvox-cli: unknown command 'spectra' (try kalvox-cli --help)\n");
}

TEST_F(CliProgramTest, RunsSpectrumCommand_WithItsArguments)
{
    SoundFileShape shape;
    shape.channels = 1;
    const std::string file = Write("tone.wav", shape, SineCodes(16, 0.5, 16, 512, 512));
    const ProgramResult r = Run("spectrum --points 512 --window None '" + file + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("frequency_hz,left_db,right_db\n0.000,", 0), 0u) << r.out.substr(0, 80);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 257);

    const ProgramResult bare = Run("spectrum");
    EXPECT_EQ(bare.code, 2);
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.err.rfind("Usage: kalvox-cli spectrum", 0), 0u) << bare.err;
}

} // namespace
