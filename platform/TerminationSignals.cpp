#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Caught[] = {SIGINT, SIGTERM, SIGHUP};

int sockets[2] = {-1, -1}; // [0] written by the signal handler, [1] read by the loop
std::atomic<int> pending{0};

void OnSignal(int signal)
{
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    int expected = 0;
    // Succeeds only while pending is 0, so a second signal does not displace the first.
    pending.compare_exchange_strong(expected, signal);
    const unsigned char number = static_cast<unsigned char>(signal);
    // Non-blocking: a full socket drops the byte, the first signal is kept in pending.
    [[maybe_unused]] const ssize_t written = ::write(sockets[0], &number, 1);
    errno = savedErrno;
}

struct Receiver {
    std::function<void(int)> handler;
    QSocketNotifier* notifier = nullptr;
    int holds = 0;
};

Receiver& TheReceiver()
{
    static Receiver receiver;
    return receiver;
}

void Deliver()
{
    // Held: the numbers wait in the socket for the end of the hold.
    if (TheReceiver().holds > 0)
        return;
    unsigned char numbers[16];
    ssize_t n = 0;
    while ((n = ::read(sockets[1], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            int signal = numbers[i];
            pending.compare_exchange_strong(signal, 0);
            // A copy: the handler may replace itself.
            if (const std::function<void(int)> handler = TheReceiver().handler)
                handler(numbers[i]);
        }
    }
}

void SetActions(void (*action)(int))
{
    struct sigaction what{};
    what.sa_handler = action;
    sigemptyset(&what.sa_mask);
    what.sa_flags = SA_RESTART;
    for (const int signal : Caught)
        ::sigaction(signal, &what, nullptr);
}

} // namespace

void CatchTerminationSignals(std::function<void(int)> handler)
{
    Receiver& receiver = TheReceiver();
    receiver.handler = std::move(handler);
    if (sockets[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets) != 0)
        return; // the signals keep their default actions
    if (receiver.notifier == nullptr) {
        receiver.notifier = new QSocketNotifier(sockets[1], QSocketNotifier::Read, QCoreApplication::instance());
        receiver.notifier->setEnabled(receiver.holds == 0);
        QObject::connect(receiver.notifier, &QSocketNotifier::activated, receiver.notifier, [] { Deliver(); });
        // The application deletes the notifier at its end.
        QObject::connect(receiver.notifier, &QObject::destroyed, [] { TheReceiver().notifier = nullptr; });
    }
    SetActions(OnSignal);
}

void ReleaseTerminationSignals()
{
    SetActions(SIG_DFL);
    TheReceiver().handler = nullptr;
}

int PendingTerminationSignal()
{
    return pending.load();
}

TerminationSignalHold::TerminationSignalHold()
{
    Receiver& receiver = TheReceiver();
    // A disabled notifier leaves the numbers in the socket, so no nested
    // event loop sees them.
    if (receiver.holds++ == 0 && receiver.notifier != nullptr)
        receiver.notifier->setEnabled(false);
}

TerminationSignalHold::~TerminationSignalHold()
{
    Receiver& receiver = TheReceiver();
    // Enabled again, the notifier reports what waits from the event loop.
    if (--receiver.holds == 0 && receiver.notifier != nullptr)
        receiver.notifier->setEnabled(true);
}
