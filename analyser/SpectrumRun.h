#pragma once
// The analyser's spectrum view, one block at a time and without a window:
// the measured channels' bin magnitudes (ComputeSpectrum on the window last
// built up to MaxFFTPoints, FFTW's transform with the same window above), their averaging and peak hold, the levels in dB with the input
// correction taken off, and the distortion readout of the raw block. The
// page shows what it leaves; a test or a benchmark drives it alone. Reads
// the settings it is given at each call and keeps no reference to them.
// Memory is taken only when the FFT size or the averaging's depth changes,
// so a block costs no allocation. Channel 0 is the left, 1 the right.
// GUI thread only (the spectrum's tables are shared module state).
#include "analyser/AnalyserSettings.h"
#include "analyser/SpectrumAveraging.h"
#include "analyser/SpectrumCorrection.h"
#include "dsp/SampleBlocks.h"
#include "dsp/distortion/DistortionReadout.h"
#include "dsp/largespectrum/LargeSpectrum.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class SpectrumRun {
public:
    static constexpr int Channels = SpectrumAveraging::Channels;

    // The program's corrections (outliving the run; nullptr: none): the
    // input correction is taken off the levels of the channels it applies to.
    void SetCorrections(const Corrections* corrections) { this->corrections = corrections; }

    // Averaging and peak hold begin anew for settings' Average, PeakHold and
    // FFTPoints (memory only when one of them changed), and so does the
    // distortion readout.
    void Restart(const AnalyserSettings& settings);
    // The distortion meters anew: of FFTPoints samples while ThdShow is on,
    // otherwise left as they are and not read.
    void PrepareDistortion(const AnalyserSettings& settings);

    // One block's processing for settings (FFTPoints, SampleRate, LeftOn,
    // RightOn, the level factor and offset, ThdShow). False, and nothing
    // changed, when the block holds fewer than FFTPoints pairs (a capture
    // cut short); only the first FFTPoints are read. A size other than the
    // last restart's restarts first (Averaging().Bins() tells beforehand).
    bool AddBlock(std::span<const SamplePair> pairs, const AnalyserSettings& settings);

    // --- The last block added ----------------------------------------------
    // Bins of each channel: FFTPoints div 2.
    int Bins() const { return bins; }
    bool Measured(int channel) const { return measured[Index(channel)]; }
    // Level of every bin in dB: ln(magnitude) * factor + offset of the
    // averaged magnitude, less the input correction where it applies;
    // FloorLevelDb throughout for a channel not measured.
    const std::vector<float>& Levels(int channel) const { return levels[Index(channel)]; }
    // Level of each bin's held peak (uncorrected, as the peak curves always
    // were); empty while peak hold is off.
    const std::vector<float>& PeakLevels(int channel) const { return peakLevels[Index(channel)]; }
    // The distortion reading of a measured channel while ThdShow is on: of
    // the blocks since the restart with averaging on, of this block alone
    // without. Empty otherwise.
    const std::optional<DistortionReading>& Distortion(int channel) const
    {
        return readings[Index(channel)];
    }

    const SpectrumAveraging& Averaging() const { return averaging; }
    const SpectrumCorrection& Correction() const { return correction; }

private:
    static std::size_t Index(int channel) { return static_cast<std::size_t>(channel); }
    void ReadDistortion(std::span<const SamplePair> pairs, const AnalyserSettings& settings);

    const Corrections* corrections = nullptr;
    SpectrumCorrection correction;
    SpectrumAveraging averaging;
    int bins = 0;
    std::array<bool, Channels> measured{};
    // A channel's samples, transformed in place into its magnitudes.
    std::array<std::vector<float>, Channels> magnitudes;
    // The transform of the sizes beyond ComputeSpectrum's tables.
    std::optional<LargeSpectrum> large;
    std::array<std::vector<float>, Channels> levels;
    std::array<std::vector<float>, Channels> peakLevels;
    std::array<std::optional<DistortionMeter>, Channels> distortionMeters;
    std::array<std::optional<DistortionReading>, Channels> readings;
};
