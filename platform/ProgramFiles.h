#pragma once
// Where the program's own files lie: the settings file and the help file.
// One place for both rules, so the main window, the sound layer and
// kalvox-cli agree. Directories are returned with their trailing '/'.
// Any thread; the settings folder lookup may create that folder.
#include <string>

inline constexpr const char* SettingsFileName = "kalvox1.cfg";
inline constexpr const char* HelpFileName = "kalvox11.hlp";

// Directory of the running program file ("./" when it cannot be read).
std::string ExecutableDir();

// The program's directory for its own files: ExecutableDir(), unless
// SetProgramDir points it elsewhere. With its trailing '/'.
std::string ProgramDir();
// Points ProgramDir somewhere else (an empty text restores the program's
// own directory) and returns the previous override. For runs that must not
// touch the installed settings file, such as parallel test programs. GUI
// thread (or before any other thread reads ProgramDir).
std::string SetProgramDir(std::string directory);
// The program's settings file: SettingsFileFor(ProgramDir()).
std::string SettingsFile();

// The folder for the settings file of a program in programDir: programDir
// itself when this user may write there (a build folder, a portable copy;
// root too keeps out of a folder whose mode grants no write),
// else $XDG_CONFIG_HOME/kalvox/ ($HOME/.config/kalvox/ when that is unset
// or not absolute), made with mode 0700 if missing. A failure to make it is
// silent, like every settings-file failure: the reads get their defaults.
std::string SettingsFolderFor(const std::string& programDir);

// The settings file of a program in programDir: SettingsFileName in
// SettingsFolderFor(programDir). When that is the user's config folder and
// holds no settings file yet while one lies beside the program (a portable
// copy on read-only media), reads take the one beside the program until the
// first write makes the user's (SetProfileFallback, platform/Profile.h).
std::string SettingsFileFor(const std::string& programDir);

// The help file of a program in programDir: beside it, else in the
// installed data folder (share/kalvox/ next to the program's bin folder).
// When neither exists, the path beside the program.
std::string HelpFileFor(const std::string& programDir);
