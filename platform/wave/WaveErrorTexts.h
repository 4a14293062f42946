#pragma once
// German texts for the wave result codes, one table per direction, shared by
// every backend. A backend with more to say about a code of its own may put
// its text first and fall back to these. Any thread (the tables are const).
#include "platform/wave/WaveServices.h"

#include <cstddef>
#include <string>

// The text for code, cut to size - 1 bytes without splitting a UTF-8
// character (size 0 gives ""). An unknown code gets a text naming it.
std::string WaveInErrorText(MMRESULT code, std::size_t size);
std::string WaveOutErrorText(MMRESULT code, std::size_t size);

// Cuts text to size - 1 bytes at a UTF-8 character boundary; for backends
// that compose their own texts.
std::string CutErrorText(std::string text, std::size_t size);
