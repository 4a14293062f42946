#pragma once
// One gapless span through ALSA: a capture and a playback PCM opened for
// the span alone, linked (snd_pcm_link) where the device allows it so one
// start starts both, and one thread that keeps the playback buffer full
// (the span's output, then silence) and reads the capture into the span's
// ring. The playback buffer is filled before the start, so output frame 0
// sounds as the streams start. An overrun, an underrun, a full ring or a
// device that stops delivering ends the span as failed with what was lost;
// nothing is recovered silently. The latency is estimated from both
// streams' positions (snd_pcm_avail) read close together in time, as the
// median of several readings soon after the start (see estimateLatency).
//
// The PCMs are opened and configured bounded by AlsaCallLimit; the span is
// ended through AlsaSpanPtr, which waits for its thread at most
// AlsaCallLimit and else leaves it (and the buffer it shares) to that
// thread. Public members: GUI thread.
#include "platform/alsa/AlsaStream.h"
#include "platform/alsa/WakeEvent.h"
#include "platform/wave/SpanBuffer.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>

// Capture: 20 ms periods and a 1 s buffer; playback: 20 ms periods and a
// 500 ms buffer. What matters is that a thread kept off the CPU for a while
// on a loaded machine finds room on both sides: half a second of output
// queued and a second of input room. Both streams wake at the same period,
// so the latency readings find both positions just moved; longer periods
// would cost less (50 ms: about a third less CPU) but make PipeWire run a
// larger quantum, and its estimate is off by about that.
inline constexpr AlsaPcmSizes SpanCaptureSizes{20000, 1000000, true};
inline constexpr AlsaPcmSizes SpanPlaybackSizes{20000, 500000, true};

// How the span's samples travel, as the blocks' do: a sound server's PCM
// carries floats with the program's own gains applied (FloatSamples.h); a
// card's playback is scaled by the wave-out volume.
struct AlsaSpanSamples {
    bool inFloat = false;
    bool outFloat = false;
    ChannelGains inGains{1.0F, 1.0F};
    ChannelGains outGains{1.0F, 1.0F};
    Volume outVolume = 0xFFFFFFFF;
};

class AlsaSpan;

struct AlsaSpanStop {
    void operator()(AlsaSpan* span) const;
};
using AlsaSpanPtr = std::unique_ptr<AlsaSpan, AlsaSpanStop>;

// The sizes a span was given and whether its PCMs were linked.
struct AlsaSpanSetup {
    unsigned long capturePeriodFrames = 0;
    unsigned long captureBufferFrames = 0;
    unsigned long playbackPeriodFrames = 0;
    unsigned long playbackBufferFrames = 0;
    bool linked = false;
};

class AlsaSpan final {
public:
    // Opens both PCMs, configures them and starts the span's thread with
    // buffer's formats: 0 or a negative ALSA error (-ETIMEDOUT when a
    // server does not answer within AlsaCallLimit, or at once when it is
    // known not to). A span that stops recording marks server as not
    // answering, and is not waited for at its end while it does not answer.
    static int Open(const std::string& capturePcm, const std::string& playbackPcm,
                    std::shared_ptr<SpanBuffer> buffer, const AlsaSpanSamples& samples, AlsaSpanPtr& span,
                    ServerState& server = SoundServer());
    AlsaSpan(const AlsaSpan&) = delete;
    AlsaSpan& operator=(const AlsaSpan&) = delete;

    const AlsaSpanSetup& setup() const { return setup_; }
    const std::string& capturePcm() const { return captureName; }
    const std::string& playbackPcm() const { return playbackName; }
    // The thread has ended (the span is over or failed).
    bool finished() const;
    // The gains on a sound server's samples from now on.
    void setGains(const ChannelGains& in, const ChannelGains& out);
    // The backend's device numbers, for its bookkeeping.
    void setDevices(unsigned in, unsigned out)
    {
        inIndex = in;
        outIndex = out;
    }
    unsigned inDevice() const { return inIndex; }
    unsigned outDevice() const { return outIndex; }

private:
    friend struct AlsaSpanStop;
    AlsaSpan() = default;
    ~AlsaSpan();
    void run();
    void askToEnd();
    void wake();
    void play(std::uint64_t frames);
    bool record();
    // An xrun on one side: frames lost, or the server gone.
    void xrun(AlsaDirection direction);
    void estimateLatency();
    std::int64_t latencyEstimate();

    std::string captureName;
    std::string playbackName;
    AlsaPcm capture;
    AlsaPcm playback;
    AlsaSpanSetup setup_;
    std::shared_ptr<SpanBuffer> buffer;
    AlsaFormat outFormat;
    AlsaFormat inFormat;
    AlsaSpanSamples samples; // gains guarded by mutex
    ServerState* server = nullptr;
    unsigned inIndex = 0;
    unsigned outIndex = 0;
    std::vector<char> scratch;       // one write's output, in the program's width
    std::vector<float> playFloats;   // the same on a float wire
    std::vector<float> captureFloats; // one read from a float wire
    std::uint64_t played = 0;  // output frames written to the device
    // Latency readings (see estimateLatency), room taken before the start.
    static constexpr std::size_t Readings = 31;
    std::array<double, Readings> positionReadings{};
    std::array<double, Readings> delayReadings{};
    std::size_t readingCount = 0;
    bool latencySet = false;
    WakeEvent wakeEvent;

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool quit = false;
    bool ended = false;
    bool abandoned = false;
    std::thread thread;
};
