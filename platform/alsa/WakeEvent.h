#pragma once
// The descriptor a stream's thread polls beside its PCM's, so another
// thread can wake it (a new buffer, a request to end). Any thread may wake;
// the polling thread drains.
#include <poll.h>

class WakeEvent final {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    // 0, or the negative errno when no descriptor could be made.
    int error() const { return error_; }
    void wake();
    // The entry to poll for it.
    pollfd pollEntry() const { return pollfd{fd_, POLLIN, 0}; }
    // After poll: takes back the wake-ups entry reported.
    void drain(const pollfd& entry);

private:
    int fd_ = -1;
    int error_ = 0;
};
