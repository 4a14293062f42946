#pragma once
// The transfer function of a device from a reference input to a measured
// input, estimated from averaged spectra (H1 = Sxy / Sxx, the estimator that
// noise on the measured side does not bias), with the coherence
// |Sxy|^2 / (Sxx Syy) per bin. Double precision on FFTW's real transform.
// Blocks are points frames long, windowed (Hann for noise that is not
// periodic in the block, none for a periodic excitation whose period
// divides the block), taken one after the other.
//
// Averaging: with depth D the first D blocks count equally (the mean of all
// blocks so far); from then on each new block enters with weight 1 / D, an
// exponential mean of time constant D blocks. Memory stays one set of
// spectra whatever D (a running mean over the last 1024 blocks at 65536
// points would hold 1 GB of spectra). Depth 0 keeps the equal weights for
// good: every block since the last Restart counts the same. A single block
// has coherence 1 in every bin, which says nothing: the coherence means
// something from a few blocks on.
//
// No allocation after construction; one estimator per thread (FFTW plans
// are made on construction: make estimators on one thread).
#include "dsp/SampleBlocks.h"

#include <cstddef>
#include <memory>
#include <span>

enum class TransferWindow { Hann, Rectangular };

inline constexpr int TransferMinPoints = 64;
inline constexpr int TransferMaxPoints = 1 << 20;
// Level of a bin without a reading (no reference power, or none measured).
inline constexpr double TransferFloorDb = -192.0;

struct TransferPoint {
    double FrequencyHz = 0;
    double LevelDb = TransferFloorDb; // 20 log10 |H|
    double PhaseDeg = 0;              // arg H, -180 ... 180; positive: the measured input leads
    double Coherence = 0;             // 0 ... 1
};

class TransferEstimator {
public:
    // points: TransferMinPoints ... TransferMaxPoints frames per block
    // (any even count; powers of two are fastest). Throws
    // std::invalid_argument outside that, std::bad_alloc without memory.
    explicit TransferEstimator(int points, TransferWindow window = TransferWindow::Hann, int depth = 0);
    ~TransferEstimator();
    TransferEstimator(const TransferEstimator&) = delete;
    TransferEstimator& operator=(const TransferEstimator&) = delete;
    // A moved-from estimator may only be assigned to or destroyed.
    TransferEstimator(TransferEstimator&&) noexcept;
    TransferEstimator& operator=(TransferEstimator&&) noexcept;

    int Points() const noexcept;
    // Bins 0 ... Points() / 2.
    int Bins() const noexcept;
    TransferWindow Window() const noexcept;
    // Depth of the average (0: every block since the restart); below 0
    // reads as 0. Keeps the blocks already in.
    void SetDepth(int depth) noexcept;
    int Depth() const noexcept;
    // Forgets every block.
    void Restart() noexcept;
    // Blocks taken since the restart.
    long long Blocks() const noexcept;

    // One block: Points() frames of the reference and of the measured
    // input, first, first + stride, ... Non-finite samples count as 0.
    void AddBlock(const float* reference, const float* measured, std::ptrdiff_t stride = 1) noexcept;
    void AddBlock(const double* reference, const double* measured, std::ptrdiff_t stride = 1) noexcept;
    // Points() sample pairs: Left is the reference, Right the measured input.
    void AddBlock(std::span<const SamplePair> pairs) noexcept;

    // Bin k (0 ... Bins() - 1) of the blocks so far at rateHz.
    TransferPoint At(int bin, double rateHz) const noexcept;
    // Bins() points into out (at least that long; fewer are filled when it
    // is shorter).
    void Read(std::span<TransferPoint> out, double rateHz) const noexcept;

private:
    template <typename Sample>
    void Take(const Sample* reference, const Sample* measured, std::ptrdiff_t stride) noexcept;

    struct State;
    std::unique_ptr<State> state_;
};
