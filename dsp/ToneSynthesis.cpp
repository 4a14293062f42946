#include "dsp/ToneSynthesis.h"

#include "dsp/MathHelpers.h"
#include "dsp/PcmSamples.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {

// The search starts from a remainder no real fit reaches, so the first
// fitting count always wins.
constexpr std::int64_t NoFit = 1000000;

struct LoopFit {
    std::int64_t lengthBytes;
    std::int64_t remainder;
};

// The period count whose buffer below ToneBufferBytes leaves the smallest
// remainder (n × rate) mod frequency; ties go to the longer buffer. 64-bit
// products: the same values as 32-bit ones wherever those do not overflow.
LoopFit FitLoop(std::int64_t frequencyHz, std::int64_t rateHz, std::int64_t bytesPerSample)
{
    std::int64_t bestCount = 1;
    std::int64_t bestRemainder = NoFit;
    for (std::int64_t n = 1;; ++n) {
        const std::int64_t lengthBytes = (n * 2 * bytesPerSample * rateHz) / frequencyHz;
        if (lengthBytes >= ToneBufferBytes)
            break;
        const std::int64_t remainder = (n * rateHz) % frequencyHz;
        if (remainder <= bestRemainder) {
            bestRemainder = remainder;
            bestCount = n;
        }
    }
    return {(2 * bytesPerSample * bestCount * rateHz) / frequencyHz, bestRemainder};
}

double GainOf(std::int16_t levelDb)
{
    if (levelDb == -100)
        return 0.0;
    return Power10(levelDb / 20.0);
}

double RadiansOf(std::int16_t phaseDegrees)
{
    return phaseDegrees / 180.0 * std::numbers::pi;
}

double Shape(double x, bool square)
{
    if (!square)
        return x;
    return x > 0.0 ? 1.0 : -1.0;
}

// Triangular dither in LSB, -1 ... +1: the sum of two uniform values.
class TriangularDither {
public:
    double Next()
    {
        return Uniform() + Uniform() - 1.0;
    }

private:
    // xorshift64*: fast, and the same sequence on every platform.
    double Uniform()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<double>((state * 2685821657736338717ULL) >> 11) * 0x1.0p-53;
    }
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
};

// frames stereo frames of the tone from time 0 on, into dest.
void WriteTone(std::int32_t frequencyHz, std::int32_t rateHz, const ToneSettings& settings, int bytesPerSample,
               unsigned char* dest, std::int64_t frames, bool dither)
{
    const double d = std::numbers::pi * frequencyHz / rateHz;
    const double gainLeft = GainOf(settings.LevelLeft);
    const double gainRight = GainOf(settings.LevelRight);
    const double phaseLeft = RadiansOf(settings.PhaseLeft);
    const double phaseRight = RadiansOf(settings.PhaseRight);
    const bool square = settings.Mode == 1;
    const PcmSampleFormat format = PcmFormatOf(bytesPerSample);
    const double scaleLeft = gainLeft * format.scale;
    const double scaleRight = gainRight * format.scale;
    const bool sameChannels = gainLeft == gainRight && phaseLeft == phaseRight && !dither;
    TriangularDither noise;
    // A silent channel stays silent.
    const auto ditherFor = [&](double gain) { return dither && gain != 0.0 ? noise.Next() : 0.0; };

    unsigned char* out = dest;
    for (std::int64_t k = 1; k <= frames; ++k) {
        // The middle of the sample interval: time (k - 1/2) / rate.
        const double t = static_cast<double>(2 * k - 1) * d;
        const std::int64_t left =
            QuantisePcm(scaleLeft * Shape(std::sin(t + phaseLeft), square) + ditherFor(gainLeft), format);
        const std::int64_t right =
            sameChannels ? left
                         : QuantisePcm(scaleRight * Shape(std::sin(t + phaseRight), square) + ditherFor(gainRight),
                                    format);
        StorePcm(left, bytesPerSample, out);
        out += bytesPerSample;
        StorePcm(right, bytesPerSample, out);
        out += bytesPerSample;
    }
}

} // namespace

ToneFill SynthesizeTone(std::int32_t frequencyHz, std::int32_t durationMs, std::int32_t rateHz,
                        const ToneSettings& settings, int bytesPerSample, unsigned char* dest, bool dither)
{
    ToneFill fill;
    const bool validWidth = bytesPerSample == 1 || bytesPerSample == 2 || bytesPerSample == 4;
    if (frequencyHz <= 0 || rateHz <= 0 || !validWidth || dest == nullptr)
        return fill;

    std::int64_t lengthBytes = 0;
    if (durationMs == -1) {
        const LoopFit loop = FitLoop(frequencyHz, rateHz, bytesPerSample);
        lengthBytes = loop.lengthBytes;
        // No count fits when one period is longer than the buffer; the
        // remainder then stays at its start value, shown saturated rather
        // than wrapped to a small-looking number.
        fill.loopError = static_cast<std::int16_t>(
            loop.remainder > std::numeric_limits<std::int16_t>::max() ? std::numeric_limits<std::int16_t>::max()
                                                                      : loop.remainder);
        fill.loopFitted = true;
    } else if (durationMs > 0) {
        // Any longer duration is cut to the buffer anyway; the bound keeps
        // the product inside 64 bits.
        const std::int64_t ms = std::min<std::int64_t>(durationMs, std::int64_t{1000} * ToneBufferBytes);
        lengthBytes = (std::int64_t{2} * bytesPerSample * ms * rateHz) / 1000;
    }
    if (lengthBytes > ToneBufferBytes)
        lengthBytes = ToneBufferBytes;
    fill.lengthBytes = static_cast<std::int32_t>(lengthBytes);

    WriteTone(frequencyHz, rateHz, settings, bytesPerSample, dest, lengthBytes / (2 * bytesPerSample), dither);
    return fill;
}

void SynthesizeToneFrames(std::int32_t frequencyHz, std::int32_t rateHz, const ToneSettings& settings,
                          int bytesPerSample, unsigned char* dest, std::int64_t frames, bool dither)
{
    const bool validWidth = bytesPerSample == 1 || bytesPerSample == 2 || bytesPerSample == 4;
    if (frequencyHz <= 0 || rateHz <= 0 || !validWidth || dest == nullptr || frames <= 0)
        return;
    WriteTone(frequencyHz, rateHz, settings, bytesPerSample, dest, frames, dither);
}
