#include "dsp/PeakInterpolation.h"

#include "dsp/Spectrum.h"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

// The window's transform y bins off the tone: each cosine term a_m shifts
// the rectangle's kernel D(y) = (1/N) sum over n of e^(2 pi i n y / N) by
// plus and minus m bins. D(y) = e^(i pi y (N-1)/N) sin(pi y) / (N sin(pi y / N)),
// and the shifted kernels share sin(pi y) (up to sign) and the phase (up to
// a constant), so one sine and two sine-cosine pairs serve all terms.
class WindowKernel {
public:
    WindowKernel(int windowType, int points) : terms(WindowCosineTerms(windowType)), n(points)
    {
        for (std::size_t m = 0; m < terms.size(); ++m) {
            shiftSin[m] = std::sin(std::numbers::pi * static_cast<double>(m) / n);
            shiftCos[m] = std::cos(std::numbers::pi * static_cast<double>(m) / n);
            shiftPhase[m] = std::polar(1.0, std::numbers::pi * static_cast<double>(m) * (n - 1.0) / n);
        }
    }

    std::complex<double> operator()(double y) const
    {
        const double sinPiY = std::sin(std::numbers::pi * y);
        const double s = std::sin(std::numbers::pi * y / n);
        const double c = std::cos(std::numbers::pi * y / n);
        const auto shifted = [&](std::size_t m, double sign) -> std::complex<double> {
            // sin(pi (y +- m) / N) from the sum formula; (-1)^m sin(pi y) on top.
            const double denominator = n * (s * shiftCos[m] + sign * c * shiftSin[m]);
            const double top = (m % 2 == 0 ? 1.0 : -1.0) * sinPiY;
            const double size = std::abs(denominator) < 1e-12 ? 1.0 : top / denominator;
            return size * (sign > 0 ? shiftPhase[m] : std::conj(shiftPhase[m]));
        };
        std::complex<double> sum = terms[0] * shifted(0, 1.0);
        for (std::size_t m = 1; m < terms.size(); ++m)
            if (terms[m] != 0.0)
                sum += 0.5 * terms[m] * (shifted(m, 1.0) + shifted(m, -1.0));
        return sum * std::polar(1.0, std::numbers::pi * y * (n - 1.0) / n);
    }

private:
    std::array<double, 5> terms;
    double n;
    std::array<double, 5> shiftSin{};
    std::array<double, 5> shiftCos{};
    std::array<std::complex<double>, 5> shiftPhase{};
};

double Response(const WindowKernel& kernel, double y)
{
    return std::abs(kernel(y));
}

// Below this share of the tone in its peak bin the mirror's leakage
// changes nothing that float levels carry.
constexpr double NegligibleMirror = 1e-6;
constexpr int FitBins = 6; // three each side of the tone
constexpr int ScoutSteps = 4;
// Starting phases over half a turn: three find the fit four find.
constexpr int StartPhases = 3;
constexpr int FitSteps = 8;

// A real sine f bins up with the complex amplitude u: bin j holds
// u W(j - f) + conj(u) W(j + f), its mirror image at -f leaking into it.
struct SineFit {
    double f = 0.0;
    std::complex<double> u;
    double residual = 0.0;
};

struct FitBinsData {
    int count = 0;
    std::array<int, FitBins> bin{};
    std::array<double, FitBins> magnitude{}; // against the peak bin's
};

void Predict(const WindowKernel& kernel, const FitBinsData& bins, double f,
             std::array<std::complex<double>, FitBins>& plus, std::array<std::complex<double>, FitBins>& minus)
{
    for (int i = 0; i < bins.count; ++i) {
        const auto s = static_cast<std::size_t>(i);
        plus[s] = kernel(bins.bin[s] + f);
        minus[s] = kernel(bins.bin[s] - f);
    }
}

double FitResidual(const WindowKernel& kernel, const FitBinsData& bins, double f,
                   std::complex<double> u)
{
    std::array<std::complex<double>, FitBins> plus;
    std::array<std::complex<double>, FitBins> minus;
    Predict(kernel, bins, f, plus, minus);
    double sum = 0.0;
    for (int i = 0; i < bins.count; ++i) {
        const auto s = static_cast<std::size_t>(i);
        const double r = std::abs(u * minus[s] + std::conj(u) * plus[s]) - bins.magnitude[s];
        sum += r * r;
    }
    return sum;
}

// Gauss-Newton on frequency and the complex amplitude, from fit.
SineFit RefineSine(const WindowKernel& kernel, const FitBinsData& bins, SineFit fit, int steps)
{
    constexpr double h = 1e-6;
    for (int step = 0; step < steps; ++step) {
        std::array<std::complex<double>, FitBins> plus, minus, plusUp, minusUp, plusDown, minusDown;
        Predict(kernel, bins, fit.f, plus, minus);
        Predict(kernel, bins, fit.f + h, plusUp, minusUp);
        Predict(kernel, bins, fit.f - h, plusDown, minusDown);
        double normal[3][3] = {};
        double right[3] = {};
        for (int i = 0; i < bins.count; ++i) {
            const auto s = static_cast<std::size_t>(i);
            const std::complex<double> x = fit.u * minus[s] + std::conj(fit.u) * plus[s];
            const double magnitude = std::abs(x);
            if (magnitude < 1e-300)
                continue;
            const std::complex<double> dF =
                (fit.u * (minusUp[s] - minusDown[s]) + std::conj(fit.u) * (plusUp[s] - plusDown[s])) / (2.0 * h);
            const std::complex<double> dA = minus[s] + plus[s];
            const std::complex<double> dB = std::complex<double>(0.0, 1.0) * (minus[s] - plus[s]);
            const double row[3] = {std::real(std::conj(x) * dF) / magnitude, std::real(std::conj(x) * dA) / magnitude,
                                   std::real(std::conj(x) * dB) / magnitude};
            const double r = bins.magnitude[s] - magnitude;
            for (int a = 0; a < 3; ++a) {
                right[a] += row[a] * r;
                for (int b = 0; b < 3; ++b)
                    normal[a][b] += row[a] * row[b];
            }
        }
        const auto det3 = [](const double m[3][3]) {
            return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        };
        const double det = det3(normal);
        if (!(std::abs(det) > 1e-300))
            break;
        double delta[3];
        for (int column = 0; column < 3; ++column) {
            double replaced[3][3];
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    replaced[a][b] = b == column ? right[a] : normal[a][b];
            delta[column] = det3(replaced) / det;
        }
        fit.f += delta[0];
        fit.u += std::complex<double>(delta[1], delta[2]);
        if (std::abs(delta[0]) < 1e-9)
            break;
    }
    fit.residual = FitResidual(kernel, bins, fit.f, fit.u);
    return fit;
}

// Halvings of the half bin: 2^-30 bin is far below what float levels carry.
constexpr int Halvings = 30;

} // namespace

double WindowBinResponse(int windowType, int points, double offsetBins)
{
    if (points < 2)
        return 0.0;
    const WindowKernel kernel(windowType, points);
    return Response(kernel, offsetBins) / Response(kernel, 0.0);
}

SpectrumPeak InterpolateSpectrumPeak(int windowType, int points, double unitsPerNeper, const float* levels, int count,
                                     int peak)
{
    if (levels == nullptr || peak < 0 || peak >= count)
        return {};
    const double at = levels[peak];
    const SpectrumPeak onBin{0.0, at};
    if (points < 4 || peak == 0 || peak == count - 1 || !std::isfinite(unitsPerNeper) || unitsPerNeper <= 0.0)
        return onBin;
    const double below = levels[peak - 1];
    const double above = levels[peak + 1];
    if (!std::isfinite(below) || !std::isfinite(at) || !std::isfinite(above) || below > at || above > at)
        return onBin;
    const double side = above >= below ? 1.0 : -1.0;
    // The higher neighbour against the peak bin, as a magnitude ratio.
    const double ratio = std::exp(((side > 0 ? above : below) - at) / unitsPerNeper);
    const WindowKernel kernel(windowType, points);
    // Tone d bins from k towards the neighbour: the neighbour sees it 1 - d
    // bins off, k sees it d bins off; the ratio rises with d up to 1 at half
    // a bin over the main lobe of every window offered.
    double low = 0.0;
    double high = 0.5;
    for (int i = 0; i < Halvings; ++i) {
        const double d = 0.5 * (low + high);
        if (Response(kernel, 1.0 - d) < ratio * Response(kernel, d))
            low = d;
        else
            high = d;
    }
    const double d = 0.5 * (low + high);
    const double centre = Response(kernel, 0.0);
    SineFit best{peak + side * d, 1.0 / Response(kernel, d), 0.0};

    // The mirror image at minus the frequency leaks into the bins (most under
    // the rectangle, near 0 Hz and half the rate): where it counts, the
    // sine's frequency and complex amplitude are fitted to the magnitudes of
    // the bins around the peak.
    const double mirror = std::abs(best.u) * Response(kernel, 2.0 * best.f);
    if (mirror > NegligibleMirror) {
        FitBinsData bins;
        const int first = (side > 0 ? peak : peak - 1) - (FitBins / 2 - 1);
        for (int j = first; j < first + FitBins; ++j)
            if (j >= 0 && j < count && std::isfinite(levels[j])) {
                bins.bin[static_cast<std::size_t>(bins.count)] = j;
                bins.magnitude[static_cast<std::size_t>(bins.count)] = std::exp((levels[j] - at) / unitsPerNeper);
                ++bins.count;
            }
        const double size = std::abs(best.u);
        best.residual = FitResidual(kernel, bins, best.f, best.u);
        // u and -u give the same magnitudes: half a turn of starting phases.
        // A tone close to a bin or half-way between two leaves the side open
        // (two bins nearly equal), so both sides and the other bin of the
        // pair start too. A few steps from each, then on from the best.
        SineFit lead = best;
        for (const double start : {peak + d, peak - d, peak + side * (1.0 - d)})
            for (int turn = 0; turn < StartPhases && bins.count >= 3; ++turn) {
                const SineFit fit = RefineSine(kernel, bins, {start, std::polar(size, turn * std::numbers::pi / StartPhases), 0.0},
                                               ScoutSteps);
                if (std::isfinite(fit.f) && std::abs(fit.f - peak) < 1.0 && fit.residual < lead.residual)
                    lead = fit;
            }
        if (lead.residual < best.residual) {
            const SineFit fit = RefineSine(kernel, bins, lead, FitSteps);
            best = std::isfinite(fit.f) && std::abs(fit.f - peak) < 1.0 && fit.residual <= lead.residual ? fit : lead;
        }
    }
    return {best.f - peak, at + unitsPerNeper * std::log(std::abs(best.u) * centre)};
}
