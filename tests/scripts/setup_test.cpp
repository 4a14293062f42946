// scripts/setup's choice of packages on machines it is not run on: a fake
// dpkg-query on PATH says which packages are installed, a fake apt-get says
// what an install would remove, and --print shows what setup would install.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> BuildPackages = {
    "g++",          "cmake",          "ninja-build",     "pkg-config", "libgtest-dev",     "libgmock-dev",
    "libbenchmark-dev", "qt6-base-dev", "qt6-svg-dev",   "libgl-dev",  "qt6-translations-l10n", "libsndfile1-dev", "libfftw3-dev",
    "libasound2-dev", "libpulse-dev", "fonts-dejavu-core", "libasound2-plugins"};
const std::vector<std::string> TestPackages = {"pulseaudio-utils", "xvfb", "xauth", "desktop-file-utils",
                                               "xdotool", "clang", "libclang-rt-dev", "llvm"};

struct SetupCase {
    const char* name;
    std::vector<std::string> installed;
    // What apt-get's simulation removes when this package is asked for.
    std::string removedBy;
    std::vector<std::string> args;
    // Of the sound servers and their tools: what setup installs.
    std::set<std::string> servers;
    int code;
};

std::set<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::set<std::string> words;
    for (std::string w; in >> w;)
        words.insert(w);
    return words;
}

class SetupChoice : public ::testing::TestWithParam<SetupCase> {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kalvox-setup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    void Script(const std::string& name, const std::string& body) const
    {
        const fs::path path = dir / name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        fs::permissions(path, fs::perms::owner_all);
    }

    // Runs setup with the fakes first on PATH; its stdout, and its exit code in code.
    std::string Run(const SetupCase& c, int& code) const
    {
        std::ofstream list(dir / "installed");
        for (const auto& p : c.installed)
            list << p << "\n";
        list.close();
        // dpkg-query -W -f='${Status}' NAME
        Script("dpkg-query", "grep -qx \"$3\" '" + (dir / "installed").string() +
                                 "' && printf 'install ok installed' && exit 0\nexit 1\n");
        // apt-get -s install --no-install-recommends NAMES...; anything else fails.
        std::string apt = "[ \"$1\" = -s ] || exit 99\n";
        if (!c.removedBy.empty())
            apt += "for p; do [ \"$p\" = '" + c.removedBy + "' ] && echo 'Remv some-desktop-package [1.0]'; done\n";
        apt += "exit 0\n";
        Script("apt-get", apt);
        std::string command = "PATH='" + dir.string() + "':/usr/bin:/bin '" KALVOX_SETUP_PATH "'";
        for (const auto& a : c.args)
            command += " " + a;
        command += " >'" + (dir / "out").string() + "' 2>/dev/null";
        const int status = std::system(command.c_str());
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(dir / "out");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir;
};

TEST_P(SetupChoice, InstallsOnlyTheServersTheMachineCanTake)
{
    const SetupCase& c = GetParam();
    int code = 0;
    const std::set<std::string> printed = Words(Run(c, code));
    ASSERT_EQ(code, c.code);
    if (code != 0) {
        EXPECT_TRUE(printed.empty());
        return;
    }
    std::set<std::string> expected(BuildPackages.begin(), BuildPackages.end());
    const bool test = std::find(c.args.begin(), c.args.end(), "--test") != c.args.end();
    if (test)
        expected.insert(TestPackages.begin(), TestPackages.end());
    expected.insert(c.servers.begin(), c.servers.end());
    for (const auto& p : c.installed)
        expected.erase(p);
    EXPECT_EQ(printed, expected);
}

const std::vector<std::string> PipeWireDesktop = {"pipewire", "pipewire-pulse", "wireplumber", "pipewire-alsa",
                                                  "pipewire-audio"};

INSTANTIATE_TEST_SUITE_P(
    Machines, SetupChoice,
    ::testing::Values(
        // Running never brings a sound server, whatever the machine has.
        SetupCase{"Run_BareMachine", {}, "", {"--print"}, {}, 0},
        SetupCase{"Run_PipeWireDesktop", PipeWireDesktop, "", {"--print"}, {}, 0},
        // CI: both private servers.
        SetupCase{"Test_BareMachine", {}, "", {"--test", "--print"},
                  {"pulseaudio", "pipewire", "pipewire-pulse", "wireplumber"}, 0},
        // The desktop's own kind only: PulseAudio would remove pipewire-alsa/-audio.
        SetupCase{"Test_PipeWireDesktop", PipeWireDesktop, "", {"--test", "--print"}, {}, 0},
        SetupCase{"Test_PipeWireWithoutSessionManager", {"pipewire", "pipewire-pulse", "pipewire-alsa"}, "",
                  {"--test", "--print"}, {"wireplumber"}, 0},
        // PipeWire would take over the desktop's pulse socket at the next login.
        SetupCase{"Test_PulseAudioDesktop", {"pulseaudio"}, "", {"--test", "--print"}, {}, 0},
        // A server package that would remove one (wireplumber replaces
        // pipewire-media-session) stays out; the rest is installed.
        SetupCase{"Test_ServerThatWouldRemoveAPackage", {"pipewire", "pipewire-pulse", "pipewire-media-session"},
                  "wireplumber", {"--test", "--print"}, {}, 0},
        // Anything else that would remove a package is refused outright.
        SetupCase{"Test_ToolThatWouldRemoveAPackage", {}, "xdotool", {"--test", "--print"}, {}, 1}),
    [](const ::testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

} // namespace
