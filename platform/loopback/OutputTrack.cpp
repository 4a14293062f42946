/*
 * Joins queued buffers into one continuous sample stream and reads it back at the rate the caller
 * asks for. add appends segments, produce walks them frame by frame through the right channel's
 * filter into runs_, and at drives production just as far as the requested frame and its
 * interpolator taps need. n_ counts on rate_'s grid, so the two change together, and a new rate or
 * a jump opens a new run. Passed segments and old samples are dropped along the way, which is why
 * reads must go forward in time.
 */
#include "platform/loopback/OutputTrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Digital full scale per width, the same divisors the sample conversion uses.
double Divisor(unsigned bits)
{
    switch (bits) {
    case 8: return 128.0;
    case 16: return 32768.0;
    default: return 2147483647.0;
    }
}

// a / rateA <= b / rateB on the card's timeline.
bool NotLater(std::int64_t a, std::uint32_t rateA, std::int64_t b, std::uint32_t rateB)
{
    // Cross-multiplying compares the two times without rounding: frame 441 at 44100 and frame 480
    // at 48000 both lie at 0.01 s, and both products are 21168000.
    return a * static_cast<std::int64_t>(rateB) <= b * static_cast<std::int64_t>(rateA);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    // Integer division truncates toward zero, so a negative value with a remainder needs one less:
    // -7 / 2 gives -3, the floor is -4.
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The last frame on to's grid at or before frame on from's grid.
std::int64_t FloorOnGrid(std::int64_t frame, std::uint32_t from, std::uint32_t to)
{
    return FloorDiv(frame * static_cast<std::int64_t>(to), from);
}

// The first frame on to's grid at or after frame on from's grid.
std::int64_t CeilOnGrid(std::int64_t frame, std::uint32_t from, std::uint32_t to)
{
    return -FloorDiv(-frame * static_cast<std::int64_t>(to), from);
}

// The end of a segment no cut has touched; naturalEnd then comes out as start + frames.
constexpr std::int64_t NoEnd = std::numeric_limits<std::int64_t>::max();
// Samples kept before the earliest tap of the last read, for a read at
// another rate whose interpolator reaches further back.
constexpr std::int64_t HistoryMargin = 4096;

} // namespace

std::vector<Frame> DecodeFrames(const WAVEHDR& header, const PCMWAVEFORMAT& format)
{
    // Rounds down, so an incomplete frame at the end of the buffer is left out. nBlockAlign must
    // not be 0.
    const std::size_t frames = header.dwBufferLength / format.nBlockAlign;
    std::vector<Frame> out(frames);
    const auto* bytes = reinterpret_cast<const unsigned char*>(header.lpData);
    const unsigned bytesPerSample = format.wBitsPerSample / 8u;
    const double divisor = Divisor(format.wBitsPerSample);
    auto sampleAt = [&](std::size_t offset) -> double {
        const unsigned char* p = bytes + offset;
        switch (format.wBitsPerSample) {
        // 8-bit samples are unsigned with silence at 128, so 0 becomes -1.0; the wider ones are
        // signed already.
        case 8: return (static_cast<double>(*p) - 128.0) / divisor;
        case 16: {
            std::int16_t v;
            // Copied bytewise because the sample's address need not be aligned for its type.
            std::memcpy(&v, p, sizeof v);
            return v / divisor;
        }
        default: {
            std::int32_t v;
            std::memcpy(&v, p, sizeof v);
            return v / divisor;
        }
        }
    };
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t at = i * format.nBlockAlign;
        const double left = sampleAt(at);
        const double right = format.nChannels == 2 ? sampleAt(at + bytesPerSample) : left;
        out[i] = Frame{static_cast<float>(left), static_cast<float>(right)};
    }
    return out;
}

std::int64_t FrameAtOrAfter(double seconds, std::uint32_t rateHz)
{
    const double x = seconds * rateHz;
    const double nearest = std::round(x);
    // 480.0000001 gives 480, while 480.01 gives 481.
    return static_cast<std::int64_t>(std::abs(x - nearest) < 1e-6 ? nearest : std::ceil(x));
}

std::int64_t OutputTrack::Segment::naturalEnd() const
{
    return std::min(end, start + static_cast<std::int64_t>(frames));
}

OutputTrack::Sample OutputTrack::Run::sample(std::int64_t frame) const
{
    const std::int64_t i = frame - first;
    // Frames outside the run read as silence, which at() relies on for taps that hang over either
    // edge.
    if (i < 0 || i >= static_cast<std::int64_t>(samples.size()))
        return Sample{};
    return samples[static_cast<std::size_t>(i)];
}

OutputTrack::OutputTrack()
{
    rc_.setRate(rate_);
}

// The start is the latest of now, the next frame to produce and the end of each queued segment,
// all rounded up onto the new buffer's grid. Behind a segment that ends at frame 1000 of 44100, a
// 48000 buffer starts at 1089 (1088.4 rounded up).
std::int64_t OutputTrack::add(double now, std::uint32_t rateHz, std::shared_ptr<const std::vector<Frame>> data,
                              std::uint64_t totalFrames)
{
    // What was produced stays: at another rate the interpolator reads up to
    // its half length ahead of the frame heard, at most a few ms.
    std::int64_t start = std::max(FrameAtOrAfter(now, rateHz), CeilOnGrid(n_, rate_, rateHz));
    for (const auto& s : segments_)
        start = std::max(start, CeilOnGrid(s.naturalEnd(), s.rate, rateHz));
    segments_.push_back(Segment{start, rateHz, std::move(data), totalFrames, NoEnd});
    return start;
}

void OutputTrack::cut(double t)
{
    // The segment being played sits at next_ - 1 and must stay in the queue, since produce still
    // reads it there; it is only shortened below.
    const std::size_t firstKept = inSegment_ ? next_ - 1 : next_;
    // Segments are queued in time order, so dropping from the back stops at the first one that
    // begins before t.
    while (segments_.size() > std::max(firstKept, next_) &&
           segments_.back().start >= FrameAtOrAfter(t, segments_.back().rate))
        segments_.pop_back();
    // The minimum lets an earlier cut stand when a later one follows.
    for (std::size_t i = firstKept; i < segments_.size(); ++i)
        segments_[i].end = std::min(segments_[i].end, FrameAtOrAfter(t, segments_[i].rate));
}

OutputTrack::Sample OutputTrack::at(std::int64_t frame, std::uint32_t rateHz)
{
    // A frame further ahead than the warm-up and the taps is reached by a jump, not by producing
    // everything in between.
    if (runs_.empty() || !NotLater(frame, rateHz, n_ + WarmUpSamples + halfTapsFor(rate_, rateHz), rate_))
        skipTo(frame, rateHz);
    // Produce up to the last sample the frame needs, unless a later rate
    // has taken over by then.
    for (;;) {
        if (!runs_.empty()) {
            const Run& last = runs_.back();
            if (!NotLater(last.first, last.rate, frame, rateHz))
                break;
            // The interpolator reaches halfTaps samples past the source sample at or before the
            // frame, so production has to run that far ahead.
            const std::int64_t need = last.rate == rateHz
                                          ? frame
                                          : FloorOnGrid(frame, rateHz, last.rate) + halfTapsFor(last.rate, rateHz);
            if (n_ > need)
                break;
        }
        produce();
    }

    // Runs lie in time order; the last one that begins at or before the frame is the one heard.
    std::size_t r = runs_.size();
    while (r > 0 && !NotLater(runs_[r - 1].first, runs_[r - 1].rate, frame, rateHz))
        --r;
    if (r == 0)
        return Sample{}; // before anything played
    const Run& run = runs_[r - 1];
    Sample out;
    std::int64_t earliest = frame;
    if (run.rate == rateHz) {
        out = run.sample(frame);
    } else {
        SincInterpolator& sinc = interpolator(run.rate, rateHz);
        // Splits the position into a whole source sample q and a remainder in units of 1 / rateHz.
        // Frame 3 at 48000 in a 44100 run gives 132300, so q = 2 and the remainder is 36300, which
        // is 0.756 of a sample.
        const std::int64_t scaled = frame * static_cast<std::int64_t>(run.rate);
        const std::int64_t q = FloorDiv(scaled, rateHz);
        const double* w = sinc.weights(scaled - q * rateHz);
        const int taps = 2 * sinc.halfTaps();
        earliest = q + 1 - sinc.halfTaps();
        const std::int64_t from = earliest - run.first;
        if (from >= 0 && from + taps <= static_cast<std::int64_t>(run.samples.size())) {
            const Sample* x = run.samples.data() + from;
            for (int i = 0; i < taps; ++i) {
                out.left += w[i] * x[i].left;
                out.right += w[i] * x[i].right;
            }
        } else { // at the edge of a rate's stretch: silence beyond it
            for (int i = 0; i < taps; ++i) {
                const Sample x = run.sample(earliest + i);
                out.left += w[i] * x.left;
                out.right += w[i] * x.right;
            }
        }
    }

    // Reads come in time order: what lies well before this one is done with.
    if (r > 1)
        runs_.erase(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(r - 1));
    Run& kept = runs_.front();
    // Erasing moves the remaining samples down, so it waits until over half of them can go. With
    // first at 0, earliest at 10000 and 10500 samples, done is 5904, above both 4096 and 5250, and
    // 5904 samples go.
    const std::int64_t done = earliest - HistoryMargin - kept.first;
    if (done > HistoryMargin && done > static_cast<std::int64_t>(kept.samples.size() / 2)) {
        const std::int64_t dropped = std::min<std::int64_t>(done, static_cast<std::int64_t>(kept.samples.size()));
        kept.samples.erase(kept.samples.begin(), kept.samples.begin() + dropped);
        // Moves with the erase, so that samples[i] remains frame first + i.
        kept.first += dropped;
    }
    return out;
}

void OutputTrack::forgetBefore(double t)
{
    // Acts only where production lags behind t; skipTo then passes over the output in between
    // without computing it.
    const std::int64_t frame = FrameAtOrAfter(t, rate_);
    if (n_ < frame)
        skipTo(frame, rate_);
}

bool OutputTrack::nextSegmentStartsBy(std::int64_t frame) const
{
    return next_ < segments_.size() && NotLater(segments_[next_].start, segments_[next_].rate, frame, rate_);
}

void OutputTrack::startRun(std::uint32_t rate, std::int64_t first)
{
    // A jump or a change of rate can follow another before a sample is made; replacing the empty
    // run keeps such leftovers out of runs_.
    if (!runs_.empty() && runs_.back().samples.empty())
        runs_.back() = Run{rate, first, {}};
    else
        runs_.push_back(Run{rate, first, {}});
}

void OutputTrack::enterNext()
{
    const Segment& s = segments_[next_++];
    inSegment_ = true;
    pos_ = 0;
    // A segment at the same rate that starts exactly at n_ continues the current run, so
    // interpolation across the join sees no edge.
    if (s.rate != rate_ || s.start != n_) {
        // Another rate is another grid; the filter runs on into it.
        rate_ = s.rate;
        rc_.setRate(rate_);
        n_ = s.start;
        startRun(rate_, n_);
    }
    while (next_ > 1) { // drop segments passed for good
        // Leaves the entered segment at index 0 and next_ at 1.
        segments_.pop_front();
        --next_;
    }
}

void OutputTrack::enterSilence(std::int64_t frame)
{
    // From here on next_ - 1 names no segment; it may be used only while inSegment_ is true.
    inSegment_ = false;
    // When a segment ends at n_ the silence goes on in the same run.
    if (frame != n_) {
        n_ = frame;
        startRun(rate_, n_);
    }
    while (next_ > 0) {
        segments_.pop_front();
        --next_;
    }
}

// Appends exactly one sample. The loop repeats only while segments begin or end at n_, since
// neither step yields a sample itself.
void OutputTrack::produce()
{
    for (;;) {
        // Tested before the current segment's end, so a buffer queued directly behind takes over
        // without a silent frame.
        if (nextSegmentStartsBy(n_)) {
            enterNext();
            continue;
        }
        double left = 0.0;
        double right = 0.0;
        if (inSegment_) {
            const Segment& s = segments_[next_ - 1];
            // A segment ends when its frames are used up, when a cut falls due, or at once if it
            // has no data, which also keeps the indexing below in range.
            if (n_ - s.start >= static_cast<std::int64_t>(s.frames) || n_ >= s.end || s.data->empty()) {
                enterSilence(n_);
                continue;
            }
            const Frame& f = (*s.data)[pos_];
            left = f.left;
            right = f.right;
            if (++pos_ == s.data->size())
                pos_ = 0; // the loop point: straight on with the first frame
        }
        if (runs_.empty())
            startRun(rate_, n_);
        // Silence passes through the filter too, so the right channel's decay after a buffer is
        // part of the output.
        runs_.back().samples.push_back(Sample{left, rc_.step(right)});
        ++n_;
        return;
    }
}

void OutputTrack::skipTo(std::int64_t frame, std::uint32_t rateHz)
{
    for (;;) {
        // Worked out anew in each round, as entering a segment can change rate_. At equal rates
        // frame 100000 gives 97952.
        const std::int64_t target = CeilOnGrid(frame, rateHz, rate_) - WarmUpSamples - halfTapsFor(rate_, rateHz);
        if (n_ >= target)
            return;
        if (nextSegmentStartsBy(target)) {
            // Passes over segments that a later one has already followed by the target, and enters
            // only the last.
            while (next_ + 1 < segments_.size() &&
                   NotLater(segments_[next_ + 1].start, segments_[next_ + 1].rate, target, rate_))
                ++next_;
            enterNext();
            continue;
        }
        if (inSegment_) {
            const Segment& s = segments_[next_ - 1];
            if (target >= s.naturalEnd()) {
                // The maximum keeps n_ from moving backwards when the segment ended before it.
                enterSilence(std::max(n_, s.naturalEnd()));
                continue;
            }
        }
        n_ = target;
        // The frames in between are never made, so the old samples no longer join the new ones.
        // The filter keeps its state, which fades during the warm-up.
        runs_.clear();
        startRun(rate_, n_);
        if (inSegment_) {
            const Segment& s = segments_[next_ - 1];
            const std::size_t size = s.data->size();
            // The place within the repeated buffer: 4000 frames into a segment of 480-frame data
            // is 4000 % 480 = 160.
            pos_ = size == 0 ? 0 : static_cast<std::size_t>((n_ - s.start) % static_cast<std::int64_t>(size));
        }
        return;
    }
}

// The returned reference must not be held across calls for other rate pairs, as the oldest filter
// is destroyed when a fifth is needed.
SincInterpolator& OutputTrack::interpolator(std::uint32_t sourceRate, std::uint32_t targetRate)
{
    for (const auto& kept : interpolators_)
        if (kept->sourceRateHz() == sourceRate && kept->targetRateHz() == targetRate)
            return *kept;
    // A capture across a change of the output's rate reads both rates in
    // turn: one kept filter would be built anew for nearly every frame.
    if (interpolators_.size() == KeptInterpolators)
        interpolators_.erase(interpolators_.begin());
    interpolators_.push_back(std::make_unique<SincInterpolator>(sourceRate, targetRate));
    return *interpolators_.back();
}

int OutputTrack::halfTapsFor(std::uint32_t sourceRate, std::uint32_t targetRate)
{
    // Equal rates are read directly, so no filter is built for them.
    return sourceRate == targetRate ? 0 : interpolator(sourceRate, targetRate).halfTaps();
}
