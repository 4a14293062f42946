/*
 * Computes a signal's envelope by shifting its spectrum a quarter turn and combining the result
 * with the original samples, and converts an envelope to dB relative to its peak. The two
 * functions share no state; the second takes what the first returns.
 */
#include "dsp/logsweep/ImpulseEnvelope.h"

#include "dsp/logsweep/RealFft.h"

#include <algorithm>
#include <cmath>
#include <complex>

std::vector<double> ImpulseEnvelope(std::span<const double> samples)
{
    const std::size_t count = samples.size();
    if (count == 0)
        return {};
    RealFft transform(RealFft::FastLength(std::max<std::size_t>(2 * count, 2)));
    const std::size_t length = transform.length();
    double* x = transform.samples();
    std::fill(x, x + length, 0.0);
    std::copy(samples.begin(), samples.end(), x);
    transform.forward();
    // The Hilbert transform's spectrum: -j X for positive, +j X for
    // negative frequencies; DC and Nyquist hold none. c2r keeps the half.
    std::complex<double>* spectrum = transform.spectrum();
    const std::size_t bins = transform.bins();
    spectrum[0] = 0.0;
    for (std::size_t k = 1; k < bins; ++k)
        spectrum[k] *= std::complex<double>(0.0, -1.0);
    // Only an even length has a Nyquist bin; with an odd one the last bin is an ordinary frequency
    // and stays.
    if (length % 2 == 0)
        spectrum[bins - 1] = 0.0;
    transform.inverse();
    std::vector<double> envelope(count);
    // FFTW's inverse is not normalised, so x holds length times the Hilbert transform.
    const double scale = 1.0 / static_cast<double>(length);
    for (std::size_t n = 0; n < count; ++n)
        envelope[n] = std::hypot(samples[n], x[n] * scale);
    return envelope;
}

std::vector<double> EnvelopeDb(std::span<const double> envelope, double floorDb)
{
    double largest = 0.0;
    for (const double e : envelope)
        if (std::isfinite(e))
            largest = std::max(largest, e);
    std::vector<double> db(envelope.size(), floorDb);
    if (!(largest > 0.0))
        return db;
    // Zeros and NaNs fail the test and stay at the floor. With floorDb = -60, values 1, 0.1 and 0
    // read 0, -20 and -60.
    for (std::size_t n = 0; n < envelope.size(); ++n)
        if (envelope[n] > 0.0)
            db[n] = std::max(floorDb, 20.0 * std::log10(envelope[n] / largest));
    return db;
}
