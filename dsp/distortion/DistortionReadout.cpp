#include "dsp/distortion/DistortionReadout.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <new>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace {

// Half width in bins of the band a tone's power is summed over: the
// window's main lobe is 7 bins either side, past it the sidelobes are
// below -180 dB.
constexpr int BandHalfWidth = 8;

constexpr int MinimumPoints = 64;
constexpr int MaximumPoints = 4194304;

struct FftwFree {
    void operator()(void* p) const noexcept { fftw_free(p); }
};

template <typename T>
std::unique_ptr<T, FftwFree> FftwArray(std::size_t count)
{
    void* p = fftw_malloc(sizeof(T) * count);
    if (p == nullptr)
        throw std::bad_alloc();
    return std::unique_ptr<T, FftwFree>(static_cast<T*>(p));
}

// What each bin of the half spectrum was taken for.
enum BinUse : unsigned char { Free, DcBand, FundamentalBand, HarmonicBand };

// The strongest bin above the DC band below half, or -1. It must be a peak:
// where the skirt of a tone too low for the block (inside the DC band)
// falls off past the band, the strongest bin is its first, still falling.
int PeakBin(const double* power, int half)
{
    int peak = -1;
    for (int k = BandHalfWidth + 1; k < half; ++k) {
        if (peak < 0 || power[k] > power[peak])
            peak = k;
    }
    if (peak > 0 && power[peak] < power[peak - 1])
        return -1;
    return peak;
}

// The phase of the band's power weighted by e^(i 2 pi (k - peak) / N) is
// the tone's advance per sample (the lag-one autocorrelation), exact up to
// what leaks out of the band. In bins.
template <typename Power>
double PeakFrequencyBin(const Power& power, int peak, int half, double n)
{
    std::complex<double> turn = 0;
    for (int k = std::max(1, peak - BandHalfWidth); k <= std::min(half, peak + BandHalfWidth); ++k)
        turn += power(k) * std::polar(1.0, 2.0 * std::numbers::pi * (k - peak) / n);
    return peak + std::arg(turn) * n / (2.0 * std::numbers::pi);
}

// |sum x[i] e^(-i w i)|^2 by Goertzel's recurrence.
double GoertzelPower(const double* x, int count, double w)
{
    const double c = 2.0 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (int i = 0; i < count; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

} // namespace

struct DistortionMeter::Buffers {
    std::vector<double> window;
    std::unique_ptr<double, FftwFree> input;
    std::unique_ptr<fftw_complex, FftwFree> spectrum;
    std::vector<double> powerSum; // |X_k|^2 summed over the blocks
    std::vector<double> blockPower; // |X_k|^2 of the last block
    // |Y(h f)|^2 of the windowed block at the block's own fundamental f,
    // for h = 1 ... 9, summed over the blocks.
    std::array<double, LastHarmonic + 1> orderPowerSum{};
    mutable std::vector<unsigned char> use;
    double windowSquareSum = 0;
    double windowSum = 0;
    int blocks = 0;
    fftw_plan plan = nullptr;
};

DistortionMeter::DistortionMeter(int points) : points_(points)
{
    if (points < MinimumPoints || points > MaximumPoints)
        throw std::invalid_argument("distortion meter: points outside 64 ... 4194304");
    auto b = std::make_unique<Buffers>();
    const auto n = static_cast<std::size_t>(points);
    const std::size_t bins = n / 2 + 1;
    b->window.resize(n);
    // Periodic (DFT-even) window, so the sum over a band of bins is the
    // tone's whole power.
    for (std::size_t i = 0; i < n; ++i) {
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        double w = 0;
        for (std::size_t t = 0; t < BlackmanHarris7.size(); ++t)
            w += BlackmanHarris7[t] * std::cos(static_cast<double>(t) * phase);
        b->window[i] = w;
        b->windowSquareSum += w * w;
        b->windowSum += w;
    }
    b->input = FftwArray<double>(n);
    b->spectrum = FftwArray<fftw_complex>(bins);
    b->powerSum.assign(bins, 0.0);
    b->blockPower.assign(bins, 0.0);
    b->use.assign(bins, Free);
    b->plan = fftw_plan_dft_r2c_1d(points, b->input.get(), b->spectrum.get(), FFTW_ESTIMATE);
    if (b->plan == nullptr)
        throw std::bad_alloc();
    buffers_ = std::move(b);
}

DistortionMeter::~DistortionMeter()
{
    if (buffers_)
        fftw_destroy_plan(buffers_->plan);
}

void DistortionMeter::Reset() noexcept
{
    std::fill(buffers_->powerSum.begin(), buffers_->powerSum.end(), 0.0);
    buffers_->orderPowerSum.fill(0.0);
    buffers_->blocks = 0;
}

template <typename Sample>
void DistortionMeter::Add(const Sample* first, std::ptrdiff_t stride) noexcept
{
    Buffers& b = *buffers_;
    double* in = b.input.get();
    for (int i = 0; i < points_; ++i) {
        const double x = static_cast<double>(first[i * stride]);
        in[i] = std::isfinite(x) ? x * b.window[static_cast<std::size_t>(i)] : 0.0;
    }
    fftw_execute(b.plan);
    const fftw_complex* X = b.spectrum.get();
    double* blockPower = b.blockPower.data();
    for (std::size_t k = 0; k < b.powerSum.size(); ++k) {
        blockPower[k] = X[k][0] * X[k][0] + X[k][1] * X[k][1];
        b.powerSum[k] += blockPower[k];
    }
    ++b.blocks;
    // Each harmonic at its exact frequency: two degrees of freedom, where a
    // band of bins would gather the noise of a dozen.
    const int half = points_ / 2;
    const int peak = PeakBin(blockPower, half);
    if (peak < 0)
        return;
    const double f = PeakFrequencyBin([blockPower](int k) { return blockPower[k]; }, peak, half, points_);
    for (int order = 1; order <= LastHarmonic && order * f < half; ++order)
        b.orderPowerSum[static_cast<std::size_t>(order)] +=
            GoertzelPower(in, points_, 2.0 * std::numbers::pi * order * f / points_);
}

void DistortionMeter::AddBlock(const float* first, std::ptrdiff_t stride) noexcept
{
    Add(first, stride);
}

void DistortionMeter::AddBlock(const double* first, std::ptrdiff_t stride) noexcept
{
    Add(first, stride);
}

DistortionReading DistortionMeter::Read(double rateHz) const noexcept
{
    DistortionReading r;
    const Buffers& b = *buffers_;
    r.Blocks = b.blocks;
    if (b.blocks == 0 || !(rateHz > 0))
        return r;
    const int half = points_ / 2;
    const double n = points_;
    // Mean square per bin: a band's sum is the power of what lies in it.
    const double scale = 2.0 / (n * b.windowSquareSum * b.blocks);
    const auto power = [&](int k) { return b.powerSum[static_cast<std::size_t>(k)] * scale; };
    auto& use = b.use;
    std::fill(use.begin(), use.end(), Free);

    // Takes the free bins of the band around centre and sums their power.
    struct Band {
        double sum = 0;
        int bins = 0;
    };
    const auto takeBand = [&](int centre, BinUse what) {
        Band band;
        for (int k = std::max(0, centre - BandHalfWidth); k <= std::min(half, centre + BandHalfWidth); ++k) {
            if (use[static_cast<std::size_t>(k)] != Free)
                continue;
            use[static_cast<std::size_t>(k)] = what;
            band.sum += power(k);
            ++band.bins;
        }
        return band;
    };

    takeBand(0, DcBand);
    const int peak = PeakBin(b.powerSum.data(), half);
    if (peak < 0 || !(b.powerSum[static_cast<std::size_t>(peak)] > 0))
        return r;
    const double fundamentalBin = PeakFrequencyBin(power, peak, half, n);
    const Band fundamentalBand = takeBand(peak, FundamentalBand);

    // The harmonics' bands are taken before the noise floor is read, so it
    // is read between them.
    int harmonics = 0;
    std::array<HarmonicReading, HarmonicSlots> found{};
    // Mean square of a sine from its |Y(f)|^2.
    const double orderScale = 2.0 / (b.windowSum * b.windowSum * b.blocks);
    for (int order = FirstHarmonic; order <= LastHarmonic; ++order) {
        const double bin = order * fundamentalBin;
        if (bin >= half)
            break;
        const auto slot = static_cast<std::size_t>(harmonics++);
        HarmonicReading& h = found[slot];
        h.Order = order;
        h.FrequencyHz = bin * rateHz / n;
        takeBand(static_cast<int>(std::lround(bin)), HarmonicBand);
        h.MeanSquare = b.orderPowerSum[static_cast<std::size_t>(order)] * orderScale;
    }

    // The THD+N band; the DC and fundamental bands in it count at the mean
    // of its free bins, as the noise under them.
    const int low = std::max(1, static_cast<int>(std::ceil(NoiseBandLowHz * n / rateHz)));
    const int high =
        std::min(half - 1, static_cast<int>(std::floor(std::min(NoiseBandHighHz, rateHz / 2) * n / rateHz)));
    double freeSum = 0;
    double harmonicInBand = 0;
    int harmonicBinsInBand = 0;
    int freeBins = 0;
    int bandBins = 0;
    for (int k = low; k <= high; ++k) {
        ++bandBins;
        const auto u = static_cast<BinUse>(use[static_cast<std::size_t>(k)]);
        if (u == Free) {
            freeSum += power(k);
            ++freeBins;
        } else if (u == HarmonicBand) {
            harmonicInBand += power(k);
            ++harmonicBinsInBand;
        }
    }
    const double floorPerBin = freeBins > 0 ? freeSum / freeBins : 0.0;
    const double fundamental = fundamentalBand.sum - floorPerBin * fundamentalBand.bins;
    if (!(fundamental > FundamentalMinimumRatio * floorPerBin * (2 * BandHalfWidth + 1)))
        return r;

    // At a harmonic's frequency lies the noise of the window's noise
    // bandwidth too; what stands above it is the harmonic. Taken off the sum
    // (and each harmonic's part kept at 0 or more), so a THD under the noise
    // is not lifted by the parts that fell out below zero.
    const double noiseBandwidth = n * b.windowSquareSum / (b.windowSum * b.windowSum);
    const double noiseAtHarmonic = floorPerBin * noiseBandwidth;
    double harmonicSum = 0;
    for (int i = 0; i < harmonics; ++i) {
        HarmonicReading& h = found[static_cast<std::size_t>(i)];
        harmonicSum += h.MeanSquare - noiseAtHarmonic;
        h.MeanSquare = std::max(0.0, h.MeanSquare - noiseAtHarmonic);
    }
    harmonicSum = std::max(0.0, harmonicSum);

    r.Found = true;
    r.FundamentalHz = fundamentalBin * rateHz / n;
    r.FundamentalMeanSquare = fundamental;
    r.HarmonicMeanSquare = harmonicSum;
    r.Harmonics = found;
    r.HarmonicCount = harmonics;
    r.NoiseMeanSquare = floorPerBin * bandBins;
    r.ThdnMeanSquare = harmonicInBand + floorPerBin * (bandBins - harmonicBinsInBand);
    return r;
}

double FundamentalLevelDbfs(const DistortionReading& reading)
{
    if (!reading.Found || !(reading.FundamentalMeanSquare > 0))
        return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(reading.FundamentalMeanSquare / 0.5);
}

double ThdRatio(const DistortionReading& reading)
{
    return reading.Found ? reading.HarmonicMeanSquare / reading.FundamentalMeanSquare : 0.0;
}

double ThdnRatio(const DistortionReading& reading)
{
    return reading.Found ? reading.ThdnMeanSquare / reading.FundamentalMeanSquare : 0.0;
}

double NoiseRatio(const DistortionReading& reading)
{
    return reading.Found ? reading.NoiseMeanSquare / reading.FundamentalMeanSquare : 0.0;
}

double RatioPercent(double powerRatio)
{
    return 100.0 * std::sqrt(std::max(0.0, powerRatio));
}

double RatioDb(double powerRatio)
{
    if (!(powerRatio > 0))
        return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(powerRatio);
}

DistortionReading ReadDistortion(std::span<const float> block, double rateHz)
{
    DistortionMeter meter(static_cast<int>(block.size()));
    meter.AddBlock(block.data());
    return meter.Read(rateHz);
}
