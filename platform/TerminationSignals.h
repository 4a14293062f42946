#pragma once
// SIGINT, SIGTERM and SIGHUP taken into the event loop: the signal handler
// only writes the number into a socket pair, and a socket notifier hands it
// to the GUI thread, where the program can close as the user would close
// it. Needs a QCoreApplication.
#include <functional>

// From now on each of the three signals runs handler(signal) from the event
// loop instead of ending the process; a later call replaces the handler.
void CatchTerminationSignals(std::function<void(int)> handler);

// Back to the signals' default actions; a signal caught but not yet handed
// to the handler stays reported by PendingTerminationSignal.
void ReleaseTerminationSignals();

// The first signal caught and not yet handed to the handler, or 0: for code
// that ends before the event loop runs again.
int PendingTerminationSignal();

// While one lives, a signal caught waits (and stays pending) instead of
// running its handler from a message drain inside the code it covers, such
// as the sound system's stop and start; once the last one has gone, the
// event loop hands it on. Holds nest. GUI thread.
class TerminationSignalHold final {
public:
    TerminationSignalHold();
    ~TerminationSignalHold();
    TerminationSignalHold(const TerminationSignalHold&) = delete;
    TerminationSignalHold& operator=(const TerminationSignalHold&) = delete;
};
