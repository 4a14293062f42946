#pragma once
// One open ALSA PCM and the thread that reads or writes it (the capture or
// the playback loop). The thread is the only one that calls ALSA on the PCM
// once it runs; the GUI thread hands it headers and requests under the
// stream's mutex. A capture stream reads from the moment it opens and drops
// what no started buffer wants, so a stream kept running after its handle
// closed ("lingering") can be handed to the next open of the same device and
// format without the server's start-up delay. A filled input header is
// posted as MM_WIM_DATA from the thread and never touched again. The thread
// also closes the PCM; a stream is ended through AlsaStreamPtr, which waits
// for its thread at most AlsaCallLimit and else leaves the stream to it
// (StreamThread). Public members: GUI thread.
#include "platform/alsa/AlsaCaptureLoop.h"
#include "platform/alsa/AlsaPcmConfig.h"
#include "platform/alsa/AlsaPlaybackLoop.h"
#include "platform/alsa/StreamThread.h"
#include "platform/Messages.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AlsaStream;

// Ends the stream's thread and frees the stream; a thread that does not end
// within AlsaCallLimit (stuck in a call into a server that hangs), or at
// once when its server is known not to answer, is left running with its
// stream, which it frees should its call ever return.
using AlsaStreamPtr = std::unique_ptr<AlsaStream, StreamThreadStop>;

// Ends several streams at once: they get AlsaCallLimit together, not each.
void EndAlsaStreams(std::vector<AlsaStreamPtr> streams);

class AlsaStream final : public StreamThread, private CaptureQueue, private PlaybackQueue {
public:
    // Called on the stream's thread after each capture read with the frames
    // read, before they go to the buffers, so that what the GUI thread may
    // do in that gap (a start) can be made to happen there. May call the
    // public members; none by default.
    using ReadHook = std::function<void(std::size_t frames)>;

    // Opens pcmName and starts the stream's thread: 0 or a negative ALSA error.
    // Gives up with -ETIMEDOUT after AlsaCallLimit when server does not
    // answer. A running stream that stops delivering marks server as not
    // answering when it fails.
    static int Open(const std::string& pcmName, AlsaDirection direction, const AlsaFormat& format,
                    AlsaStreamPtr& stream, ReadHook afterRead = {}, ServerState& server = SoundServer(),
                    AlsaRefusal* refused = nullptr);
    const std::string& pcmName() const { return name; }
    AlsaDirection direction() const { return dir; }
    const AlsaFormat& format() const { return fmt; }

    // Where input headers are posted; set by each open that takes the stream.
    void setCallback(QObject* callback, WPARAM handleValue);

    // Capture. A header filled (or cut short by reset or a device failure) is
    // marked done and posted; a failed stream refuses new buffers.
    MMRESULT addBuffer(WAVEHDR* header);
    // From the first start after a stop on, only frames that arrive after
    // the call go into the buffers.
    MMRESULT start();
    // Stops recording and posts the queued headers with what they hold. A
    // device failure since the last call is reported here once, so a block it
    // cut short is not taken for a whole one.
    MMRESULT reset();

    // Playback: the header plays once, or dwLoops times with
    // WHDR_BEGINLOOP | WHDR_ENDLOOP, seamlessly; silence follows.
    MMRESULT write(WAVEHDR* header);
    // Forgets the queued headers and drops what the device still holds. A
    // device failure since the last call is reported here once.
    MMRESULT resetOutput();
    // Low word left, high word right; scales what is written from now on.
    void setVolume(Volume volume);
    // With floatWire: the gain of each channel, on what is written or read
    // from now on (1 at open); setVolume does nothing there.
    void setGains(const ChannelGains& gains);

    // The header is still queued (being recorded or played); nullptr: any.
    bool holds(const WAVEHDR* header) const;
    // The code of a device failure, 0 while the stream is healthy.
    MMRESULT failure() const;

    // The handle closed: keep running for time, then close the PCM, unless
    // reclaim takes the stream back first.
    void linger(std::chrono::milliseconds time);
    // True when the lingering stream is still healthy and is now in use again.
    bool reclaim();
    // finished(): the thread has ended (failed or lingered out).

private:
    AlsaStream(std::string pcmName, AlsaDirection direction, const AlsaFormat& format, AlsaPcm device,
               unsigned long periodFrames, ReadHook afterRead, ServerState& server);
    // Through StreamThread, once the thread has ended.
    ~AlsaStream() override = default;

    void run() override;
    void askToEnd() override;
    // Under the lock: the thread goes on.
    bool goesOnLocked() const;
    void completeLocked(WAVEHDR* header);
    void deliver(const char* data, std::size_t bytes, std::uint64_t readInStart);

    // CaptureQueue and PlaybackQueue, for the loops on the stream's thread.
    bool readOn(std::uint64_t& start) override;
    void recorded(const char* data, std::size_t frames, std::uint64_t start) override;
    void restartBlock() override;
    bool playOn(bool& drop) override;
    void dropped() override;
    void fill(char* data, std::size_t frames) override;
    ChannelGains wireGains() override;
    Volume softwareVolume() override;
    void fail(MMRESULT code) override;

    const std::string name;
    const AlsaDirection dir;
    const AlsaFormat fmt;
    // Closed by the thread when it ends.
    AlsaPcm pcm;
    const unsigned long period;
    const ReadHook readHook;

    // Guarded by mutex.
    std::deque<WAVEHDR*> queue;
    QObject* target = nullptr;
    WPARAM targetHandle = 0;
    bool started = false;
    // Counts the starts after a stop. The thread throws away what a start
    // finds recorded, and a chunk read under an earlier count never reaches
    // a buffer, so a block holds only frames recorded after its start.
    std::uint64_t startCount = 0;
    bool dropPending = false;
    bool quit = false;
    bool lingering = false;
    std::chrono::steady_clock::time_point lingerDeadline;
    MMRESULT failCode = MMSYSERR_NOERROR;
    bool failureReported = false;
    Volume volume = 0xFFFFFFFF;
    ChannelGains gains{1.0F, 1.0F};
    // Playback position in the front header and the passes still to play.
    std::size_t playOffset = 0;
    std::uint32_t passesLeft = 0;
};
