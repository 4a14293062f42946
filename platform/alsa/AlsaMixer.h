#pragma once
// The aux devices of one ALSA control device: the simple-mixer elements
// Master (technology 8), PCM (32), Line and Capture (2), CD (1), Mic (4), in
// the mixer's own order; an element with a playback volume is set there, one
// with only a capture volume there. A volume 0 ... 65535 per channel (low
// word left, high word right) scales amplitude by volume / 65535, as the
// program's mixer model has it: on an element that knows its dB scale it is
// set in dB (65535 = 0 dB, 0 = the bottom step); on the PulseAudio control
// plugin, whose raw volume goes with the cube root of amplitude, through the
// cube root; elsewhere linearly onto the element's raw range.
//
// Every call into the mixer waits for the server behind it, so each runs
// through RunBounded: when one does not come back within AlsaCallLimit the
// mixer is given up (left to that call) and every later volume call fails at
// once with 6 (no driver).
//
// The raw volumes found when the mixer opens are put back when it is
// destroyed, whatever happened in between; a mixer given up on is opened
// once more for that, bounded like every call. GUI thread.
#include "platform/alsa/AlsaHandles.h"
#include "platform/wave/WaveServices.h"

#include <memory>
#include <string>
#include <vector>

class AlsaMixer final {
public:
    // No elements when the control device does not open or does not answer.
    explicit AlsaMixer(const std::string& controlName);
    ~AlsaMixer();
    AlsaMixer(const AlsaMixer&) = delete;
    AlsaMixer& operator=(const AlsaMixer&) = delete;

    unsigned count() const;
    MMRESULT caps(unsigned index, AUXCAPS& caps) const;
    MMRESULT getVolume(unsigned index, Volume& volume);
    MMRESULT setVolume(unsigned index, Volume volume);

    // The technology code of an element name, 0 when it is not an aux device.
    static std::uint16_t Technology(const std::string& elementName);

    // How a level maps onto an element (see above); public for the helpers
    // of the implementation only.
    enum class Scale { Linear, Cubic, Decibel };
    struct Element {
        std::string name;
        std::uint16_t technology = 0;
        bool playback = true;
        long minimum = 0;
        long maximum = 0;
        Scale scale = Scale::Linear;
    };

    // The open mixer and its elements; shared with a call still under way.
    struct Loaded;
    // An element's raw volumes as the mixer opened.
    struct Found {
        std::string name;
        bool playback = true;
        long left = 0;
        long right = 0;
    };

private:
    std::string control;
    std::vector<Found> found;
    std::shared_ptr<Loaded> loaded;
    // A copy of loaded's elements, read without waiting for any call.
    std::vector<Element> elements;
    bool lost = false;
};
