#pragma once
// The programs' version line for --version: "Kalvox 1.2d" and the git
// revision the build was made from. Any thread.
#include <string>

inline constexpr const char* ProgramRelease = "Kalvox 1.2d";

// "Kalvox 1.2d (git 07800e5f3a)"; a build outside a git checkout says
// "git unknown", one with uncommitted changes ends the revision in "-dirty".
std::string ProgramVersion();
