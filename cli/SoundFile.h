#pragma once
// An open libsndfile handle that closes itself: every command that reads
// or writes a sound file holds it this way.
#include <sndfile.h>

#include <memory>

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;
