#pragma once
// The analyser's transfer view ("Übertragung"), one block at a time and
// without a window: the right input against the left (the reference), from
// averaged cross- and auto-spectra (TransferEstimator, double precision on
// FFTW), as level in dB, phase in degrees and coherence per bin. Reads the
// settings it is given at each call and keeps no reference to them. Memory
// is taken only when the FFT size or the window changes, so a block costs no
// allocation. GUI thread only (FFTW plans are made on it).
#include "analyser/AnalyserSettings.h"
#include "dsp/SampleBlocks.h"
#include "dsp/transfer/TransferFunction.h"

#include <optional>
#include <span>
#include <vector>

// The depth of the transfer's average for a "Mittelung" item. A transfer
// function and its coherence need averages (one block has coherence 1 in
// every bin), so "aus" keeps every block since the restart with equal
// weights (0); the running means' items average that many blocks (equal
// weights until they are in, then each new one 1/depth); "exp." weighs a
// new block 1/16 as the spectrum's does. An item outside the table reads
// as "aus".
int TransferDepth(int averageMode);

// The estimator's window for the page's "FFT-Window": "None" (0) reads
// without one, for an excitation whose period divides the block (the
// generator's noise at 65536 points); every other window reads with Hann,
// whose shape alone matters for a ratio of spectra.
TransferWindow TransferWindowFor(int windowType);

class TransferRun {
public:
    // The average anew for settings' FFTPoints, WindowType and Average
    // (memory only when the size or the window changed).
    void Restart(const AnalyserSettings& settings);

    // One block: false, and nothing changed, when it holds fewer than
    // FFTPoints pairs (a capture cut short); only the first FFTPoints are
    // read. A size or window other than the last restart's restarts first;
    // a changed Average is taken on without forgetting the blocks in.
    bool AddBlock(std::span<const SamplePair> pairs, const AnalyserSettings& settings);

    // --- The blocks added since the restart ----------------------------------
    // Bins: FFTPoints div 2, at the spectrum view's frequencies (bin i at
    // i x rate / FFTPoints).
    int Bins() const { return static_cast<int>(levels.size()); }
    // 20 log10 |H| (TransferFloorDb where the reference had no power), arg H
    // in degrees (-180 ... 180; negative: the right input lags), coherence
    // 0 ... 1.
    const std::vector<float>& Levels() const { return levels; }
    const std::vector<float>& Phases() const { return phases; }
    const std::vector<float>& Coherences() const { return coherences; }
    long long BlocksIn() const { return estimator ? estimator->Blocks() : 0; }

private:
    void Read(double rateHz);

    std::optional<TransferEstimator> estimator;
    std::vector<TransferPoint> points;
    std::vector<float> levels;
    std::vector<float> phases;
    std::vector<float> coherences;
};
