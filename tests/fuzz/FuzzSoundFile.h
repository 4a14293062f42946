#pragma once
// A sound file for the fuzz targets that read one through libsndfile: it
// lives in memory under a name libsndfile can open, refilled per input.
#include <sndfile.h>

#include <cerrno>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include "FuzzCheck.h"

// The file lives in memory, under a name libsndfile can open.
struct MemoryFile {
    int fd = -1;
    std::string path;
};

inline const MemoryFile& SoundFile(const char* name)
{
    static const MemoryFile file = [name] {
        MemoryFile f;
        f.fd = ::memfd_create(name, MFD_CLOEXEC);
        if (f.fd < 0)
            FuzzFail("a memory file", std::to_string(errno));
        f.path = "/proc/self/fd/" + std::to_string(f.fd);
        return f;
    }();
    return file;
}

inline void Fill(const MemoryFile& file, std::string_view bytes)
{
    FUZZ_CHECK(::ftruncate(file.fd, 0) == 0, file.path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(file.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        FUZZ_CHECK(n > 0, file.path);
        done += static_cast<std::size_t>(n);
    }
}

// The file's own rate, or 0 when libsndfile does not open it.
inline int SoundFileRate(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return 0;
    sf_close(file);
    return info.samplerate;
}
