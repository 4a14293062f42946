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
// thread (StreamThread). Public members: GUI thread.
#include "platform/alsa/AlsaPcmConfig.h"
#include "platform/alsa/FloatSamples.h"
#include "platform/alsa/RunningPcm.h"
#include "platform/alsa/LatencyReadings.h"
#include "platform/alsa/StreamThread.h"
#include "platform/wave/SpanBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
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

using AlsaSpanPtr = std::unique_ptr<AlsaSpan, StreamThreadStop>;

// The sizes a span was given and whether its PCMs were linked.
struct AlsaSpanSetup {
    unsigned long capturePeriodFrames = 0;
    unsigned long captureBufferFrames = 0;
    unsigned long playbackPeriodFrames = 0;
    unsigned long playbackBufferFrames = 0;
    bool linked = false;
};

class AlsaSpan final : public StreamThread {
public:
    // Opens both PCMs, configures them and starts the span's thread with
    // buffer's formats: 0 or a negative ALSA error (-ETIMEDOUT when a
    // server does not answer within AlsaCallLimit, or at once when it is
    // known not to). A span that stops recording marks server as not
    // answering, and is not waited for at its end while it does not answer.
    static int Open(const std::string& capturePcm, const std::string& playbackPcm,
                    std::shared_ptr<SpanBuffer> buffer, const AlsaSpanSamples& samples, AlsaSpanPtr& span,
                    ServerState& server = SoundServer());
    const AlsaSpanSetup& setup() const { return setup_; }
    const std::string& capturePcm() const { return captureName; }
    const std::string& playbackPcm() const { return playbackName; }
    // finished(): the thread has ended (the span is over or failed).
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
    AlsaSpan(ServerState& server, const AlsaFormat& in, const AlsaFormat& out, unsigned long playFrames);
    // Through StreamThread, once the thread has ended.
    ~AlsaSpan() override = default;
    void run() override;
    void askToEnd() override;
    void play(std::uint64_t frames);
    bool record();
    // An xrun on one side: frames lost, or the server gone.
    void xrun(AlsaDirection direction);
    void estimateLatency();

    std::string captureName;
    std::string playbackName;
    AlsaPcm capture;
    AlsaPcm playback;
    AlsaSpanSetup setup_;
    std::shared_ptr<SpanBuffer> buffer;
    const AlsaFormat inFormat;
    const AlsaFormat outFormat;
    AlsaSpanSamples samples; // gains guarded by mutex
    unsigned inIndex = 0;
    unsigned outIndex = 0;
    PcmChunk toPlay;                  // one write's output
    std::vector<float> captureFloats; // one read from a float wire
    std::uint64_t played = 0;         // output frames written to the device
    LatencyReadings latency;
    bool latencySet = false;
    bool quit = false; // guarded by mutex
};
