/*
 * Fills the caller's lists with PCM names and display names, by two separate routes.
 * ListDefaultAlsaDevices tries to open the default PCM once per direction and names it after its
 * card; ListAlsaCards walks the cards and their PCM devices through the control interface and
 * opens no PCM. Both only append, and set just the PCM and product of an entry, so its other
 * fields keep their defaults.
 */
#include "platform/alsa/AlsaDeviceList.h"

#include "platform/alsa/AlsaHandles.h"
#include "platform/alsa/AlsaPcmConfig.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char* DefaultProduct = "ALSA Default";

std::string Suffix(AlsaDirection direction)
{
    return direction == AlsaDirection::Capture ? " In" : " Out";
}

// The default PCM's product name: the card behind it when there is one.
// Nothing when it does not open; just the name when its server does not
// answer (a server that hangs is not a server that is gone: the device
// keeps its number and fails on open).
std::optional<std::string> DefaultProductName(AlsaDirection direction)
{
    AlsaPcm pcm;
    const int opened = OpenAlsaPcm(AlsaDefaultPcm, direction, pcm);
    // Has to come before the general check: -ETIMEDOUT is negative too and would otherwise drop
    // the device from the list.
    if (opened == -ETIMEDOUT)
        return DefaultProduct + Suffix(direction);
    if (opened < 0)
        return std::nullopt;
    std::string name = DefaultProduct;
    snd_pcm_info_t* info = nullptr;
    snd_pcm_info_alloca(&info);
    // A negative card number means no card stands behind the PCM; the name then stays bare, as in
    // "ALSA Default In".
    if (snd_pcm_info(pcm.get(), info) == 0 && snd_pcm_info_get_card(info) >= 0) {
        char* cardName = nullptr;
        if (snd_card_get_name(snd_pcm_info_get_card(info), &cardName) == 0 && cardName != nullptr) {
            // snd_card_get_name allocates the string and leaves freeing it to the caller. With a
            // card named "Codec" the playback product becomes "ALSA Default (Codec) Out".
            const std::unique_ptr<char, decltype(&free)> owned(cardName, &free);
            name += std::string(" (") + cardName + ")";
        }
    }
    return name + Suffix(direction);
}

AlsaDevice Named(std::string pcm, std::string product)
{
    AlsaDevice device;
    device.pcm = std::move(pcm);
    device.product = std::move(product);
    return device;
}

} // namespace

void ListDefaultAlsaDevices(std::vector<AlsaDevice>& inputs, std::vector<AlsaDevice>& outputs)
{
    if (auto name = DefaultProductName(AlsaDirection::Capture))
        inputs.push_back(Named(AlsaDefaultPcm, *name));
    if (auto name = DefaultProductName(AlsaDirection::Playback))
        outputs.push_back(Named(AlsaDefaultPcm, *name));
}

void ListAlsaCards(std::vector<AlsaDevice>& inputs, std::vector<AlsaDevice>& outputs)
{
    snd_ctl_card_info_t* cardInfo = nullptr;
    snd_ctl_card_info_alloca(&cardInfo);
    snd_pcm_info_t* pcmInfo = nullptr;
    snd_pcm_info_alloca(&pcmInfo);
    // -1 asks snd_card_next for the first card; it sets -1 again after the last one, which ends
    // the loop. The device loop below works the same way.
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t* raw = nullptr;
        const std::string hw = "hw:" + std::to_string(card);
        // A card whose control device does not open is left out; the cards after it are still
        // listed.
        if (snd_ctl_open(&raw, hw.c_str(), 0) < 0)
            continue;
        const AlsaCtl ctl(raw);
        std::string cardName = hw;
        if (snd_ctl_card_info(ctl.get(), cardInfo) == 0)
            cardName = snd_ctl_card_info_get_name(cardInfo);
        int pcmDevice = -1;
        while (snd_ctl_pcm_next_device(ctl.get(), &pcmDevice) == 0 && pcmDevice >= 0) {
            for (const auto direction : {AlsaDirection::Capture, AlsaDirection::Playback}) {
                // The info is question and answer in one: these three fields select what
                // snd_ctl_pcm_info fills in. They are set anew for each direction, since the
                // previous answer has overwritten the structure.
                snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(pcmDevice));
                snd_pcm_info_set_subdevice(pcmInfo, 0);
                snd_pcm_info_set_stream(pcmInfo, direction == AlsaDirection::Capture ? SND_PCM_STREAM_CAPTURE
                                                                                      : SND_PCM_STREAM_PLAYBACK);
                // An error here usually means the device lacks this direction, so only this entry
                // is skipped.
                if (snd_ctl_pcm_info(ctl.get(), pcmInfo) < 0)
                    continue;
                (direction == AlsaDirection::Capture ? inputs : outputs)
                    .push_back(Named("plughw:" + std::to_string(card) + "," + std::to_string(pcmDevice),
                                     cardName + ": " + snd_pcm_info_get_name(pcmInfo) + Suffix(direction)));
            }
        }
    }
}
