/*
 * Presents a sound card's simple mixer controls as a numbered list of volume devices. The
 * constructor opens the mixer once and records name, technology and raw range of each usable
 * control; these entries fix the indices for the object's life. Volume calls check the index, let
 * the mixer process pending events, find the control again by name and convert between its raw
 * range and 16 bits per channel. When opening fails the list stays empty, so the index check also
 * keeps the calls off a null mixer.
 */
#include "platform/AlsaMixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

struct NamedTechnology {
    std::string_view name;
    std::uint16_t technology;
};

// Names must match exactly, including case. The list also acts as the filter: the constructor
// drops a control whose name is not in it.
constexpr std::array Technologies{
    NamedTechnology{"Master", 8}, NamedTechnology{"PCM", 32},  NamedTechnology{"Line", 2},
    NamedTechnology{"Capture", 2}, NamedTechnology{"CD", 1}, NamedTechnology{"Mic", 4},
};

// Rounds to the nearest raw step: in a range 0 to 100, level 32768 gives (3276800 + 32767) / 65535
// = 50. Level 65535 gives exactly maximum.
long ToRaw(std::uint32_t level, long minimum, long maximum)
{
    const long long span = static_cast<long long>(maximum) - minimum;
    return minimum + static_cast<long>((level * span + 32767) / 65535);
}

// Inverse of ToRaw, also rounded: raw 50 of 0 to 100 gives (3276750 + 50) / 100 = 32768, which
// ToRaw turns back into 50. A raw value outside the range is clamped first, so the result fits 16
// bits.
std::uint32_t FromRaw(long raw, long minimum, long maximum)
{
    const long long span = static_cast<long long>(maximum) - minimum;
    // An empty range would divide by zero below.
    if (span <= 0)
        return 0;
    const long long clamped = std::clamp<long long>(raw, minimum, maximum) - minimum;
    return static_cast<std::uint32_t>((clamped * 65535 + span / 2) / span);
}

// Looked up on every call: handling the mixer's events may free elements
// (a control device whose server went away).
snd_mixer_elem_t* Find(snd_mixer_t* mixer, const std::string& name)
{
    snd_mixer_selem_id_t* id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, name.c_str());
    return snd_mixer_find_selem(mixer, id);
}

} // namespace

// 0 means not listed, so no table entry may use 0 as its technology.
std::uint16_t AlsaMixer::Technology(const std::string& elementName)
{
    for (const auto& entry : Technologies) {
        if (entry.name == elementName)
            return entry.technology;
    }
    return 0;
}

AlsaMixer::AlsaMixer(const std::string& controlName)
{
    snd_mixer_t* handle = nullptr;
    if (snd_mixer_open(&handle, 0) < 0)
        return;
    if (snd_mixer_attach(handle, controlName.c_str()) < 0 ||
        snd_mixer_selem_register(handle, nullptr, nullptr) < 0 || snd_mixer_load(handle) < 0) {
        // The handle reaches the member only after loading succeeded, so a half-prepared one has
        // to be closed here.
        snd_mixer_close(handle);
        return;
    }
    mixer = handle;
    for (snd_mixer_elem_t* elem = snd_mixer_first_elem(mixer); elem != nullptr;
         elem = snd_mixer_elem_next(elem)) {
        // Find looks up index 0 only; a second control of the same name would be listed but
        // resolve to the first.
        if (snd_mixer_selem_get_index(elem) != 0)
            continue;
        Element element;
        element.name = snd_mixer_selem_get_name(elem);
        element.technology = Technology(element.name);
        if (element.technology == 0)
            continue;
        // A control with both volumes counts as playback; the range stored must belong to the
        // direction that getVolume and setVolume use later.
        if (snd_mixer_selem_has_playback_volume(elem)) {
            element.playback = true;
            snd_mixer_selem_get_playback_volume_range(elem, &element.minimum, &element.maximum);
        } else if (snd_mixer_selem_has_capture_volume(elem)) {
            element.playback = false;
            snd_mixer_selem_get_capture_volume_range(elem, &element.minimum, &element.maximum);
        } else {
            continue;
        }
        elements.push_back(element);
    }
}

AlsaMixer::~AlsaMixer()
{
    if (mixer != nullptr)
        snd_mixer_close(mixer);
}

unsigned AlsaMixer::count() const
{
    return static_cast<unsigned>(elements.size());
}

MMRESULT AlsaMixer::caps(unsigned index, AUXCAPS& caps) const
{
    if (index >= elements.size())
        return MMSYSERR_BADDEVICEID;
    caps.szPname = elements[index].name;
    caps.wTechnology = elements[index].technology;
    return MMSYSERR_NOERROR;
}

// Packs left into the low and right into the high 16 bits: left full and right silent gives
// 0x0000FFFF. On an error volume is left unchanged.
MMRESULT AlsaMixer::getVolume(unsigned index, Volume& volume)
{
    if (index >= elements.size())
        return MMSYSERR_BADDEVICEID;
    // Another program (or the server) may have changed it since.
    snd_mixer_handle_events(mixer);
    const Element& e = elements[index];
    snd_mixer_elem_t* elem = Find(mixer, e.name);
    if (elem == nullptr)
        return MMSYSERR_NODRIVER;
    long left = 0;
    long right = 0;
    int result = 0;
    if (e.playback) {
        result = snd_mixer_selem_get_playback_volume(elem, SND_MIXER_SCHN_FRONT_LEFT, &left);
        // A mono control, or one whose right channel cannot be read, reports left for both; only a
        // failed left read is an error.
        if (snd_mixer_selem_is_playback_mono(elem) ||
            snd_mixer_selem_get_playback_volume(elem, SND_MIXER_SCHN_FRONT_RIGHT, &right) < 0)
            right = left;
    } else {
        result = snd_mixer_selem_get_capture_volume(elem, SND_MIXER_SCHN_FRONT_LEFT, &left);
        if (snd_mixer_selem_is_capture_mono(elem) ||
            snd_mixer_selem_get_capture_volume(elem, SND_MIXER_SCHN_FRONT_RIGHT, &right) < 0)
            right = left;
    }
    if (result < 0)
        return MMSYSERR_ERROR;
    volume = FromRaw(left, e.minimum, e.maximum) | (FromRaw(right, e.minimum, e.maximum) << 16);
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaMixer::setVolume(unsigned index, Volume volume)
{
    if (index >= elements.size())
        return MMSYSERR_BADDEVICEID;
    // Must come before Find, since an element pointer obtained earlier could be freed by the event
    // handling.
    snd_mixer_handle_events(mixer);
    const Element& e = elements[index];
    snd_mixer_elem_t* elem = Find(mixer, e.name);
    if (elem == nullptr)
        return MMSYSERR_NODRIVER;
    const long left = ToRaw(volume & 0xFFFF, e.minimum, e.maximum);
    const long right = ToRaw(volume >> 16, e.minimum, e.maximum);
    int result = 0;
    if (e.playback) {
        // A mono control takes the low half for all its channels; the high half is ignored.
        if (snd_mixer_selem_is_playback_mono(elem)) {
            result = snd_mixer_selem_set_playback_volume_all(elem, left);
        } else {
            result = snd_mixer_selem_set_playback_volume(elem, SND_MIXER_SCHN_FRONT_LEFT, left);
            // If this second call fails, the left channel already has its new value although an
            // error is returned.
            if (result >= 0)
                result = snd_mixer_selem_set_playback_volume(elem, SND_MIXER_SCHN_FRONT_RIGHT, right);
        }
    } else {
        if (snd_mixer_selem_is_capture_mono(elem)) {
            result = snd_mixer_selem_set_capture_volume_all(elem, left);
        } else {
            result = snd_mixer_selem_set_capture_volume(elem, SND_MIXER_SCHN_FRONT_LEFT, left);
            if (result >= 0)
                result = snd_mixer_selem_set_capture_volume(elem, SND_MIXER_SCHN_FRONT_RIGHT, right);
        }
    }
    return result < 0 ? MMSYSERR_ERROR : MMSYSERR_NOERROR;
}
