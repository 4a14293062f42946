/*
 * Estimates how a measured signal follows a reference, bin by bin. Every AddBlock overload ends in
 * Take, which tapers both channels into one buffer, transforms them together and folds their power
 * and cross spectra into running means. At derives level, phase and coherence from those means on
 * demand and changes nothing, so it can be read between blocks. In the buffers, as in Take's
 * arguments, the reference comes first and the measured channel second.
 */
#include "dsp/transfer/TransferFunction.h"

#include "dsp/fftw/FftwBuffers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <vector>

struct TransferEstimator::State {
    int points = 0;
    int bins = 0;
    TransferWindow window = TransferWindow::Hann;
    int depth = 0;
    long long blocks = 0;
    std::vector<double> taper;
    // Both channels' blocks one after the other, and their half spectra.
    FftwArray<double> input;
    FftwArray<fftw_complex> spectra;
    // Holds the addresses of the two buffers above, so they must not be reallocated while it
    // lives; declared after them, it is destroyed before them.
    FftwPlan plan;
    // Running means per bin of |X|^2, |Y|^2 and conj(X) * Y. They carry the FFT's and the window's
    // scale, which cancels in the ratios At forms.
    std::vector<double> sxx;
    std::vector<double> syy;
    std::vector<std::complex<double>> sxy;
};

namespace {

// A single NaN or infinity in a block would reach every bin of the transform and stay in the
// running means until a restart.
double Finite(double x)
{
    return std::isfinite(x) ? x : 0.0;
}

} // namespace

TransferEstimator::TransferEstimator(int points, TransferWindow window, int depth)
    : state_(std::make_unique<State>())
{
    if (points < TransferMinPoints || points > TransferMaxPoints || points % 2 != 0)
        throw std::invalid_argument("transfer function: points outside 64 ... 2^20 or odd");
    State& s = *state_;
    s.points = points;
    s.bins = points / 2 + 1;
    s.window = window;
    s.depth = std::max(0, depth);
    const auto n = static_cast<std::size_t>(points);
    const auto bins = static_cast<std::size_t>(s.bins);
    s.taper.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Periodic Hann: its lines fall on the bins, as the excitation's do.
        s.taper[i] = window == TransferWindow::Rectangular
                         ? 1.0
                         : 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                static_cast<double>(n));
    }
    s.input = MakeFftwArray<double>(2 * n);
    s.spectra = MakeFftwArray<fftw_complex>(2 * bins);
    int size = points;
    // Two transforms in one plan, points samples apart on the input and bins apart on the output:
    // with 1024 points the measured channel starts at sample 1024 and its spectrum at element 513.
    // Take relies on these offsets.
    s.plan.reset(fftw_plan_many_dft_r2c(1, &size, 2, s.input.get(), nullptr, 1, points, s.spectra.get(), nullptr,
                                        1, s.bins, FFTW_ESTIMATE));
    if (!s.plan)
        throw std::bad_alloc();
    s.sxx.assign(bins, 0.0);
    s.syy.assign(bins, 0.0);
    s.sxy.assign(bins, 0.0);
}

// Defaulted here, where State is complete, as the unique_ptr needs that to delete it.
TransferEstimator::~TransferEstimator() = default;
TransferEstimator::TransferEstimator(TransferEstimator&&) noexcept = default;
TransferEstimator& TransferEstimator::operator=(TransferEstimator&&) noexcept = default;

int TransferEstimator::Points() const noexcept { return state_->points; }
int TransferEstimator::Bins() const noexcept { return state_->bins; }
TransferWindow TransferEstimator::Window() const noexcept { return state_->window; }
int TransferEstimator::Depth() const noexcept { return state_->depth; }
long long TransferEstimator::Blocks() const noexcept { return state_->blocks; }

void TransferEstimator::SetDepth(int depth) noexcept
{
    // Acts from the next block on. The block count runs on past the depth, so after 100 blocks a
    // change from 8 to 16 gives the next block 1/16 at once, and a change to 0 gives it 1/101.
    state_->depth = std::max(0, depth);
}

void TransferEstimator::Restart() noexcept
{
    State& s = *state_;
    // The count has to go back together with the means: the next block then has weight 1 and
    // replaces them whole.
    s.blocks = 0;
    std::fill(s.sxx.begin(), s.sxx.end(), 0.0);
    std::fill(s.syy.begin(), s.syy.end(), 0.0);
    std::fill(s.sxy.begin(), s.sxy.end(), 0.0);
}

template <typename Sample>
void TransferEstimator::Take(const Sample* reference, const Sample* measured, std::ptrdiff_t stride) noexcept
{
    State& s = *state_;
    const auto n = static_cast<std::size_t>(s.points);
    double* x = s.input.get();
    double* y = x + n;
    for (std::size_t i = 0; i < n; ++i) {
        const auto at = static_cast<std::ptrdiff_t>(i) * stride;
        x[i] = s.taper[i] * Finite(static_cast<double>(reference[at]));
        y[i] = s.taper[i] * Finite(static_cast<double>(measured[at]));
    }
    fftw_execute(s.plan.get());

    ++s.blocks;
    // The mean of the blocks so far, until the depth is reached.
    const double count = s.depth > 0 ? static_cast<double>(std::min<long long>(s.blocks, s.depth))
                                     : static_cast<double>(s.blocks);
    // With depth 4 the weights run 1, 1/2, 1/3, 1/4 and then stay at 1/4.
    const double weight = 1.0 / count;
    const fftw_complex* xs = s.spectra.get();
    const fftw_complex* ys = xs + s.bins;
    for (std::size_t k = 0; k < static_cast<std::size_t>(s.bins); ++k) {
        const std::complex<double> xk(xs[k][0], xs[k][1]);
        const std::complex<double> yk(ys[k][0], ys[k][1]);
        // Moves the mean towards the new value by the weight, which needs no stored blocks: 2
        // followed by 4 at weight 1/2 gives 2 + 0.5 * (4 - 2) = 3.
        s.sxx[k] += weight * (std::norm(xk) - s.sxx[k]);
        s.syy[k] += weight * (std::norm(yk) - s.syy[k]);
        // The conjugate is on the reference, so the phase is the measured one minus the
        // reference's; on the other factor its sign would flip.
        s.sxy[k] += weight * (std::conj(xk) * yk - s.sxy[k]);
    }
}

void TransferEstimator::AddBlock(const float* reference, const float* measured, std::ptrdiff_t stride) noexcept
{
    Take(reference, measured, stride);
}

void TransferEstimator::AddBlock(const double* reference, const double* measured, std::ptrdiff_t stride) noexcept
{
    Take(reference, measured, stride);
}

void TransferEstimator::AddBlock(std::span<const SamplePair> pairs) noexcept
{
    // A span that is too short is dropped whole and not counted as a block; of a longer one only
    // the first Points() pairs are used.
    if (pairs.size() < static_cast<std::size_t>(state_->points))
        return;
    // Two floats a pair: Right, then Left.
    const float* first = &pairs.front().Right;
    // With stride 2, frame i reads float 2i + 1 as the reference and 2i as the measured sample.
    Take(first + 1, first, 2);
}

TransferPoint TransferEstimator::At(int bin, double rateHz) const noexcept
{
    const State& s = *state_;
    TransferPoint point;
    if (bin < 0 || bin >= s.bins)
        return point;
    point.FrequencyHz = bin * rateHz / s.points;
    const auto k = static_cast<std::size_t>(bin);
    const double sxx = s.sxx[k];
    const double syy = s.syy[k];
    const std::complex<double> sxy = s.sxy[k];
    // Without power on either side the ratios below have no meaning, so the point keeps its
    // defaults and only the frequency is set. This also holds before the first block.
    if (!(sxx > 0) || !(syy > 0))
        return point;
    const std::complex<double> h = sxy / sxx;
    const double magnitude = std::abs(h);
    point.LevelDb = magnitude > 0 ? std::max(TransferFloorDb, 20.0 * std::log10(magnitude)) : TransferFloorDb;
    point.PhaseDeg = std::arg(h) * 180.0 / std::numbers::pi;
    // Rounding can lift the quotient slightly over 1, above all after a single block, where it is
    // 1 by construction.
    point.Coherence = std::min(1.0, std::norm(sxy) / (sxx * syy));
    return point;
}

void TransferEstimator::Read(std::span<TransferPoint> out, double rateHz) const noexcept
{
    const std::size_t count = std::min(out.size(), static_cast<std::size_t>(state_->bins));
    for (std::size_t k = 0; k < count; ++k)
        out[k] = At(static_cast<int>(k), rateHz);
}
