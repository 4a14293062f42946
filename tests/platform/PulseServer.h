#pragma once
// A private sound server for tests and benchmarks that go through the real
// ALSA path: PulseAudio, or PipeWire with pipewire-pulse and WirePlumber.
// Either way it gets its own runtime, state and home directory under /tmp,
// a null sink "kalvox_null" at 44.1 kHz as default sink and its monitor as
// default source, and a PulseAudio-protocol unix socket of its own that
// ALSA's pulse plugin and pactl reach. The constructor points this process's
// ALSA default PCM and control device (a private ALSA config) and pactl at
// it; the destructor stops the server's processes by their ids.
//
// PipeWire runs without a session bus: WirePlumber's flatpak portal (the
// only part of the session manager that needs one) is switched off in its
// private configuration, and so are its ALSA, camera and Bluetooth monitors,
// so it never touches the machine's own devices. PipeWire's own bus modules
// (portal, real-time kit) fail softly and are left as they are.
// Header-only so each test program that wants one includes it.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

enum class ServerKind { PulseAudio, PipeWire };

inline const char* ServerName(ServerKind kind)
{
    return kind == ServerKind::PulseAudio ? "PulseAudio" : "PipeWire";
}

// For test parameters in messages.
inline void PrintTo(ServerKind kind, std::ostream* out)
{
    *out << ServerName(kind);
}

class PulseServer {
public:
    static constexpr const char* SinkName = "kalvox_null";
    static constexpr int RateHz = 44100;

    explicit PulseServer(ServerKind kind = ServerKind::PulseAudio) : serverKind(kind)
    {
        namespace fs = std::filesystem;
        if (Find("pactl").empty()) {
            why = "pactl not installed (package pulseaudio-utils)";
            return;
        }
        if (!fs::exists("/usr/share/alsa/alsa.conf") || !PulsePluginInstalled()) {
            why = "ALSA's pulse plugin not installed (package libasound2-plugins)";
            return;
        }
        if (kind == ServerKind::PulseAudio && Find("pulseaudio").empty()) {
            why = "pulseaudio not installed (package pulseaudio; scripts/test installs it only where no PipeWire "
                  "is installed)";
            return;
        }
        if (kind == ServerKind::PipeWire &&
            (Find("pipewire").empty() || Find("pipewire-pulse").empty() || Find("wireplumber").empty())) {
            why = "pipewire, pipewire-pulse or wireplumber not installed (packages pipewire, pipewire-pulse, "
                  "wireplumber; scripts/test installs them only where no PulseAudio is installed)";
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
        {
            std::ofstream client(dir + "/client.conf");
            client << "autospawn = no\n";
        }

        // The server's own environment: nothing shared with another server.
        env = {
            "HOME=" + dir + "/home",
            "XDG_RUNTIME_DIR=" + dir + "/run",
            "PULSE_RUNTIME_PATH=" + dir + "/run/pulse",
            "PULSE_STATE_PATH=" + dir + "/home",
            "XDG_CONFIG_HOME=" + dir + "/home",
            "XDG_STATE_HOME=" + dir + "/home",
            "PATH=/usr/bin:/bin",
        };
        fs::create_directories(dir + "/run/pulse");
        socket = dir + "/run/pulse/native";
        if (kind == ServerKind::PulseAudio)
            StartPulseAudio();
        else
            StartPipeWire();
        if (!why.empty())
            return;

        {
            std::ofstream alsa(dir + "/asound.conf");
            alsa << "pcm.!default { type pulse server \"unix:" << socket << "\" }\n"
                 << "ctl.!default { type pulse server \"unix:" << socket << "\" }\n";
        }
        setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        setenv("PULSE_CLIENTCONFIG", (dir + "/client.conf").c_str(), 1);
        setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + dir + "/asound.conf").c_str(), 1);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!alive())
                break;
            if (ReadyForClients()) {
                up = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        why = std::string(ServerName(kind)) + " did not answer; see the logs in " + dir;
        // Kept for reading: the directory stays when the server failed.
        dir.clear();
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

    ServerKind kind() const { return serverKind; }
    bool running() const { return up; }
    // Why the server is not running (for GTEST_SKIP or a failure message).
    const std::string& reason() const { return why; }

    // Stops the server's processes by their ids, the last started first, and waits for them.
    void stop()
    {
        for (auto it = pids.rbegin(); it != pids.rend(); ++it)
            StopProcess(*it);
        pids.clear();
        up = false;
    }

    // Kills the server outright (no goodbye to its clients) and waits for it.
    void killNow()
    {
        for (const pid_t pid : pids)
            kill(pid, SIGKILL);
        for (const pid_t pid : pids)
            waitpid(pid, nullptr, 0);
        pids.clear();
        up = false;
    }

    // Freezes the server (SIGSTOP, every process of it): its clients'
    // connections stay open and nothing answers them until resume().
    void freeze() const
    {
        for (const pid_t pid : pids)
            kill(pid, SIGSTOP);
    }

    void resume() const
    {
        for (const pid_t pid : pids)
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

    // The test source's (the sink's monitor) per-channel levels in dB.
    std::vector<double> SourceDecibels() const
    {
        return Decibels(pactl("get-source-volume " + std::string(SinkName) + ".monitor"));
    }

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
    void StartPulseAudio()
    {
        {
            std::ofstream script(dir + "/server.pa");
            script << "load-module module-null-sink sink_name=" << SinkName << " rate=" << RateHz
                   // A rewound sink renders again what its monitor already
                   // recorded, so a stream's first frames would be lost.
                   // Floats, as a desktop's server mixes (and PipeWire's
                   // graph runs): what the program hands over is not cut to
                   // 16 bits on the way.
                   << " channels=2 format=float32le norewinds=1\n"
                   << "set-default-sink " << SinkName << "\n"
                   << "set-default-source " << SinkName << ".monitor\n"
                   << "load-module module-native-protocol-unix socket=" << socket << " auth-anonymous=1\n";
        }
        // Root needs --system=false spelled out to run a user-mode server.
        Start({Find("pulseaudio"), "--daemonize=no", "--system=false", "--exit-idle-time=-1", "--use-pid-file=no",
               "--disable-shm=yes", "-n", "-F", dir + "/server.pa", "--log-target=stderr"},
              "pulse.log");
    }

    void StartPipeWire()
    {
        namespace fs = std::filesystem;
        const std::string config = dir + "/home";
        fs::create_directories(config + "/pipewire/pipewire.conf.d");
        fs::create_directories(config + "/wireplumber/main.lua.d");
        fs::create_directories(config + "/wireplumber/bluetooth.lua.d");
        {
            // The graph runs at the test rate; the sink drives it on its own timer.
            std::ofstream conf(config + "/pipewire/pipewire.conf.d/kalvox.conf");
            conf << "context.properties = { default.clock.rate = " << RateHz
                 << " default.clock.allowed-rates = [ " << RateHz << " ] }\n"
                 << "context.objects = [\n"
                 << "  { factory = adapter args = { factory.name = support.null-audio-sink node.name = " << SinkName
                 << " node.description = \"Kalvox test sink\" media.class = Audio/Sink object.linger = true"
                 << " audio.position = [ FL FR ] audio.rate = " << RateHz << " monitor.channel-volumes = true } }\n"
                 << "]\n";
        }
        {
            // Files named as WirePlumber's own replace them: no device
            // monitors, and no portal (which needs a session bus).
            std::ofstream all(config + "/wireplumber/main.lua.d/90-enable-all.lua");
            all << "load_module(\"metadata\")\n"
                << "default_access.properties[\"enable-flatpak-portal\"] = false\n"
                << "default_access.enable()\n"
                << "device_defaults.enable()\n"
                << "stream_defaults.enable()\n";
            std::ofstream bluetooth(config + "/wireplumber/bluetooth.lua.d/90-enable-all.lua");
            bluetooth << "-- no Bluetooth monitor in a test server\n";
        }
        Start({Find("pipewire")}, "pipewire.log");
        // The session manager and the pulse server connect to PipeWire's socket.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(dir + "/run/pipewire-0") && alive() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!fs::exists(dir + "/run/pipewire-0")) {
            why = "pipewire did not start; see " + dir + "/pipewire.log";
            dir.clear();
            return;
        }
        Start({Find("wireplumber")}, "wireplumber.log");
        Start({Find("pipewire-pulse")}, "pipewire-pulse.log");
    }

    // Forks and runs args with the server's environment, output into log.
    void Start(std::vector<std::string> args, const std::string& logName)
    {
        if (!why.empty())
            return;
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string log = dir + "/" + logName;
        const pid_t pid = fork();
        if (pid == 0) {
            // Only async-signal-safe calls from here to exec. The server dies
            // with this process even when a test crashes, so none is left behind.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (pid < 0) {
            why = args[0] + " did not start";
            return;
        }
        pids.push_back(pid);
    }

    // The server answers pactl with our sink and its monitor as the defaults.
    bool ReadyForClients() const
    {
        if (serverKind == ServerKind::PulseAudio)
            return Run("pactl info >/dev/null 2>&1") == 0;
        const std::string info = pactl("info");
        if (info.find(std::string("Default Sink: ") + SinkName + "\n") != std::string::npos &&
            info.find(std::string("Default Source: ") + SinkName + ".monitor\n") != std::string::npos)
            return true;
        // WirePlumber takes the defaults once it has seen the sink.
        if (!info.empty()) {
            pactl(std::string("set-default-sink ") + SinkName);
            pactl(std::string("set-default-source ") + SinkName + ".monitor");
        }
        return false;
    }

    static void StopProcess(pid_t pid)
    {
        kill(pid, SIGTERM);
        // A frozen server gets the signal only once it runs again.
        kill(pid, SIGCONT);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    // Every process of the server still runs.
    bool alive() const
    {
        if (pids.empty())
            return false;
        for (const pid_t pid : pids) {
            if (waitpid(pid, nullptr, WNOHANG) != 0)
                return false;
        }
        return true;
    }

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

    const ServerKind serverKind;
    std::string dir;
    std::string socket;
    std::string why;
    std::vector<std::string> env;
    std::vector<pid_t> pids;
    bool up = false;
};
