#pragma once
// What the loopback card's output plays, as a stream of samples at the rate
// of the buffer being played (and silence at the last rate between
// buffers), with the right channel through the cable's RC low-pass. The
// stream and the filter run on across captures, as the output keeps playing
// between blocks. Times are the card's, in seconds. GUI thread.
#include "platform/loopback/LoopbackCable.h"
#include "platform/wave/WaveServices.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

constexpr double Infinity = std::numeric_limits<double>::infinity();
// Output samples run through the RC filter before the first one heard; the
// filter's memory has died away long before (its pole is below 0.94).
constexpr double WarmUpSamples = 2048.0;
// Output older than this cannot be heard by any capture still to come.
constexpr double OutputHistorySeconds = 5.0;

struct Frame {
    float left = 0.0f;
    float right = 0.0f;
};

// The frames of an output buffer, a mono buffer on both channels.
std::vector<Frame> DecodeFrames(const WAVEHDR& header, const PCMWAVEFORMAT& format);

class OutputTrack {
public:
    struct Sample {
        double time = -Infinity;
        double left = 0.0;
        double right = 0.0;
    };

    OutputTrack();

    // Adds a buffer of frames (repeated up to totalFrames) played from start
    // on; returns the start used (never before what was already produced).
    double add(double start, double rate, std::shared_ptr<const std::vector<Frame>> data,
               std::uint64_t totalFrames);
    // When the output's queue runs dry at the latest (start of silence).
    double playedUntil() const;
    // waveOutReset at time t: what has not begun is dropped, what plays stops.
    void cut(double t);
    // The played output at time t, linearly interpolated between its samples.
    Sample at(double t);
    // Forgets what lies well before t (output nobody can hear any more).
    void forgetBefore(double t);

private:
    struct Segment {
        double start;
        double rate;
        std::shared_ptr<const std::vector<Frame>> data;
        std::uint64_t frames;
        double end;
        double naturalEnd() const { return std::min(end, start + static_cast<double>(frames) / rate); }
    };

    void setRate(double rate);
    void enterNext();
    void enterSilence(double t);
    double gridTime() const { return gridStart_ + static_cast<double>(n_) / rate_; }
    Sample produce();
    // Jumps to WarmUpSamples before t without computing what lies between.
    void skipTo(double t);

    std::deque<Segment> segments_;
    std::size_t next_ = 0; // first segment not yet entered
    bool inSegment_ = false;
    double rate_ = 0.0;
    double gridStart_ = 0.0;
    std::uint64_t n_ = 0;
    std::size_t pos_ = 0; // n_ within the segment's buffer
    RcLowPass rc_;
    bool primed_ = false;
    Sample prev_;
    Sample ahead_;
};
