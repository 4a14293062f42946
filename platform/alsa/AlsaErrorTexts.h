#pragma once
// German texts for the failures an ALSA device reports in its own way (busy,
// gone, not answering, format refused, no such device); every
// other code gets the shared text of WaveErrorTexts. Any thread.
#include "platform/wave/WaveServices.h"

#include <cstddef>
#include <string>

// The hardware or software parameter a device refused while a PCM was set
// up for a format, so its error can name it.
enum class AlsaRefusal { None, Access, SampleFormat, Channels, Rate, BufferAndPeriod, SoftwareParameters };

// refused: what the device refused when code is a refusal (32 for a part of
// the format, 8 for the rest); None gives the general text.
std::string AlsaInErrorText(MMRESULT code, std::size_t size, AlsaRefusal refused = AlsaRefusal::None);
std::string AlsaOutErrorText(MMRESULT code, std::size_t size, AlsaRefusal refused = AlsaRefusal::None);
