/*
 * Presents the known elements of a control device's simple mixer as aux devices with levels 0 to
 * 65535 per channel. The constructor loads the mixer and notes the raw volumes it found, getVolume
 * and setVolume convert between levels and the element's scale, and the destructor writes the
 * noted volumes back. Mixer work runs through RunBounded on a shared Loaded, which a call that
 * never returns keeps alive. Once such a call gives no result, the object is lost and reads and
 * writes fail without another attempt.
 */
#include "platform/alsa/AlsaMixer.h"

#include "platform/alsa/BoundedCall.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace {

struct NamedTechnology {
    std::string_view name;
    std::uint16_t technology;
};

// Also the filter for what is listed: Load passes over an element whose exact name is not here.
constexpr std::array Technologies{
    NamedTechnology{"Master", 8}, NamedTechnology{"PCM", 32},  NamedTechnology{"Line", 2},
    NamedTechnology{"Capture", 2}, NamedTechnology{"CD", 1}, NamedTechnology{"Mic", 4},
};

// A level 0 ... 65535 as a raw value of [minimum, maximum] and back.
long ToRaw(std::uint32_t level, long minimum, long maximum, bool cubic)
{
    // Subtracted as doubles, so a very wide range cannot overflow long. With a range of 0 to 100,
    // level 32768 becomes raw 50, or 79 when cubic, because the cube root of one half is about
    // 0.794.
    const double span = static_cast<double>(maximum) - static_cast<double>(minimum);
    double fraction = std::clamp(level / 65535.0, 0.0, 1.0);
    if (cubic)
        fraction = std::cbrt(fraction);
    return minimum + static_cast<long>(std::lround(fraction * span));
}

std::uint32_t FromRaw(long raw, long minimum, long maximum, bool cubic)
{
    const double span = static_cast<double>(maximum) - static_cast<double>(minimum);
    // An element with an empty range has no position to report; this also keeps the division below
    // from dividing by zero.
    if (span <= 0)
        return 0;
    double fraction = std::clamp((static_cast<double>(raw) - static_cast<double>(minimum)) / span, 0.0, 1.0);
    // Undoes the cube root of ToRaw, up to the rounding to whole raw steps: 79 of 100 reads back
    // as 32311, not 32768.
    if (cubic)
        fraction = fraction * fraction * fraction;
    return static_cast<std::uint32_t>(std::lround(fraction * 65535));
}

// Hundredths of a dB for an amplitude level (65535 = 0 dB).
long ToCentiBel(std::uint32_t level)
{
    // Level 32768 gives -602, about -6 dB. Level 0 has no logarithm, so WriteChannel handles it
    // before calling this.
    return std::lround(2000.0 * std::log10(level / 65535.0));
}

std::uint32_t FromCentiBel(long centiBel)
{
    // Gains above 0 dB are capped at 65535. -602 gives 32770, so a level may come back slightly
    // changed.
    return static_cast<std::uint32_t>(std::min(65535.0, std::round(65535.0 * std::pow(10.0, centiBel / 2000.0))));
}

// The PulseAudio control plugin hands out the server's raw volume, whose
// amplitude goes with its cube.
bool IsPulseControl(const std::string& controlName)
{
    snd_ctl_t* raw = nullptr;
    if (snd_ctl_open(&raw, controlName.c_str(), 0) < 0)
        return false;
    const AlsaCtl ctl(raw);
    snd_ctl_card_info_t* info = nullptr;
    snd_ctl_card_info_alloca(&info);
    // The driver name decides, not the control name, since a name such as "default" does not tell
    // which plugin is behind it.
    return snd_ctl_card_info(ctl.get(), info) == 0 &&
           std::string_view(snd_ctl_card_info_get_driver(info)).find("PulseAudio") != std::string_view::npos;
}

// Looked up on every call: handling the mixer's events may free elements
// (a control device whose server went away).
snd_mixer_elem_t* Find(snd_mixer_t* mixer, const std::string& name)
{
    snd_mixer_selem_id_t* id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    // Load keeps only elements of index 0, so the name alone identifies an element here.
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, name.c_str());
    return snd_mixer_find_selem(mixer, id);
}

} // namespace

std::uint16_t AlsaMixer::Technology(const std::string& elementName)
{
    for (const auto& entry : Technologies) {
        if (entry.name == elementName)
            return entry.technology;
    }
    return 0;
}

// What one load produced, shared between the AlsaMixer and its bounded calls. The mixer handle is
// empty when loading failed, and elements are filled only after it is set, so a valid element
// index implies an open mixer.
struct AlsaMixer::Loaded {
    AlsaMixerHandle mixer;
    std::vector<Element> elements;
    std::vector<Found> found;
};

namespace {

std::shared_ptr<AlsaMixer::Loaded> Load(const std::string& controlName)
{
    using Scale = AlsaMixer::Scale;
    // Failures return this object empty rather than a null pointer: the mixer then has no aux
    // devices but does not count as lost.
    auto loaded = std::make_shared<AlsaMixer::Loaded>();
    snd_mixer_t* raw = nullptr;
    if (snd_mixer_open(&raw, 0) < 0)
        return loaded;
    // Owns the mixer until all three setup steps succeed, so the early return below closes it.
    AlsaMixerHandle handle(raw);
    if (snd_mixer_attach(raw, controlName.c_str()) < 0 || snd_mixer_selem_register(raw, nullptr, nullptr) < 0 ||
        snd_mixer_load(raw) < 0)
        return loaded;
    loaded->mixer = std::move(handle);
    const bool pulse = IsPulseControl(controlName);
    for (snd_mixer_elem_t* elem = snd_mixer_first_elem(raw); elem != nullptr;
         elem = snd_mixer_elem_next(elem)) {
        if (snd_mixer_selem_get_index(elem) != 0)
            continue;
        AlsaMixer::Element element;
        element.name = snd_mixer_selem_get_name(elem);
        element.technology = AlsaMixer::Technology(element.name);
        if (element.technology == 0)
            continue;
        long minimumDb = 0;
        long maximumDb = 0;
        // An element with both volumes is treated as playback; its capture volume is then neither
        // shown nor restored.
        if (snd_mixer_selem_has_playback_volume(elem)) {
            element.playback = true;
            snd_mixer_selem_get_playback_volume_range(elem, &element.minimum, &element.maximum);
            // Decibels are used only when the element reports a range that is not empty; otherwise
            // levels are spread evenly over the raw steps.
            element.scale = snd_mixer_selem_get_playback_dB_range(elem, &minimumDb, &maximumDb) == 0 &&
                                    maximumDb > minimumDb
                                ? Scale::Decibel
                                : Scale::Linear;
        } else if (snd_mixer_selem_has_capture_volume(elem)) {
            element.playback = false;
            snd_mixer_selem_get_capture_volume_range(elem, &element.minimum, &element.maximum);
            element.scale = snd_mixer_selem_get_capture_dB_range(elem, &minimumDb, &maximumDb) == 0 &&
                                    maximumDb > minimumDb
                                ? Scale::Decibel
                                : Scale::Linear;
        } else {
            continue;
        }
        // Overrides a decibel scale chosen above as well.
        if (pulse)
            element.scale = Scale::Cubic;
        loaded->elements.push_back(element);
        AlsaMixer::Found volumes{element.name, element.playback};
        const auto getVolume =
            element.playback ? snd_mixer_selem_get_playback_volume : snd_mixer_selem_get_capture_volume;
        // An element whose left volume cannot be read stays listed but is not noted, so nothing is
        // written back for it at the end. A missing right channel takes the left value.
        if (getVolume(elem, SND_MIXER_SCHN_FRONT_LEFT, &volumes.left) == 0) {
            if (getVolume(elem, SND_MIXER_SCHN_FRONT_RIGHT, &volumes.right) < 0)
                volumes.right = volumes.left;
            loaded->found.push_back(volumes);
        }
    }
    return loaded;
}

// Writes the found raw volumes back into the open mixer.
void PutBack(snd_mixer_t* mixer, const std::vector<AlsaMixer::Found>& found)
{
    // Must precede the lookups: handling events may free elements, so a pointer found earlier
    // could dangle. An element that has gone since is skipped.
    snd_mixer_handle_events(mixer);
    for (const AlsaMixer::Found& volumes : found) {
        snd_mixer_elem_t* elem = Find(mixer, volumes.name);
        if (elem == nullptr)
            continue;
        const auto setVolume =
            volumes.playback ? snd_mixer_selem_set_playback_volume : snd_mixer_selem_set_capture_volume;
        const bool mono =
            volumes.playback ? snd_mixer_selem_is_playback_mono(elem) : snd_mixer_selem_is_capture_mono(elem);
        // Raw values go back unconverted, so the scales' rounding does not touch them.
        setVolume(elem, SND_MIXER_SCHN_FRONT_LEFT, volumes.left);
        if (!mono)
            setVolume(elem, SND_MIXER_SCHN_FRONT_RIGHT, volumes.right);
    }
}

} // namespace

AlsaMixer::AlsaMixer(const std::string& controlName) : control(controlName)
{
    // The name is captured by copy because the call may outlive this constructor. The elements and
    // found volumes are copied out so that count, caps and the destructor can use them without
    // touching an object a stuck call may still hold.
    if (auto result = RunBounded([controlName] { return Load(controlName); })) {
        loaded = std::move(*result);
        elements = loaded->elements;
        found = loaded->found;
    } else {
        lost = true;
    }
}

AlsaMixer::~AlsaMixer()
{
    // Nothing was noted, so there is nothing to restore and only the closing remains, which is
    // bounded too.
    if (found.empty()) {
        // Closing detaches from the server as well; a lost mixer is left to
        // the call that never came back.
        if (loaded && !lost)
            RunBounded([closing = std::move(loaded)]() mutable {
                closing.reset();
                return true;
            });
        return;
    }
    // The lost mixer stays with its stuck call; a fresh one restores. This
    // one attempt is made even where the server counts as not answering: it
    // may answer again by now.
    std::shared_ptr<Loaded> open = lost ? nullptr : std::move(loaded);
    ServerState onceMore;
    RunBounded(
        [open = std::move(open), controlName = control, volumes = found]() mutable {
            // Empty when the old mixer was lost. If the fresh load fails as well, its mixer is
            // empty and the volumes stay as they are.
            if (!open)
                open = Load(controlName);
            if (open->mixer)
                PutBack(open->mixer.get(), volumes);
            // Closed inside the bounded call, since closing may also wait for the server.
            open.reset();
            return true;
        },
        AlsaCallLimit, onceMore);
}


unsigned AlsaMixer::count() const
{
    return static_cast<unsigned>(elements.size());
}

MMRESULT AlsaMixer::caps(unsigned index, AUXCAPS& caps) const
{
    // Answered from the copied list, so the caps stay available after the mixer is lost.
    if (index >= elements.size())
        return MMSYSERR_BADDEVICEID;
    caps.szPname = elements[index].name;
    caps.wTechnology = elements[index].technology;
    return MMSYSERR_NOERROR;
}

namespace {

bool ReadChannel(snd_mixer_elem_t* elem, const AlsaMixer::Element& e, snd_mixer_selem_channel_id_t channel,
                 std::uint32_t& level)
{
    long raw = 0;
    const auto getVolume = e.playback ? snd_mixer_selem_get_playback_volume : snd_mixer_selem_get_capture_volume;
    if (getVolume(elem, channel, &raw) < 0)
        return false;
    if (e.scale == AlsaMixer::Scale::Decibel) {
        long centiBel = 0;
        const auto getDb = e.playback ? snd_mixer_selem_get_playback_dB : snd_mixer_selem_get_capture_dB;
        // The bottom step reads as silence whatever decibel value it carries, matching
        // WriteChannel, which writes the minimum for level 0.
        if (raw <= e.minimum) {
            level = 0;
            return true;
        }
        if (getDb(elem, channel, &centiBel) == 0) {
            level = FromCentiBel(centiBel);
            return true;
        }
    }
    // Also the fallback when the decibel value cannot be read; the raw position then counts
    // linearly.
    level = FromRaw(raw, e.minimum, e.maximum, e.scale == AlsaMixer::Scale::Cubic);
    return true;
}

int WriteChannel(snd_mixer_elem_t* elem, const AlsaMixer::Element& e, snd_mixer_selem_channel_id_t channel,
                 std::uint32_t level)
{
    const auto setVolume = e.playback ? snd_mixer_selem_set_playback_volume : snd_mixer_selem_set_capture_volume;
    if (e.scale == AlsaMixer::Scale::Decibel) {
        if (level == 0)
            return setVolume(elem, channel, e.minimum);
        // Levels below the element's range end at its bottom step.
        const auto setDb = e.playback ? snd_mixer_selem_set_playback_dB : snd_mixer_selem_set_capture_dB;
        // The -1 asks for the exact step or the next one below, so rounding never makes it louder
        // than requested. If the call fails, the raw value is written instead.
        if (setDb(elem, channel, ToCentiBel(level), -1) == 0)
            return 0;
    }
    return setVolume(elem, channel, ToRaw(level, e.minimum, e.maximum, e.scale == AlsaMixer::Scale::Cubic));
}

bool IsMono(snd_mixer_elem_t* elem, const AlsaMixer::Element& e)
{
    return e.playback ? snd_mixer_selem_is_playback_mono(elem) : snd_mixer_selem_is_capture_mono(elem);
}

// The element of aux device index, found afresh once the mixer's events are
// handled (another program or the server may have changed it since);
// nullptr with the code why not.
snd_mixer_elem_t* LookUp(snd_mixer_t* mixer, const std::vector<AlsaMixer::Element>& elements, unsigned index,
                         MMRESULT& why)
{
    if (index >= elements.size()) {
        why = MMSYSERR_BADDEVICEID;
        return nullptr;
    }
    snd_mixer_handle_events(mixer);
    snd_mixer_elem_t* elem = Find(mixer, elements[index].name);
    // An index that is valid but whose element has vanished is reported as a missing driver, not
    // as a bad device number.
    why = elem == nullptr ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR;
    return elem;
}

} // namespace

MMRESULT AlsaMixer::getVolume(unsigned index, Volume& volume)
{
    if (index >= elements.size())
        return MMSYSERR_BADDEVICEID;
    if (lost || !loaded)
        return MMSYSERR_NODRIVER;
    // The call holds its own reference to Loaded and captures nothing of this object, so it can go
    // on after getVolume has given up.
    const auto read = RunBounded([shared = loaded, index] {
        std::pair<MMRESULT, Volume> answer{MMSYSERR_NOERROR, 0};
        MMRESULT why = MMSYSERR_NOERROR;
        snd_mixer_elem_t* elem = LookUp(shared->mixer.get(), shared->elements, index, why);
        if (elem == nullptr) {
            answer.first = why;
            return answer;
        }
        const Element& e = shared->elements[index];
        std::uint32_t left = 0;
        if (!ReadChannel(elem, e, SND_MIXER_SCHN_FRONT_LEFT, left)) {
            answer.first = MMSYSERR_ERROR;
            return answer;
        }
        std::uint32_t right = left;
        // A mono element, or a right channel that cannot be read, reports the left level on both
        // sides.
        if (!IsMono(elem, e) && !ReadChannel(elem, e, SND_MIXER_SCHN_FRONT_RIGHT, right))
            right = left;
        // Left goes in the low word, right in the high word: left 65535 and right 32768 give
        // 0x8000FFFF.
        answer.second = left | (right << 16);
        return answer;
    });
    // No result means the call did not finish in time. From here on the mixer may still be in use
    // by that call, so it is not touched again.
    if (!read) {
        lost = true;
        return MMSYSERR_NODRIVER;
    }
    // On failure the caller's volume keeps its old value.
    if (read->first == MMSYSERR_NOERROR)
        volume = read->second;
    return read->first;
}

MMRESULT AlsaMixer::setVolume(unsigned index, Volume volume)
{
    if (index >= elements.size())
        return MMSYSERR_BADDEVICEID;
    if (lost || !loaded)
        return MMSYSERR_NODRIVER;
    const auto written = RunBounded([shared = loaded, index, volume] {
        MMRESULT why = MMSYSERR_NOERROR;
        snd_mixer_elem_t* elem = LookUp(shared->mixer.get(), shared->elements, index, why);
        if (elem == nullptr)
            return why;
        const Element& e = shared->elements[index];
        int result = WriteChannel(elem, e, SND_MIXER_SCHN_FRONT_LEFT, volume & 0xFFFF);
        // A mono element takes the left level only and the high word is ignored. After a failed
        // left write the right channel is not tried.
        if (result >= 0 && !IsMono(elem, e))
            result = WriteChannel(elem, e, SND_MIXER_SCHN_FRONT_RIGHT, volume >> 16);
        return result < 0 ? MMSYSERR_ERROR : MMSYSERR_NOERROR;
    });
    // Lost as in getVolume; whether the new level reached the device is then unknown.
    if (!written) {
        lost = true;
        return MMSYSERR_NODRIVER;
    }
    return *written;
}
