#pragma once
// One open ALSA PCM and the thread that reads or writes it. The thread is the
// only one that calls ALSA on the PCM once it runs; the GUI thread hands it
// headers and requests under the stream's mutex. A capture stream reads from
// the moment it opens and drops what no started buffer wants, so a stream
// kept running after its handle closed ("lingering") can be handed to the
// next open of the same device and format without the server's start-up
// delay. A filled input header is posted as MM_WIM_DATA from the thread and
// never touched again. The thread also closes the PCM; a stream is ended
// through AlsaStreamPtr, which waits for its thread at most AlsaCallLimit
// and else leaves the stream to it. Public members: GUI thread.
#include "platform/alsa/AlsaErrorTexts.h"
#include "platform/alsa/AlsaHandles.h"
#include "platform/alsa/WakeEvent.h"
#include "platform/alsa/FloatSamples.h"
#include "platform/alsa/BoundedCall.h"
#include "platform/Messages.h"
#include "platform/wave/WaveServices.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class AlsaDirection { Capture, Playback };

// The PCM format of a wave format: interleaved U8, S16_LE or S32_LE frames.
// With floatWire the PCM itself carries 32-bit floats (a sound server's
// device, where the stream applies the program's own volumes in float) and
// the stream converts to and from the program's samples.
struct AlsaFormat {
    unsigned channels = 0;
    unsigned rateHz = 0;
    unsigned bits = 0;
    bool floatWire = false;

    unsigned frameBytes() const { return channels * bits / 8; }
    // The bytes of one frame on the PCM.
    unsigned wireFrameBytes() const { return floatWire ? channels * 4 : frameBytes(); }
    bool operator==(const AlsaFormat&) const = default;
};

// False when the wave format is not PCM with 8, 16 or 32 bits, 1 ... 255
// channels, a rate above 0 and a block align matching channels and width.
bool ToAlsaFormat(const PCMWAVEFORMAT& wave, AlsaFormat& format);

// Opens pcmName non-blocking, so a busy device answers at once instead of
// waiting: 0 or a negative ALSA error, -ETIMEDOUT when the sound server does
// not answer within AlsaCallLimit or is known not to answer.
int OpenAlsaPcm(const std::string& pcmName, AlsaDirection direction, AlsaPcm& pcm,
                ServerState& server = SoundServer());

// The classic code for a negative ALSA/errno result (-EOPNOTSUPP, a setting
// other than the format refused: 8, not supported).
MMRESULT MapAlsaError(int error);

// Opens the PCM, tests the format against its hardware parameters, closes it:
// 0 or a negative error (-EINVAL when the format is refused).
int ProbeAlsaFormat(const std::string& pcmName, AlsaDirection direction, const AlsaFormat& format,
                    ServerState& server = SoundServer(), AlsaRefusal* refused = nullptr);

// dwFormats bits (11.025/22.05/44.1 kHz x mono/stereo x 8/16 bit) the PCM's
// hardware parameters accept, and the most channels of mono/stereo it
// takes (0 when neither). Negative error when the PCM does not open.
int ProbeAlsaCapabilities(const std::string& pcmName, AlsaDirection direction,
                          std::uint32_t& formats, std::uint16_t& channels, ServerState& server = SoundServer());

// Sets an open PCM's hardware and software parameters for a stream of
// format. The server's plugin prepares its stream here, so this too waits at
// most AlsaCallLimit: 0 (pcm configured, periodFrames its period), a
// negative ALSA error (-EINVAL a part of the format refused, -EOPNOTSUPP the
// buffer and period or the software parameters; which one in refused), or
// -ETIMEDOUT (pcm then left to the call, and the server marked as not
// answering). Period and buffer are what the device offers nearest to the
// stream's wish, however small its buffer.
int ConfigureAlsaPcm(AlsaPcm& pcm, AlsaDirection direction, const AlsaFormat& format, unsigned long& periodFrames,
                     ServerState& server = SoundServer(), AlsaRefusal* refused = nullptr);

// Period and buffer times asked of a PCM (it gets the nearest it offers);
// explicitStart: the stream starts only when told (snd_pcm_start), else
// capture on the first read and playback once its buffer is full.
struct AlsaPcmSizes {
    unsigned periodUs = 0;
    unsigned bufferUs = 0;
    bool explicitStart = false;
};

// The sizes a PCM was given, in frames.
struct AlsaPcmGot {
    unsigned long periodFrames = 0;
    unsigned long bufferFrames = 0;
};

// ConfigureAlsaPcm with the sizes asked (a span's, rather than a block
// stream's), bounded the same way.
int ConfigureAlsaPcm(AlsaPcm& pcm, AlsaDirection direction, const AlsaFormat& format, const AlsaPcmSizes& sizes,
                     AlsaPcmGot& got, ServerState& server = SoundServer(), AlsaRefusal* refused = nullptr);

// Scales each channel's samples by the volume's gain (0 ... 65535 = unity),
// the software volume of a card's wave-out device.
void ScaleAlsaSamples(char* data, std::size_t frames, const AlsaFormat& format, Volume volume);
// Silence in the width: 0x80 for 8 bits, else 0.
void SilenceAlsaSamples(char* data, std::size_t bytes, unsigned bits);

class AlsaStream;

// Ends the stream's thread and frees the stream; a thread that does not end
// within AlsaCallLimit (stuck in a call into a server that hangs), or at
// once when its server is known not to answer, is left running with its
// stream, which it frees should its call ever return.
struct AlsaStreamStop {
    void operator()(AlsaStream* stream) const;
};
using AlsaStreamPtr = std::unique_ptr<AlsaStream, AlsaStreamStop>;

// Ends several streams at once: they get AlsaCallLimit together, not each.
void EndAlsaStreams(std::vector<AlsaStreamPtr> streams);

class AlsaStream final {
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
    AlsaStream(const AlsaStream&) = delete;
    AlsaStream& operator=(const AlsaStream&) = delete;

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
    // The thread has ended (failed or lingered out); the stream can be destroyed.
    bool finished() const;

private:
    friend struct AlsaStreamStop;
    friend void EndAlsaStreams(std::vector<AlsaStreamPtr> streams);

    AlsaStream(std::string pcmName, AlsaDirection direction, const AlsaFormat& format, AlsaPcm device,
               unsigned long periodFrames, ReadHook afterRead, ServerState& server);

    ~AlsaStream();
    void askToEnd();
    // Waits for the thread until deadline, not at all when the server is
    // known not to answer: true when it ended.
    bool endedBy(std::chrono::steady_clock::time_point deadline);
    // Frees an ended stream, or leaves a stuck one to its thread.
    static void Dispose(AlsaStream* stream, bool ended);
    void run();
    void wake();
    void fail(MMRESULT code);
    void completeLocked(WAVEHDR* header);
    void deliver(const char* data, std::size_t bytes, std::uint64_t readInStart);
    void fill(char* data, std::size_t frames);
    bool recover(long error);

    const std::string name;
    const AlsaDirection dir;
    const AlsaFormat fmt;
    // Closed by the thread when it ends.
    AlsaPcm pcm;
    const unsigned long period;
    const ReadHook readHook;
    ServerState& server;
    WakeEvent wakeEvent;

    mutable std::mutex mutex;
    std::condition_variable changed;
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
    bool ended = false;
    bool abandoned = false; // given up on by its owner: the thread frees it
    MMRESULT failCode = MMSYSERR_NOERROR;
    bool failureReported = false;
    Volume volume = 0xFFFFFFFF;
    ChannelGains gains{1.0F, 1.0F};
    // Playback position in the front header and the passes still to play.
    std::size_t playOffset = 0;
    std::uint32_t passesLeft = 0;

    std::thread thread;
};
