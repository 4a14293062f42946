#include "dsp/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Allocated on first use and kept for the whole run, so a block never
// allocates. Zero-filled, so a table built for a smaller size reads as zeros
// beyond its end rather than as garbage.
std::unique_ptr<float[]> windowTable;
std::unique_ptr<float[]> imagBuffer;

struct CosineWindow {
    double a[5];
    float gainDb; // level correction, a single like the stored settings
};

// Types 1 ... 8; type 0 is the constant 0.5.
constexpr CosineWindow CosineWindows[WindowTypeCount - 1] = {
    {{0.54, -0.46, 0, 0, 0}, -0.8f},                            // Hamming
    {{0.5, -0.5, 0, 0, 0}, 0.0f},                               // van Hann
    {{0.42, -0.5, 0.08, 0, 0}, 1.5f},                           // Blackman
    {{0.35875, -0.48829, 0.14128, -0.01168, 0}, 2.7f},          // Bla/Harris
    {{0.1881, -0.36923, 0.28702, -0.13077, 0.02488}, 8.3f},     // Flat-Top
    {{0.375, -0.5, 0.125, 0, 0}, 2.2f},                         // Rife-Vinc1
    {{0.3125, -0.46875, 0.1875, -0.03125, 0}, 4.0f},            // Rife-Vinc2
    {{0.2734375, -0.4375, 0.21875, -0.0625, 0.0078125}, 5.0f},  // Rife-Vinc3
};

constexpr long double Pi = 3.141592653589793238462643383279502884L;

bool IsPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// The unscaled radix-2 transform in place, Points a power of two: the
// bit-reversal permutation, then the butterflies stage by stage and group
// by group. One cosine and one sine per stage; the twiddles of a stage come
// from the rotation recurrence. The twiddles and each butterfly's product
// are doubles and only the sums go back to single: a product rounded to
// single, with a twiddle rounded to single, adds an error of the size of
// the arrays' own rounding at every stage, which shows in the bins far
// below the strongest.
void Butterflies(float* Re, float* Im, int Points)
{
    int j = 0;
    for (int i = 1; i < Points; ++i) {
        int k = Points / 2;
        while (j + k > Points - 1)
            k /= 2;
        j = (j & (k - 1)) + k; // j mod k, k a power of two
        if (j > i) {
            std::swap(Re[i], Re[j]);
            std::swap(Im[i], Im[j]);
        }
    }

    for (int m = 1; m < Points; m *= 2) {
        const int step = 2 * m;
        const double angle = std::numbers::pi / m;
        const double wpr = std::cos(angle);
        const double wpi = std::sin(angle);
        double wr = 1.0;
        double wi = 0.0;
        for (int g = 0; g < m; ++g) {
            for (int i = g; i < Points; i += step) {
                const int jj = i + m;
                const double tr = wr * Re[jj] - wi * Im[jj];
                const double ti = wr * Im[jj] + wi * Re[jj];
                Re[jj] = static_cast<float>(Re[i] - tr);
                Im[jj] = static_cast<float>(Im[i] - ti);
                Re[i] = static_cast<float>(Re[i] + tr);
                Im[i] = static_cast<float>(Im[i] + ti);
            }
            const double t = wr * wpr - wi * wpi;
            wi = wi * wpr + wr * wpi;
            wr = t;
        }
    }
}

} // namespace

const float* WindowTable() noexcept
{
    return windowTable.get();
}

const float* ImagBuffer() noexcept
{
    return imagBuffer.get();
}

std::array<double, 5> WindowCosineTerms(int WindowType) noexcept
{
    if (WindowType < 1 || WindowType >= WindowTypeCount)
        return {1.0, 0.0, 0.0, 0.0, 0.0};
    const CosineWindow& w = CosineWindows[WindowType - 1];
    return {w.a[0], w.a[1], w.a[2], w.a[3], w.a[4]};
}

void FillWindow(int WindowType, int Points, float* table) noexcept
{
    if (WindowType < 0 || WindowType >= WindowTypeCount || Points < 1 || table == nullptr)
        return;
    if (WindowType == 0) {
        std::fill(table, table + Points, 0.5f);
        return;
    }

    const CosineWindow& w = CosineWindows[WindowType - 1];
    const float factor = static_cast<float>(std::exp(std::log(10.0L) * w.gainDb / 20.0L));
    for (int i = 0; i < Points; ++i) {
        const double phi = static_cast<double>(i * 2.0L * Pi / Points);
        const long double x = phi;
        const long double sum = w.a[0] + w.a[1] * std::cos(x) + w.a[2] * std::cos(2.0L * x)
                                + w.a[3] * std::cos(3.0L * x) + w.a[4] * std::cos(4.0L * x);
        table[i] = static_cast<float>(sum * factor);
    }
}

void BuildWindow(int WindowType, int Points)
{
    if (WindowType < 0 || WindowType >= WindowTypeCount || Points < 1 || Points > MaxFFTPoints)
        return;
    if (!windowTable)
        windowTable = std::make_unique<float[]>(MaxFFTPoints);
    FillWindow(WindowType, Points, windowTable.get());
}

int ComputeSpectrum(float* Data, int Points) noexcept
{
    try {
        if (Data == nullptr || !IsPowerOfTwo(Points) || Points > MaxFFTPoints || !windowTable)
            return SpectrumBadSize;
        if (!imagBuffer)
            imagBuffer = std::make_unique<float[]>(ImagBufferSize);
        float* im = imagBuffer.get();
        const float* window = windowTable.get();

        // The transform's 1/Points goes in with the window: a power of two,
        // so the product is exact and equals scaling the result.
        const float scale = 1.0f / static_cast<float>(Points);
        for (int i = 0; i < Points; ++i) {
            Data[i] = Data[i] * window[i] * scale;
            im[i] = 0.0f;
        }
        Butterflies(Data, im, Points);

        bool finite = true;
        for (int k = 0; k < Points / 2; ++k) {
            // In double, so neither a tiny bin underflows nor a huge one
            // overflows when squared.
            const double re = Data[k];
            const double imag = im[k];
            Data[k] = static_cast<float>(std::sqrt(re * re + imag * imag));
            finite = finite && std::isfinite(Data[k]);
        }
        return finite ? SpectrumOk : SpectrumFault;
    } catch (...) {
        return SpectrumFault;
    }
}

void FFT(float* Re, float* Im, int Points)
{
    if (!IsPowerOfTwo(Points))
        return;
    Butterflies(Re, Im, Points);
    // 1/Points is exact for a power of two, so this equals the division.
    const float scale = 1.0f / static_cast<float>(Points);
    for (int i = 0; i < Points; ++i) {
        Re[i] *= scale;
        Im[i] *= scale;
    }
}
