#pragma once
// alsa-lib calls that talk to a sound server wait for its answer without a
// time limit, so a server that hangs (stopped, swapped out) would hang the
// caller with it. RunBounded runs such a call on a thread of its own and
// waits for it at most limit. A call that does not come back in time is
// abandoned: its thread goes on alone and owns everything it touches (capture
// by value or shared pointer), and what it returns late is destroyed on that
// thread. An abandoned thread still blocked when the process ends ends with
// it. Any thread may call.
//
// After one call has not come back, the server it went to counts as not
// answering (ServerState): every later bounded call to it gives up at once,
// without a thread, instead of waiting its limit again, until the state is
// reset (the sound system's reset; each command is a process of its own).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// How long the GUI thread waits for one call into a sound server.
inline constexpr std::chrono::milliseconds AlsaCallLimit{2000};

// Whether a sound server (or a device that may hang like one) answers. Any thread.
class ServerState {
public:
    bool answering() const { return !silent.load(); }
    // A call did not come back, or a running stream stopped delivering.
    void markNotAnswering() { silent = true; }
    // The next call tries the server again.
    void reset() { silent = false; }

private:
    std::atomic<bool> silent{false};
};

// The sound server behind ALSA's default device, one per process.
inline ServerState& SoundServer()
{
    static ServerState state;
    return state;
}

// The call's result, or nothing when it did not return within limit or
// server is known not to answer (then it is not called, and destroyed on a
// thread of its own).
template <typename Call>
auto RunBounded(Call call, std::chrono::milliseconds limit = AlsaCallLimit, ServerState& server = SoundServer())
    -> std::optional<decltype(call())>
{
    using Result = decltype(call());
    if (!server.answering()) {
        // What the call owns (a PCM, a mixer) would wait for the server as
        // it closes: it goes on a thread of its own, uncalled.
        std::thread([dropped = std::move(call)]() mutable { [[maybe_unused]] auto last = std::move(dropped); }).detach();
        return std::nullopt;
    }
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result> result;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome, call = std::move(call)]() mutable {
        Result result = call();
        std::lock_guard lock(outcome->mutex);
        outcome->result.emplace(std::move(result));
        outcome->done.notify_all();
    }).detach();
    std::unique_lock lock(outcome->mutex);
    if (!outcome->done.wait_for(lock, limit, [&] { return outcome->result.has_value(); })) {
        server.markNotAnswering();
        return std::nullopt;
    }
    return std::move(outcome->result);
}
