/*
 * Keeps the card's time as an offset plus the seconds since epoch, or as a stored number in
 * instant mode, and runs a single deadline on a worker thread. wakeAt, cancel and the destructor
 * share deadline_ and quit_ with that thread, both under mutex_.
 */
#include "platform/loopback/LoopbackClock.h"

double LoopbackClock::now() const
{
    if (instant)
        return simulatedNow;
    return offset + std::chrono::duration<double>(Clock::now() - epoch).count();
}

Clock::time_point LoopbackClock::steadyAt(double cardTime) const
{
    return epoch + std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(cardTime - offset));
}

void LoopbackClock::setInstant(bool on)
{
    // Read before the flag changes, because now() picks its source by it.
    const double t = now();
    instant = on;
    if (on)
        simulatedNow = t;
    else
        offset = t - std::chrono::duration<double>(Clock::now() - epoch).count();
}

WakeTimer::WakeTimer(std::function<void()> onWake)
    : onWake_(std::move(onWake)), thread_([this] { run(); })
{
}

WakeTimer::~WakeTimer()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void WakeTimer::wakeAt(Clock::time_point when)
{
    {
        std::lock_guard lock(mutex_);
        deadline_ = when;
    }
    wake_.notify_one();
}

void WakeTimer::cancel()
{
    std::lock_guard lock(mutex_);
    deadline_.reset();
}

void WakeTimer::run()
{
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!deadline_) {
            wake_.wait(lock);
            continue;
        }
        const Clock::time_point when = *deadline_;
        wake_.wait_until(lock, when);
        // The wait can also end spuriously or because wakeAt moved the deadline, so only an
        // unchanged deadline that has passed fires.
        if (quit_ || !deadline_ || *deadline_ != when || Clock::now() < when)
            continue;
        // Cleared before the callback, so a wakeAt made meanwhile is kept.
        deadline_.reset();
        lock.unlock();
        onWake_();
        lock.lock();
    }
}
