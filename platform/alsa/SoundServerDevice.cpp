#include "platform/alsa/SoundServerDevice.h"

#include <alsa/asoundlib.h>

#include <string_view>

namespace {

bool IsServerType(std::string_view type)
{
    return type == "pulse" || type == "pipewire";
}

// A string field of a definition, empty when it has none.
std::string StringField(snd_config_t* definition, const char* key)
{
    snd_config_t* node = nullptr;
    const char* text = nullptr;
    if (snd_config_search(definition, key, &node) < 0 || snd_config_get_string(node, &text) < 0 ||
        text == nullptr)
        return {};
    return text;
}

// Plugins such as plug or softvol name the PCM they wrap as slave.pcm;
// a few hops cover every chain the configuration files build.
bool LeadsToServer(const char* base, const std::string& name, int hopsLeft)
{
    if (hopsLeft == 0 || name.empty())
        return false;
    snd_config_t* definition = nullptr;
    if (snd_config_search_definition(snd_config, base, name.c_str(), &definition) < 0)
        return false;
    bool server = IsServerType(StringField(definition, "type"));
    if (!server) {
        std::string slave = StringField(definition, "slave.pcm");
        if (slave.empty())
            slave = StringField(definition, "slave");
        server = LeadsToServer(base, slave, hopsLeft - 1);
    }
    snd_config_delete(definition);
    return server;
}

} // namespace

bool IsSoundServerDevice(const std::string& pcmName)
{
    if (snd_config_update() < 0 || snd_config == nullptr)
        return false;
    constexpr int Hops = 4;
    return LeadsToServer("pcm", pcmName, Hops) || LeadsToServer("ctl", pcmName, Hops);
}
