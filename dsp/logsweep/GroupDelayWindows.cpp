/*
 * Reads group delay with a separate time window for each octave and blends the results over
 * frequency. WindowedGroupDelayMs finds the response's peak, sizes a window around it for each
 * octave, and has DelayThrough turn each into a table of delays in frames. Each output bin then
 * interpolates within a table and between the two neighbouring octaves. The tables differ in bin
 * spacing, so they are looked up by frequency, not by index.
 */
#include "dsp/logsweep/GroupDelayWindows.h"

#include "dsp/logsweep/ImpulseWindow.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

// One band's window: its group delay on its own transform's bins.
struct BandDelay {
    double binHz = 0;
    std::vector<double> frames;

    double At(double f) const
    {
        const double x = f / binHz;
        // Stopping at the last but one bin keeps k + 1 valid; past the end, t is held at 1 and the
        // last value repeats.
        const auto k = std::min(static_cast<std::size_t>(x), frames.size() - 2);
        const double t = std::clamp(x - static_cast<double>(k), 0.0, 1.0);
        return frames[k] + t * (frames[k + 1] - frames[k]);
    }
};

BandDelay DelayThrough(const LogSweepMeasurement& m, double peak, double before, double after, RealFftCache& ffts)
{
    // Bins four times finer than the window resolves: its delay is read
    // between them.
    const auto span = static_cast<std::size_t>(std::ceil(before + after)) + 1;
    const std::size_t length = std::min(RealFft::FastLength(4 * span), m.impulse.size());
    RealFft& transform = ffts.Of(length);
    const auto first = static_cast<std::int64_t>(std::ceil(peak - before));
    const auto last = static_cast<std::int64_t>(std::floor(peak + after));
    // The gate is centred on the peak, but the lag weighting below still counts from time zero, so
    // the delay includes the peak's own position.
    const auto weight = [&](double lag) { return GateWeight(lag - peak, before, after); };
    WeightedSpectrum(m, transform, first, last, weight);
    // Copied because the second transform overwrites the same buffer.
    std::vector<std::complex<double>> response(transform.spectrum(), transform.spectrum() + transform.bins());
    WeightedSpectrum(m, transform, first, last, weight, true);
    BandDelay band;
    band.binHz = m.design.rateHz / static_cast<double>(length);
    band.frames.resize(transform.bins());
    // The delay in frames is the real part of the spectrum of lag * h over that of h; a bin
    // without power gets 0 instead of a division by zero.
    for (std::size_t k = 0; k < transform.bins(); ++k)
        band.frames[k] = std::norm(response[k]) > 0.0 ? (transform.spectrum()[k] / response[k]).real() : 0.0;
    return band;
}

} // namespace

std::vector<double> WindowedGroupDelayMs(const LogSweepMeasurement& m, std::size_t bins, double binHz,
                                         RealFftCache& ffts)
{
    std::vector<double> out(bins, 0.0);
    if (m.impulse.empty())
        return out;
    const LogSweepDesign& d = m.design;
    const auto length = static_cast<std::int64_t>(m.impulse.size());
    const auto at = [&](std::int64_t lag) { return m.impulse[static_cast<std::size_t>(((lag % length) + length) % length)]; };
    std::int64_t peak = 0;
    for (std::int64_t lag = -m.linearBefore; lag < m.linearAfter; ++lag) {
        if (std::abs(at(lag)) > std::abs(at(peak)))
            peak = lag;
    }
    // The bands: octaves from `from` up; below it the first band's window,
    // above the last the last's.
    std::vector<BandDelay> bands;
    std::vector<double> lowHz;
    const double shortest = DelayWindowShortestMs * 1e-3 * d.rateHz;
    for (double f = d.settings.fromHz; f < d.rateHz / 2; f *= 2) {
        // At 48000 Hz the band at 1000 Hz gets 20 periods, 960 frames after the peak and 120
        // before; the limits keep both ends inside the linear response.
        const double after = std::min(std::max(DelayWindowCycles / f * d.rateHz, shortest),
                                      static_cast<double>(m.linearAfter - 1 - peak));
        const double before = std::min(after / 8, static_cast<double>(m.linearBefore + peak));
        bands.push_back(DelayThrough(m, static_cast<double>(peak), before, after, ffts));
        lowHz.push_back(f);
    }
    for (std::size_t k = 0; k < bins; ++k) {
        const double f = static_cast<double>(k) * binHz;
        double frames = 0;
        if (f <= lowHz.front()) {
            frames = bands.front().At(f);
        } else if (f >= lowHz.back()) {
            frames = bands.back().At(f);
        } else {
            // With the first band at 20 Hz, 50 Hz gives b = 1 (40 Hz) and t = log2(1.25) = 0.32,
            // so 0.68 of band 1 and 0.32 of band 2.
            const auto b = static_cast<std::size_t>(std::floor(std::log2(f / lowHz.front())));
            const double t = std::log2(f / lowHz[b]);
            frames = (1 - t) * bands[b].At(f) + t * bands[b + 1].At(f);
        }
        out[k] = 1000.0 * frames / d.rateHz;
    }
    return out;
}
