// Where the settings file and the help file are looked for: beside the
// program when possible, else the user's config folder and the installed
// data folder.
#include "platform/ProgramFiles.h"
#include "platform/Profile.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the test's length (nullopt unsets it).
class ScopedEnv final {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name(name)
    {
        if (const char* old = std::getenv(name))
            previous = old;
        Set(value);
    }
    ~ScopedEnv() { Set(previous); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    const char* name;
    std::optional<std::string> previous;
};

class ProgramFilesTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    std::string Path(const std::string& relative) const { return root.path().toStdString() + "/" + relative; }
    std::string Folder(const std::string& relative) const
    {
        fs::create_directories(Path(relative));
        return Path(relative) + "/";
    }
    void Touch(const std::string& relative) const
    {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        std::ofstream(Path(relative)) << "<html></html>\n";
    }

    QTemporaryDir root;
};

TEST_F(ProgramFilesTest, SettingsFolder_IsProgramFolder_WhenWritable)
{
    const ScopedEnv config("XDG_CONFIG_HOME", Path("config"));
    const std::string program = Folder("portable");
    EXPECT_EQ(SettingsFolderFor(program), program);
    // Without its separator the same folder, with one.
    EXPECT_EQ(SettingsFolderFor(Path("portable")), program);
    EXPECT_FALSE(fs::exists(Path("config/kalvox")));
}

// Where the config folder is when the program's folder cannot be written.
struct ConfigCase {
    const char* name;
    std::optional<std::string> xdgConfigHome; // relative to the test root; "" as given
    bool xdgRelative = false;                  // taken as given, not under the root
    const char* expected;                      // relative to the test root
};

class SettingsFolderConfigTest : public ProgramFilesTest, public testing::WithParamInterface<ConfigCase> {};

TEST_P(SettingsFolderConfigTest, SettingsFolder_IsUserConfigFolder_WhenProgramFolderMissing)
{
    const ConfigCase& c = GetParam();
    std::optional<std::string> xdg = c.xdgConfigHome;
    if (xdg && !c.xdgRelative && !xdg->empty())
        xdg = Path(*xdg);
    const ScopedEnv config("XDG_CONFIG_HOME", xdg);
    const ScopedEnv home("HOME", Path("home"));

    const std::string folder = SettingsFolderFor(Path("no/such/bin"));
    EXPECT_EQ(folder, Path(c.expected));
    // Made on the way, private to the user, so the first write can go there.
    struct stat info{};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(WritePrivateProfileString("MAIN", "LEFT", "12", folder + SettingsFileName));
    EXPECT_EQ(GetPrivateProfileString("MAIN", "LEFT", "", 20, folder + SettingsFileName), "12");
    EXPECT_FALSE(fs::exists(Path("no")));
}

INSTANTIATE_TEST_SUITE_P(
    Environments, SettingsFolderConfigTest,
    testing::Values(ConfigCase{"XdgConfigHomeSet", std::string("cfg"), false, "cfg/kalvox/"},
                    ConfigCase{"XdgConfigHomeDeep", std::string("a/b/c"), false, "a/b/c/kalvox/"},
                    ConfigCase{"XdgConfigHomeUnset", std::nullopt, false, "home/.config/kalvox/"},
                    ConfigCase{"XdgConfigHomeEmpty", std::string(""), false, "home/.config/kalvox/"},
                    // The base-directory rules: a relative path is ignored.
                    ConfigCase{"XdgConfigHomeRelative", std::string("relative/cfg"), true,
                               "home/.config/kalvox/"}),
    [](const testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

TEST_F(ProgramFilesTest, SettingsFolder_IsUserConfigFolder_WhenProgramFolderReadOnly)
{
    const ScopedEnv config("XDG_CONFIG_HOME", Path("config"));
    const std::string program = Folder("installed/bin");
    ASSERT_EQ(::chmod(program.c_str(), 0555), 0);
    EXPECT_EQ(SettingsFolderFor(program), Path("config/kalvox/"));
    ::chmod(program.c_str(), 0755);
}

// A portable copy on read-only media: its settings are read from beside it
// until the first write, which goes to the config folder and keeps what
// the file beside it held.
TEST_F(ProgramFilesTest, SettingsFile_IsReadBesideAReadOnlyProgram_UntilTheConfigFolderHasOne)
{
    const ScopedEnv config("XDG_CONFIG_HOME", Path("config"));
    const std::string program = Folder("stick/kalvox");
    const std::string beside = program + SettingsFileName;
    std::ofstream(beside) << "[MAIN]\nLEFT=12\n; kept\n[OWN]\nkey=x\n";
    ASSERT_EQ(::chmod(program.c_str(), 0555), 0);

    const std::string file = SettingsFileFor(program);
    EXPECT_EQ(file, Path("config/kalvox/") + SettingsFileName);
    EXPECT_EQ(GetPrivateProfileString("MAIN", "LEFT", "200", 20, file), "12");
    EXPECT_FALSE(fs::exists(file)) << "nothing is written by a read";

    ASSERT_TRUE(WritePrivateProfileString("MAIN", "TOP", "34", file));
    std::ifstream written(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}),
              "[MAIN]\nLEFT=12\nTOP=34\n; kept\n[OWN]\nkey=x\n");
    std::ifstream old(beside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "[MAIN]\nLEFT=12\n; kept\n[OWN]\nkey=x\n");

    // From now on the config folder's file is the settings file.
    ASSERT_TRUE(WritePrivateProfileString("MAIN", "LEFT", "56", file));
    EXPECT_EQ(SettingsFileFor(program), file);
    EXPECT_EQ(GetPrivateProfileString("MAIN", "LEFT", "200", 20, file), "56");
    ::chmod(program.c_str(), 0755);
}

TEST_F(ProgramFilesTest, SettingsFile_BesideAReadOnlyProgram_IsIgnored_WhenTheConfigFolderHasOne)
{
    const ScopedEnv config("XDG_CONFIG_HOME", Path("config"));
    const std::string program = Folder("stick/kalvox");
    std::ofstream(program + SettingsFileName) << "[MAIN]\nLEFT=12\n";
    Folder("config/kalvox");
    std::ofstream(Path("config/kalvox/") + SettingsFileName) << "[MAIN]\nTOP=7\n";
    ASSERT_EQ(::chmod(program.c_str(), 0555), 0);

    const std::string file = SettingsFileFor(program);
    EXPECT_EQ(GetPrivateProfileString("MAIN", "LEFT", "200", 20, file), "200");
    EXPECT_EQ(GetPrivateProfileString("MAIN", "TOP", "200", 20, file), "7");
    ::chmod(program.c_str(), 0755);
}

TEST_F(ProgramFilesTest, SettingsFolder_FailsQuietly_WhenConfigFolderCannotBeMade)
{
    // A file where the config folder should be: nothing can be made there,
    // and a write to the settings file fails instead of going elsewhere.
    Touch("blocked");
    const ScopedEnv config("XDG_CONFIG_HOME", Path("blocked"));
    const std::string folder = SettingsFolderFor(Path("no/such/bin"));
    EXPECT_EQ(folder, Path("blocked/kalvox/"));
    EXPECT_FALSE(WritePrivateProfileString("MAIN", "LEFT", "12", folder + SettingsFileName));
    EXPECT_EQ(GetPrivateProfileString("MAIN", "LEFT", "200", 20, folder + SettingsFileName), "200");
}

TEST_F(ProgramFilesTest, HelpFile_IsBesideProgram_BeforeDataFolder)
{
    const std::string program = Folder("P/bin");
    Touch("P/share/kalvox/kalvox11.hlp");
    Touch("P/bin/kalvox11.hlp");
    EXPECT_EQ(HelpFileFor(program), program + HelpFileName);
}

TEST_F(ProgramFilesTest, HelpFile_IsInDataFolder_WhenNotBesideProgram)
{
    const std::string program = Folder("P/bin");
    Touch("P/share/kalvox/kalvox11.hlp");
    EXPECT_EQ(fs::weakly_canonical(HelpFileFor(program)), fs::path(Path("P/share/kalvox/kalvox11.hlp")));
    // A folder of the file's name beside the program is not the help file.
    fs::create_directories(Path("P/bin/kalvox11.hlp"));
    EXPECT_EQ(fs::weakly_canonical(HelpFileFor(program)), fs::path(Path("P/share/kalvox/kalvox11.hlp")));
}

TEST_F(ProgramFilesTest, HelpFile_IsBesideProgram_WhenNowhere)
{
    // The viewer names this path in its "not found" page.
    const std::string program = Folder("P/bin");
    EXPECT_EQ(HelpFileFor(program), program + HelpFileName);
}

TEST(ExecutableDirTest, ExecutableDir_IsThisProgramsFolder)
{
    const std::string dir = ExecutableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(fs::exists(dir + "test_platform_program_files_test"));
}

TEST(ProgramDirTest, ProgramDir_IsProgramFileDirectory_WithSeparator)
{
    const std::string dir = ProgramDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(dir, QCoreApplication::applicationDirPath().toStdString() + "/");
    EXPECT_EQ(SettingsFile(), dir + "kalvox1.cfg");
}

TEST(ProgramDirTest, SetProgramDir_RedirectsAndRestores)
{
    const std::string own = ProgramDir();
    const std::string previous = SetProgramDir("/tmp/somewhere");
    EXPECT_EQ(ProgramDir(), "/tmp/somewhere/");
    SetProgramDir(previous);
    EXPECT_EQ(ProgramDir(), own);
}

TEST(ProgramDirTest, SettingsFile_IsInUserConfigFolder_WhenProgramDirCannotBeWritten)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string previousConfig = old != nullptr ? old : "";
    ::setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    // An installed program's folder that the user cannot write: here one
    // that does not exist, which holds for root as well.
    const std::string previous = SetProgramDir(config.path().toStdString() + "/no-such/bin");

    EXPECT_EQ(SettingsFile(), config.path().toStdString() + "/kalvox/kalvox1.cfg");
    EXPECT_EQ(ProgramDir(), config.path().toStdString() + "/no-such/bin/");

    SetProgramDir(previous);
    if (old != nullptr)
        ::setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
