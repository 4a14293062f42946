#include "platform/loopback/OutputTrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

} // namespace

std::vector<Frame> DecodeFrames(const WAVEHDR& header, const PCMWAVEFORMAT& format)
{
    const std::size_t frames = header.dwBufferLength / format.nBlockAlign;
    std::vector<Frame> out(frames);
    const auto* bytes = reinterpret_cast<const unsigned char*>(header.lpData);
    const unsigned bytesPerSample = format.wBitsPerSample / 8u;
    const double divisor = Divisor(format.wBitsPerSample);
    auto sampleAt = [&](std::size_t offset) -> double {
        const unsigned char* p = bytes + offset;
        switch (format.wBitsPerSample) {
        case 8: return (static_cast<double>(*p) - 128.0) / divisor;
        case 16: {
            std::int16_t v;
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

OutputTrack::OutputTrack()
{
    setRate(48000.0);
}

double OutputTrack::add(double start, double rate, std::shared_ptr<const std::vector<Frame>> data,
                        std::uint64_t totalFrames)
{
    if (primed_)
        start = std::max(start, std::nextafter(ahead_.time, Infinity));
    segments_.push_back(Segment{start, rate, std::move(data), totalFrames, Infinity});
    return start;
}

double OutputTrack::playedUntil() const
{
    double until = -Infinity;
    for (const auto& s : segments_)
        until = std::max(until, s.naturalEnd());
    return until;
}

void OutputTrack::cut(double t)
{
    const std::size_t firstKept = inSegment_ ? next_ - 1 : next_;
    while (segments_.size() > std::max(firstKept, next_) && segments_.back().start >= t)
        segments_.pop_back();
    for (std::size_t i = firstKept; i < segments_.size(); ++i)
        segments_[i].end = std::min(segments_[i].end, t);
}

OutputTrack::Sample OutputTrack::at(double t)
{
    if (!primed_ || t - ahead_.time > WarmUpSamples / rate_) {
        skipTo(t);
        prev_ = produce();
        ahead_ = produce();
        primed_ = true;
    }
    while (ahead_.time <= t) {
        prev_ = ahead_;
        ahead_ = produce();
    }
    if (t <= prev_.time)
        return Sample{t, prev_.left, prev_.right};
    const double f = (t - prev_.time) / (ahead_.time - prev_.time);
    return Sample{t, prev_.left + f * (ahead_.left - prev_.left),
                  prev_.right + f * (ahead_.right - prev_.right)};
}

void OutputTrack::forgetBefore(double t)
{
    if (!primed_ || ahead_.time < t) {
        skipTo(t);
        primed_ = false;
    }
}

void OutputTrack::setRate(double rate)
{
    if (rate == rate_)
        return;
    rate_ = rate;
    rc_.setRate(rate);
}

void OutputTrack::enterNext()
{
    const Segment& s = segments_[next_++];
    inSegment_ = true;
    gridStart_ = s.start;
    n_ = 0;
    pos_ = 0;
    setRate(s.rate);
    while (next_ > 1) { // drop segments passed for good
        segments_.pop_front();
        --next_;
    }
}

void OutputTrack::enterSilence(double t)
{
    inSegment_ = false;
    gridStart_ = t;
    n_ = 0;
    while (next_ > 0) {
        segments_.pop_front();
        --next_;
    }
}

OutputTrack::Sample OutputTrack::produce()
{
    for (;;) {
        const double t = gridTime();
        if (next_ < segments_.size() && segments_[next_].start <= t) {
            enterNext();
            continue;
        }
        double left = 0.0;
        double right = 0.0;
        if (inSegment_) {
            const Segment& s = segments_[next_ - 1];
            if (n_ >= s.frames || t >= s.end || s.data->empty()) {
                enterSilence(t);
                continue;
            }
            const Frame& f = (*s.data)[pos_];
            left = f.left;
            right = f.right;
            if (++pos_ == s.data->size())
                pos_ = 0; // the loop point: straight on with the first frame
        }
        ++n_;
        return Sample{t, left, rc_.step(right)};
    }
}

void OutputTrack::skipTo(double t)
{
    for (;;) {
        const double target = t - WarmUpSamples / rate_;
        if (gridTime() >= target)
            return;
        if (next_ < segments_.size() && segments_[next_].start <= target) {
            while (next_ + 1 < segments_.size() && segments_[next_ + 1].start <= target)
                ++next_;
            enterNext();
            continue;
        }
        const double steps = std::ceil((target - gridStart_) * rate_);
        if (inSegment_) {
            const Segment& s = segments_[next_ - 1];
            if (steps >= static_cast<double>(s.frames) || target >= s.end) {
                enterSilence(s.naturalEnd());
                continue;
            }
        }
        n_ = std::max(n_, static_cast<std::uint64_t>(std::max(steps, 0.0)));
        if (inSegment_) {
            const std::size_t size = segments_[next_ - 1].data->size();
            pos_ = size == 0 ? 0 : static_cast<std::size_t>(n_ % size);
        }
        // Stop here if a segment begins before the next grid point.
        if (next_ < segments_.size() && segments_[next_].start <= gridTime())
            continue;
        return;
    }
}
