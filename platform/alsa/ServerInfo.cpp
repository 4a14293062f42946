/*
 * Runs a private PulseAudio main loop on the calling thread until the server has answered one
 * query or the connection fails. The callback leaves its result in an Asked on Ask's stack, and
 * AskSoundServer puts a time bound around the whole exchange.
 */
#include "platform/alsa/ServerInfo.h"

#include <pulse/pulseaudio.h>

#include <memory>

namespace {

struct Asked {
    bool done = false;
    std::optional<SoundServerInfo> info;
};

void TakeServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* asked = static_cast<Asked*>(userdata);
    if (info != nullptr) {
        SoundServerInfo taken;
        taken.name = std::string(info->server_name != nullptr ? info->server_name : "?") + " " +
                     (info->server_version != nullptr ? info->server_version : "");
        taken.rateHz = info->sample_spec.rate;
        asked->info = taken;
    }
    // Set for a null info too, which is how a failed request arrives; without it the loop would go
    // on waiting for an answer.
    asked->done = true;
}

// One connection, one question, on the calling thread (which waits for the server).
std::optional<SoundServerInfo> Ask()
{
    const std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop(pa_mainloop_new(), &pa_mainloop_free);
    if (!loop)
        return std::nullopt;
    // Declared after the loop, so it is released first: the context works through the loop's API.
    const std::unique_ptr<pa_context, decltype(&pa_context_unref)> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Kalvox"), &pa_context_unref);
    if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return std::nullopt;
    Asked asked;
    pa_operation* operation = nullptr;
    while (!asked.done) {
        const pa_context_state_t state = pa_context_get_state(context.get());
        if (!PA_CONTEXT_IS_GOOD(state))
            break;
        // The query can only be sent once the context is ready, and the null check keeps later
        // passes from sending it again.
        if (state == PA_CONTEXT_READY && operation == nullptr) {
            operation = pa_context_get_server_info(context.get(), &TakeServerInfo, &asked);
            if (operation == nullptr)
                break;
        }
        // The 1 makes the call block until something happens, so the loop does not spin.
        if (pa_mainloop_iterate(loop.get(), 1, nullptr) < 0)
            break;
    }
    if (operation != nullptr)
        pa_operation_unref(operation);
    pa_context_disconnect(context.get());
    return asked.info;
}

} // namespace

std::optional<SoundServerInfo> AskSoundServer(ServerState& server)
{
    // The lambda captures nothing, so a call that outlasts the limit holds no reference into this
    // frame.
    auto answer = RunBounded([] { return Ask(); }, AlsaCallLimit, server);
    if (!answer)
        return std::nullopt;
    return *answer;
}
