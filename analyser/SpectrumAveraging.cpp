/*
 * Smooths successive blocks of bin magnitudes in place and tracks their peaks. Configure sizes the
 * buffers, and AddBlock then passes each given channel through Average and takes the peaks from
 * the result. Both channels share one block counter and one ring slot, which move on only after
 * both are done. The ring, the sums and the peaks stay empty in the modes that do without them.
 */
#include "analyser/SpectrumAveraging.h"

#include <algorithm>
#include <cmath>
#include <limits>

int AverageItemOfMode(int mode)
{
    // The page lists exp. last, so mode 4 is found at item 6.
    for (std::size_t item = 0; item < AverageItemModes.size(); ++item)
        if (AverageItemModes[item] == mode)
            return static_cast<int>(item);
    return 0;
}

int AverageModeOfItem(int item)
{
    if (item < 0 || item >= AverageModeCount)
        return AverageOff;
    return AverageItemModes[static_cast<std::size_t>(item)];
}

void SpectrumAveraging::Configure(int newMode, int newBins, bool newPeakHold)
{
    mode = newMode >= 0 && newMode < AverageModeCount ? newMode : AverageOff;
    bins = std::max(0, newBins);
    peakHold = newPeakHold;
    const auto n = static_cast<std::size_t>(bins);
    for (int c = 0; c < Channels; ++c) {
        const auto i = static_cast<std::size_t>(c);
        history[i].assign(static_cast<std::size_t>(RingRows()) * n, 0.0f);
        sums[i].assign(mode == AverageOff ? 0 : n, 0.0);
        peaks[i].assign(peakHold ? n : 0, 0.0f);
    }
    Restart();
}

void SpectrumAveraging::Restart()
{
    blocksIn = 0;
    slot = 0;
    seen = {};
    for (int c = 0; c < Channels; ++c) {
        const auto i = static_cast<std::size_t>(c);
        std::fill(history[i].begin(), history[i].end(), 0.0f);
        std::fill(sums[i].begin(), sums[i].end(), 0.0);
        std::fill(peaks[i].begin(), peaks[i].end(), 0.0f);
    }
}

void SpectrumAveraging::Average(int channel, float* magnitudes)
{
    const auto c = static_cast<std::size_t>(channel);
    std::vector<double>& sum = sums[c];
    if (mode == AverageExponential) {
        for (int k = 0; k < bins; ++k) {
            const double power = double(magnitudes[k]) * magnitudes[k];
            double& mean = sum[static_cast<std::size_t>(k)];
            // The channel's first block seeds the mean; from 0 it would climb by only a sixteenth
            // of the gap per block.
            mean = seen[c] ? mean + ExponentialWeight * (power - mean) : power;
            magnitudes[k] = static_cast<float>(std::sqrt(mean));
        }
        return;
    }
    // Depths 256 and 1024 come here: at 256 the first block weighs 1, the second 1/2, and from the
    // 256th on each weighs 1/256.
    if (RingRows() == 0) {
        // The mean of the blocks so far, up to the depth; then each new
        // block weighs 1/depth.
        const double weight = 1.0 / std::min(blocksIn + 1, Depth());
        for (int k = 0; k < bins; ++k) {
            const double power = double(magnitudes[k]) * magnitudes[k];
            double& mean = sum[static_cast<std::size_t>(k)];
            mean += weight * (power - mean);
            magnitudes[k] = static_cast<float>(std::sqrt(std::max(0.0, mean)));
        }
        return;
    }
    // Running mean: the oldest block's power leaves the sum as the new one
    // comes in; before the ring is full the mean is of the blocks so far.
    float* row = history[c].data() + static_cast<std::size_t>(slot) * static_cast<std::size_t>(bins);
    const int count = std::min(blocksIn + 1, Depth());
    for (int k = 0; k < bins; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // Stored as the same float that enters the sum, so exactly this value can be taken out
        // again when the slot comes round.
        const float power = magnitudes[k] * magnitudes[k];
        // Slots not yet filled hold 0, so nothing leaves the sum during the first turn.
        sum[i] += double(power) - row[k];
        row[k] = power;
        // Rounding can leave a tiny negative sum, whose root would be NaN.
        magnitudes[k] = static_cast<float>(std::sqrt(std::max(0.0, sum[i]) / count));
    }
}

void SpectrumAveraging::AddBlock(float* left, float* right)
{
    float* const channels[Channels] = {left, right};
    for (int c = 0; c < Channels; ++c) {
        float* magnitudes = channels[c];
        if (magnitudes == nullptr || bins == 0)
            continue;
        if (mode != AverageOff)
            Average(c, magnitudes);
        if (peakHold) {
            std::vector<float>& peak = peaks[static_cast<std::size_t>(c)];
            for (int k = 0; k < bins; ++k)
                peak[static_cast<std::size_t>(k)] = std::max(peak[static_cast<std::size_t>(k)], magnitudes[k]);
        }
        seen[static_cast<std::size_t>(c)] = true;
    }
    if (RingRows() > 0)
        slot = (slot + 1) % RingRows();
    // Stops at the depth, since the count is a divisor; modes without a depth stop at the largest
    // int instead of overflowing.
    if (blocksIn < (Depth() > 0 ? Depth() : std::numeric_limits<int>::max()))
        ++blocksIn;
}
