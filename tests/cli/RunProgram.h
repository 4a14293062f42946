#pragma once
// Runs the built kalvox-cli (KALVOX_CLI_PATH, set by tests/cli/CMakeLists.txt
// for the tests that run it) and gives back what it printed and its exit
// status. Header-only: every *_fixture.cpp is linked into every test here.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct ProgramResult {
    int code = -1; // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

inline std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs kalvox-cli with arguments (a shell word list: quote what needs it)
// in dir, so relative names and anything it writes stay in the test's
// directory; stdout and stderr go through stdout.txt and stderr.txt there.
inline ProgramResult RunProgram(const std::filesystem::path& dir, const std::string& arguments)
{
    const std::filesystem::path out = dir / "stdout.txt";
    const std::filesystem::path err = dir / "stderr.txt";
    const std::string command = "cd '" + dir.string() + "' && '" + KALVOX_CLI_PATH + "' " + arguments + " >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ProgramResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}
