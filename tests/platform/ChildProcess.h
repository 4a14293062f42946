#pragma once
// A program run as a real child process, for tests of what only a process
// shows: its exit status, how it takes a signal. It inherits this process's
// environment (a PulseServer's too); its output goes to files in its
// folder. Killed and reaped at the end if still running. Header-only.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class ChildProcess {
public:
    ChildProcess(const std::string& program, std::vector<std::string> args, const std::string& dir)
        : dir(dir)
    {
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = dir + "/stdout.txt";
        const std::string err = dir + "/stderr.txt";
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::chdir(dir.c_str()) != 0)
                ::_exit(126);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = ::open("/dev/null", O_RDONLY);
            if (o >= 0)
                ::dup2(o, 1);
            if (e >= 0)
                ::dup2(e, 2);
            if (in >= 0)
                ::dup2(in, 0);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~ChildProcess()
    {
        if (pid > 0 && !status) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid > 0; }

    // Whether the process has a handler for signal (its SigCgt mask says so),
    // waiting for it at most timeout.
    bool WaitUntilCatching(int signal, std::chrono::milliseconds timeout)
    {
        return WaitUntil([&] { return Catches(signal); }, timeout);
    }

    // Polls done() every 20 ms until it holds, the process ends or timeout passes.
    template <typename Done>
    bool WaitUntil(Done done, std::chrono::milliseconds timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (done())
                return true;
            if (Ended())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    }

    void Signal(int signal) const { ::kill(pid, signal); }

    // The exit code, or nothing when it did not exit by itself within
    // timeout (killed then) or was ended by a signal.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout)
    {
        WaitUntil([] { return false; }, timeout);
        if (!Ended()) {
            ::kill(pid, SIGKILL);
            int ignored = 0;
            ::waitpid(pid, &ignored, 0);
            status = ignored;
            return std::nullopt;
        }
        if (!WIFEXITED(*status))
            return std::nullopt;
        return WEXITSTATUS(*status);
    }

    std::string Stderr() const { return ReadFile(dir + "/stderr.txt"); }

private:
    bool Ended()
    {
        if (status)
            return true;
        int s = 0;
        if (::waitpid(pid, &s, WNOHANG) == pid)
            status = s;
        return status.has_value();
    }

    bool Catches(int signal) const
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("SigCgt:", 0) == 0) {
                const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
                return (mask >> (signal - 1) & 1) != 0;
            }
        }
        return false;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string dir;
    pid_t pid = -1;
    std::optional<int> status;
};
