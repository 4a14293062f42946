/*
 * Wraps a non-blocking eventfd whose counter merges several wakes into one readable state, which a
 * single drain clears.
 */
#include "platform/alsa/WakeEvent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

WakeEvent::WakeEvent() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (fd_ < 0)
        error_ = -errno;
}

WakeEvent::~WakeEvent()
{
    if (fd_ >= 0)
        close(fd_);
}

void WakeEvent::wake()
{
    const std::uint64_t one = 1;
    // The result is ignored: a write fails with a full counter only when a wake is already
    // pending.
    if (fd_ >= 0)
        [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
}

void WakeEvent::drain(const pollfd& entry)
{
    if ((entry.revents & POLLIN) == 0)
        return;
    std::uint64_t value = 0;
    [[maybe_unused]] const auto got = ::read(fd_, &value, sizeof value);
}
