/*
 * Plans both directions over one shared pair of buffers, so a caller fills one buffer, runs a
 * transform and reads the other; the cache keeps one such object per length.
 */
#include "dsp/logsweep/RealFft.h"

#include <new>
#include <stdexcept>

RealFft::RealFft(std::size_t length)
    : length_(length),
      samples_(length >= 2 ? MakeFftwArray<double>(length) : nullptr),
      spectrum_(length >= 2 ? MakeFftwArray<fftw_complex>(length / 2 + 1) : nullptr)
{
    // The members are initialised before this check, hence their null buffers for a short length.
    if (length < 2)
        throw std::invalid_argument("transform length below 2");
    const int n = static_cast<int>(length);
    // FFTW_ESTIMATE plans without running trial transforms.
    forward_.reset(fftw_plan_dft_r2c_1d(n, samples_.get(), spectrum_.get(), FFTW_ESTIMATE));
    // A complex-to-real transform may overwrite its input: spectrum() is
    // the working space of inverse().
    inverse_.reset(fftw_plan_dft_c2r_1d(n, spectrum_.get(), samples_.get(), FFTW_ESTIMATE));
    if (!forward_ || !inverse_)
        throw std::bad_alloc();
}

void RealFft::forward() noexcept
{
    fftw_execute(forward_.get());
}

void RealFft::inverse() noexcept
{
    fftw_execute(inverse_.get());
}

std::size_t RealFft::FastLength(std::size_t frames)
{
    std::size_t best = 2;
    while (best < frames)
        best *= 2;
    // Starting from the power of two, each product of 3s and 5s is doubled until it reaches
    // frames: 1000 starts at 1024 and ends at 125 * 8 = 1000.
    for (std::size_t p5 = 1; p5 < best; p5 *= 5) {
        for (std::size_t p35 = p5; p35 < best; p35 *= 3) {
            std::size_t n = p35;
            while (n < frames)
                n *= 2;
            if (n < best)
                best = n;
        }
    }
    return best;
}

RealFft& RealFftCache::Of(std::size_t length)
{
    // If construction throws, the slot stays null and the next call tries again.
    std::unique_ptr<RealFft>& transform = transforms_[length];
    if (!transform)
        transform = std::make_unique<RealFft>(length);
    return *transform;
}
