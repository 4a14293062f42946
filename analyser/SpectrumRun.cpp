/*
 * Turns a block of sample pairs into each channel's levels and peaks in dB. AddBlock transforms
 * the measured channels, averages the magnitudes in place, reads the distortion from the raw
 * samples and then converts to levels. Restart readies the averaging, the large transform and the
 * distortion meters for the settings, and forgets earlier blocks. AddBlock calls it itself when
 * the bin count has changed.
 */
#include "analyser/SpectrumRun.h"

#include "analyser/SpectrumLevels.h"
#include "dsp/Spectrum.h"


void SpectrumRun::Restart(const AnalyserSettings& settings)
{
    const int newBins = settings.FFTPoints / 2;
    // Configure allocates and starts over, so it runs only when mode, size or peak hold differ;
    // otherwise clearing the buffers is enough.
    if (averaging.Mode() != settings.Average || averaging.Bins() != newBins ||
        averaging.PeakHold() != settings.PeakHold)
        averaging.Configure(settings.Average, newBins, settings.PeakHold);
    else
        averaging.Restart();
    // The transform of a large size is planned here, not on the first block.
    if (newBins * 2 > MaxFFTPoints && (!large || large->Points() != newBins * 2))
        large.emplace(newBins * 2);
    PrepareDistortion(settings);
}

void SpectrumRun::PrepareDistortion(const AnalyserSettings& settings)
{
    for (std::size_t c = 0; c < distortionMeters.size(); ++c) {
        readings[c].reset();
        if (!settings.ThdShow)
            continue;
        // A meter of the right size is kept and only emptied; another FFT size needs a new one.
        std::optional<DistortionMeter>& meter = distortionMeters[c];
        if (!meter || meter->Points() != settings.FFTPoints)
            meter.emplace(settings.FFTPoints);
        else
            meter->Reset();
    }
}

bool SpectrumRun::AddBlock(std::span<const SamplePair> pairs, const AnalyserSettings& settings)
{
    const std::int32_t points = settings.FFTPoints;
    // A block cut short (a reset while the capture was outstanding) has too
    // few pairs for the transform.
    if (points <= 0 || pairs.size() < static_cast<std::size_t>(points))
        return false;
    const auto count = static_cast<std::size_t>(points);
    measured = {settings.LeftOn, settings.RightOn};
    for (std::size_t c = 0; c < magnitudes.size(); ++c) {
        if (!measured[c])
            continue;
        std::vector<float>& channel = magnitudes[c];
        // Holds all the samples going in; after the transform only the first points / 2 values are
        // used, as magnitudes.
        channel.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            channel[i] = c == 0 ? pairs[i].Left : pairs[i].Right;
        if (points <= MaxFFTPoints) {
            ComputeSpectrum(channel.data(), points);
        } else {
            if (!large || large->Points() != points)
                large.emplace(points);
            large->SetWindow(settings.WindowType);
            large->Compute(channel.data());
        }
    }
    bins = points / 2;
    // Averaging walks its own bin count over these buffers, so it must match the block before it
    // gets the pointers.
    if (averaging.Bins() != bins)
        Restart(settings);
    averaging.AddBlock(measured[0] ? magnitudes[0].data() : nullptr,
                       measured[1] ? magnitudes[1].data() : nullptr);
    if (settings.ThdShow)
        ReadDistortion(pairs, settings);
    else
        readings = {};

    if (corrections != nullptr)
        correction.Update(*corrections, settings.SampleRate, points);
    const bool corrected[Channels] = {correction.LeftApplies(), correction.RightApplies()};
    const auto binCount = static_cast<std::size_t>(bins);
    for (std::size_t c = 0; c < levels.size(); ++c) {
        std::vector<float>& level = levels[c];
        level.resize(binCount);
        for (std::size_t i = 0; i < binCount; ++i) {
            // A channel that is not measured may still hold an earlier block's magnitudes; 0 puts
            // it at the floor level instead.
            const float magnitude = measured[c] ? magnitudes[c][i] : 0.0f;
            level[i] = MagnitudeToLevel(magnitude, settings.PegFactor, settings.PegOffset);
            if (corrected[c])
                level[i] = correction.Corrected(level[i], static_cast<int>(i));
        }
        std::vector<float>& peak = peakLevels[c];
        // Empty while peak hold is off, which empties the peak levels too.
        const std::vector<float>& held = averaging.Peak(static_cast<int>(c));
        peak.resize(held.size());
        for (std::size_t i = 0; i < held.size(); ++i)
            peak[i] = MagnitudeToLevel(held[i], settings.PegFactor, settings.PegOffset);
    }
    return true;
}

void SpectrumRun::ReadDistortion(std::span<const SamplePair> pairs, const AnalyserSettings& settings)
{
    for (std::size_t c = 0; c < distortionMeters.size(); ++c) {
        std::optional<DistortionMeter>& meter = distortionMeters[c];
        readings[c].reset();
        if (!measured[c] || !meter || meter->Points() != settings.FFTPoints)
            continue;
        // With averaging on, the readout averages every block since the
        // restart; without, it reads the block alone.
        if (averaging.Mode() == AverageOff)
            meter->Reset();
        // Starting at the first pair's Left or Right and stepping by 2 picks one channel out of
        // the interleaved pairs.
        meter->AddBlock(c == 0 ? &pairs[0].Left : &pairs[0].Right, 2);
        readings[c] = meter->Read(settings.SampleRate);
    }
}
