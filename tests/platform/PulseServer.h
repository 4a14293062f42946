#pragma once
// A private PulseAudio server for tests and benchmarks that go through the
// real ALSA path: its own runtime, state and home directory under /tmp, a
// null sink as default sink and its monitor as default source, reached over
// its own unix socket. The constructor points this process's ALSA default
// PCM and control device (a private ALSA config) and pactl at it; the
// destructor stops the server by its process id. Header-only so each test
// program that wants one includes it.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class PulseServer {
public:
    static constexpr const char* SinkName = "kalvox_null";
    static constexpr int RateHz = 44100;

    PulseServer()
    {
        namespace fs = std::filesystem;
        const std::string pulseaudio = Find("pulseaudio");
        if (pulseaudio.empty() || Find("pactl").empty()) {
            why = "pulseaudio or pactl not installed (packages pulseaudio, pulseaudio-utils)";
            return;
        }
        if (!fs::exists("/usr/share/alsa/alsa.conf") || !PulsePluginInstalled()) {
            why = "ALSA's pulse plugin not installed (package libasound2-plugins)";
            return;
        }
        char pattern[] = "/tmp/kalvox-pulse-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            why = "no temporary directory";
            return;
        }
        dir = pattern;
        fs::create_directories(dir + "/run");
        fs::create_directories(dir + "/home");
        socket = dir + "/run/native";
        {
            std::ofstream script(dir + "/server.pa");
            script << "load-module module-null-sink sink_name=" << SinkName << " rate=" << RateHz
                   // A rewound sink renders again what its monitor already
                   // recorded, so a stream's first frames would be lost.
                   << " channels=2 norewinds=1\n"
                   << "set-default-sink " << SinkName << "\n"
                   << "set-default-source " << SinkName << ".monitor\n"
                   << "load-module module-native-protocol-unix socket=" << socket << " auth-anonymous=1\n";
        }
        {
            std::ofstream client(dir + "/client.conf");
            client << "autospawn = no\n";
        }
        {
            std::ofstream alsa(dir + "/asound.conf");
            alsa << "pcm.!default { type pulse server \"unix:" << socket << "\" }\n"
                 << "ctl.!default { type pulse server \"unix:" << socket << "\" }\n";
        }

        // The server's own environment: nothing shared with another server.
        std::vector<std::string> env = {
            "HOME=" + dir + "/home",
            "XDG_RUNTIME_DIR=" + dir + "/run",
            "PULSE_RUNTIME_PATH=" + dir + "/run",
            "PULSE_STATE_PATH=" + dir + "/home",
            "XDG_CONFIG_HOME=" + dir + "/home",
            "PATH=/usr/bin:/bin",
        };
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // Root needs --system=false spelled out to run a user-mode server.
        std::vector<std::string> args = {pulseaudio,          "--daemonize=no",     "--system=false",
                                         "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                                         "-n",                  "-F",                dir + "/server.pa",
                                         "--log-target=stderr"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        const std::string log = dir + "/pulse.log";
        pid = fork();
        if (pid == 0) {
            // Only async-signal-safe calls from here to exec. The server dies
            // with this process even when a test crashes, so none is left behind.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            execve(pulseaudio.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        if (pid < 0) {
            pid = -1;
            why = "pulseaudio did not start";
            return;
        }

        setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        setenv("PULSE_CLIENTCONFIG", (dir + "/client.conf").c_str(), 1);
        setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + dir + "/asound.conf").c_str(), 1);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            if (alive() && Run("pactl info >/dev/null 2>&1") == 0) {
                up = true;
                return;
            }
            if (!alive())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        why = "pulseaudio did not answer; see " + log;
    }

    ~PulseServer()
    {
        stop();
        if (!dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }

    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool running() const { return up; }
    // Why the server is not running (for GTEST_SKIP or a failure message).
    const std::string& reason() const { return why; }

    // Stops the server by its process id and waits for it.
    void stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        // A frozen server gets the signal only once it runs again.
        kill(pid, SIGCONT);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                up = false;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        up = false;
    }

    // Kills the server outright (no goodbye to its clients) and waits for it.
    void killNow()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        up = false;
    }

    // Freezes the server (SIGSTOP): its clients' connections stay open and
    // nothing answers them until resume().
    void freeze() const
    {
        if (pid > 0)
            kill(pid, SIGSTOP);
    }

    void resume() const
    {
        if (pid > 0)
            kill(pid, SIGCONT);
    }

    // pactl's output for args, against this server.
    std::string pactl(const std::string& args) const
    {
        std::string output;
        FILE* pipe = popen(("pactl " + args + " 2>/dev/null").c_str(), "r");
        if (pipe == nullptr)
            return output;
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        pclose(pipe);
        return output;
    }

    // Lines of `pactl list short what` (sink-inputs, source-outputs, clients).
    std::vector<std::string> list(const std::string& what) const
    {
        std::vector<std::string> lines;
        std::string text = pactl("list short " + what);
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty())
                lines.push_back(line);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return lines;
    }

    // The test sink's per-channel levels in dB.
    std::vector<double> SinkDecibels() const { return Decibels(pactl("get-sink-volume " + std::string(SinkName))); }

    // Whether both channels of the test sink stand at db, within 0.05 dB.
    bool SinkAt(double db) const
    {
        const std::vector<double> sink = SinkDecibels();
        return sink.size() == 2 && std::fabs(sink[0] - db) < 0.05 && std::fabs(sink[1] - db) < 0.05;
    }

    // The per-channel levels in dB of a pactl volume report, e.g.
    // "front-left: 16384 / 25% / -36.12 dB"; -1e9 for "-inf dB".
    static std::vector<double> Decibels(const std::string& text)
    {
        std::vector<double> values;
        for (std::size_t at = text.find(" dB"); at != std::string::npos; at = text.find(" dB", at + 3)) {
            const std::size_t slash = text.rfind('/', at);
            if (slash == std::string::npos)
                continue;
            const std::string number = text.substr(slash + 1, at - slash - 1);
            values.push_back(number.find("inf") != std::string::npos ? -1e9 : std::strtod(number.c_str(), nullptr));
        }
        return values;
    }

private:
    bool alive() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

    static int Run(const std::string& command) { return std::system(command.c_str()); }

    static std::string Find(const std::string& program)
    {
        for (const char* d : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
            const std::string path = std::string(d) + program;
            if (access(path.c_str(), X_OK) == 0)
                return path;
        }
        return {};
    }

    static bool PulsePluginInstalled()
    {
        for (const char* d : {"/usr/lib/x86_64-linux-gnu/alsa-lib", "/usr/lib/aarch64-linux-gnu/alsa-lib",
                              "/usr/lib/alsa-lib", "/usr/lib64/alsa-lib"}) {
            if (std::filesystem::exists(std::string(d) + "/libasound_module_pcm_pulse.so"))
                return true;
        }
        return false;
    }

    std::string dir;
    std::string socket;
    std::string why;
    pid_t pid = -1;
    bool up = false;
};
