/*
 * Passes wave headers between the GUI thread and the one thread that reads or writes the PCM. Open
 * configures the device and launches the thread; run then enters the capture or the playback loop,
 * which calls back into this object for permission to go on, for data and to report failures. Both
 * sides meet in the header queue and the flags beside it, guarded by one mutex. Captured bytes
 * pass from recorded through deliver into the front header, while played bytes are pulled out of
 * it by fill.
 */
#include "platform/alsa/AlsaStream.h"

#include "platform/alsa/SoftwareVolume.h"
#include "platform/wave/WaveHeaderRules.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// How long resetOutput waits for the thread to drop what the device holds.
constexpr auto DropWait = std::chrono::milliseconds(500);

} // namespace

int AlsaStream::Open(const std::string& pcmName, AlsaDirection direction, const AlsaFormat& format,
                     AlsaStreamPtr& stream, ReadHook afterRead, ServerState& server, AlsaRefusal* refused)
{
    if (refused != nullptr)
        *refused = AlsaRefusal::None;
    if (!IsAlsaStreamFormat(format))
        return -EINVAL;
    AlsaPcm pcm;
    if (const int result = OpenAlsaPcm(pcmName, direction, pcm, server); result < 0)
        return result;
    unsigned long periodFrames = 0;
    if (const int result = ConfigureAlsaPcm(pcm, direction, format, periodFrames, server, refused); result < 0)
        return result;

    stream.reset(new AlsaStream(pcmName, direction, format, std::move(pcm), periodFrames, std::move(afterRead),
                                server));
    // Owned by the stream from here on, so a failure below closes both.
    if (const int error = stream->launch(); error < 0) {
        // The caller is left with an empty pointer on this error, as on the earlier ones if it
        // passed one in.
        stream.reset();
        return error;
    }
    return 0;
}

// The period is held to at least 32 frames, so a reported 0 never reaches the loops.
AlsaStream::AlsaStream(std::string pcmName, AlsaDirection direction, const AlsaFormat& format,
                       AlsaPcm device, unsigned long periodFrames, ReadHook afterRead, ServerState& server)
    : StreamThread(server), name(std::move(pcmName)), dir(direction), fmt(format), pcm(std::move(device)),
      period(std::max<unsigned long>(periodFrames, 32)), readHook(std::move(afterRead))
{
}

void AlsaStream::askToEnd()
{
    {
        std::lock_guard lock(mutex);
        quit = true;
        // A thread that comes back from a stuck call late must find nothing
        // to fill or post: the headers and the window may be gone by then.
        queue.clear();
        target = nullptr;
    }
    wake();
}

void EndAlsaStreams(std::vector<AlsaStreamPtr> streams)
{
    std::vector<StreamThread*> threads;
    threads.reserve(streams.size());
    for (auto& stream : streams)
        threads.push_back(stream.release());
    // The pointers were released first, so their deleters cannot end the same streams a second
    // time.
    EndStreamThreads(threads);
}

void AlsaStream::setCallback(QObject* callback, WPARAM handleValue)
{
    std::lock_guard lock(mutex);
    target = callback;
    targetHandle = handleValue;
}

MMRESULT AlsaStream::addBuffer(WAVEHDR* header)
{
    std::lock_guard lock(mutex);
    if (failCode != MMSYSERR_NOERROR)
        return failCode;
    // deliver appends at this offset, so a header used again must start from 0.
    header->dwBytesRecorded = 0;
    MarkQueued(*header);
    queue.push_back(header);
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::start()
{
    {
        std::lock_guard lock(mutex);
        if (failCode != MMSYSERR_NOERROR)
            return failCode;
        // Only a start after a stop counts. A repeated start while recording leaves the count
        // alone, so the chunk being read is still delivered.
        if (!started)
            ++startCount;
        started = true;
    }
    wake();
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::reset()
{
    std::lock_guard lock(mutex);
    started = false;
    while (!queue.empty())
        completeLocked(queue.front());
    // After a failure the first reset returns its code and the next one returns MMSYSERR_NOERROR.
    if (failCode == MMSYSERR_NOERROR || failureReported)
        return MMSYSERR_NOERROR;
    failureReported = true;
    return failCode;
}

MMRESULT AlsaStream::write(WAVEHDR* header)
{
    {
        std::lock_guard lock(mutex);
        if (failCode != MMSYSERR_NOERROR) {
            // The caller learns of the failure here, so a following resetOutput does not report it
            // again.
            failureReported = true;
            return failCode;
        }
        MarkQueued(*header);
        queue.push_back(header);
        // Only a header that lands at the front sets the position; otherwise the one now playing
        // would jump back to its beginning. Later headers get their passes in fill when they move
        // up.
        if (queue.size() == 1) {
            playOffset = 0;
            passesLeft = PlayPasses(*header);
        }
    }
    wake();
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::resetOutput()
{
    std::unique_lock lock(mutex);
    for (WAVEHDR* header : queue)
        MarkDone(*header);
    queue.clear();
    playOffset = 0;
    passesLeft = 0;
    if (failCode != MMSYSERR_NOERROR) {
        if (failureReported)
            return MMSYSERR_NOERROR;
        failureReported = true;
        return failCode;
    }
    // The request stays set if the wait below runs out, so the loop still finds it at its next
    // playOn. The lock is released around wake because the thread needs it to answer.
    dropPending = true;
    lock.unlock();
    wake();
    lock.lock();
    if (server.answering())
        changed.wait_for(lock, DropWait, [this] { return !dropPending || ended; });
    return MMSYSERR_NOERROR;
}

void AlsaStream::setVolume(Volume value)
{
    std::lock_guard lock(mutex);
    volume = value;
}

void AlsaStream::setGains(const ChannelGains& value)
{
    std::lock_guard lock(mutex);
    gains = value;
}

bool AlsaStream::holds(const WAVEHDR* header) const
{
    std::lock_guard lock(mutex);
    if (header == nullptr)
        return !queue.empty();
    return std::find(queue.begin(), queue.end(), header) != queue.end();
}

MMRESULT AlsaStream::failure() const
{
    std::lock_guard lock(mutex);
    return failCode;
}

void AlsaStream::linger(std::chrono::milliseconds time)
{
    {
        std::lock_guard lock(mutex);
        // With started cleared, deliver discards what is read while the stream lingers.
        started = false;
        target = nullptr;
        targetHandle = 0;
        lingering = true;
        lingerDeadline = Clock::now() + time;
    }
    wake();
}

bool AlsaStream::reclaim()
{
    std::lock_guard lock(mutex);
    if (ended || failCode != MMSYSERR_NOERROR)
        return false;
    lingering = false;
    failureReported = false;
    return true;
}

// Needs the mutex held and the header in the queue, since erasing the end iterator is undefined.
// The header is marked before it is posted, so the receiver finds it done.
void AlsaStream::completeLocked(WAVEHDR* header)
{
    // The header belongs to the caller again from here on.
    MarkDone(*header);
    queue.erase(std::find(queue.begin(), queue.end(), header));
    PostMessage(target, MM_WIM_DATA, targetHandle, reinterpret_cast<LPARAM>(header));
}

void AlsaStream::fail(MMRESULT code)
{
    std::lock_guard lock(mutex);
    // failCode doubles as the sign of health: a failure stored as MMSYSERR_NOERROR would let the
    // loop go on.
    failCode = code == MMSYSERR_NOERROR ? MMSYSERR_ERROR : code;
    failureReported = false;
    if (dir == AlsaDirection::Capture) {
        // Nobody waits for ever: what was recorded comes back as on a reset.
        while (!queue.empty())
            completeLocked(queue.front());
    } else {
        // Nothing plays any more; the headers' flags stay the caller's.
        queue.clear();
    }
    started = false;
}

// Empties only the block in progress, which then fills again from its first byte; blocks already
// posted are not touched.
void AlsaStream::restartBlock()
{
    std::lock_guard lock(mutex);
    if (!queue.empty())
        queue.front()->dwBytesRecorded = 0;
}

void AlsaStream::deliver(const char* data, std::size_t bytes, std::uint64_t readInStart)
{
    std::lock_guard lock(mutex);
    // A start that came while the chunk was being read finds it recorded
    // before it: the next pass throws it away with the rest.
    if (!started || readInStart != startCount)
        return;
    // A chunk may span headers: 1000 bytes with 600 free in the front one complete it and put 400
    // in the next. With no header left the rest is dropped. A header without room completes with n
    // = 0, so the loop still advances.
    while (bytes > 0 && !queue.empty()) {
        WAVEHDR* header = queue.front();
        const std::size_t room = header->dwBufferLength - header->dwBytesRecorded;
        const std::size_t n = std::min(room, bytes);
        std::memcpy(header->lpData + header->dwBytesRecorded, data, n);
        header->dwBytesRecorded += static_cast<std::uint32_t>(n);
        data += n;
        bytes -= n;
        if (header->dwBytesRecorded >= header->dwBufferLength)
            completeLocked(header);
    }
}

// A header leaves the queue once its last byte is copied here, which is before it is heard. It is
// neither marked done nor posted; holds is what tells that it has gone.
void AlsaStream::fill(char* data, std::size_t frames)
{
    const std::size_t frameBytes = fmt.frameBytes();
    std::size_t bytes = frames * frameBytes;
    std::lock_guard lock(mutex);
    while (bytes > 0 && !queue.empty()) {
        WAVEHDR* header = queue.front();
        // Only whole frames play, or the channels would shift in what follows: with 4-byte frames,
        // 1002 bytes play as 1000.
        const std::size_t length = header->dwBufferLength - header->dwBufferLength % frameBytes;
        if (length == 0 || passesLeft == 0) {
            queue.pop_front();
            playOffset = 0;
            continue;
        }
        const std::size_t n = std::min(length - playOffset, bytes);
        std::memcpy(data, header->lpData + playOffset, n);
        data += n;
        bytes -= n;
        playOffset += n;
        if (playOffset >= length) {
            playOffset = 0;
            // With 3 passes the count goes 2, 1, 0, and the header stays in front until 0. The
            // wrap happens inside the loop, so the next pass or header continues in the same chunk
            // without a gap.
            if (--passesLeft == 0) {
                queue.pop_front();
                if (!queue.empty())
                    passesLeft = PlayPasses(*queue.front());
            }
        }
    }
    // data and bytes now describe just the unfilled tail. The width matters because 8-bit samples
    // rest at 128, not 0.
    SilenceAlsaSamples(data, bytes, fmt.bits);
}

bool AlsaStream::goesOnLocked() const
{
    return !quit && failCode == MMSYSERR_NOERROR && !(lingering && Clock::now() >= lingerDeadline);
}

// The count taken before a read comes back through recorded. If it was 4 and a stop and start make
// it 5 meanwhile, deliver refuses the chunk.
bool AlsaStream::readOn(std::uint64_t& start)
{
    std::lock_guard lock(mutex);
    start = startCount;
    return goesOnLocked();
}

void AlsaStream::recorded(const char* data, std::size_t frames, std::uint64_t start)
{
    // Called without the mutex, because the hook may call public members that lock it.
    if (readHook)
        readHook(frames);
    deliver(data, frames * fmt.frameBytes(), start);
}

bool AlsaStream::playOn(bool& drop)
{
    std::lock_guard lock(mutex);
    drop = dropPending;
    return goesOnLocked();
}

// Called once the drop is carried out; clearing the flag releases resetOutput from its wait.
void AlsaStream::dropped()
{
    std::lock_guard lock(mutex);
    dropPending = false;
    changed.notify_all();
}

ChannelGains AlsaStream::wireGains()
{
    std::lock_guard lock(mutex);
    return gains;
}

Volume AlsaStream::softwareVolume()
{
    std::lock_guard lock(mutex);
    return volume;
}

void AlsaStream::run()
{
    if (dir == AlsaDirection::Capture)
        RunCaptureLoop(pcm.get(), fmt, period, wakeEvent, server, *this);
    else
        RunPlaybackLoop(pcm.get(), fmt, period, wakeEvent, server, *this);
    // Closed here, never on the caller's thread: closing a running stream
    // stops it, which waits for the server.
    pcm.reset();
}
