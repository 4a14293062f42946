/*
 * Builds periods of noise from fixed bin magnitudes and random phases, lowers their peaks by going
 * back and forth between spectrum and samples, and writes them out as stereo PCM. Periods have RMS
 * 1, so the level enters only in WriteNoiseFrames, as the RMS passed for each channel; NoiseRms
 * gives that for a level setting. NoiseChannels keeps the periods between calls, and its Prepare
 * has to come first: without periods nothing is written.
 */
#include "dsp/noise/NoiseSynthesis.h"

#include "dsp/PcmSamples.h"
#include "dsp/fftw/FftwBuffers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <stdexcept>

namespace {

constexpr int MinimumPeriod = 16;
constexpr int MaximumPeriod = 1 << 22;
// Each pass clips a little below the target, so the peaks the restored
// magnitudes bring back land under it; a 2^16 period needs a handful.
constexpr double ClipBelowTarget = 0.92;
constexpr int MaximumPasses = 64;

// Uniform in [0, 1) from the top 53 bits: the same on every library,
// unlike std::uniform_real_distribution.
double UnitUniform(std::mt19937_64& generator)
{
    // The largest value left after the shift is 2^53 - 1, which a double holds exactly, so the
    // result stays below 1.
    return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

double Rms(std::span<const double> samples)
{
    double sum = 0;
    for (const double x : samples)
        sum += x * x;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

double Peak(std::span<const double> samples)
{
    double peak = 0;
    for (const double x : samples)
        peak = std::max(peak, std::abs(x));
    return peak;
}

void Clip(std::span<double> samples, double limit)
{
    for (double& x : samples)
        x = std::clamp(x, -limit, limit);
}

} // namespace

double NoiseBinMagnitude(NoiseColour colour, double rateHz, int periodFrames, int bin)
{
    if (bin < 1 || bin >= periodFrames / 2)
        return 0.0;
    if (colour == NoiseColour::White)
        return 1.0;
    const double hz = bin * rateHz / periodFrames;
    // At 40 Hz this is sqrt(10 / 40) = 0.5, a quarter of the power at 10 Hz.
    return std::sqrt(PinkFlatBelowHz / std::max(hz, PinkFlatBelowHz));
}

double NoiseRms(int levelDb)
{
    if (levelDb <= -100)
        return 0.0;
    // At 0 dB this is about 0.224; times the crest limit of 4.4 the highest peak is about 0.985 of
    // full scale.
    return std::pow(10.0, (levelDb - NoiseHeadroomDb) / 20.0);
}

double CrestFactor(std::span<const double> samples)
{
    const double rms = Rms(samples);
    return rms > 0 ? Peak(samples) / rms : 0.0;
}

std::vector<double> NoisePeriod(NoiseColour colour, double rateHz, std::uint64_t seed, int periodFrames)
{
    if (periodFrames < MinimumPeriod || periodFrames > MaximumPeriod || periodFrames % 2 != 0)
        throw std::invalid_argument("noise: period outside 16 ... 2^22 or odd");
    // Written as a negation so that a NaN rate is refused too.
    if (!(rateHz > 0) || !std::isfinite(rateHz))
        throw std::invalid_argument("noise: rate not above 0");
    const auto n = static_cast<std::size_t>(periodFrames);
    const std::size_t bins = n / 2 + 1;

    std::vector<double> magnitude(bins);
    std::vector<std::complex<double>> line(bins);
    std::mt19937_64 generator(seed);
    for (std::size_t k = 0; k < bins; ++k) {
        magnitude[k] = NoiseBinMagnitude(colour, rateHz, periodFrames, static_cast<int>(k));
        // Every bin draws a number, also those of magnitude 0, so one seed and period length give
        // the same starting phases for both colours.
        line[k] = std::polar(magnitude[k], 2.0 * std::numbers::pi * UnitUniform(generator));
    }

    FftwArray<fftw_complex> spectrum = MakeFftwArray<fftw_complex>(bins);
    FftwArray<double> samples = MakeFftwArray<double>(n);
    const FftwPlan inverse(fftw_plan_dft_c2r_1d(periodFrames, spectrum.get(), samples.get(), FFTW_ESTIMATE));
    const FftwPlan forward(fftw_plan_dft_r2c_1d(periodFrames, samples.get(), spectrum.get(), FFTW_ESTIMATE));
    if (!inverse || !forward)
        throw std::bad_alloc();
    const std::span<double> x(samples.get(), n);

    for (int pass = 0;; ++pass) {
        // The complex-to-real transform may destroy its input, so the spectrum is filled anew from
        // line before every pass.
        for (std::size_t k = 0; k < bins; ++k) {
            spectrum[k][0] = line[k].real();
            spectrum[k][1] = line[k].imag();
        }
        // FFTW does not normalise, which does no harm here: the clip limit follows the RMS, only
        // phases are taken from the forward transform, and the period is scaled at the end.
        fftw_execute(inverse.get());
        const double rms = Rms(x);
        // Tested before the clip, so the loop ends on samples that still have the exact
        // magnitudes.
        if (Peak(x) <= NoiseCrestTarget * rms || pass == MaximumPasses)
            break;
        // The limit is 0.92 * 4.0 = 3.68 times the RMS.
        Clip(x, ClipBelowTarget * NoiseCrestTarget * rms);
        fftw_execute(forward.get());
        for (std::size_t k = 0; k < bins; ++k) {
            // Only the phase of the clipped spectrum is kept, with the magnitude put back. A bin
            // that came out as 0 has no phase to take and keeps its old line.
            const std::complex<double> clipped(spectrum[k][0], spectrum[k][1]);
            if (std::abs(clipped) > 0)
                line[k] = magnitude[k] * clipped / std::abs(clipped);
        }
    }

    std::vector<double> period(x.begin(), x.end());
    // The passes end below the target; should one period not, clipping at
    // the limit (a trace of distortion) keeps the bound the level relies on.
    while (CrestFactor(period) > NoiseCrestLimit)
        Clip(period, 0.999 * NoiseCrestLimit * Rms(period));
    // Scaling comes last because clipping changes the RMS; the crest factor does not depend on the
    // scale.
    const double scale = 1.0 / Rms(period);
    for (double& v : period)
        v *= scale;
    return period;
}

std::optional<NoiseColour> NoiseColourOf(std::int16_t mode)
{
    if (mode == WhiteNoiseMode)
        return NoiseColour::White;
    if (mode == PinkNoiseMode)
        return NoiseColour::Pink;
    return std::nullopt;
}

void NoiseChannels::Prepare(NoiseColour colour, double rateHz, bool same)
{
    const bool sameNoise = colour_ == colour && rateHz_ == rateHz;
    if (!sameNoise) {
        // Colour and rate are stored only after this has succeeded, so if it throws, the old state
        // stands and the next call tries again.
        left_ = NoisePeriod(colour, rateHz, NoiseSeedLeft);
        right_.clear();
        colour_ = colour;
        rateHz_ = rateHz;
    }
    same_ = same;
    // The right period is made only once it is needed. It survives a switch to the same noise on
    // both sides, so switching back costs nothing unless colour or rate changed and emptied it.
    if (!same_ && right_.empty())
        right_ = NoisePeriod(colour, rateHz, NoiseSeedRight);
}

void WriteNoiseFrames(const NoiseChannels& channels, double rmsLeft, double rmsRight, int bytesPerSample,
                      unsigned char* dest, std::int64_t frames)
{
    const std::span<const double> left = channels.Left();
    const std::span<const double> right = channels.Right();
    // One index runs over both channels, so their periods have to be equally long.
    if (left.empty() || right.size() != left.size() || dest == nullptr)
        return;
    const PcmSampleFormat format = PcmFormatOf(bytesPerSample);
    const double scaleLeft = rmsLeft * format.scale;
    const double scaleRight = rmsRight * format.scale;
    unsigned char* out = dest;
    // Each call starts at the beginning of the period, so the output of two calls joins without a
    // seam only if the first wrote whole periods.
    std::size_t k = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        StorePcm(QuantisePcm(scaleLeft * left[k], format), bytesPerSample, out);
        out += bytesPerSample;
        StorePcm(QuantisePcm(scaleRight * right[k], format), bytesPerSample, out);
        out += bytesPerSample;
        if (++k == left.size())
            k = 0;
    }
}
