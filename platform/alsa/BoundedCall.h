#pragma once
// alsa-lib calls that talk to a sound server wait for its answer without a
// time limit, so a server that hangs (stopped, swapped out) would hang the
// caller with it. RunBounded runs such a call on a thread of its own and
// waits for it at most limit. A call that does not come back in time is
// abandoned: its thread goes on alone and owns everything it touches (capture
// by value or shared pointer), and what it returns late is destroyed on that
// thread. An abandoned thread still blocked when the process ends ends with
// it. Any thread may call.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// How long the GUI thread waits for one call into a sound server.
inline constexpr std::chrono::milliseconds AlsaCallLimit{2000};

// The call's result, or nothing when it did not return within limit.
template <typename Call>
auto RunBounded(Call call, std::chrono::milliseconds limit = AlsaCallLimit)
    -> std::optional<decltype(call())>
{
    using Result = decltype(call());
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
    if (!outcome->done.wait_for(lock, limit, [&] { return outcome->result.has_value(); }))
        return std::nullopt;
    return std::move(outcome->result);
}
