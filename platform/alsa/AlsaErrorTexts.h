#pragma once
// German texts for the failures an ALSA device reports in its own way (busy,
// gone, not answering, format refused, no such device); every
// other code gets the shared text of WaveErrorTexts. Any thread.
#include "platform/wave/WaveServices.h"

#include <cstddef>
#include <string>

std::string AlsaInErrorText(MMRESULT code, std::size_t size);
std::string AlsaOutErrorText(MMRESULT code, std::size_t size);
