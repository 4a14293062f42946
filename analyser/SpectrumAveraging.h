#pragma once
// Averaging and peak hold of the analyser's bin magnitudes, per bin and
// channel. Averages are of power (magnitude squared): running means over
// the last 4, 16 or 64 blocks, shown from the first block on; over 256 or
// 1024 blocks a mean of the first ones that, once it holds that many, weighs
// each new block 1/256 or 1/1024 (a ring of 1024 blocks at 65536 points
// would take 256 MB); or an exponential mean weighting each new block 1/16. Peak hold keeps each bin's
// largest shown magnitude. Memory is taken by Configure only, so a block
// costs no allocation. Plain data; GUI thread.
#include <array>
#include <cstddef>
#include <vector>

// Modes of averaging, as the settings file numbers them: "aus", "4", "16",
// "64", "exp.", then "256" and "1024" (so older files read as they did).
inline constexpr int AverageModeCount = 7;
inline constexpr int AverageOff = 0;
inline constexpr int AverageExponential = 4;
// Blocks of each mode's mean (0 for off and exponential).
inline constexpr std::array<int, AverageModeCount> AverageDepths = {0, 4, 16, 64, 0, 256, 1024};
// The deepest mean kept as a ring of blocks; deeper ones forget 1/depth.
inline constexpr int AverageRingDepth = 64;
// The "Mittelung" group's items in their order on the page: "aus", "4",
// "16", "64", "256", "1024", "exp."; the mode of each item.
inline constexpr std::array<int, AverageModeCount> AverageItemModes = {0, 1, 2, 3, 5, 6, 4};
// Item of a mode and mode of an item; anything outside the tables gives
// "aus" (item and mode 0).
int AverageItemOfMode(int mode);
int AverageModeOfItem(int item);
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
    int RingRows() const { return Depth() <= AverageRingDepth ? Depth() : 0; }

    std::array<std::vector<float>, Channels> history;  // RingRows() rows of bins powers
    std::array<std::vector<double>, Channels> sums;    // running sums, or the exponential mean
    std::array<std::vector<float>, Channels> peaks;
    std::array<bool, Channels> seen{}; // the channel had a block since the restart
};
