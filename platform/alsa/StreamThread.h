#pragma once
// The thread a block stream or a span runs on, and its end within a bound.
// The owner asks it to end and waits for it at most until a deadline, not at
// all while its server is known not to answer; a thread that has not ended
// by then is stuck in a call into a server that hangs, and is left running
// with its object, which it frees should the call ever return. The object's
// state is guarded by mutex, which the thread and the owner share. Public
// members: the owner's thread (the GUI thread).
#include "platform/alsa/BoundedCall.h"
#include "platform/alsa/WakeEvent.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class StreamThread;

// Ends the thread and frees its object, as StreamThread says.
struct StreamThreadStop {
    void operator()(StreamThread* stream) const;
};

// Ends several at once: they get AlsaCallLimit together, not each.
void EndStreamThreads(const std::vector<StreamThread*>& streams);

class StreamThread {
public:
    StreamThread(const StreamThread&) = delete;
    StreamThread& operator=(const StreamThread&) = delete;

    // The thread has ended; the object can be freed without a wait.
    bool finished() const;

protected:
    explicit StreamThread(ServerState& server) : server(server) {}
    // Joins a thread that has ended; a thread left to itself is detached.
    virtual ~StreamThread();

    // Starts run on the thread: 0, or the negative errno when the wake
    // event could not be made (then nothing runs).
    int launch();
    void wake() { wakeEvent.wake(); }

    // The thread's work, after which it closes what it holds; the thread
    // then marks itself ended (and frees the object when it was left to it).
    virtual void run() = 0;
    // Tells the thread to end, under mutex or not: whatever it comes back
    // to late must find nothing of its owner's to touch.
    virtual void askToEnd() = 0;

    ServerState& server;
    WakeEvent wakeEvent;
    mutable std::mutex mutex;
    // Notified when the thread ends, and for the object's own changes.
    std::condition_variable changed;
    bool ended = false;

private:
    friend struct StreamThreadStop;
    friend void EndStreamThreads(const std::vector<StreamThread*>& streams);

    void main();
    // Waits for the thread until deadline, not at all when the server is
    // known not to answer: true when it ended.
    bool endedBy(std::chrono::steady_clock::time_point deadline);
    // Frees an ended object, or leaves a stuck one to its thread.
    static void Dispose(StreamThread* stream, bool ended);

    bool abandoned = false; // given up on by its owner: the thread frees it
    std::thread thread;
};
