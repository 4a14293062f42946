#pragma once
// One length's real-to-complex and complex-to-real transforms in double
// precision on FFTW, planned once on construction and run on the object's
// own aligned buffers. The inverse is unnormalised (a forward and an
// inverse multiply by the length). One thread per object; make objects on
// one thread (FFTW's planner is not thread-safe).
#include "dsp/fftw/FftwBuffers.h"

#include <complex>
#include <cstddef>
#include <map>
#include <memory>

class RealFft final {
public:
    // length: at least 2; throws std::invalid_argument below, std::bad_alloc
    // when the buffers or plans cannot be had.
    explicit RealFft(std::size_t length);

    std::size_t length() const noexcept { return length_; }
    std::size_t bins() const noexcept { return length_ / 2 + 1; }
    double* samples() noexcept { return samples_.get(); }
    // fftw_complex is laid out as std::complex<double>.
    std::complex<double>* spectrum() noexcept { return reinterpret_cast<std::complex<double>*>(spectrum_.get()); }

    // samples() -> spectrum() (bins() values); samples() is kept.
    void forward() noexcept;
    // spectrum() -> samples(); spectrum() is overwritten.
    void inverse() noexcept;

    // The smallest length of the form 2^a 3^b 5^c that is at least frames:
    // FFTW's fast sizes.
    static std::size_t FastLength(std::size_t frames);

private:
    std::size_t length_;
    FftwArray<double> samples_;
    FftwArray<fftw_complex> spectrum_;
    FftwPlan forward_;
    FftwPlan inverse_;
};

// Transforms of several lengths, each planned the first time it is asked
// for and kept. Same threading as RealFft.
class RealFftCache final {
public:
    RealFft& Of(std::size_t length);

private:
    std::map<std::size_t, std::unique_ptr<RealFft>> transforms_;
};
