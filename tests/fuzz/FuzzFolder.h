#pragma once
// A file in a folder of its own for the whole fuzz run (removed at exit);
// each input replaces the file in it. Made once per program.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "FuzzCheck.h"

// folder: the folder's name before its random part; name: the file's.
inline std::string FuzzFolderFile(const std::string& folder, const std::string& name)
{
    // In memory where it can be: on a disk every replace waits for it.
    const std::filesystem::path memory = "/dev/shm";
    const std::filesystem::path base =
        std::filesystem::is_directory(memory) ? memory : std::filesystem::temp_directory_path();
    std::string pattern = (base / (folder + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        FuzzFail("a temporary folder", pattern);
    static std::string made;
    made = pattern;
    std::atexit([] { std::filesystem::remove_all(made); });
    return pattern + "/" + name;
}

// Replaces file's bytes with size bytes at data: the input as the file a
// reader is given.
inline void ReplaceFuzzFile(const std::string& file, const void* data, std::size_t size)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(out.good(), file);
}
