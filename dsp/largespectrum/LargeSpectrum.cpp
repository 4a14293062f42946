/*
 * Turns a block of real samples into bin magnitudes in place, through FFTW buffers and a plan kept
 * in one hidden struct. The constructor allocates and plans, SetWindow only refills the window,
 * and Compute copies the windowed samples in, runs the plan and writes over the caller's data.
 * Compute is const yet writes those shared buffers, so two calls on one object must not overlap.
 */
#include "dsp/largespectrum/LargeSpectrum.h"

#include "dsp/Spectrum.h"
#include "dsp/fftw/FftwBuffers.h"

#include <cmath>
#include <complex>
#include <vector>

struct LargeSpectrum::Tables {
    int points = 0;
    int windowType = 2;
    std::vector<float> window;
    FftwArray<double> in;
    FftwArray<fftw_complex> out;
    FftwPlan plan;
};

namespace {

bool UsableSize(int points)
{
    return points >= 2 && points <= LargeSpectrumMaxPoints && (points & (points - 1)) == 0;
}

} // namespace

LargeSpectrum::LargeSpectrum(int points) : tables(std::make_unique<Tables>())
{
    // An unusable size leaves points at 0, which Compute answers with SpectrumBadSize.
    if (!UsableSize(points))
        return;
    const auto n = static_cast<std::size_t>(points);
    tables->in = MakeFftwArray<double>(n);
    tables->out = MakeFftwArray<fftw_complex>(n / 2 + 1);
    // Estimated, not measured: a size is chosen by hand and planned at once.
    tables->plan.reset(fftw_plan_dft_r2c_1d(points, tables->in.get(), tables->out.get(), FFTW_ESTIMATE));
    if (!tables->plan)
        throw std::bad_alloc();
    tables->points = points;
    tables->window.assign(n, 0.0f);
    FillWindow(tables->windowType, points, tables->window.data());
}

// Defaulted here because unique_ptr needs Tables to be complete to destroy it.
LargeSpectrum::~LargeSpectrum() = default;
LargeSpectrum::LargeSpectrum(LargeSpectrum&&) noexcept = default;
LargeSpectrum& LargeSpectrum::operator=(LargeSpectrum&&) noexcept = default;

int LargeSpectrum::Points() const
{
    // A moved-from object has no tables and reads as empty.
    return tables ? tables->points : 0;
}

int LargeSpectrum::WindowType() const
{
    return tables ? tables->windowType : 2;
}

void LargeSpectrum::SetWindow(int windowType)
{
    if (!tables || windowType < 0 || windowType >= WindowTypeCount || windowType == tables->windowType)
        return;
    tables->windowType = windowType;
    FillWindow(windowType, tables->points, tables->window.data());
}

int LargeSpectrum::Compute(float* data) const noexcept
{
    if (!tables || tables->points == 0 || data == nullptr)
        return SpectrumBadSize;
    const int points = tables->points;
    double* in = tables->in.get();
    const float* window = tables->window.data();
    for (int i = 0; i < points; ++i)
        in[i] = double(data[i]) * window[i];
    fftw_execute(tables->plan.get());
    // ComputeSpectrum's transform carries 1/Points.
    const double scale = 1.0 / points;
    const fftw_complex* out = tables->out.get();
    bool finite = true;
    // The samples are already copied to in, so data can be overwritten; the Nyquist bin is left
    // out.
    for (int k = 0; k < points / 2; ++k) {
        data[k] = static_cast<float>(std::hypot(out[k][0], out[k][1]) * scale);
        // Tested after narrowing to float, so a magnitude too large for float is a fault too.
        finite = finite && std::isfinite(data[k]);
    }
    return finite ? SpectrumOk : SpectrumFault;
}
