/*
 * Turns a measured impulse response into level, phase, group delay and harmonic curves over the
 * bins, and samples those curves at logarithmically spaced frequencies. ComputeResponse takes two
 * spectra of the same weighted stretch, derives the curves from them, smooths them and only then
 * converts to dB and wrapped degrees. ResponseRows works on that result alone, so it can be called
 * again with another range or density without a new transform.
 */
#include "dsp/logsweep/SweepResponse.h"

#include "dsp/logsweep/GroupDelayWindows.h"
#include "dsp/logsweep/ImpulseWindow.h"
#include "dsp/logsweep/OctaveSmoothing.h"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace {

constexpr double DegPerRad = 180.0 / std::numbers::pi;

// NaN fails the comparison and would come out as minus infinity, so ComputeResponse tests for NaN
// before it calls this; NaN is kept for what does not fit.
double Db(double power)
{
    return power > 0.0 ? 10.0 * std::log10(power) : -std::numeric_limits<double>::infinity();
}

// value at fractional bin x between its two bins; at the edge of what
// has a value (NaN beside it) the one that has.
double Between(const std::vector<double>& v, double x)
{
    // x has to be 0 or more, as a negative value has no defined conversion to size_t, and v must
    // not be empty. From the last bin on, the last value holds.
    const auto k = static_cast<std::size_t>(std::floor(x));
    if (k + 1 >= v.size())
        return v.back();
    if (std::isnan(v[k]))
        return v[k + 1];
    if (std::isnan(v[k + 1]))
        return v[k];
    const double t = x - static_cast<double>(k);
    return v[k] + t * (v[k + 1] - v[k]);
}

} // namespace

double WrapDegrees(double degrees)
{
    // std::remainder gives -180 ... 180 with both ends possible, so the lower end is moved up: 540
    // first becomes -180, then 180.
    double w = std::remainder(degrees, 360.0);
    if (w <= -180.0)
        w += 360.0;
    return w;
}

LogSweepResponse ComputeResponse(const LogSweepMeasurement& m, const LogSweepHarmonics& harmonics,
                                 const LogSweepGate& gate, int smoothing, RealFftCache& transforms)
{
    LogSweepResponse r;
    const LogSweepDesign& d = m.design;
    // A length of at least 2 keeps the bin width defined for an empty impulse as well, so the bin
    // range is filled in before the early return.
    RealFft& transform = transforms.Of(std::max<std::size_t>(m.impulse.size(), 2));
    const std::size_t bins = transform.bins();
    r.binHz = d.rateHz / static_cast<double>(transform.length());
    r.firstBin = static_cast<std::size_t>(std::ceil(d.settings.fromHz / r.binHz));
    r.lastBin = std::min(bins - 1, static_cast<std::size_t>(std::floor(d.settings.toHz / r.binHz)));
    r.harmonicTopHz = std::min(d.settings.toHz, d.rateHz / 2.0);
    if (m.impulse.empty())
        return r;

    std::int64_t first = -m.linearBefore;
    std::int64_t last = m.linearAfter - 1;
    // The spans keep their fractions for the taper, while first and last are the whole lags inside
    // them: 1 ms at 44100 Hz is 44.1 frames, so the lags start at -44.
    double before = static_cast<double>(m.linearBefore);
    double after = static_cast<double>(m.linearAfter - 1);
    if (gate.on) {
        before = std::min(before, gate.beforeMs * 1e-3 * d.rateHz);
        after = std::min(after, gate.afterMs * 1e-3 * d.rateHz);
        first = -static_cast<std::int64_t>(std::floor(before));
        last = static_cast<std::int64_t>(std::floor(after));
    }
    const auto weight = [&](double lag) { return gate.on ? GateWeight(lag, before, after) : 1.0; };

    WeightedSpectrum(m, transform, first, last, weight);
    std::vector<std::complex<double>> response(transform.spectrum(), transform.spectrum() + bins);
    // The second pass weights each sample by its lag too, for the group delay. It reuses the
    // transform, hence the copy of the first spectrum; lagged points into the transform and is
    // read before the cache is handed on below.
    WeightedSpectrum(m, transform, first, last, weight, true);
    const std::complex<double>* lagged = transform.spectrum();

    std::vector<double> power(bins);
    r.unwrappedPhaseDeg.resize(bins);
    r.groupDelayMs.resize(bins);
    double previous = 0.0;
    double turns = 0.0;
    for (std::size_t k = 0; k < bins; ++k) {
        power[k] = std::norm(response[k]);
        const double phase = std::arg(response[k]) * DegPerRad;
        // A jump of more than half a turn between neighbouring bins counts as a wrap: from 170 to
        // -170 degrees, 340 / 360 rounds to 1 turn, and the unwrapped phase goes on at 190.
        if (k > 0)
            turns += std::round((previous - phase) / 360.0);
        previous = phase;
        r.unwrappedPhaseDeg[k] = phase + 360.0 * turns;
        // tau = -d(phase)/d(omega) = Re(DFT(n h) / DFT(h)), in frames.
        const double frames = power[k] > 0.0 ? (lagged[k] / response[k]).real() : 0.0;
        r.groupDelayMs[k] = 1000.0 * frames / d.rateHz;
    }
    if (!gate.on)
        r.groupDelayMs = WindowedGroupDelayMs(m, bins, r.binHz, transforms);
    // Smoothing comes before the dB conversion and before wrapping: a mean across the wrap, of 179
    // and -179 degrees, would be 0 instead of 180.
    power = SmoothOctave(power, r.binHz, smoothing);
    r.unwrappedPhaseDeg = SmoothOctave(r.unwrappedPhaseDeg, r.binHz, smoothing);
    r.groupDelayMs = SmoothOctave(r.groupDelayMs, r.binHz, smoothing);
    r.levelDb.resize(bins);
    r.phaseDeg.resize(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        r.levelDb[k] = Db(power[k]);
        r.phaseDeg[k] = WrapDegrees(r.unwrappedPhaseDeg[k]);
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> total(bins, nan);
    for (std::size_t h = 0; h < harmonics.ratio.size(); ++h) {
        const std::vector<double> ratio = SmoothOctave(harmonics.ratio[h], r.binHz, smoothing);
        r.harmonicDb[h].assign(bins, nan);
        for (std::size_t k = 0; k < std::min(bins, ratio.size()); ++k) {
            if (std::isnan(ratio[k]))
                continue;
            r.harmonicDb[h][k] = Db(ratio[k]);
            // The sum starts from 0 at the first harmonic that fits, since adding to NaN would
            // stay NaN. Powers add, not dB: two harmonics at 0.0001 (-40 dB each) make 0.0002,
            // about -37 dB.
            total[k] = (std::isnan(total[k]) ? 0.0 : total[k]) + ratio[k];
        }
    }
    r.thdDb.resize(bins);
    for (std::size_t k = 0; k < bins; ++k)
        r.thdDb[k] = std::isnan(total[k]) ? nan : Db(total[k]);
    return r;
}

std::vector<LogSweepRow> ResponseRows(const LogSweepResponse& r, double fromHz, double toHz, int perOctave)
{
    std::vector<LogSweepRow> rows;
    if (r.levelDb.empty() || perOctave <= 0)
        return rows;
    for (int j = 0;; ++j) {
        // Computed from j each time, so rounding does not build up over the rows, and the small
        // slack below keeps a row that falls on toHz. fromHz has to be above 0 for f to grow past
        // toHz and end the loop.
        const double f = fromHz * std::exp2(static_cast<double>(j) / perOctave);
        if (f > toHz * (1.0 + 1e-12))
            break;
        const double x = f / r.binHz;
        LogSweepRow row;
        row.frequencyHz = f;
        row.levelDb = Between(r.levelDb, x);
        row.phaseDeg = WrapDegrees(Between(r.unwrappedPhaseDeg, x));
        row.groupDelayMs = Between(r.groupDelayMs, x);
        // Whether a harmonic fits is the row's own frequency's matter, not
        // its neighbouring bins'.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::size_t h = 0; h < r.harmonicDb.size(); ++h) {
            const double order = static_cast<double>(h + 2);
            row.harmonicDb[h] = order * f <= r.harmonicTopHz ? Between(r.harmonicDb[h], x) : nan;
        }
        // The 2nd harmonic is the lowest, so where it does not fit none does.
        row.thdDb = 2.0 * f <= r.harmonicTopHz ? Between(r.thdDb, x) : nan;
        rows.push_back(row);
    }
    return rows;
}
