/*
 * Averages each bin over a band whose edges keep a constant ratio to its frequency, using prefix
 * sums so that the cost grows with the number of bins and not with the width of the bands.
 */
#include "dsp/logsweep/OctaveSmoothing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

bool OctaveFractionAllowed(int fraction)
{
    return fraction == 0 || fraction == 1 || fraction == 3 || fraction == 6 || fraction == 12 || fraction == 24 ||
           fraction == 48;
}

std::vector<double> SmoothOctave(const std::vector<double>& values, double binHz, int fraction)
{
    if (fraction <= 0 || values.empty())
        return values;
    // Running sums of the values and of how many there are, so each band's
    // mean costs two lookups.
    const std::size_t n = values.size();
    std::vector<double> sum(n + 1, 0.0);
    std::vector<std::size_t> count(n + 1, 0);
    for (std::size_t k = 0; k < n; ++k) {
        const bool has = std::isfinite(values[k]);
        // A NaN added here would spread to every later sum, so a bin without a value adds 0 and is
        // not counted.
        sum[k + 1] = sum[k] + (has ? values[k] : 0.0);
        count[k + 1] = count[k] + (has ? 1 : 0);
    }
    // For fraction 3 this is 2^(1/6), about 1.122: bin 100 has edges at 89.1 and 112.2 and
    // averages bins 90 to 112.
    const double half = std::exp2(0.5 / fraction);
    std::vector<double> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        if (!std::isfinite(values[k])) {
            out[k] = values[k];
            continue;
        }
        const double f = static_cast<double>(k) * binHz;
        const auto low = static_cast<std::size_t>(std::ceil(f / half / binHz - 1e-9));
        const auto high = std::min(n - 1, static_cast<std::size_t>(std::floor(f * half / binHz + 1e-9)));
        // Bin k stays inside its own band, and it is finite here, so the count below is at least
        // 1.
        const std::size_t a = std::min(low, k);
        const std::size_t b = std::max(high, k);
        out[k] = (sum[b + 1] - sum[a]) / static_cast<double>(count[b + 1] - count[a]);
    }
    return out;
}
