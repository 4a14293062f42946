#pragma once
// The loopback card's time in seconds: real time on the steady clock, or an
// instant clock that moves only when the card moves it. WakeTimer wakes the
// card at a steady-clock time for its real-time deliveries. GUI thread,
// except WakeTimer's callback, which runs on the timer's own thread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using Clock = std::chrono::steady_clock;

struct LoopbackClock {
    double now() const;
    // The steady-clock time at which the card's real time reaches cardTime.
    Clock::time_point steadyAt(double cardTime) const;
    // Switches between real time and the instant clock; the card's time
    // runs on from where it was.
    void setInstant(bool on);

    Clock::time_point epoch = Clock::now();
    double offset = 0.0;
    bool instant = false;
    double simulatedNow = 0.0;
};

// A one-shot wake-up at a precise steady-clock time, on a thread of its own;
// the callback runs on that thread and only hands the work on.
class WakeTimer {
public:
    explicit WakeTimer(std::function<void()> onWake);
    ~WakeTimer();

    void wakeAt(Clock::time_point when);
    void cancel();

private:
    void run();

    std::function<void()> onWake_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Clock::time_point> deadline_;
    bool quit_ = false;
    std::thread thread_;
};
