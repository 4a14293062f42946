#pragma once
// Averaging and peak hold of the analyser's bin magnitudes, per bin and
// channel. Averages are of power (magnitude squared): running means over
// the last 4, 16 or 64 blocks, shown from the first block on, or an
// exponential mean weighting each new block 1/16. Peak hold keeps each bin's
// largest shown magnitude. Memory is taken by Configure only, so a block
// costs no allocation. Plain data; GUI thread.
#include <array>
#include <cstddef>
#include <vector>

// Items of the "Mittelung" group: "aus", "4", "16", "64", "exp.".
inline constexpr int AverageModeCount = 5;
inline constexpr int AverageOff = 0;
inline constexpr int AverageExponential = 4;
// Blocks of the running means of items 1 ... 3 (0 for off and exponential).
inline constexpr std::array<int, AverageModeCount> AverageDepths = {0, 4, 16, 64, 0};
// Weight of a new block in the exponential mean.
inline constexpr double ExponentialWeight = 1.0 / 16.0;

class SpectrumAveraging {
public:
    static constexpr int Channels = 2; // 0 left, 1 right

    // Mode 0 ... 4 (anything else is off) for bins per channel, peak hold
    // on or off; restarts. The only call that allocates.
    void Configure(int mode, int bins, bool peakHold);
    // Forgets every block and peak.
    void Restart();

    // One block: each channel given (nullptr for one not measured) holds
    // Bins() magnitudes, which are replaced by the averaged ones (left as
    // they are when averaging is off), and its peaks follow them.
    void AddBlock(float* left, float* right);

    int Mode() const { return mode; }
    int Bins() const { return bins; }
    bool PeakHold() const { return peakHold; }
    // Blocks in the average: up to Depth() for the running means.
    int BlocksIn() const { return blocksIn; }
    int Depth() const { return AverageDepths[static_cast<std::size_t>(mode)]; }
    // Largest shown magnitude of each bin since the last restart (0 before a
    // block came); empty while peak hold is off.
    const std::vector<float>& Peak(int channel) const { return peaks[static_cast<std::size_t>(channel)]; }

private:
    void Average(int channel, float* magnitudes);

    int mode = AverageOff;
    int bins = 0;
    bool peakHold = false;
    int blocksIn = 0;
    int slot = 0; // ring slot the next block of a running mean replaces
    std::array<std::vector<float>, Channels> history;  // Depth() rows of bins powers
    std::array<std::vector<double>, Channels> sums;    // running sums, or the exponential mean
    std::array<std::vector<float>, Channels> peaks;
    std::array<bool, Channels> seen{}; // the channel had a block since the restart
};
