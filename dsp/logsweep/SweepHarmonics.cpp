/*
 * Reads each harmonic's stretch of the impulse response as a power spectrum and divides it by that
 * of the linear stretch, the harmonic taken at bin k * order and the linear response at bin k.
 * Both go through the same transform, so the linear powers are copied out before the loop over the
 * orders fills its spectrum again.
 */
#include "dsp/logsweep/SweepHarmonics.h"

#include "dsp/logsweep/ImpulseWindow.h"

#include <cmath>
#include <complex>
#include <limits>

namespace {

// The fraction of each side of a harmonic's cut that tapers.
constexpr double CutTaper = 0.125;

} // namespace

LogSweepHarmonics ReadHarmonics(const LogSweepMeasurement& m, RealFft& transform)
{
    LogSweepHarmonics out;
    const LogSweepDesign& d = m.design;
    const std::size_t bins = transform.bins();
    const double binHz = d.rateHz / static_cast<double>(transform.length());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto& r : out.ratio)
        r.assign(bins, nan);
    if (m.impulse.empty())
        return out;

    WeightedSpectrum(m, transform, -m.linearBefore, m.linearAfter - 1, [](double) { return 1.0; });
    std::vector<double> linear(bins);
    for (std::size_t k = 0; k < bins; ++k)
        linear[k] = std::norm(transform.spectrum()[k]);

    const double topHz = std::min(d.settings.toHz, d.rateHz / 2.0);
    for (int order = 2; order <= LogSweepLastHarmonic; ++order) {
        const double centre = -HarmonicAdvanceFrames(d, order);
        const double low = centre - 0.5 * (HarmonicAdvanceFrames(d, order + 1) - HarmonicAdvanceFrames(d, order));
        const double high = centre + 0.5 * (HarmonicAdvanceFrames(d, order) - HarmonicAdvanceFrames(d, order - 1));
        WeightedSpectrum(m, transform, static_cast<std::int64_t>(std::ceil(low)),
                         static_cast<std::int64_t>(std::floor(high)),
                         [&](double lag) { return TaperedWeight(lag, low, centre, high, CutTaper); });
        std::vector<double>& ratio = out.ratio[static_cast<std::size_t>(order - 2)];
        // Starting at 1 leaves DC at NaN, and the bound keeps the harmonic's index inside the
        // spectrum: with 9 bins and order 3, k ends at 2, as 3 * 3 would be past the last bin.
        for (std::size_t k = 1; k * order < bins; ++k) {
            const double f = static_cast<double>(k) * binHz;
            // A bin without linear power stays NaN instead of being divided by 0.
            if (f < d.settings.fromHz || f > d.settings.toHz || order * f > topHz || linear[k] <= 0.0)
                continue;
            ratio[k] = std::norm(transform.spectrum()[k * order]) / linear[k];
        }
    }
    return out;
}
