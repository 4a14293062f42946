// kalvox-cli devices prints the device report the program builds.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/DevicesCommand.h"
#include "sound/FeatureList.h"
#include "RunProgram.h"
#include "sound_file_fixture.h"

namespace {

// Checks the devices command by two routes. The listing and the refusal run the built program in
// the test's directory and read back its exit status and captured output; the help text comes from
// calling the command function in this process with string streams.
class DevicesProgramTest : public SoundFileTest {
protected:
    ProgramResult Run(const std::string& arguments) { return RunProgram(dir, "devices " + arguments); }
};

TEST_F(DevicesProgramTest, Devices_PrintsFeatureList_OneLinePerEntry)
{
    const ProgramResult r = Run("");
    ASSERT_EQ(r.code, 0) << r.err;

    // The same system seen from here gives the same report.
    BuildFeatureList();
    // Every entry ends in a newline, the last one included, because the output is compared whole.
    std::string expected;
    for (const std::string& line : FeatureList())
        expected += line + "\n";
    EXPECT_EQ(r.out, expected);
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix.
    EXPECT_EQ(r.out.rfind("--- Programm Version Win16  1.2d ---\nWaveInNumDevs  : ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Kalvox Loopback In\nWave-In Formats        FFF\nWave-In Channels         2\n"),
              std::string::npos)
        << "the built-in card is always there";
    EXPECT_NE(r.out.find(" Master Tec. 8\n"), std::string::npos);
}

TEST_F(DevicesProgramTest, Devices_RefusesArguments)
{
    const ProgramResult r = Run("extra");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("kalvox-cli devices: unexpected argument 'extra'"), std::string::npos) << r.err;
}

TEST(DevicesCommandTest, Devices_PrintsUsage_ForHelp)
{
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunDevicesCommand({"--help"}, out, err), ExitOk);
    EXPECT_EQ(out.str().rfind("Usage: kalvox-cli devices", 0), 0u);
    EXPECT_EQ(err.str(), "");
}

} // namespace
