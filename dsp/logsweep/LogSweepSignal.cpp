#include "dsp/logsweep/LogSweepSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>

namespace {

// Where the sweep starts and ends relative to the band, and its fades.
const double StartBelowFrom = std::exp2(-0.5);
const double FadeInRatio = std::exp2(1.0 / 6.0);
// The shortest fade-in, for a sweep that starts just below `from`.
const double ShortestFadeIn = std::exp2(1.0 / 24.0);
const double EndAboveTo = std::exp2(1.0 / 24.0);
constexpr double HighestToOfHalfRate = 0.95;

// Cycles of the start frequency's phase the sweep makes per unit of its
// time constant when it starts at startHz and ends at endHz in seconds.
double CyclesAt(double startHz, double endHz, double seconds)
{
    return startHz * seconds / std::log(endHz / startHz);
}

bool PowerOfTwo(std::int64_t n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// The start frequency (<= highestHz) at which the sweep makes exactly
// cycles; CyclesAt rises with the start frequency, so bisection finds it.
double StartForCycles(double cycles, double highestHz, double endHz, double seconds)
{
    double low = 0.0;
    double high = highestHz;
    for (int i = 0; i < 200 && high - low > 1e-13 * highestHz; ++i) {
        const double mid = 0.5 * (low + high);
        if (mid > 0 && CyclesAt(mid, endHz, seconds) < cycles)
            low = mid;
        else
            high = mid;
    }
    return high;
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

double LowestLogSweepFromHz(double toHz, std::int64_t frames, double rateHz)
{
    const double seconds = static_cast<double>(frames) / rateHz;
    const double endHz = toHz * EndAboveTo;
    // The lowest start that still makes one cycle; the band starts after
    // the shortest fade-in from there.
    const double lowest = StartForCycles(1.0, toHz, endHz, seconds) * ShortestFadeIn;
    // Rounded up to what a user types.
    return std::ceil(lowest * 100.0) / 100.0;
}

std::string LogSweepProblem(const LogSweepSettings& s, double rateHz)
{
    if (!(rateHz >= 1000.0 && rateHz <= 1e6))
        return "rate " + Number(rateHz) + " Hz: 1000 ... 1000000";
    if (!PowerOfTwo(s.frames) || s.frames < LogSweepShortestFrames || s.frames > LogSweepLongestFrames)
        return "length " + std::to_string(s.frames) + ": a power of two from 16384 to 1048576";
    if (!(s.levelDbfs >= -100.0 && s.levelDbfs <= 0.0))
        return "level " + Number(s.levelDbfs) + " dBFS: -100 ... 0";
    if (s.repeats != 1 && s.repeats != 2 && s.repeats != 4 && s.repeats != 8)
        return "repeats " + std::to_string(s.repeats) + ": 1, 2, 4 or 8";
    const double highestTo = HighestToOfHalfRate * rateHz / 2.0;
    if (!(s.toHz > 0.0 && s.toHz <= highestTo))
        return "to " + Number(s.toHz) + " Hz: above 0 and at most " + Number(highestTo) + " Hz (0.95 of half the rate)";
    if (!(s.fromHz > 0.0 && s.fromHz < s.toHz))
        return "from " + Number(s.fromHz) + " Hz: above 0 and below to (" + Number(s.toHz) + " Hz)";
    const double seconds = static_cast<double>(s.frames) / rateHz;
    if (CyclesAt(s.fromHz / ShortestFadeIn, s.toHz * EndAboveTo, seconds) < 1.0)
        return "from " + Number(s.fromHz) + " Hz: a sweep of " + std::to_string(s.frames) + " frames at " +
               Number(rateHz) + " Hz starts at " + Number(LowestLogSweepFromHz(s.toHz, s.frames, rateHz)) +
               " Hz or above";
    return {};
}

LogSweepDesign DesignLogSweep(const LogSweepSettings& s, double rateHz)
{
    if (const std::string problem = LogSweepProblem(s, rateHz); !problem.empty())
        throw std::invalid_argument(problem);
    LogSweepDesign d;
    d.settings = s;
    d.rateHz = rateHz;
    d.amplitude = std::pow(10.0, s.levelDbfs / 20.0);
    d.sweepFrames = s.frames;
    d.tailFrames = s.frames / 8;
    d.periodFrames = d.sweepFrames + d.tailFrames;
    d.leadFrames = std::llround(LogSweepLeadSeconds * rateHz);
    d.totalFrames = 2 * d.leadFrames + s.repeats * d.periodFrames;

    const double seconds = static_cast<double>(s.frames) / rateHz;
    d.endHz = s.toHz * EndAboveTo;
    // A whole number of cycles: the start moves down from its nominal place
    // until the phase of every harmonic lines up with the sweep's own. A
    // sweep too short to make one cycle there starts where it makes one,
    // below `from` still, with its fade-in shortened to end at `from`.
    const double nominalStart = s.fromHz * StartBelowFrom;
    d.cycles = std::max(1.0, std::floor(CyclesAt(nominalStart, d.endHz, seconds)));
    d.startHz =
        StartForCycles(d.cycles, d.cycles > 1.0 ? nominalStart : s.fromHz / ShortestFadeIn, d.endHz, seconds);
    d.rateSeconds = d.cycles / d.startHz;
    d.fadeInEndHz = std::min(d.startHz * FadeInRatio, s.fromHz);
    d.fadeInFrames = std::llround(d.rateSeconds * std::log(d.fadeInEndHz / d.startHz) * rateHz);
    d.fadeOutFrames = std::llround(d.rateSeconds * std::log(d.endHz / s.toHz) * rateHz);
    return d;
}

std::vector<double> LogSweepSamples(const LogSweepDesign& d)
{
    std::vector<double> x(static_cast<std::size_t>(d.sweepFrames));
    const double perFrame = 1.0 / (d.rateSeconds * d.rateHz);
    const auto fade = [](std::int64_t n, std::int64_t length) {
        const double s = std::sin(0.5 * std::numbers::pi * (static_cast<double>(n) + 0.5) / static_cast<double>(length));
        return s * s;
    };
    for (std::int64_t n = 0; n < d.sweepFrames; ++n) {
        // The phase in whole cycles first, so its fraction keeps its digits.
        const double cyclesDone = d.cycles * std::expm1(static_cast<double>(n) * perFrame);
        const double fraction = cyclesDone - std::floor(cyclesDone);
        double gain = d.amplitude;
        if (n < d.fadeInFrames)
            gain *= fade(n, d.fadeInFrames);
        const std::int64_t fromEnd = d.sweepFrames - 1 - n;
        if (fromEnd < d.fadeOutFrames)
            gain *= fade(fromEnd, d.fadeOutFrames);
        x[static_cast<std::size_t>(n)] = gain * std::sin(2.0 * std::numbers::pi * fraction);
    }
    return x;
}

std::vector<double> LogSweepPlayed(const LogSweepDesign& d)
{
    const std::vector<double> sweep = LogSweepSamples(d);
    std::vector<double> played(static_cast<std::size_t>(d.totalFrames), 0.0);
    for (int r = 0; r < d.settings.repeats; ++r) {
        const auto at = static_cast<std::size_t>(d.leadFrames + r * d.periodFrames);
        std::copy(sweep.begin(), sweep.end(), played.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return played;
}

double HarmonicAdvanceFrames(const LogSweepDesign& d, int order)
{
    return d.rateSeconds * std::log(static_cast<double>(order)) * d.rateHz;
}
