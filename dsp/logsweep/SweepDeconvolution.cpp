#include "dsp/logsweep/SweepDeconvolution.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Below this power ratio to the strongest bin a divisor counts as empty:
// far under any sweep's weakest bin (its top lies 30 ... 40 dB under its
// bottom), far over rounding.
constexpr double FloorRatio = 1e-12;
// How far a sweep's response found in a recording stands above the RMS of
// all the lags searched.
constexpr double ProminentPeak = 10.0;
// A sample this close to full scale has clipped: the largest 16-bit code
// (a 16-bit converter's full scale, widened to 32 bits by a plug device,
// reaches no higher).
constexpr double FullScale = 32767.0 / 32768.0;
// A channel holds the sweep when its RMS over the sweep stands this far
// over its RMS before the sweep (10 dB), and above digital silence.
constexpr double SignalRatio = 3.1622776601683795;
constexpr double SilentRms = 1e-7;
// The part of the lead next to the sweep left out of the quiet stretch:
// a response that starts early (a filter's pre-ringing) is no noise.
constexpr double GuardSeconds = 0.01;

// Weight of bin frequency f: 1 from `from` to `to`, falling with a raised
// cosine to 0 where the sweep's fades begin (the fade-in's end below,
// the sweep's end above), 0 outside.
double BandWeight(double f, const LogSweepDesign& d)
{
    const double lowZero = d.fadeInEndHz;
    const double lowOne = d.settings.fromHz;
    const double highOne = d.settings.toHz;
    const double highZero = d.endHz;
    const auto rise = [](double x) { return 0.5 - 0.5 * std::cos(std::numbers::pi * std::clamp(x, 0.0, 1.0)); };
    if (f <= lowZero || f >= highZero)
        return 0.0;
    if (f < lowOne)
        return lowOne <= lowZero ? 0.0 : rise(std::log(f / lowZero) / std::log(lowOne / lowZero));
    if (f > highOne)
        return rise(std::log(highZero / f) / std::log(highZero / highOne));
    return 1.0;
}

std::vector<double> BandWeights(std::size_t length, const LogSweepDesign& d)
{
    std::vector<double> w(length / 2 + 1);
    for (std::size_t k = 0; k < w.size(); ++k)
        w[k] = BandWeight(static_cast<double>(k) * d.rateHz / static_cast<double>(length), d);
    return w;
}

// The spectrum of samples at the start of a zero buffer of transform's
// length, into out.
void SpectrumOf(RealFft& transform, std::span<const double> samples, std::vector<std::complex<double>>& out)
{
    double* x = transform.samples();
    std::fill(x, x + transform.length(), 0.0);
    std::copy(samples.begin(), samples.end(), x);
    transform.forward();
    out.assign(transform.spectrum(), transform.spectrum() + transform.bins());
}

double LargestPower(const std::vector<std::complex<double>>& spectrum)
{
    double largest = 0;
    for (const std::complex<double>& c : spectrum)
        largest = std::max(largest, std::norm(c));
    return largest;
}

double Rms(std::span<const double> x)
{
    if (x.empty())
        return 0.0;
    double sum = 0;
    for (const double v : x)
        sum += v * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// Where a response starts among the lags low ... high of the circular h
// of length: the first lag, at most back frames before its peak, at which
// it reaches half the peak. A low-pass's peak comes a frame or more after
// its start; further back lie the harmonics' responses.
std::int64_t Onset(const double* h, std::int64_t length, std::int64_t low, std::int64_t high, std::int64_t back)
{
    const auto at = [&](std::int64_t lag) { return std::abs(h[((lag % length) + length) % length]); };
    std::int64_t peak = low;
    for (std::int64_t lag = low; lag <= high; ++lag) {
        if (at(lag) > at(peak))
            peak = lag;
    }
    std::int64_t onset = std::max(low, peak - back);
    while (onset < peak && at(onset) < 0.5 * at(peak))
        ++onset;
    return onset;
}

std::string Frames(std::int64_t frames, double rateHz)
{
    char text[64];
    std::snprintf(text, sizeof text, "%lld frames (%.3f ms)", static_cast<long long>(frames),
                  1000.0 * static_cast<double>(frames) / rateHz);
    return text;
}

} // namespace

SweepDeconvolution::SweepDeconvolution(const LogSweepDesign& design)
    : design_(design), played_(LogSweepPlayed(design)), period_(static_cast<std::size_t>(design.periodFrames))
{
    const std::vector<double> sweep = LogSweepSamples(design_);
    SpectrumOf(period_, sweep, sweepSpectrum_);
    band_ = BandWeights(period_.length(), design_);
    sweepFloor_ = FloorRatio * LargestPower(sweepSpectrum_);
    reference_.resize(period_.length());
    measured_.resize(period_.length());
}

SweepDeconvolution::~SweepDeconvolution() = default;

void SweepDeconvolution::Divide(RealFft& transform, const std::complex<double>* spectrum,
                                const std::complex<double>* by, double floor, const std::vector<double>& band,
                                std::int64_t peakLow, std::int64_t peakHigh)
{
    std::complex<double>* out = transform.spectrum();
    const std::size_t bins = transform.bins();
    quotient_.resize(bins);
    for (std::size_t k = 0; k < bins; ++k)
        quotient_[k] = band[k] == 0.0 ? 0.0 : spectrum[k] * std::conj(by[k]) / (std::norm(by[k]) + floor);
    for (std::size_t k = 0; k < bins; ++k)
        out[k] = band[k] * quotient_[k];
    transform.inverse();

    // Outside the band the response goes on as it was at the band's edges,
    // with the delay of its peak: a response cut off there instead would
    // ring for about the inverse of the cut's width (at the low end far
    // longer than the linear response's span, whose edge would then bend
    // the level an octave above `from`; at the top longer than a short
    // gate).
    const auto length = static_cast<std::int64_t>(transform.length());
    std::int64_t peak = peakLow;
    const double* h = transform.samples();
    for (std::int64_t lag = peakLow; lag <= peakHigh; ++lag) {
        if (std::abs(h[(lag + length) % length]) > std::abs(h[(peak + length) % length]))
            peak = lag;
    }
    const double turn = 2.0 * std::numbers::pi * static_cast<double>(peak) / static_cast<double>(length);
    const auto delay = [turn](std::size_t k) { return std::polar(1.0, -turn * static_cast<double>(k)); };
    for (std::size_t k = 0; k < bins; ++k)
        out[k] = band[k] * quotient_[k];
    // Below: the first whole bin's value, its phase (the delay taken off)
    // falling to 0 at DC.
    std::size_t anchor = 1;
    while (anchor < bins && band[anchor] < 1.0)
        ++anchor;
    if (anchor >= bins) {
        transform.inverse();
        return;
    }
    const std::complex<double> at = quotient_[anchor] / delay(anchor);
    for (std::size_t k = 0; k < anchor; ++k) {
        const double x = static_cast<double>(k) / static_cast<double>(anchor);
        out[k] += (1.0 - band[k]) * std::polar(std::abs(at), std::arg(at) * x) * delay(k);
    }
    // Above: the last whole bin's value, fading to 0 at half the rate (where
    // a real response's spectrum must end real) over a far wider span than
    // the sweep's own 1/24 octave beyond `to`.
    std::size_t top = bins - 1;
    while (top > anchor && band[top] < 1.0)
        --top;
    const std::complex<double> atTop = quotient_[top] / delay(top);
    for (std::size_t k = top + 1; k < bins; ++k) {
        const double x = static_cast<double>(k - top) / static_cast<double>(bins - 1 - top);
        const double fade = 0.5 + 0.5 * std::cos(std::numbers::pi * x);
        out[k] += std::max(fade - band[k], 0.0) * atTop * delay(k);
    }
    transform.inverse();
}

void SweepDeconvolution::Average(std::span<const double> channel, std::int64_t first, std::vector<double>& out) const
{
    std::fill(out.begin(), out.end(), 0.0);
    const int repeats = design_.settings.repeats;
    for (int r = 0; r < repeats; ++r) {
        const double* x = channel.data() + first + r * design_.periodFrames;
        for (std::size_t n = 0; n < out.size(); ++n)
            out[n] += x[n];
    }
    for (double& v : out)
        v /= repeats;
}

std::optional<std::int64_t> SweepDeconvolution::Locate(std::span<const double> channel)
{
    // The whole recording against the sweep: the signal is found wherever
    // it arrived, so one that came later than allowed is said, not taken
    // for something that arrived in time.
    const auto frames = static_cast<std::int64_t>(channel.size());
    const std::size_t length = RealFft::FastLength(static_cast<std::size_t>(frames + design_.periodFrames));
    if (!search_ || search_->length() != length) {
        search_ = std::make_unique<RealFft>(length);
        const std::vector<double> sweep = LogSweepSamples(design_);
        SpectrumOf(*search_, sweep, searchSweep_);
        searchBand_ = BandWeights(length, design_);
        searchFloor_ = FloorRatio * LargestPower(searchSweep_);
    }
    std::vector<std::complex<double>> spectrum;
    SpectrumOf(*search_, channel, spectrum);
    const std::int64_t last = std::max<std::int64_t>(frames - design_.sweepFrames, 0);
    Divide(*search_, spectrum.data(), searchSweep_.data(), searchFloor_, searchBand_, 0, last);
    // The sweep's response stands far out of what noise or hum leave
    // there, whose largest of some 10^5 lags is about 4.5 times their RMS.
    const double* h = search_->samples();
    double sum = 0;
    double peak = 0;
    for (std::int64_t lag = 0; lag <= last; ++lag) {
        sum += h[lag] * h[lag];
        peak = std::max(peak, std::abs(h[lag]));
    }
    if (!(peak > ProminentPeak * std::sqrt(sum / static_cast<double>(last + 1))))
        return std::nullopt;
    const auto back = static_cast<std::int64_t>(HarmonicAdvanceFrames(design_, 2) / 2);
    return Onset(h, static_cast<std::int64_t>(length), 0, last, back) - design_.leadFrames;
}

LogSweepMeasurement SweepDeconvolution::Measure(const LogSweepRecording& rec)
{
    LogSweepMeasurement m;
    m.design = design_;
    m.reference = !rec.reference.empty();
    const auto fail = [&m](LogSweepFault fault, std::string text) {
        m.fault = fault;
        m.faultText = std::move(text);
        return m;
    };
    if (m.reference && rec.reference.size() != rec.measured.size())
        return fail(LogSweepFault::TooShort, "the reference and the measured input differ in length");

    std::int64_t clipped = rec.overloads;
    for (const double v : rec.measured)
        clipped += std::abs(v) >= FullScale ? 1 : 0;
    for (const double v : rec.reference)
        clipped += std::abs(v) >= FullScale ? 1 : 0;
    if (clipped > 0) {
        m.clippedSamples = clipped;
        return fail(LogSweepFault::Clipped,
                    "the input clips: " + std::to_string(clipped) + " samples at full scale; lower the level");
    }

    const auto tooShort = [&](std::int64_t needed) {
        return fail(LogSweepFault::TooShort, "the recording ends after " + std::to_string(rec.measured.size()) +
                                                 " frames; the signal needs " + std::to_string(needed) +
                                                 " from its start");
    };
    // Not even the signal arriving at once would fit.
    const std::int64_t shortest = design_.leadFrames + design_.settings.repeats * design_.periodFrames;
    if (static_cast<std::int64_t>(rec.measured.size()) < shortest)
        return tooShort(shortest);

    const std::span<const double> locating = m.reference ? rec.reference : rec.measured;
    const double rate = design_.rateHz;
    std::int64_t latency = 0;
    if (rec.latencyFrames) {
        latency = *rec.latencyFrames;
        if (latency > design_.leadFrames || latency < 0)
            return fail(LogSweepFault::LatencyTooLarge,
                        "the latency of " + Frames(latency, rate) + " is larger than the leading silence of " +
                            Frames(design_.leadFrames, rate) + " allows");
    } else {
        const std::optional<std::int64_t> found = Locate(locating);
        if (!found)
            return m.reference ? fail(LogSweepFault::NoReference, "no signal at the reference (left) input")
                               : fail(LogSweepFault::NoSignal, "no signal at the measured (right) input");
        latency = *found;
        m.latencyFound = true;
        const std::int64_t allowed = std::max<std::int64_t>(rec.searchFrames, 0);
        if (latency > allowed)
            return fail(LogSweepFault::LatencyTooLarge, "the signal arrives " + Frames(latency, rate) +
                                                            " after the recording starts, more than the " +
                                                            Frames(allowed, rate) + " allowed");
    }
    const std::int64_t first = design_.leadFrames + latency;
    const std::int64_t needed = first + design_.settings.repeats * design_.periodFrames;
    if (needed > static_cast<std::int64_t>(rec.measured.size()))
        return tooShort(needed);

    const std::int64_t guard = std::llround(GuardSeconds * rate);
    // The quiet stretches: before the sweep and after the last response
    // (what the recording holds of them); too little of both and only
    // digital silence counts as no signal.
    const auto holdsSweep = [&](std::span<const double> x) {
        const double sweep = Rms(x.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(design_.sweepFrames)));
        const auto before = static_cast<std::size_t>(std::max<std::int64_t>(first - guard, 0));
        const auto after = static_cast<std::size_t>(std::min<std::int64_t>(needed, static_cast<std::int64_t>(x.size())));
        const double quietBefore = Rms(x.first(before));
        const double quietAfter = Rms(x.subspan(after));
        const double quiet = std::sqrt((quietBefore * quietBefore * static_cast<double>(before) +
                                        quietAfter * quietAfter * static_cast<double>(x.size() - after)) /
                                       static_cast<double>(std::max<std::size_t>(before + x.size() - after, 1)));
        const bool enough = static_cast<std::int64_t>(before + x.size() - after) >= guard;
        return sweep > SilentRms && (!enough || sweep > SignalRatio * quiet);
    };
    if (m.reference && !holdsSweep(rec.reference))
        return fail(LogSweepFault::NoReference, "no signal at the reference (left) input");
    if (!holdsSweep(rec.measured))
        return fail(LogSweepFault::NoSignal, std::string("no signal at the measured (right) input"));

    Average(rec.measured, first, measured_);
    SpectrumOf(period_, measured_, measuredSpectrum_);
    const std::int64_t length = design_.periodFrames;
    // How far from time zero the linear response's peak is looked for.
    const auto reach = static_cast<std::int64_t>(HarmonicAdvanceFrames(design_, 2) / 2);
    if (m.reference) {
        Average(rec.reference, first, reference_);
        SpectrumOf(period_, reference_, referenceSpectrum_);
        // Where the reference arrived against the sweep as played: its
        // response's peak near lag 0 of the segment taken.
        Divide(period_, referenceSpectrum_.data(), sweepSpectrum_.data(), sweepFloor_, band_, -reach, reach);
        latency += Onset(period_.samples(), length, -reach, reach, reach);
        m.latencyFound = true;
        // A response that starts before the signal was played is none.
        if (latency < 0)
            return fail(LogSweepFault::NoReference, "no signal at the reference (left) input");
        if (latency > design_.leadFrames && rec.latencyFrames)
            return fail(LogSweepFault::LatencyTooLarge,
                        "the reference arrives " + Frames(latency, rate) + " late, more than the leading silence of " +
                            Frames(design_.leadFrames, rate) + " allows");
        Divide(period_, measuredSpectrum_.data(), referenceSpectrum_.data(),
               FloorRatio * LargestPower(referenceSpectrum_), band_, -reach, design_.tailFrames - 1);
    } else {
        Divide(period_, measuredSpectrum_.data(), sweepSpectrum_.data(), sweepFloor_, band_, -reach,
               design_.tailFrames - 1);
    }
    m.latencyFrames = latency;
    const double scale = 1.0 / static_cast<double>(length);
    m.impulse.assign(period_.samples(), period_.samples() + length);
    for (double& v : m.impulse)
        v *= scale;
    m.linearBefore = static_cast<std::int64_t>(HarmonicAdvanceFrames(design_, 2) / 2);
    m.linearAfter = design_.tailFrames;
    return m;
}
