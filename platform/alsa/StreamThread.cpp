#include "platform/alsa/StreamThread.h"

StreamThread::~StreamThread()
{
    if (thread.joinable())
        thread.join();
}

bool StreamThread::finished() const
{
    std::lock_guard lock(mutex);
    return ended;
}

int StreamThread::launch()
{
    if (const int error = wakeEvent.error(); error < 0)
        return error;
    thread = std::thread(&StreamThread::main, this);
    return 0;
}

void StreamThread::main()
{
    run();
    bool ownsItself = false;
    {
        std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
        ownsItself = abandoned;
    }
    if (ownsItself)
        delete this;
}

bool StreamThread::endedBy(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex);
    // Without a thread (a failed open) there is nothing to wait for.
    if (!thread.joinable() || ended)
        return true;
    // A thread stuck in a call into a server known not to answer is not waited for.
    if (!server.answering())
        return false;
    return changed.wait_until(lock, deadline, [this] { return ended; });
}

void StreamThread::Dispose(StreamThread* stream, bool ended)
{
    if (!ended) {
        // The thread is stuck in a call into a server that does not answer:
        // it keeps the object and frees it should the call ever return,
        // rather than the caller waiting.
        std::lock_guard lock(stream->mutex);
        if (!stream->ended) {
            stream->thread.detach();
            stream->abandoned = true;
            return;
        }
    }
    delete stream;
}

void StreamThreadStop::operator()(StreamThread* stream) const
{
    EndStreamThreads({stream});
}

void EndStreamThreads(const std::vector<StreamThread*>& streams)
{
    for (StreamThread* stream : streams)
        stream->askToEnd();
    const auto deadline = std::chrono::steady_clock::now() + AlsaCallLimit;
    for (StreamThread* stream : streams)
        StreamThread::Dispose(stream, stream->endedBy(deadline));
}
