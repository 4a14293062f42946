/*
 * Works out where the program runs from and derives the paths of its settings file and help file.
 * SettingsFile passes ProgramDir to SettingsFileFor, which lets SettingsFolderFor choose between
 * the program's folder and the user's config folder. The shared state is the override string
 * behind ProgramDir; it is read without a lock, so it must not change while another thread may
 * read it.
 */
#include "platform/ProgramFiles.h"

#include "platform/Profile.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#ifndef KALVOX_DATA_FROM_BIN
#error "KALVOX_DATA_FROM_BIN: the installed data folder relative to the bin folder"
#endif

namespace {

std::string WithSlash(std::string directory)
{
    // An empty text becomes "/", the root folder; "/opt/x" becomes "/opt/x/" and "/opt/x/" stays
    // as it is.
    if (directory.empty() || directory.back() != '/')
        directory += '/';
    return directory;
}

std::string HomeDir()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    // A service or a cron job may run without HOME.
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/tmp";
}

std::string ConfigHome()
{
    // The XDG base directories must be absolute: a relative value is ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return config;
    return HomeDir() + "/.config";
}

// Makes every missing folder of path, each with mode 0700.
void MakeFolders(const std::string& path)
{
    // The search starts at 1 to skip the root slash. Only text that ends before a '/' is made, so
    // path needs its trailing '/': "/a/b/" makes "/a", then "/a/b", while "/a/b" would make "/a"
    // alone.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

bool IsFile(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// access() lets root write anywhere; a folder whose mode grants nobody a
// write is still meant to be read-only, such as an installed bin folder.
bool IsWritableFolder(const std::string& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(path.c_str(), W_OK | X_OK) == 0;
}

} // namespace

std::string ExecutableDir()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length > 0) {
        // readlink writes no terminating zero, so the string is built from the returned length.
        const std::string file(path, static_cast<std::size_t>(length));
        const auto slash = file.rfind('/');
        if (slash != std::string::npos)
            return file.substr(0, slash + 1);
    }
    return "./";
}

namespace {

std::string& ProgramDirOverride()
{
    static std::string directory;
    return directory;
}

} // namespace

std::string ProgramDir()
{
    const std::string& override = ProgramDirOverride();
    // Checked on each call, so clearing the override brings back the directory cached below.
    if (!override.empty())
        return override;
    static const std::string directory = ExecutableDir();
    return directory;
}

std::string SetProgramDir(std::string directory)
{
    // An empty text must stay empty here, since ProgramDir takes that as no override; WithSlash
    // would turn it into "/".
    if (!directory.empty() && directory.back() != '/')
        directory += '/';
    return std::exchange(ProgramDirOverride(), std::move(directory));
}

std::string SettingsFile()
{
    return SettingsFileFor(ProgramDir());
}

std::string SettingsFolderFor(const std::string& programDir)
{
    const std::string own = WithSlash(programDir);
    if (IsWritableFolder(own))
        return own;
    const std::string folder = WithSlash(ConfigHome()) + "kalvox/";
    MakeFolders(folder);
    return folder;
}

std::string SettingsFileFor(const std::string& programDir)
{
    const std::string folder = SettingsFolderFor(programDir);
    const std::string file = folder + SettingsFileName;
    const std::string beside = WithSlash(programDir) + SettingsFileName;
    struct stat info{};
    // lstat does not follow links, so even a dangling link counts as the user's file. Errors other
    // than ENOENT do not prove that the file is missing, so they set no fallback.
    if (folder != WithSlash(programDir) && ::lstat(file.c_str(), &info) != 0 && errno == ENOENT &&
        IsFile(beside))
        SetProfileFallback(file, beside);
    return file;
}

std::string HelpFileFor(const std::string& programDir)
{
    const std::string beside = WithSlash(programDir) + HelpFileName;
    if (IsFile(beside))
        return beside;
    // No '/' is put between the last two parts, so KALVOX_DATA_FROM_BIN must end in one.
    const std::string installed = WithSlash(programDir) + KALVOX_DATA_FROM_BIN + HelpFileName;
    return IsFile(installed) ? installed : beside;
}
