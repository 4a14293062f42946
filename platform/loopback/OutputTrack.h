#pragma once
// What the loopback card's output plays, as a stream of samples on the
// output rate's grid (frame n at rate r sounds at the card's time n / r),
// silence at the last rate between buffers, with the right channel through
// the cable's RC low-pass. The stream and the filter run on across
// captures, as the output keeps playing between blocks. Read at the same
// rate, a frame is the output's frame itself; at another rate it is
// interpolated band-limited. GUI thread.
#include "platform/loopback/RcLowPass.h"
#include "platform/loopback/SincInterpolator.h"
#include "platform/wave/WaveServices.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// Output samples run through the RC filter before the first one heard; the
// filter's memory has died away long before (its pole is below 0.94).
constexpr std::int64_t WarmUpSamples = 2048;
// Output older than this cannot be heard by any capture still to come.
constexpr double OutputHistorySeconds = 5.0;

struct Frame {
    float left = 0.0f;
    float right = 0.0f;
};

// The frames of an output buffer, a mono buffer on both channels.
std::vector<Frame> DecodeFrames(const WAVEHDR& header, const PCMWAVEFORMAT& format);

// The first frame on rateHz's grid at or after the card's time seconds (a
// time a hair past a frame, from rounding, counts as that frame).
std::int64_t FrameAtOrAfter(double seconds, std::uint32_t rateHz);

class OutputTrack {
public:
    struct Sample {
        double left = 0.0;
        double right = 0.0;
    };

    OutputTrack();

    // Adds a buffer of frames (repeated up to totalFrames) at rateHz, played
    // from the card's time now on, behind what is queued already and never
    // before what was already produced; returns its first frame.
    std::int64_t add(double now, std::uint32_t rateHz, std::shared_ptr<const std::vector<Frame>> data,
                     std::uint64_t totalFrames);
    // waveOutReset at time t: what has not begun is dropped, what plays stops.
    void cut(double t);
    // The played output at frame on rateHz's grid. Calls come in time order.
    Sample at(std::int64_t frame, std::uint32_t rateHz);
    // Forgets what lies well before t (output nobody can hear any more).
    void forgetBefore(double t);

private:
    struct Segment {
        std::int64_t start; // on rate's grid
        std::uint32_t rate;
        std::shared_ptr<const std::vector<Frame>> data;
        std::uint64_t frames;
        std::int64_t end; // first frame cut off
        std::int64_t naturalEnd() const;
    };

    // Samples produced at one rate, from frame first on.
    struct Run {
        std::uint32_t rate;
        std::int64_t first;
        std::vector<Sample> samples;
        Sample sample(std::int64_t frame) const;
    };

    void enterNext();
    void enterSilence(std::int64_t frame);
    void startRun(std::uint32_t rate, std::int64_t first);
    bool nextSegmentStartsBy(std::int64_t frame) const;
    void produce();
    // Jumps so that frame at rateHz can be read, without computing what
    // lies before its warm-up.
    void skipTo(std::int64_t frame, std::uint32_t rateHz);
    SincInterpolator& interpolator(std::uint32_t sourceRate, std::uint32_t targetRate);
    int halfTapsFor(std::uint32_t sourceRate, std::uint32_t targetRate);

    std::deque<Segment> segments_;
    std::size_t next_ = 0; // first segment not yet entered
    bool inSegment_ = false;
    std::uint32_t rate_ = 48000;
    std::int64_t n_ = 0;  // next frame to produce, on rate_'s grid
    std::size_t pos_ = 0; // n_ within the segment's buffer
    RcLowPass rc_;
    std::deque<Run> runs_; // the last one is being produced
    // The filters of the last rate pairs read, oldest first.
    static constexpr std::size_t KeptInterpolators = 4;
    std::vector<std::unique_ptr<SincInterpolator>> interpolators_;
    std::vector<double> weights_;
};
