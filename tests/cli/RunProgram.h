#pragma once
// Runs the built kalvox-cli (KALVOX_CLI_PATH, set by tests/cli/CMakeLists.txt
// for the tests that run it) and gives back what it printed and its exit
// status. Header-only: every *_fixture.cpp is linked into every test here.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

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
inline std::string ProgramCommand(const std::filesystem::path& dir, const std::string& arguments)
{
    return "cd '" + dir.string() + "' && exec '" + KALVOX_CLI_PATH + "' " + arguments + " >'" +
           (dir / "stdout.txt").string() + "' 2>'" + (dir / "stderr.txt").string() + "'";
}

inline ProgramResult ProgramOutcome(const std::filesystem::path& dir, int status)
{
    ProgramResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(dir / "stdout.txt");
    r.err = ReadAll(dir / "stderr.txt");
    return r;
}

inline ProgramResult RunProgram(const std::filesystem::path& dir, const std::string& arguments)
{
    return ProgramOutcome(dir, std::system(ProgramCommand(dir, arguments).c_str()));
}

// kalvox-cli run as RunProgram runs it, but in the background, so a test can
// change the world around it meanwhile.
class RunningProgram {
public:
    RunningProgram(std::filesystem::path directory, const std::string& arguments) : dir(std::move(directory))
    {
        const std::string command = ProgramCommand(dir, arguments);
        pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~RunningProgram()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Waits for the program at most guardMs (only a guard: a program still
    // running then hangs, is killed and reported so).
    ProgramResult finish(int guardMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
        int status = 0;
        while (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                hung = true;
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid = -1;
        return ProgramOutcome(dir, status);
    }

    bool hung = false;

private:
    std::filesystem::path dir;
    pid_t pid = -1;
};
