/*
 * These tests run kalvox-cli as a separate process and check the three things a caller sees: exit
 * code, standard output and standard error. Tests go through the fixture's Run, except the
 * full-device one, which builds its own shell line to redirect the output and hands the status to
 * ProgramOutcome. The codes kept here are 0 for success, 2 for a command line that cannot be used
 * and 1 for a result that cannot be written. Error texts belong on standard error, so standard
 * output stays empty when a command is refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "RunProgram.h"
#include "cli/DevicesCommand.h"
#include "cli/DistortionCommand.h"
#include "cli/RecordCommand.h"
#include "cli/ScopeCommand.h"
#include "cli/SpectrumCommand.h"
#include "cli/SweepCommand.h"
#include "cli/TransferCommand.h"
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
    // With start position 0, rfind can match only at the very beginning, so this demands that the
    // output starts with the text; find would accept it anywhere.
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

// Every summary starts in one column, two blanks after the longest name,
// also after "distortion", the longest.
TEST_F(CliProgramTest, HelpListsEveryCommand_OnOneLineEach)
{
    const ProgramResult r = Run("--help");
    ASSERT_EQ(r.code, 0);
    const CliCommand* const commands[] = {&SpectrumCommand, &RecordCommand,     &SweepCommand,  &ScopeCommand,
                                          &DistortionCommand, &TransferCommand, &DevicesCommand};
    // The options are not in the commands array, so the longer one seeds the maximum. "distortion"
    // raises it from 9 to 10, and the two blanks make 12, which leaves 6 blanks after "--help".
    std::size_t width = std::string("--version").size();
    for (const CliCommand* command : commands)
        width = std::max(width, std::string(command->Name).size());
    width += 2;
    const auto entry = [width](const std::string& name, const std::string& text) {
        // The newlines on both sides make the match cover a whole line, so extra text after the
        // summary fails too. The subtraction is unsigned: a name longer than width would wrap
        // around.
        return "\n  " + name + std::string(width - name.size(), ' ') + text + "\n";
    };
    for (const CliCommand* command : commands) {
        const std::string line = entry(command->Name, command->Summary);
        const auto at = r.out.find(line);
        EXPECT_NE(at, std::string::npos) << command->Name << " in\n" << r.out;
        // If the first search failed, at + 1 wraps to 0 and this one finds nothing either, so a
        // missing entry is not also reported as doubled.
        EXPECT_EQ(r.out.find(line, at + 1), std::string::npos) << command->Name << " twice";
    }
    EXPECT_NE(r.out.find(entry("--help", "this list")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(entry("--version", "the program's version and git revision")), std::string::npos) << r.out;
    // A literal line checks the column independently of the width computed above.
    EXPECT_NE(r.out.find("\n  distortion  THD"), std::string::npos) << r.out;
}

TEST_F(CliProgramTest, PrintsVersionWithRevision_AndSucceeds)
{
    const ProgramResult r = Run("--version");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Kalvox 1.2d (git ", 0), 0u) << r.out;
    // One line, the revision not empty.
    ASSERT_GT(r.out.size(), std::string("Kalvox 1.2d (git )\n").size()) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    // The ASSERT on the size also protects this line: with fewer than two characters the
    // subtraction would wrap and substr would throw.
    EXPECT_EQ(r.out.substr(r.out.size() - 2), ")\n") << r.out;
}

TEST_F(CliProgramTest, RefusesUnknownCommand_WithOneLine)
{
    const ProgramResult r = Run("spectra x.wav");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kalvox-cli: unknown command 'spectra' (try kalvox-cli --help)\n");

    // The shell's printf turns \n into a real newline, and the double quotes keep the name one
    // argument. The message must show it as backslash and n, which keeps the error on one line.
    const ProgramResult broken = Run("\"$(printf 'swe\\nep')\" x.wav");
    EXPECT_EQ(broken.code, 2);
    EXPECT_EQ(broken.err, "kalvox-cli: unknown command 'swe\\nep' (try kalvox-cli --help)\n");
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
    // The header and 256 rows, half of the 512 points.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 257);

    const ProgramResult bare = Run("spectrum");
    EXPECT_EQ(bare.code, 2);
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.err.rfind("Usage: kalvox-cli spectrum", 0), 0u) << bare.err;
}

// Standard output on a full device: every command that writes its result
// there says so in one line and exits 1, as the man page gives.
TEST_F(CliProgramTest, ResultCommands_Exit1_WithOneLine_WhenStandardOutputIsFull)
{
    // Writes to this Linux device fail with ENOSPC; a system without it cannot produce the
    // condition.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    SoundFileShape shape;
    shape.channels = 1;
    const std::string file = Write("tone.wav", shape, SineCodes(16, 0.5, 16, 512, 512));
    struct Case {
        std::string command;
        std::string arguments;
    };
    const Case cases[] = {
        {"spectrum", "--points 512 '" + file + "'"},
        {"distortion", "--points 512 '" + file + "'"},
        {"sweep", "--in loopback --out loopback --steps 2"},
        {"sweep", "--in loopback --out loopback --steps 2 --format frd"},
        {"scope", "--in loopback --out loopback"},
        {"transfer", "--in loopback --out loopback --points 512 --average 2"},
        {"transfer", "--in loopback --out loopback --points 512 --average 2 --format frd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.arguments);
        // The exec replaces the shell, so the status is the program's own, and the cd comes first
        // as in a run from the test's directory.
        const std::string command = "cd '" + dir.string() + "' && exec '" + KALVOX_CLI_PATH + "' " + c.command +
                                    " " + c.arguments + " >/dev/full 2>'" + (dir / "stderr.txt").string() + "'";
        const ProgramResult r = ProgramOutcome(dir, std::system(command.c_str()));
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "kalvox-cli " + c.command + ": cannot write the result to standard output\n");
    }
}

} // namespace
